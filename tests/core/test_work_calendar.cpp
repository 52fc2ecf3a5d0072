// The weekly setup copy and the employee calendar build: working-day patterns, the alternating,
// four-week and rolling patterns, public holidays, months and pay groups that cannot be built, cancel.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QProgressBar>

#include <map>

#include "core/ProgBar.h"
#include "core/WorkCalendar.h"

using namespace vh;

namespace {

// Each test gets a fresh payroll database in its own temporary directory, with six tables on one
// connection; the helpers append setup rows, and build() runs the weekly-setup copy and then the
// calendar build, in that order.
class WorkCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database files must exist in the directory before connect(), and each table needs its
    // connection before Open().
    db::createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    for (db::Table* t : {&employee, &payGroupSetup, &employeeSetup, &periods, &calendar, &holidays}) t->setConnection(&conn);
    employee.TableName = "EMPLOYEE";
    // build() looks employees up with FindKey({empNo}), which needs this index on EMP_NO.
    employee.setIndexFieldNames("EMP_NO");
    payGroupSetup.TableName = "PGRP_HDR";
    employeeSetup.TableName = "EMP_OTH";
    periods.TableName = "PGRP_TRX";
    calendar.TableName = "EMP_CLD";
    holidays.TableName = "PUBLIC";
    for (db::Table* t : {&employee, &payGroupSetup, &employeeSetup, &periods, &calendar, &holidays}) t->Open();
  }
  void TearDown() override {
    // Only the cancel test creates FormMsg; in the other tests deleting a null pointer does
    // nothing.
    delete FormMsg;
  }

  // Every week: Monday to Friday "WORK", Saturday "OFF", Sunday "REST", then the overrides.
  void addPayGroup(const QString& group, std::map<QString, QString> overrides = {}, const QString& adv = "",
                   const QString& year = "2021") {
    // The order matters: index 5 is Saturday and index 6 is Sunday in the defaults below.
    static const char* days[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
    payGroupSetup.Append();
    payGroupSetup.FieldByName("PAY_GROUP").SetAsString(group);
    payGroupSetup.FieldByName("YEAR").SetAsString(year);
    // Four weeks of seven days fill the 28 columns MON_1 to SUN_4.
    for (int w = 1; w <= 4; ++w)
      for (int d = 0; d < 7; ++d) {
        const QString col = QString("%1_%2").arg(days[d]).arg(w);
        // An override wins over the default. For example, {"SAT_1", "HALF"} gives SAT_1 = HALF,
        // SAT_2 = OFF, SUN_1 = REST and MON_1 = WORK.
        payGroupSetup.FieldByName(col).SetAsString(overrides.count(col) ? overrides[col] : d == 5 ? "OFF" : d == 6 ? "REST" : "WORK");
      }
    // The tests pass "T" here for the four-week patterns and leave it empty for the two-week ones.
    payGroupSetup.FieldByName("adv_setting").SetAsString(adv);
    payGroupSetup.Post();
  }
  void addPeriod(const QString& group, const QString& period, QDate start, QDate end, int total = 0) {
    periods.Append();
    periods.FieldByName("PAY_GROUP").SetAsString(group);
    // The period's year is its first four characters: "202103" is filed under year "2021".
    periods.FieldByName("YEAR").SetAsString(period.left(4));
    periods.FieldByName("PERIOD").SetAsString(period);
    // Only the weekly test sets TOTAL, and it sets it to the week number from 1 to 4.
    periods.FieldByName("TOTAL").SetAsInteger(total);
    periods.FieldByName("START_DATE").SetAsDate(start);
    periods.FieldByName("END_DATE").SetAsDate(end);
    periods.Post();
  }
  // Calendar months of the year as the pay periods, but for the months left out.
  void addMonthlyPeriods(const QString& group, std::set<int> without = {}, int year = 2021) {
    // For m = 3 this adds period "202103", from 2021-03-01 to the first of April minus one day,
    // which is 2021-03-31.
    for (int m = 1; m <= 12; ++m)
      if (!without.count(m)) {
        QDate first(year, m, 1);
        addPeriod(group, QString("%1%2").arg(year).arg(m, 2, 10, QChar('0')), first, first.addMonths(1).addDays(-1));
      }
  }
  void addEmployee(const QString& empNo, const QString& group) {
    employee.Append();
    employee.FieldByName("EMP_NO").SetAsString(empNo);
    employee.FieldByName("PAY_GROUP").SetAsString(group);
    employee.Post();
  }
  void addHoliday(const QString& finPeriod, QDate date) {
    holidays.Append();
    holidays.FieldByName("FINPERIOD").SetAsString(finPeriod);
    holidays.FieldByName("DATE").SetAsDate(date);
    holidays.Post();
  }

  // The copy and the build as the import runs them; returns the texts reported.
  QStringList build(const QString& empNo, bool alternateSaturdays = false, const QString& holidayFlag = "F",
                    bool showProgress = false, const QString& year = "2021") {
    // This is EXPECT rather than ASSERT, so a missing employee is reported but the copy and the
    // build still run.
    EXPECT_TRUE(employee.FindKey({empNo}));
    QStringList errors;
    QString copyError;
    // The copy comes first because the calendar build reads the employee's weekly setup from
    // employeeSetup. The start period is the year's "01".
    CopyPayGroupWeeklySetup(employee, payGroupSetup, employeeSetup, year + "01", year, copyError);
    if (!copyError.isEmpty()) errors << copyError;
    // completed keeps the build's result for the test to check. Copy errors come before build
    // errors in the returned list.
    completed = SetupEmployeeCalendar(year, employee, showProgress, employeeSetup, calendar, periods, alternateSaturdays,
                                      year + "01", holidayFlag, holidays, payGroupSetup,
                                      [&](const QString& e) { errors << e; });
    return errors;
  }

  std::map<QDate, QString> calendarOf(const QString& empNo) {
    // The rows are read by SQL on the same connection, sorted by date, so the check does not
    // depend on the calendar table's cursor.
    db::Query q(&conn, "SELECT DATE, WORKCODE FROM EMP_CLD WHERE EMP_NO = :E ORDER BY DATE");
    q.ParamByName("E", empNo);
    q.Open();
    std::map<QDate, QString> out;
    // Keyed by date, so size() counts distinct days.
    for (; !q.Eof(); q.Next()) out[q.FieldByName("DATE").AsDate()] = q.FieldByName("WORKCODE").AsString();
    return out;
  }
  // Only the month is compared, not the year, so callers pass calendars whose rows for that month
  // all fall in one year.
  static std::map<QString, int> countCodes(const std::map<QDate, QString>& cal, int month) {
    std::map<QString, int> n;
    for (const auto& [d, c] : cal)
      if (d.month() == month) ++n[c];
    return n;
  }

  QTemporaryDir dir;
  db::Connection conn;
  db::Table employee, payGroupSetup, employeeSetup, periods, calendar, holidays;
  bool completed = false;
};

