// The record rules of the import's tables: the PS_DEFAULT default-value rules, the employee post
// rules (change mark, identity numbers), the "NONE" fill of new code columns and table encryption.
#pragma once

#include <QString>

#include <functional>

namespace vh {

namespace db {
class Dataset;
class Table;
}  // namespace db

// What the default-value rules need from the screen.
struct DefaultRuleContext {
  QString FunctionId;  // "MORRICK" turns weekly hours into yearly hours
  // The pay-group copy onto the employee record; called for "EMPLOYEE" rules only.
  std::function<void()> CopyPayGroupSettings;
  // A rule that cannot apply to the record: Field is the rule's field_name, Reason says why.
  // The rule is skipped and the post goes on.
  std::function<void(const QString& Table, const QString& Field, const QString& Value, const QString& Reason)> Skipped;
};

// Applies the rules of `rules` (PS_DEFAULT, ordered by TABLENAME) whose TABLENAME is TableName to
// the record being posted in Record, in index order. Leaves the range on TableName.
void ApplyDefaultRules(db::Table& rules, const QString& TableName, db::Dataset& Record, const DefaultRuleContext& Context);

// Steps of every employee post before its default rules: the change mark (while INTERFAC/UPDATEC
// exists; a career import's "C" is kept), NEW_IC from the tax number outside "MY", and E_PASS
// from the first identity number there is.
void ApplyEmployeePostMarks(db::Dataset& Employee, bool UpdateC, const QString& VersionId);

// Every empty text field of 8 or 12 characters becomes "NONE".
void setNone(db::Dataset& DataSet);

// On a free-table connection a table of the import is opened with table encryption under the
// import's table password; a data dictionary keeps its own.
void EnableImportTableEncryption(db::Dataset& DataSet);

}  // namespace vh
