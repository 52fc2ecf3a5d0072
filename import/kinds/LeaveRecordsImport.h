// The leave records import: one leave application per row into EMPLEAVE, one LEAV_TRX row per
// leave day, the employee marked for the leave hand-over. In the import pass an application is one
// unit of work; a refused row is an error row naming employee, application and value, and the file
// goes on.
#pragma once

#include <QDate>
#include <QString>

#include <vector>

#include "import/kinds/SessionImporter.h"

namespace vh {

class LeaveRecordsImporter : public SessionImporter {
 public:
  explicit LeaveRecordsImporter(ImportSession& session) : SessionImporter(session) {}
  void ImportLeaveRow(ImportPass Pass);
  // A DDMMYY date text as DD/MM/20YY; a text of any other format as it stands.
  static QString ExpandDdmmyyDate(const QString& Format, const QString& Text);

  struct LeaveRowValues {
    QString Company, EmpCode, LeaveCode, StartText, EndText, DayText, TransId, Status, Remarks, Reasons;
    QString Marker;        // the half-day marker: the stored AMPM and part of the lookup key
    QString HalfDayText;   // from the AMPM, AM and PM columns
  };
  struct LeaveYearRow {
    QString FinYear;
    QDate Start, End;
  };

 private:
  void WriteLeaveDays(qint64 ID);
  qint64 FindLeaveApplication(const QDate& Start, const QDate& End);
  bool IsLeaveProcessed(const QDate& Start, const QDate& End);
  void CancelUnapprovedApplications(const QDate& Start, const QDate& End, qint64 Imported);
  void RefuseDaysBookedElsewhere(qint64 ID);
  std::vector<LeaveYearRow> LoadLeaveYears();
  void ImportLeaveApplication();
  QString LeaveLabel() const;

  LeaveRowValues LeaveRow_;              // the row being imported
  std::vector<LeaveYearRow> LeaveYears_;  // the leave years of the database, as last loaded
};

}  // namespace vh
