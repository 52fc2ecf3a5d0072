// The weekly setup copy and the employee calendar build. The calendar of one employee and year is
// written in one transaction: the days' existing EMP_CLD rows are read with one query and only the
// changed days are written, through prepared statements, so EMP_CLD is never held in memory whole
// and a cancel or a failure leaves the previous calendar intact.
#include "core/WorkCalendar.h"

#include "core/FormatSettings.h"
#include "core/ProgBar.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <map>
#include <optional>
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

// Stored dates are "YYYY-MM-DD" text. These two read and write that form directly: the general
// date parser and formatter would cost a year of days more than the rows' writes themselves.
QString isoText(const QDate& date) {
  int y = 0, m = 0, d = 0;
  date.getDate(&y, &m, &d);
  if (y < 1 || y > 9999) return date.toString(Qt::ISODate);
  QString s(10, u'-');
  QChar* p = s.data();
  auto put = [&](int at, int value, int width) {
    for (int i = at + width - 1; i >= at; --i, value /= 10) p[i] = QChar(u'0' + value % 10);
  };
  put(0, y, 4);
  put(5, m, 2);
  put(8, d, 2);
  return s;
}

// A stored day: "YYYY-MM-DD", possibly followed by a time of day.
QDate dateOfText(const QString& t) {
  auto digits = [&](int from, int n) {
    int v = 0;
    for (int i = from; i < from + n; ++i) {
      const char16_t c = t.at(i).unicode();
      if (c < u'0' || c > u'9') return -1;
      v = v * 10 + (c - u'0');
    }
    return v;
  };
  if (t.size() >= 10 && t.at(4) == u'-' && t.at(7) == u'-') {
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y >= 0 && m >= 0 && d >= 0) return QDate(y, m, d);
  }
  return QDate::fromString(t.left(10), Qt::ISODate);
}

QDate dateOf(db::Field& field) {
  const QDate d = dateOfText(field.Value().toString());
  return d.isValid() ? d : field.AsDate();  // any other form as the field reads it
}

struct MonthEntry {
  QString PeriodText;
  std::optional<PayPeriod> Period;
};

// One employee's EMP_CLD days of a date range, read once, and the writes that keep them current.
// A date stands for its first row in EMP_NO;DATE order (then row order), the row a key search
// finds. New days are queued and inserted a month at a time by one statement when the caller
// flushes, far cheaper than a statement per day; changed days are updated at once. The calendar
// table's rows are never loaded: only its connection is used.
class CalendarDays {
 public:
  CalendarDays(db::Table& calendar, QString empNo) : calendar_(calendar), empNo_(std::move(empNo)) {}

  // The bound after the last day is exclusive, so a date stored with a time of day still counts.
  void Load(const QDate& first, const QDate& last) {
    days_.clear();
    if (!first.isValid() || !last.isValid()) return;
    // One prepared statement of the database serves every employee's calendar (an import builds
    // thousands); days are stored as "YYYY-MM-DD" text, so the bounds are compared as such.
    calendar_.connection()->eachRow(
        QStringLiteral("SELECT rowid, \"DATE\", WORKCODE FROM EMP_CLD WHERE EMP_NO = ? "
                       "AND \"DATE\" >= ? AND \"DATE\" < ? ORDER BY \"DATE\", rowid"),
        {empNo_, isoText(first), isoText(last.addDays(1))},
        [this](const std::vector<QVariant>& row) {
          QString code = row[2].toString();
          while (!code.isEmpty() && code.back() == u' ') code.chop(1);  // text is read without trailing blanks
          days_.try_emplace(dateOfText(row[1].toString()), Day{row[0].toLongLong(), code, false});
        },
        QStringLiteral("EMP_CLD"));
  }