// March 2021 starts on a Monday. Monday to Wednesday occur five times and Thursday and Friday four
// times, giving 23 weekdays. With Saturdays working, SIX has 23 + 4 = 27 WORK days.
TEST_F(WorkCalendarTest, CalendarWorkingDaysPerWeek) {
  struct Case {
    const char* group;
    QString saturday;
    std::map<QString, int> march;  // March 2021: 23 weekdays, 4 Saturdays, 4 Sundays
  };
  const std::vector<Case> cases = {
      {"FIVE", "OFF", {{"WORK", 23}, {"OFF", 4}, {"REST", 4}}},
      {"HALF", "HALF", {{"WORK", 23}, {"HALF", 4}, {"REST", 4}}},
      {"SIX", "WORK", {{"WORK", 27}, {"REST", 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    // Both Saturday columns are set, so the week numbering cannot change the Saturday code.
    addPayGroup(c.group, {{"SAT_1", c.saturday}, {"SAT_2", c.saturday}});
    addMonthlyPeriods(c.group);
    addEmployee(QString("E_") + c.group, c.group);
    EXPECT_TRUE(build(QString("E_") + c.group).isEmpty());
    EXPECT_TRUE(completed);
    const auto cal = calendarOf(QString("E_") + c.group);
    // 2021 is not a leap year and all twelve months have periods, so there are 365 rows.
    EXPECT_EQ(cal.size(), 365u);
    EXPECT_EQ(countCodes(cal, 3), c.march);
  }
  // The employee's weekly setup is the pay group's.
  ASSERT_TRUE(employeeSetup.FindKey({"E_HALF", "2021"}));
  EXPECT_EQ(employeeSetup.FieldByName("SAT_1").AsString(), "HALF");
}

TEST_F(WorkCalendarTest, CalendarWeeksAlternateAndContinueAcrossMonths) {
  addPayGroup("ALT", {{"SAT_1", "WORK"}, {"SAT_2", "OFF"}});
  addMonthlyPeriods("ALT");
  addEmployee("E001", "ALT");
  build("E001");
  const auto cal = calendarOf("E001");
  // 1 January 2021 is a Friday: week 1 ends on 3 January, then weeks 2, 1, 2 ...
  const std::vector<std::pair<QDate, QString>> saturdays = {
      {QDate(2021, 1, 2), "WORK"},  {QDate(2021, 1, 9), "OFF"},  {QDate(2021, 1, 16), "WORK"},
      {QDate(2021, 1, 23), "OFF"},  {QDate(2021, 1, 30), "WORK"}, {QDate(2021, 2, 6), "OFF"},
      {QDate(2021, 2, 13), "WORK"},
  };
  // at() throws for a date with no row, which fails the test.
  for (const auto& [d, code] : saturdays) EXPECT_EQ(cal.at(d), code) << d.toString().toStdString();
}

// With adv "T", a SUN_4 of "N" cuts the cycle to three weeks. An empty adv keeps two weeks
// whatever week 3 and week 4 hold.
TEST_F(WorkCalendarTest, CalendarFourWeekPatterns) {
  // Mondays of January 2021 fall in weeks 2, 3, then the fourth week or week 1 again, ...
  const std::map<QString, QString> mondays = {{"MON_1", "W1"}, {"MON_2", "W2"}, {"MON_3", "W3"}, {"MON_4", "W4"}};
  // The helper copies the Monday overrides and adds one SUN_4 value.
  auto withSunday4 = [&](const QString& sun4) {
    auto m = mondays;
    m["SUN_4"] = sun4;
    return m;
  };
  addPayGroup("FOUR", withSunday4("REST"), "T");
  addPayGroup("THREE", withSunday4("N"), "T");
  addPayGroup("TWO", withSunday4("REST"), "");
  for (const char* g : {"FOUR", "THREE", "TWO"}) {
    addMonthlyPeriods(g);
    addEmployee(QString("E_") + g, g);
    build(QString("E_") + g);
  }
  auto mondaysOf = [&](const QString& empNo) {
    const auto cal = calendarOf(empNo);
    QStringList out;
    for (int day : {4, 11, 18, 25}) out << cal.at(QDate(2021, 1, day));
    out << cal.at(QDate(2021, 2, 1));
    return out;
  };
  EXPECT_EQ(mondaysOf("E_FOUR"), (QStringList{"W2", "W3", "W4", "W1", "W2"}));
  EXPECT_EQ(mondaysOf("E_THREE"), (QStringList{"W2", "W3", "W1", "W2", "W3"}));
  EXPECT_EQ(mondaysOf("E_TWO"), (QStringList{"W2", "W1", "W2", "W1", "W2"}));
}

// With alternateSaturdays, every day uses the week-1 columns except Saturday, which toggles
// between SAT_1 and SAT_2. No day of the year may take MON_2's "NEVER".
TEST_F(WorkCalendarTest, CalendarAlternateSaturdaysStayInWeekOne) {
  addPayGroup("ALTSAT", {{"SAT_1", "SA1"}, {"SAT_2", "SA2"}, {"MON_2", "NEVER"}});
  addMonthlyPeriods("ALTSAT");
  addEmployee("E001", "ALTSAT");
  build("E001", true);
  const auto cal = calendarOf("E001");
  QStringList january;
  for (int day : {2, 9, 16, 23, 30}) january << cal.at(QDate(2021, 1, day));
  EXPECT_EQ(january, (QStringList{"SA1", "SA2", "SA1", "SA2", "SA1"}));
  EXPECT_EQ(cal.at(QDate(2021, 2, 6)), "SA2");  // the toggle carries into February
  for (const auto& [d, c] : cal) EXPECT_NE(c, "NEVER") << d.toString().toStdString();
}

// SUN_1 = "N" makes the days a six-code rolling cycle that starts at D1 on the period's start
// date, whatever its weekday.
TEST_F(WorkCalendarTest, CalendarRollingSixDayCycle) {
  addPayGroup("ROLL", {{"SUN_1", "N"}, {"MON_1", "D1"}, {"TUE_1", "D2"}, {"WED_1", "D3"},
                       {"THU_1", "D4"}, {"FRI_1", "D5"}, {"SAT_1", "D6"}});
  addPeriod("ROLL", "202101", QDate(2021, 1, 7), QDate(2021, 1, 31));  // starts on a Thursday
  addPeriod("ROLL", "202102", QDate(2021, 2, 1), QDate(2021, 2, 28));
  addEmployee("E001", "ROLL");
  const QStringList errors = build("E001");
  // The ten missing periods each add one "not defined" message.
  EXPECT_EQ(errors.size(), 10);  // March to December have no period
  const auto cal = calendarOf("E001");
  QStringList first;
  for (int day = 7; day <= 13; ++day) first << cal.at(QDate(2021, 1, day));
  EXPECT_EQ(first, (QStringList{"D1", "D2", "D3", "D4", "D5", "D6", "D1"}));
  // 31 January is day 31 - 7 + 1 = 25, and (25 - 1) % 6 = 0, so it takes D1. 1 February is day 26
  // and takes D2.
  EXPECT_EQ(cal.at(QDate(2021, 1, 31)), "D1");  // day 25 of the cycle
  EXPECT_EQ(cal.at(QDate(2021, 2, 1)), "D2");   // carried across the month
  // That is 7 to 31 January plus all of February; no rows are written outside the periods.
  EXPECT_EQ(cal.size(), 25u + 28u);
}

// With flag "T", holidays of financial period "2021" become "O" on any existing calendar day, even
// one in 2022. The flag "F" build for E002 marks none, and the holiday filed under "2020" is
// ignored.
TEST_F(WorkCalendarTest, CalendarPublicHolidays) {
  addPayGroup("MONTHLY");
  addMonthlyPeriods("MONTHLY");
  addEmployee("E001", "MONTHLY");
  addEmployee("E002", "MONTHLY");
  addHoliday("2021", QDate(2021, 1, 1));
  addHoliday("2021", QDate(2021, 2, 12));
  addHoliday("2021", QDate(2022, 1, 3));  // a day of next year's calendar, not built here
  addHoliday("2021", QDate(2022, 1, 4));  // no calendar day there: passed over
  addHoliday("2020", QDate(2021, 3, 1));  // another financial year
  // This row exists before the build, so the 2022 holiday has a day to mark. 2022-01-04 has no
  // row, and no row is created for it.
  calendar.Append();
  calendar.FieldByName("EMP_NO").SetAsString("E001");
  calendar.FieldByName("DATE").SetAsDate(QDate(2022, 1, 3));
  calendar.FieldByName("WORKCODE").SetAsString("WORK");
  calendar.Post();
  build("E001", false, "T");
  build("E002", false, "F");
  const auto marked = calendarOf("E001");
  EXPECT_EQ(marked.at(QDate(2021, 1, 1)), "O");
  EXPECT_EQ(marked.at(QDate(2021, 2, 12)), "O");
  EXPECT_EQ(marked.at(QDate(2021, 3, 1)), "WORK");
  EXPECT_EQ(marked.at(QDate(2022, 1, 3)), "O");
  EXPECT_EQ(marked.count(QDate(2022, 1, 4)), 0u);
  // The 365 days of 2021 plus the 2022 row added above.
  EXPECT_EQ(marked.size(), 366u);
  for (const auto& [d, c] : calendarOf("E002")) EXPECT_NE(c, "O");
}

TEST_F(WorkCalendarTest, CalendarRebuildGivesTheSameRowsAndFollowsSetupChanges) {
  addPayGroup("MONTHLY", {{"SAT_1", "WORK"}});
  addMonthlyPeriods("MONTHLY");
  addEmployee("E001", "MONTHLY");
  addHoliday("2021", QDate(2021, 1, 1));
  build("E001", false, "T");
  const auto first = calendarOf("E001");
  build("E001", false, "T");
  // Building a second time gives exactly the same rows and codes.
  EXPECT_EQ(calendarOf("E001"), first);

  ASSERT_TRUE(payGroupSetup.FindKey({"MONTHLY", "2021"}));
  payGroupSetup.Edit();
  payGroupSetup.FieldByName("WED_1").SetAsString("HALF");
  payGroupSetup.FieldByName("WED_2").SetAsString("HALF");
  payGroupSetup.Post();
  build("E001", false, "T");
  const auto rebuilt = calendarOf("E001");
  // Still 365 rows, so the rebuild replaced the existing rows rather than adding more. 3 March
  // 2021 is a Wednesday and so takes the new HALF, and the holiday stays "O".
  EXPECT_EQ(rebuilt.size(), 365u);
  EXPECT_EQ(rebuilt.at(QDate(2021, 3, 3)), "HALF");
  EXPECT_EQ(rebuilt.at(QDate(2021, 1, 1)), "O");
}

TEST_F(WorkCalendarTest, CalendarMonthWithoutPeriodIsSkippedAndReported) {
  // Two groups with one setup; one lacks March. Its other months must match the complete build.
  const std::map<QString, QString> alternating = {{"SAT_1", "WORK"}, {"SAT_2", "OFF"}};
  addPayGroup("GAPPED", alternating);
  addPayGroup("FULL", alternating);
  addMonthlyPeriods("GAPPED", {3});
  addMonthlyPeriods("FULL");
  addEmployee("E001", "GAPPED");
  addEmployee("E002", "FULL");
  EXPECT_EQ(build("E001"),
            QStringList{"Employee# E001 Pay Group : GAPPED Period : 202103 Pay period not defined! Calendar month skipped"});
  EXPECT_TRUE(build("E002").isEmpty());
  auto gapped = calendarOf("E001");
  auto full = calendarOf("E002");
  EXPECT_EQ(countCodes(gapped, 3).size(), 0u);
  // With March removed from the complete calendar, the rest must equal the gapped one. The week
  // alternation therefore carries on across the missing month exactly as if March had been built.
  for (auto it = full.begin(); it != full.end();)
    it = it->first.month() == 3 ? full.erase(it) : std::next(it);
  EXPECT_EQ(gapped, full);
}

TEST_F(WorkCalendarTest, CalendarUnusablePeriodRowsAreSkipped) {
  addPayGroup("MONTHLY");
  // Both a missing start date and an end before the start count as an undefined period. Months
  // after March have no period either, so contains() is used rather than comparing the whole list.
  addPeriod("MONTHLY", "202101", QDate(), QDate(2021, 1, 31));              // no start date
  addPeriod("MONTHLY", "202102", QDate(2021, 2, 28), QDate(2021, 2, 1));    // ends before it starts
  addPeriod("MONTHLY", "202103", QDate(2021, 3, 1), QDate(2021, 3, 31));
  addEmployee("E001", "MONTHLY");
  const QStringList errors = build("E001");
  EXPECT_TRUE(errors.contains("Employee# E001 Pay Group : MONTHLY Period : 202101 Pay period not defined! Calendar month skipped"));
  EXPECT_TRUE(errors.contains("Employee# E001 Pay Group : MONTHLY Period : 202102 Pay period not defined! Calendar month skipped"));
  const auto cal = calendarOf("E001");
  EXPECT_EQ(cal.size(), 31u);
  EXPECT_EQ(cal.begin()->first, QDate(2021, 3, 1));
}

// The weekly periods share the code "202101" and differ by TOTAL. The fourth has no end date, so
// the calendar stops at the third week's end, giving 21 days.
TEST_F(WorkCalendarTest, CalendarWeeklyGroupEndsAtTheLastWeekWithAnEndDate) {
  addPayGroup("WEEKLY");
  addPeriod("WEEKLY", "202101", QDate(2021, 1, 1), QDate(2021, 1, 7), 1);
  addPeriod("WEEKLY", "202101", QDate(2021, 1, 8), QDate(2021, 1, 14), 2);
  addPeriod("WEEKLY", "202101", QDate(2021, 1, 15), QDate(2021, 1, 21), 3);
  addPeriod("WEEKLY", "202101", QDate(2021, 1, 22), QDate(), 4);
  addEmployee("E001", "WEEKLY");
  build("E001");
  const auto cal = calendarOf("E001");
  ASSERT_EQ(cal.size(), 21u);
  EXPECT_EQ(cal.begin()->first, QDate(2021, 1, 1));
  EXPECT_EQ(cal.rbegin()->first, QDate(2021, 1, 21));
}

TEST_F(WorkCalendarTest, CalendarNotBuiltWithoutSetupOrPeriods) {
  // Another employee's weekly setup is current in EMP_OTH: it must not be used.
  addPayGroup("MONTHLY");
  addMonthlyPeriods("MONTHLY");
  // NOSETUP has periods but no pay-group setup. EMPTY has a setup but no periods.
  addMonthlyPeriods("NOSETUP");
  addPayGroup("EMPTY");
  addEmployee("E001", "MONTHLY");
  addEmployee("E002", "NOSETUP");
  addEmployee("E003", "EMPTY");
  build("E001");
  const int before = static_cast<int>(calendarOf("E001").size());

  EXPECT_EQ(build("E002"),
            (QStringList{"Employee# E002 Pay Group : NOSETUP [Year] 2021 Weekly Setup in Misc Parameter not defined yet!",
                         "Employee# E002 FIELD : PAY_GROUP Value : NOSETUP [Year] 2021 Weekly Setup not defined! Calendar not built"}));
  // A group with no weekly setup still lets the build report success while writing nothing.
  EXPECT_TRUE(completed);
  EXPECT_EQ(build("E003"),
            QStringList{"Employee# E003 FIELD : PAY_GROUP Value : EMPTY [Year] 2021 Pay periods not defined! Calendar not built"});
  EXPECT_TRUE(calendarOf("E002").empty());
  EXPECT_TRUE(calendarOf("E003").empty());
  // The failed builds for the other employees leave E001's rows untouched.
  EXPECT_EQ(static_cast<int>(calendarOf("E001").size()), before);

  // A malformed start period is a conversion error, as before.
  ASSERT_TRUE(employee.FindKey({"E001"}));
  // No callback is passed, and "2021XX" is expected to throw before any message would need one.
  EXPECT_THROW(SetupEmployeeCalendar("2021", employee, false, employeeSetup, calendar, periods, false, "2021XX", "F", holidays,
                                     payGroupSetup, {}),
               std::exception);
}

TEST_F(WorkCalendarTest, CalendarCancelRollsBackTheEmployeeYear) {
  // steps counts the progress bar's value changes, one for each month built.
  int steps = 0;
  addPayGroup("MONTHLY");
  addMonthlyPeriods("MONTHLY");
  addEmployee("E001", "MONTHLY");
  build("E001");
  const auto before = calendarOf("E001");

  // Change the setup so the rebuild rewrites every working day, and cancel in its third month.
  ASSERT_TRUE(payGroupSetup.FindKey({"MONTHLY", "2021"}));
  payGroupSetup.Edit();
  // All ten weekday columns of both weeks change, so every working day's row gets a new code.
  for (const char* c : {"MON_1", "TUE_1", "WED_1", "THU_1", "FRI_1", "MON_2", "TUE_2", "WED_2", "THU_2", "FRI_2"})
    payGroupSetup.FieldByName(c).SetAsString("NEW");
  payGroupSetup.Post();
  FormMsg = new TFormMsg;
  // The build steps the progress window once a month: the user's cancel arrives at March's step.
  QObject::connect(FormMsg->ProgressBar1, &QProgressBar::valueChanged, [&](int) {
    // The flag is set on the third step, March's, so January and February have already been
    // written.
    if (++steps == 3) FormMsg->CancelRequested = true;
  });
  conn.beginTransaction();  // the caller's own transaction survives the cancel
  build("E001", false, "F", true);
  // The outer transaction begun above is still open after the cancel, and the test commits it
  // itself.
  EXPECT_TRUE(conn.inTransaction());
  conn.commit();
  EXPECT_FALSE(completed);
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(FormMsg->isVisible());
  // After the cancel, the progress window is hidden and its cancel flag is cleared.
  EXPECT_FALSE(FormMsg->CancelRequested);  // the window it showed is closed and reset
  EXPECT_EQ(calendarOf("E001"), before);   // January and February were written, then rolled back

  // A failure inside the build (the database refuses a write part-way) rolls back the same way.
  conn.execSql("CREATE TRIGGER refuse_calendar BEFORE UPDATE ON EMP_CLD "
               "WHEN (SELECT COUNT(*) FROM EMP_CLD WHERE WORKCODE = 'NEW') >= 30 "
               "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_THROW(build("E001"), db::DbError);
  EXPECT_EQ(calendarOf("E001"), before);
  // This build ran with no outer transaction, so after the rollback none is left open.
  EXPECT_FALSE(conn.inTransaction());
}

}  // namespace
