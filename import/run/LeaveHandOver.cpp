// The import's leave hand-over: the marked employees go to the leave engine for the current
// month; employees it could not process become error rows of the run.
#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "leave/batch/LeaveHandOver.h"

namespace vh {

void ImportSession::DoLeaveENT() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  leave::HandOverRequest request;
  request.ConnectPath = DataModule1->AdsConnection1.ConnectPath;
  request.FlagField = State.FlagField;
  request.Today = RunClock().date();
  request.ReportError = [this](const QString& line) { WriteErrorLog(line, QString(), true, QString()); };
  request.LogLine = [this](const QString& line) { WriteLogLine(line); };
  leave::RunLeaveHandOver(request);
}

}  // namespace vh