  // A day that already holds the code is left alone, which keeps a rebuild from rewriting a whole
  // year of unchanged days. The statements take the values as they are: the codes come from
  // EMP_OTH columns as wide as WORKCODE, EMP_NO from a field, both without trailing blanks.
  void Write(const QDate& date, const QString& code) {
    auto it = days_.find(date);
    if (it != days_.end() && it->second.Code == code) return;
    if (it == days_.end()) {
      days_.emplace(date, Day{0, code, true});
      queue_.push_back(date);
      return;
    }
    Day& day = it->second;
    day.Code = code;
    if (day.Queued) return;  // its insert takes the new code
    update(date, day);
  }

  // A public holiday is marked on a day that has a row; days without one are passed over.
  void MarkHoliday(const QDate& date) {
    if (days_.count(date)) Write(date, QStringLiteral("O"));
  }

  // Inserts the queued days, kBatch per statement; the slots of a shorter run are bound empty,
  // and the statement passes over rows without a date.
  void Flush() {
    if (queue_.empty()) return;
    db::Connection& c = *calendar_.connection();
    std::vector<QVariant> values(1 + 2 * kBatch);
    values[0] = empNo_;
    for (size_t at = 0; at < queue_.size(); at += kBatch) {
      const int rows = static_cast<int>(std::min<size_t>(kBatch, queue_.size() - at));
      for (int i = 0; i < kBatch; ++i) {
        if (i < rows) {
          Day& day = days_.at(queue_[at + i]);
          values[1 + 2 * i] = isoText(queue_[at + i]);
          values[2 + 2 * i] = day.Code;
          day.Queued = false;
        } else {
          values[1 + 2 * i] = QVariant();
          values[2 + 2 * i] = QVariant();
        }
      }
      c.writeRows(batchInsertSql(), values, QStringLiteral("EMP_CLD"));
    }
    queue_.clear();
  }

 private:
  static constexpr int kBatch = 32;  // a month's days, even of a period a little over a month
  struct Day {
    qint64 RowId = 0;  // 0: inserted by this build, the only row of its date
    QString Code;
    bool Queued = false;
  };

  // A day inserted by this build had no row before, so its key finds that one row alone.
  void update(const QDate& date, const Day& day) {
    db::Connection* c = calendar_.connection();
    if (day.RowId) {
      if (!updateRow_) updateRow_.emplace(c, QStringLiteral("UPDATE EMP_CLD SET WORKCODE = :CODE WHERE rowid = :RID"));
      updateRow_->bind(QStringLiteral("CODE"), day.Code);
      updateRow_->bind(QStringLiteral("RID"), day.RowId);
      updateRow_->exec();
    } else {
      if (!updateNew_)
        updateNew_.emplace(c, QStringLiteral("UPDATE EMP_CLD SET WORKCODE = :CODE WHERE EMP_NO = :EMP_NO AND \"DATE\" = :DAY"));
      updateNew_->bind(QStringLiteral("CODE"), day.Code);
      updateNew_->bind(QStringLiteral("EMP_NO"), empNo_);
      updateNew_->bind(QStringLiteral("DAY"), isoText(date));
      updateNew_->exec();
    }
  }

  // The batch insert, written once: EMP_NO, then date and code of each slot; the statement passes
  // over slots without a date. The database keeps it prepared, so every employee reuses it.
  static const QString& batchInsertSql() {
    static const QString sql = [] {
      QStringList values;
      for (int i = 0; i < kBatch; ++i) values << QStringLiteral("(?, ?)");
      return QStringLiteral("INSERT INTO EMP_CLD (EMP_NO, \"DATE\", WORKCODE) SELECT ?, column1, column2 FROM (VALUES ") +
             values.join(u',') + QStringLiteral(") WHERE column1 IS NOT NULL");
    }();
    return sql;
  }

  db::Table& calendar_;
  QString empNo_;
  std::map<QDate, Day> days_;
  std::vector<QDate> queue_;
  std::optional<db::Statement> updateRow_, updateNew_;
};

