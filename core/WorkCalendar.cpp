// The weekly setup copy and the employee calendar build. The calendar of one employee and year is
// written in one transaction through the caller's open EMP_CLD table (key searches in memory, one
// write per changed day), so that a cancel or a failure leaves the previous calendar intact.
#include "core/WorkCalendar.h"

#include "core/FormatSettings.h"
#include "core/ProgBar.h"

#include <QLabel>
#include <QProgressBar>

#include <set>
#include <vector>

namespace vh {

namespace {

const char* const kDayNames[7] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

QString dayColumn(int day, int week) { return QStringLiteral("%1_%2").arg(QLatin1String(kDayNames[day])).arg(week); }

void ensureIndex(db::Table& table, const QString& fields) {
  if (table.IndexFieldNames().compare(fields, Qt::CaseInsensitive) != 0) table.setIndexFieldNames(fields);
}

QString fieldText(db::Dataset& ds, const char* name) { return ds.FieldByName(QLatin1String(name)).AsString(); }

struct MonthEntry {
  QString PeriodText;
  std::optional<PayPeriod> Period;
};

// One employee's calendar build on the caller's EMP_CLD table.
class CalendarWriter {
 public:
  CalendarWriter(db::Table& calendar, QString empNo, CalendarPattern& pattern, std::set<QDate> holidays)
      : calendar_(calendar),
        empNo_(std::move(empNo)),
        pattern_(pattern),
        holidays_(std::move(holidays)),
        fEmpNo_(calendar.FieldByName(QStringLiteral("EMP_NO"))),
        fDate_(calendar.FieldByName(QStringLiteral("DATE"))),
        fCode_(calendar.FieldByName(QStringLiteral("WORKCODE"))) {}

  void WriteMonthDays(const PayPeriod& period) {
    for (QDate d = period.StartDate; d <= period.EndDate; d = d.addDays(1)) WriteCalendarDay(d);
  }

  // An existing row is overwritten in place; a row that already holds the code is left alone,
  // which keeps a rebuild from rewriting a whole year of unchanged days. A public holiday to be
  // marked gets its "O" at once rather than being written twice.
  void WriteCalendarDay(const QDate& date) {
    QString code = pattern_.DayCode(date);
    if (holidays_.count(date)) code = QStringLiteral("O");
    if (calendar_.FindKey({empNo_, date})) {
      if (fCode_.AsString() == code) return;
      calendar_.Edit();
    } else {
      calendar_.Append();
      fEmpNo_.SetAsString(empNo_);
    }
    fDate_.SetAsDate(date);
    fCode_.SetAsString(code);
    calendar_.Post();
  }

  // The days of a month left out still turn the pattern, so the months after it get the codes
  // a complete build would give them.
  void SkipDays(const QDate& from, const QDate& to) {
    for (QDate d = from; d.isValid() && d <= to; d = d.addDays(1)) pattern_.DayCode(d);
  }

