// What every importer of a file kind starts from: the session it imports into, the run's state and
// the session's steps the importers share (error rows, code mapping, employee checks, the template
// copy). An importer is made for one file and dropped when the file ends, so what it keeps of the
// file's rows (rows seen, counters, the row being written) never reaches the next file.
#pragma once

#include <QString>

#include "import/session/ImportPass.h"
#include "import/session/ImportSession.h"

namespace vh {

class SessionImporter {
 public:
  SessionImporter(const SessionImporter&) = delete;
  SessionImporter& operator=(const SessionImporter&) = delete;

 protected:
  explicit SessionImporter(ImportSession& session) : Session(session), State(session.State) {}
  ~SessionImporter() = default;

  ImportSession& Session;
  ImportRunState& State;  // the session's run state

  void WriteErrorLog(const QString& Msg, const QString& FileName, bool Force, const QString& Severity) {
    Session.WriteErrorLog(Msg, FileName, Force, Severity);
  }
  QString MapCode(const QString& EmpNo, const QString& Category, const QString& Code, const QString& Spare,
                  const QString& ModeOrFileName) {
    return Session.MapCode(EmpNo, Category, Code, Spare, ModeOrFileName);
  }
  bool EmployeeExists(const QString& EmpNo) { return Session.EmployeeExists(EmpNo); }
  bool EmployeeOnFileOrInSet(const QString& EmpNo) { return Session.EmployeeOnFileOrInSet(EmpNo); }
  QString UnableToLocateEmployeeText(const QString& EmpNo) const { return Session.UnableToLocateEmployeeText(EmpNo); }
  void CopyTemplateValues(const QString& Key1, const QString& Key2, const QString& Key3, const QString& Key4,
                          db::Dataset& Target, const QString& Key5 = QString()) {
    Session.CopyTemplateValues(Key1, Key2, Key3, Key4, Target, Key5);
  }
};

}  // namespace vh