// The public holidays of the financial year; a row without a date names no calendar day.
std::set<QDate> holidaysOf(const QString& year, db::Table& publicHolidays) {
  ensureIndex(publicHolidays, QStringLiteral("FINPERIOD;DATE;STATE"));
  std::set<QDate> out;
  db::Field& finPeriod = publicHolidays.FieldByName(QStringLiteral("FINPERIOD"));
  db::Field& date = publicHolidays.FieldByName(QStringLiteral("DATE"));
  for (publicHolidays.FindNearest({year}); !publicHolidays.Eof() && finPeriod.AsString() == year; publicHolidays.Next())
    if (const QDate d = dateOf(date); d.isValid()) out.insert(d);
  return out;
}

void setProgressCaption(int maximum) {
  if (!FormMsg) return;
  FormMsg->setWindowTitle(QStringLiteral("Calendar Setup in progress"));
  FormMsg->ProgressMax = maximum;
  FormMsg->ProgressBar1->setMaximum(std::max(0, maximum));
}

// The line is drawn with the window's next drawing, which the progress step paces: painting it
// at once for every month of every employee would draw the window thousands of times a second.
void showProgressLine(const QString& empNo) {
  if (!FormMsg) return;
  FormMsg->Label1->setText(QStringLiteral("Process Employee Calendar : ") + empNo);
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

  CalendarPattern pattern(WeeklySetup::FromRecord(EmployeeSetup), AlternateSaturdays);
  const bool markHolidays = HolidayFlag == u"T";
  const std::set<QDate> holidays = markHolidays ? holidaysOf(Year, Public) : std::set<QDate>{};
  // The days this build can touch: its periods and the holidays it marks, wherever they fall.
  QDate first, last;
  auto cover = [&](const QDate& from, const QDate& to) {
    if (!first.isValid() || from < first) first = from;
    if (!last.isValid() || to > last) last = to;
  };
  for (const MonthEntry& e : months)
    if (e.Period) cover(e.Period->StartDate, e.Period->EndDate);
  if (!holidays.empty()) cover(*holidays.begin(), *holidays.rbegin());

  CalendarDays days(Calendar, empNo);
  db::Connection* connection = Calendar.connection();
  connection->beginTransaction();
  bool open = true;
  auto rollback = [&] {
    if (!open) return;
    open = false;
    connection->rollback();
  };
  try {
    days.Load(first, last);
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
      // The days of a month left out still turn the pattern, so the months after it get the
      // codes a complete build would give them.
      if (gap)
        for (QDate d = nextDay; d.isValid() && d < e.Period->StartDate; d = d.addDays(1)) pattern.DayCode(d);
      gap = false;
      // A public holiday to be marked gets its "O" at once rather than being written twice.
      for (QDate d = e.Period->StartDate; d <= e.Period->EndDate; d = d.addDays(1)) {
        const QString code = pattern.DayCode(d);
        days.Write(d, holidays.count(d) ? QStringLiteral("O") : code);
      }
      days.Flush();
      nextDay = e.Period->EndDate.addDays(1);
    }
    for (const QDate& d : holidays) days.MarkHoliday(d);  // holidays on days not written here
    days.Flush();
    connection->commit();
    open = false;
  } catch (...) {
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
  const std::set<QDate> holidays = holidaysOf(Year, Public);
  if (holidays.empty()) return;
  CalendarDays days(Calendar, EmpNo);
  days.Load(*holidays.begin(), *holidays.rbegin());
  for (const QDate& d : holidays) days.MarkHoliday(d);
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
      p.StartDate = dateOf(start);
      // The last week with an end date closes the month; a week without one is still open.
      for (; !PayGroupPeriods.Eof(); PayGroupPeriods.Next())
        if (const QDate d = dateOf(end); d.isValid()) p.EndDate = d;
    }
    PayGroupPeriods.CancelRange();
  } else {
    if (!PayGroupPeriods.IndexFieldNames().startsWith(QStringLiteral("PAY_GROUP;PERIOD"), Qt::CaseInsensitive))
      PayGroupPeriods.setIndexFieldNames(QStringLiteral("PAY_GROUP;PERIOD"));
    if (PayGroupPeriods.FindKey({PayGroup, PeriodText})) {
      found = true;
      p.StartDate = dateOf(start);
      p.EndDate = dateOf(end);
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