 private:
  db::Table& calendar_;
  QString empNo_;
  CalendarPattern& pattern_;
  std::set<QDate> holidays_;
  db::Field& fEmpNo_;
  db::Field& fDate_;
  db::Field& fCode_;
};

std::set<QDate> holidaysOf(const QString& year, db::Table& publicHolidays) {
  std::set<QDate> out;
  db::Field& finPeriod = publicHolidays.FieldByName(QStringLiteral("FINPERIOD"));
  db::Field& date = publicHolidays.FieldByName(QStringLiteral("DATE"));
  for (publicHolidays.FindNearest({year}); !publicHolidays.Eof() && finPeriod.AsString() == year; publicHolidays.Next())
    out.insert(date.AsDate());
  return out;
}

void setProgressCaption(int maximum) {
  if (!FormMsg) return;
  FormMsg->setWindowTitle(QStringLiteral("Calendar Setup in progress"));
  FormMsg->ProgressMax = maximum;
  FormMsg->ProgressBar1->setMaximum(std::max(0, maximum));
}

void showProgressLine(const QString& empNo) {
  if (!FormMsg) return;
  FormMsg->Label1->setText(QStringLiteral("Process Employee Calendar : ") + empNo);
  FormMsg->Label1->repaint();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void CopyPayGroupWeeklySetup(db::Dataset& Employee, db::Table& PayGroupSetup, db::Table& EmployeeSetup,
                             const QString& Period, const QString& Year, QString& ErrorText) {
  ErrorText.clear();
  const QString payGroup = fieldText(Employee, "PAY_GROUP");
  const QString empNo = fieldText(Employee, "EMP_NO");
  ensureIndex(PayGroupSetup, QStringLiteral("PAY_GROUP;YEAR"));
  if (!PayGroupSetup.FindKey({payGroup, Period.left(4)})) {
    ErrorText = QStringLiteral("Employee# ") + empNo + QStringLiteral(" Pay Group : ") + payGroup + QStringLiteral(" [Year] ") +
                Year + QStringLiteral(" Weekly Setup in Misc Parameter not defined yet!");
    return;
  }
  ensureIndex(EmployeeSetup, QStringLiteral("EMP_NO;YEAR"));
  if (EmployeeSetup.FindKey({empNo, Year})) {
    EmployeeSetup.Edit();
  } else {
    EmployeeSetup.Append();
    EmployeeSetup.FieldByName(QStringLiteral("EMP_NO")).SetAsString(empNo);
    EmployeeSetup.FieldByName(QStringLiteral("year")).SetAsString(Year);
  }
  const QString adv = fieldText(PayGroupSetup, "adv_setting");
  const int weeks = adv == u"T" ? 4 : 2;
  for (int week = 1; week <= weeks; ++week)
    for (int day = 0; day < 7; ++day)
      EmployeeSetup.FieldByName(dayColumn(day, week)).SetAsString(PayGroupSetup.FieldByName(dayColumn(day, week)).AsString());
  EmployeeSetup.FieldByName(QStringLiteral("adv_setting")).SetAsString(adv);
  EmployeeSetup.FieldByName(QStringLiteral("IS_ALT_WEEK_SAME")).SetAsString(fieldText(PayGroupSetup, "IS_ALT_WEEK_SAME"));
  EmployeeSetup.Post();
  Employee.Edit();
  Employee.Post();
}

bool SetupEmployeeCalendar(const QString& Year, db::Dataset& Employee, bool ShowProgress, db::Table& EmployeeSetup,
                           db::Table& Calendar, db::Table& PayGroupPeriods, bool AlternateSaturdays,
                           const QString& Period, const QString& HolidayFlag, db::Table& Public,
                           db::Table& PayGroupSetup, const ErrorSink& Errors) {
  const QString empNo = fieldText(Employee, "EMP_NO");
  const QString payGroup = fieldText(Employee, "PAY_GROUP");
  const int startMonth = StrToInt(Period.mid(4, 2));  // a malformed period raises ConvertError
  auto report = [&](const QString& text) {
    if (Errors) Errors(QStringLiteral("Employee# ") + empNo + QLatin1Char(' ') + text);
  };

  // Without the pay group's setup and the employee's copy of it for this year there is nothing
  // to build from: the current EMP_OTH record may belong to someone else.
  ensureIndex(PayGroupSetup, QStringLiteral("PAY_GROUP;YEAR"));
  ensureIndex(EmployeeSetup, QStringLiteral("EMP_NO;YEAR"));
  if (!PayGroupSetup.FindKey({payGroup, Year})) {
    report(QStringLiteral("FIELD : PAY_GROUP Value : %1 [Year] %2 Weekly Setup not defined! Calendar not built").arg(payGroup, Year));
    return true;
  }
  if (!EmployeeSetup.FindKey({empNo, Year})) {
    report(QStringLiteral("Pay Group : %1 [Year] %2 Employee Weekly Setup not defined! Calendar not built").arg(payGroup, Year));
    return true;
  }

  // The periods first: a month without one is left out, a year without any builds nothing.
  PayGroupPeriods.CancelRange();
  std::vector<MonthEntry> months;
  int found = 0;
  for (int m = startMonth; m <= 12; ++m) {
    MonthEntry e{Year + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')), std::nullopt};
    e.Period = LoadMonthPeriod(PayGroupPeriods, payGroup, e.PeriodText);
    found += e.Period ? 1 : 0;
    months.push_back(std::move(e));
  }
  if (months.empty()) return true;
  if (found == 0) {
    report(QStringLiteral("FIELD : PAY_GROUP Value : %1 [Year] %2 Pay periods not defined! Calendar not built").arg(payGroup, Year));
    return true;
  }
  for (const MonthEntry& e : months)
    if (!e.Period)
      report(QStringLiteral("Pay Group : %1 Period : %2 Pay period not defined! Calendar month skipped").arg(payGroup, e.PeriodText));

  if (ShowProgress) vh::ShowProgress(12 - startMonth, QString());
  setProgressCaption(12 - startMonth);
  auto closeProgress = [&] {
    if (ShowProgress) CloseProgress();
  };

  ensureIndex(Calendar, QStringLiteral("EMP_NO;DATE"));
  CalendarPattern pattern(WeeklySetup::FromRecord(EmployeeSetup), AlternateSaturdays);
  const bool markHolidays = HolidayFlag == u"T";
  if (markHolidays) ensureIndex(Public, QStringLiteral("FINPERIOD;DATE;STATE"));
  CalendarWriter writer(Calendar, empNo, pattern, markHolidays ? holidaysOf(Year, Public) : std::set<QDate>{});
  db::Connection* connection = Calendar.connection();
  connection->beginTransaction();
  bool open = true;
  auto rollback = [&] {
    if (!open) return;
    open = false;
    connection->rollback();
  };
  try {
    QDate nextDay(Year.toInt(), startMonth, 1);  // the first day the pattern has not yet passed
    bool gap = false;
    for (const MonthEntry& e : months) {
      if (!StepProgress()) {
        rollback();
        closeProgress();
        return false;
      }
      showProgressLine(empNo);
      if (!e.Period) {
        gap = true;
        continue;
      }
      if (gap) writer.SkipDays(nextDay, e.Period->StartDate.addDays(-1));
      gap = false;
      writer.WriteMonthDays(*e.Period);
      nextDay = e.Period->EndDate.addDays(1);
    }
    if (markHolidays) MarkPublicHolidays(Year, empNo, Public, Calendar);  // holidays on days not written here
    connection->commit();
    open = false;
  } catch (...) {
    Calendar.Cancel();
    try {
      rollback();
    } catch (...) {
    }
    closeProgress();
    throw;
  }
  closeProgress();
  return true;
}

void MarkPublicHolidays(const QString& Year, const QString& EmpNo, db::Table& Public, db::Table& Calendar) {
  ensureIndex(Public, QStringLiteral("FINPERIOD;DATE;STATE"));
  ensureIndex(Calendar, QStringLiteral("EMP_NO;DATE"));
  db::Field& finPeriod = Public.FieldByName(QStringLiteral("FINPERIOD"));
  db::Field& date = Public.FieldByName(QStringLiteral("DATE"));
  db::Field& code = Calendar.FieldByName(QStringLiteral("WORKCODE"));
  for (Public.FindNearest({Year}); !Public.Eof() && finPeriod.AsString() == Year; Public.Next()) {
    if (!Calendar.FindKey({EmpNo, date.AsDate()}) || code.AsString() == u"O") continue;
    Calendar.Edit();
    code.SetAsString(QStringLiteral("O"));
    Calendar.Post();
  }
}

std::optional<PayPeriod> LoadMonthPeriod(db::Table& PayGroupPeriods, const QString& PayGroup, const QString& PeriodText) {
  PayPeriod p;
  bool found = false;
  db::Field& start = PayGroupPeriods.FieldByName(QStringLiteral("START_DATE"));
  db::Field& end = PayGroupPeriods.FieldByName(QStringLiteral("END_DATE"));
  if (PayGroup == u"WEEKLY") {
    ensureIndex(PayGroupPeriods, QStringLiteral("PAY_GROUP;PERIOD;TOTAL"));
    PayGroupPeriods.SetRange({PayGroup, PeriodText}, {PayGroup, PeriodText});
    if (!PayGroupPeriods.Eof()) {
      found = true;
      p.StartDate = start.AsDate();
      // The last week with an end date closes the month; a week without one is still open.
      for (; !PayGroupPeriods.Eof(); PayGroupPeriods.Next())
        if (const QDate d = end.AsDate(); d.isValid()) p.EndDate = d;
    }
    PayGroupPeriods.CancelRange();
  } else {
    if (!PayGroupPeriods.IndexFieldNames().startsWith(QStringLiteral("PAY_GROUP;PERIOD"), Qt::CaseInsensitive))
      PayGroupPeriods.setIndexFieldNames(QStringLiteral("PAY_GROUP;PERIOD"));
    if (PayGroupPeriods.FindKey({PayGroup, PeriodText})) {
      found = true;
      p.StartDate = start.AsDate();
      p.EndDate = end.AsDate();
    }
  }
  // A row without both dates, or ending before it starts, gives no days to write.
  if (!found || !p.StartDate.isValid() || !p.EndDate.isValid() || p.EndDate < p.StartDate) return std::nullopt;
  return p;
}

// ---------------------------------------------------------------------------------------------

WeeklySetup WeeklySetup::FromRecord(db::Dataset& setup) {
  WeeklySetup w;
  for (int week = 1; week <= 4; ++week)
    for (int day = 0; day < 7; ++day) w.Codes[week - 1][day] = setup.FieldByName(dayColumn(day, week)).AsString();
  w.AdvSetting = setup.FieldByName(QStringLiteral("adv_setting")).AsString();
  return w;
}

CalendarPattern::CalendarPattern(WeeklySetup setup, bool alternateSaturdays)
    : setup_(std::move(setup)), alternateSaturdays_(alternateSaturdays), rolling_(setup_.Codes[0][6] == u"N") {}

QString CalendarPattern::DayCode(const QDate& date) {
  if (!rolling_) return WeekDayCode(date);
  DayIndex = DayIndex >= 7 ? 2 : DayIndex + 1;
  return RollingDayCode(DayIndex);
}

QString CalendarPattern::RollingDayCode(int dayIndex) const {
  return dayIndex >= 2 && dayIndex <= 7 ? setup_.Codes[0][dayIndex - 2] : QString();
}

QString CalendarPattern::WeekDayCode(const QDate& date) {
  const int day = date.dayOfWeek() - 1;  // Monday 0 .. Sunday 6
  QString code = setup_.Codes[Week - 1][day];
  if (day == 5 && Week == 1 && alternateSaturdays_) {
    code = setup_.Codes[SaturdayToggle ? 1 : 0][5];
    SaturdayToggle = !SaturdayToggle;
  }
  if (day == 6) {
    switch (Week) {
      case 1: Week = alternateSaturdays_ ? 1 : 2; break;
      case 2: Week = setup_.AdvSetting == u"T" ? 3 : 1; break;
      case 3: Week = setup_.Codes[3][6] == u"N" ? 1 : 4; break;
      default: Week = 1; break;
    }
  }
  return code;
}

}  // namespace vh
