// The import switches of one payroll database: every PSPARA row whose CODE is "INTERFAC",
// read in one query into a map by KEY, and the switch fields of the run state set from them.
#pragma once

#include <QString>

#include <map>

namespace vh {

namespace db { class Connection; }
struct ImportRunState;

class ImportSwitches {
 public:
  // Replaces the map with the database's switch rows. Fails (DbError) when the connection is not
  // connected or PSPARA cannot be read, which ends the run that asked.
  void load(db::Connection& connection);
  void clear() { rows_.clear(); }

  // A switch exists when its row exists, whatever its value; keys match exactly.
  bool exists(const QString& key) const { return rows_.count(key) != 0; }
  // Exists and its value is exactly "YES".
  bool isYes(const QString& key) const;
  // Exists and its value is exactly `value`.
  bool is(const QString& key, const QString& value) const;
  // The value; empty when the switch is absent (ReadSwitch).
  QString value(const QString& key) const;
  // The row's DESC; empty when absent.
  QString desc(const QString& key) const;

  int size() const { return static_cast<int>(rows_.size()); }

 private:
  struct Row {
    QString parameter;
    QString desc;
  };
  std::map<QString, Row> rows_;
};

// The switch fields that LoadSwitches sets on every database (the screen's own part of it, the
// Interface page, is the screen's). Fields not switched keep or reset their values as listed.
void ApplyLoadedSwitches(const ImportSwitches& sw, ImportRunState& st);

// The fields that the Interface tab configuration sets at the start of each database's run.
// Returns false when EMPMISC is present: the configuration then stops early.
bool ApplyInterfaceSwitches(const ImportSwitches& sw, ImportRunState& st);

// The database is skipped when AUTO is present and not exactly "YES".
bool SkippedByAuto(const ImportSwitches& sw);

}  // namespace vh
