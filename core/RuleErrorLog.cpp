// The validation-rule engine's message, run context and error log (see RuleErrorLog.h).
#include "core/RuleErrorLog.h"

namespace vh {

TSESSION_UTIL::TSESSION_UTIL(const std::array<std::intptr_t, 20>& context) {
  if (const std::intptr_t word = context[10]) UserId = QString::fromLatin1(reinterpret_cast<const char*>(word));
}

QString RuleErrorText(const TSESSION_UTIL& s, const QString& message) {
  // Built by concatenation, never through a format pattern, so no value is read as one.
  if (!s.Category.isEmpty())
    return QStringLiteral("Employee# ") + s.EmpNo + QStringLiteral("  Category : ") + s.Category + QStringLiteral("  ") +
           message + s.Place + QStringLiteral("  Filename: ") + s.FileName;
  return QStringLiteral("Employee# ") + s.EmpNo + u' ' + message + s.Place + QStringLiteral(" Filename: ") + s.FileName;
}

TERRORLOG_UTIL::TERRORLOG_UTIL(db::Connection* connection, TSESSION_UTIL* session, TLOGGER_UTIL* logger)
    : Session(session), Logger(logger) {
  Query.setConnection(connection);
  Query.RequestLive = true;
  Query.setTruncateText(true);  // a message longer than MSG is cut, as the table stores it
  connection->execSql(QStringLiteral("DELETE FROM ERRORLOG WHERE USERID=:USERID"),
                      {{QStringLiteral("USERID"), Session->UserId}});
  Query.setSql(QStringLiteral("SELECT * FROM ERRORLOG WHERE USERID=:USERID"));
  Query.ParamByName(QStringLiteral("USERID"), Session->UserId);
  Query.Open();
}

void TERRORLOG_UTIL::AddError() { AddText(RuleErrorText(*Session, Logger->Message)); }

void TERRORLOG_UTIL::AddText(const QString& text) {
  Query.Append();
  try {
    Query.FieldByName(QStringLiteral("USERID")).SetAsString(Session->UserId);
    Query.FieldByName(QStringLiteral("MSG")).SetAsString(text);
    Query.Post();
  } catch (...) {
    Query.Cancel();
    throw;
  }
}

int TERRORLOG_UTIL::ErrorCount() { return Query.RecordCount(); }

}  // namespace vh
