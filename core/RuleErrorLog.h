// The validation-rule engine's companions: the message of the last check, the run context of the
// row under test, and the run user's ERRORLOG rows that the engine's failures are written to.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

#include "platform/db/Db.h"

namespace vh {

class TLOGGER_UTIL {
 public:
  void SetMessage(int code, const QString& text) {
    Message = text;
    Code = code;
  }
  QString Message;
  int Code = 0;        // 1 for an "already existed" message, 0 for any other
  QStringList Lines;   // nothing fills it
};

class TSESSION_UTIL {
 public:
  // The run user is host context word 11 (the address of a null-terminated text, or 0).
  explicit TSESSION_UTIL(const std::array<std::intptr_t, 20>& Context);
  explicit TSESSION_UTIL(const QString& userId) : UserId(userId) {}
  void SetEmpNo(const QString& v) { EmpNo = v; }
  void SetCategory(const QString& v) { Category = v; }
  void SetFileName(const QString& v) { FileName = v; }
  void SetPlace(const QString& v) { Place = v; }

  QString UserId;
  QString EmpNo;
  QString Category;
  QString FileName;
  QString Place;  // where the row under test is in its file (" ROW : n"), after the message
};

// Owns the run user's ERRORLOG rows: deletes them when created, appends one per failed check.
class TERRORLOG_UTIL {
 public:
  TERRORLOG_UTIL(db::Connection* Connection, TSESSION_UTIL* Session, TLOGGER_UTIL* Logger);
  // One row for the logger's message: "Employee# <no>  Category : <category>  <message>  Filename: <file>",
  // or without a category "Employee# <no> <message> Filename: <file>"; the message is followed by
  // the run context's place when it has one. The values are put in as they are: a "%" in any of
  // them stays a "%".
  void AddError();
  // One row of the engine's own (an unknown rule name), with the text as given.
  void AddText(const QString& text);
  int ErrorCount();

  TSESSION_UTIL* Session;
  TLOGGER_UTIL* Logger;
  db::Query Query;  // the run user's ERRORLOG rows, live, open for the object's life
};

// The composed row text of AddError, for a run context and a message.
QString RuleErrorText(const TSESSION_UTIL& session, const QString& message);

}  // namespace vh
