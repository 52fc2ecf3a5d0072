// The parts of the leave engine's state that the rule tests give a rule, each owned by the test.
#pragma once

#include "leave/base/LeaveContext.h"

namespace vhtest {

struct RuleState {
  vh::leave::WorkKey key;
  vh::leave::EngineSettings config;
  vh::leave::CustomerProfile profile;
  vh::leave::SetupYear year;
  vh::leave::EmployeeYear inYear;
  vh::leave::LeaveContext context() { return vh::leave::LeaveContext(key, config, profile, year, inYear); }
};

}  // namespace vhtest
