// Hands the engine's current employee, period, code and leave year to the child-care object
// before a child rule runs, so that it always answers for the engine's current employee.
#pragma once

namespace vh::leave {

class TFormEntile;
class TChildCareObj;

void SetChildCareContext(TFormEntile& engine, int monthArg);
void SetChildCareContext(TFormEntile& engine, TChildCareObj& child, int monthArg);

}  // namespace vh::leave
