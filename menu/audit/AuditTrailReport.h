// The audit-trail report without a window: the choices the screen offers, its default selection,
// and the landscape report of the USERAUDIT rows of a selection, streamed to a PDF or a preview.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

#include "platform/db/Db.h"
#include "platform/report/Report.h"

namespace vh {

// The ranges of the report; each includes both ends, texts compare as texts, dates are whole days.
struct AuditSelection {
  QString EmpFrom, EmpTo;
  QString UserFrom, UserTo;
  QDate DateFrom, DateTo;
};

struct AuditEmployee {
  QString EMP_NO, EMP_NAME;
  QDate HIRED_DATE, TERMINATION_DATE;
};

// What the screen's lists show: the user ids of the user table in ID order, the employees in
// EMP_NO order.
struct AuditChoices {
  QStringList UserIds;
  std::vector<AuditEmployee> Employees;
};

AuditChoices LoadAuditChoices(db::Connection& connection);
// The screen's selection when it opens: the first and last employee and user, the first of the
// current month to today.
AuditSelection DefaultAuditSelection(const AuditChoices& choices, const QDate& today);

// The audit rows of a selection in employee, date and time order (rows of one moment in the
// order written), as the report's cells. The query is open while the object lives.
class AuditTrailRows : public report::RowSource {
 public:
  AuditTrailRows(db::Connection& connection, const AuditSelection& selection);
  void rewind() override;
  bool next(QStringList& cells) override;
  int count() { return query_.RecordCount(); }

 private:
  db::Query query_;
  QString dateFormat_;  // the short date format, read once for all rows
  bool started_ = false;
};

// The report's bands and columns; heading is the host's heading text.
report::Report AuditTrailReport(const AuditSelection& selection, const QString& heading, const QDateTime& printedAt);

// Writes the report of a selection to a PDF file; false with the reason when it cannot.
bool PrintAuditTrail(db::Connection& connection, const AuditSelection& selection, const QString& heading,
                     const QString& pdfPath, QString* error = nullptr);

}  // namespace vh
