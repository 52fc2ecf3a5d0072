// The work calendars of each employee the import writes: the weekly setup copied from the pay
// group and the day calendar of the run's year, and of the next and previous years that have one.
#include "import/session/ImportSession.h"

#include "core/ServerMod.h"
#include "core/WorkCalendar.h"

namespace vh {

namespace {

QString fieldText(db::Dataset& ds, const char* name) { return ds.FieldByName(QLatin1String(name)).AsString(); }

}  // namespace

void ImportSession::InitEmployeeDatasets() {
  struct Setup {
    db::Table& table;
    const char* name;
    const char* index;
  };
  for (const Setup& s : {Setup{AdsTableBank, "PAY_BANK.ADT", "BANK_ID;BANK_BRANCH"},
                         Setup{wwTableEmpWeeklySetup, "EMP_OTH.ADT", "EMP_NO;YEAR"},
                         Setup{wwTableGroup, "PGRP_TRX.ADT", "PAY_GROUP;PERIOD"},
                         Setup{wwTableEmpCalender, "EMP_CLD.ADT", "EMP_NO;DATE"},
                         Setup{wwTablePH, "PUBLIC.ADT", "FINPERIOD;DATE;STATE"}}) {
    bindDataset(s.table);
    s.table.TableName = QString::fromLatin1(s.name);
    s.table.setIndexFieldNames(QString::fromLatin1(s.index));
  }
}

// Called after the employee record is posted; AdsTableEmp stands on the employee.
void ImportSession::SetupEmployeeCalendars() {
  // EMP_CLD stays closed: the calendar build reads and writes only the employee's days.
  for (db::Table* t : {&wwTableCoPayGrpWeeklySetup, &wwTableEmpWeeklySetup, &wwTableGroup, &wwTablePH})
    if (!t->Active()) t->Open();
  // SATURDAY_FULL of the company parameters' current row; without them no holiday is marked.
  QString saturdayFull;
  if (DataModule1 && DataModule1->AdsTablePara.Active() && !DataModule1->AdsTablePara.Eof() &&
      DataModule1->AdsTablePara.HasField(QStringLiteral("SATURDAY_FULL")))
    saturdayFull = fieldText(DataModule1->AdsTablePara, "SATURDAY_FULL");

  const QString payGroup = fieldText(AdsTableEmp, "PAY_GROUP");
  // The rows name the employee file being read, and its line or row; "EMPLOYEE" outside a read.
  const QString file = State.ReadingFile.isEmpty() ? QStringLiteral("EMPLOYEE") : State.ReadingFile;
  auto build = [&](const QString& year, bool alternate) {
    // The calendar routine reports what it could not build; the weekly-setup copy has already
    // said so when the pay group has no setup for the year.
    SetupEmployeeCalendar(year, AdsTableEmp, true, wwTableEmpWeeklySetup, wwTableEmpCalender, wwTableGroup, alternate,
                          year + QStringLiteral("01"), saturdayFull, wwTablePH, wwTableCoPayGrpWeeklySetup,
                          [this, &file](const QString& text) {
                            WriteErrorLog(text, file, false, QStringLiteral("ERROR"));
                          });
  };

  const QString year = State.PeriodText.left(4);
  if (wwTableCoPayGrpWeeklySetup.IndexFieldNames() != u"PAY_GROUP;YEAR")
    wwTableCoPayGrpWeeklySetup.setIndexFieldNames(QStringLiteral("PAY_GROUP;YEAR"));
  const bool hasYear = wwTableCoPayGrpWeeklySetup.FindKey({payGroup, year});
  const bool altWeek = hasYear && fieldText(wwTableCoPayGrpWeeklySetup, "IS_ALT_WEEK_SAME") == u"T";
  QString errorText;
  CopyPayGroupWeeklySetup(AdsTableEmp, wwTableCoPayGrpWeeklySetup, wwTableEmpWeeklySetup, State.PeriodText, year, errorText);
  if (!errorText.isEmpty()) WriteErrorLog(errorText, file, false, QStringLiteral("ERROR"));
  if (hasYear) build(year, altWeek);
  State.NewEmployee = false;

  // The neighbouring years only where the pay group has a setup for them.
  for (int offset : {1, -1}) {
    const QString other = QString::number(year.toInt() + offset);
    if (!wwTableCoPayGrpWeeklySetup.FindKey({payGroup, other})) continue;
    const bool alternate = fieldText(wwTableCoPayGrpWeeklySetup, "IS_ALT_WEEK_SAME") == u"T";
    QString ignored;
    CopyPayGroupWeeklySetup(AdsTableEmp, wwTableCoPayGrpWeeklySetup, wwTableEmpWeeklySetup, other + QStringLiteral("01"),
                            other, ignored);
    build(other, alternate);
  }
}

}  // namespace vh
