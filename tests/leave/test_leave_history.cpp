// The leave history by anniversary segments: the segments of the change year, their pricing, the
// rows kept in LV_HIST and the failures that must not store a wrong total.
#include <gtest/gtest.h>

#include "tests/leave/RuleState.h"

#include "leave/entitlement/EntitlementCalc.h"
#include "leave/history/LeaveHistory.h"
#include "tests/leave/LeaveFixture.h"

namespace {

using vhtest::RuleState;

namespace lv = vh::leave;
using D = QDate;

class History : public vhtest::LeaveFixture {
 protected:
  QStringList messages;
  void band(const QString& code, double from, double days) {
    exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES (:C, :F, 0, :D)",
         {{"C", code}, {"F", from}, {"D", days}});
  }
  void person(const QString& empNo, const D& hired, const D& terminated = D()) {
    exec("INSERT INTO EMPLOYEE (EMP_NO, HIRED_DATE, TERMINATION_DATE, CHANGE_DATE, OLD_LVSCHEME, LEAVE_SCHEME, "
         "DAY_WORK_PERWEEK) VALUES (:E, :H, :T, '2021-03-01', 'OLD', 'NEW', 5)",
         {{"E", empNo}, {"H", hired.isValid() ? QVariant(hired) : QVariant()},
          {"T", terminated.isValid() ? QVariant(terminated) : QVariant()}});
  }
  double build(const QString& empNo, const D& change, const QString& oldS = "OLD", const QString& newS = "NEW") {
    lv::LeaveHistory h(&seed, [this](const QString& m) { messages << m; });
    return h.BuildLeaveHistory(empNo, oldS, newS, change).toDouble();
  }
  QStringList rows(const QString& empNo) {
    vh::db::Query q(&seed, "SELECT FROMSTATUS, TOSTATUS, FROMDATE, TODATE, DAYS, SERVICELENGTH, ENTITLEMENT, LV_SCHEME "
                           "FROM LV_HIST WHERE EMPCODE=:E ORDER BY FROMDATE");
    q.ParamByName("E", empNo);
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next()) {
      QStringList r;
      for (int i = 0; i < 8; ++i) r << q.FieldAt(i).AsString().trimmed();
      out << r.join(' ');
    }
    return out;
  }
};

// The worked case: three segments, 59 x 14 + 122 x 14 + 184 x 16 over 365 days is 15 days; the
// calculation with method U returns the same.
TEST_F(History, WorkedCaseSegmentsRowsAndTheCalculation) {
  band("OLD", 5, 14);
  band("NEW", 5, 14);
  band("NEW", 6, 16);
  person("E1", D(2015, 6, 10));
  EXPECT_DOUBLE_EQ(build("E1", D(2021, 3, 1)), 15.0);
  QStringList got = rows("E1");
  ASSERT_EQ(got.size(), 3) << got.join('\n').toStdString();
  EXPECT_TRUE(got[0].startsWith("STARTPERIOD EFFDATE")) << got[0].toStdString();
  EXPECT_TRUE(got[0].endsWith("59 5 14 OLD")) << got[0].toStdString();
  EXPECT_TRUE(got[1].startsWith("EFFDATE ANNIVERSARY")) << got[1].toStdString();
  EXPECT_TRUE(got[1].endsWith("122 5 14 NEW")) << got[1].toStdString();
  EXPECT_TRUE(got[2].startsWith("ANNIVERSARY ENDPERIOD")) << got[2].toStdString();
  EXPECT_TRUE(got[2].endsWith("184 6 16 NEW")) << got[2].toStdString();
  EXPECT_TRUE(messages.isEmpty());

  // Rebuilt in place: the same three rows after a second build.
  build("E1", D(2021, 3, 1));
  EXPECT_EQ(rows("E1").size(), 3);

  // Through the entitlement calculation (method U), not rounded further.
  RuleState s;
  lv::LeaveContext c = s.context();
  c.setup = {D(2021, 1, 1), D(2021, 12, 31), "U", 0, "L"};
  s.year.YearStartYear = 2021, s.year.YearStartMonth = 1, s.year.YearEndYear = 2021, s.year.YearEndMonth = 12;
  s.year.YearStartIndex = 2021 * 12 + 1, s.year.YearEndIndex = 2021 * 12 + 12;
  s.key.ProcessPeriod = "202106", s.key.ProcessFinYear = "2021", s.key.ProcessLvCode = "ANNU", s.key.ProcessEmpNo = "E1";
  vh::db::Query allocate(&seed), employee(&seed, "SELECT * FROM EMPLOYEE WHERE EMP_NO='E1'"), npl(&seed);
  employee.Open();
  c.emp = lv::EmployeeRow::From(employee);
  vh::db::Table codes(&seed, "CODE");
  lv::TALLOCATION_UTIL util(&seed);
  EXPECT_DOUBLE_EQ(lv::EntitlementCalc(c, {util, allocate, employee, npl, codes}).CalcEntitlement({}), 15.0);
}

// The segments cover each day of the year up to the termination exactly once, whatever falls on
// the same day or in the same month.
TEST_F(History, SegmentsCoverEachDayOnceAndStopAtTheTermination) {
  struct Case {
    D hire, term, change;
    const char* layout;  // FROMSTATUS>TOSTATUS:days:years:scheme, ...
  } cases[] = {
      // anniversary before the change: the longer service from February, the old scheme to May
      {D(2015, 1, 10), D(), D(2021, 6, 1),
       "STARTPERIOD>ANNIVERSARY:31:5:OLD ANNIVERSARY>EFFDATE:120:6:OLD EFFDATE>ENDPERIOD:214:6:NEW"},
      // change on the first day after the anniversary month: one boundary, two segments
      {D(2015, 6, 10), D(), D(2021, 7, 1), "STARTPERIOD>EFFDATE:181:5:OLD EFFDATE>ENDPERIOD:184:6:NEW"},
      // anniversary earlier in the change's month: no day counted twice
      {D(2015, 6, 10), D(), D(2021, 6, 20),
       "STARTPERIOD>EFFDATE:170:5:OLD EFFDATE>ANNIVERSARY:11:5:NEW ANNIVERSARY>ENDPERIOD:184:6:NEW"},
      // hired on 1 January: the anniversary and the year's start on one day
      {D(2015, 1, 1), D(), D(2021, 3, 1),
       "STARTPERIOD>ANNIVERSARY:31:5:OLD ANNIVERSARY>EFFDATE:28:6:OLD EFFDATE>ENDPERIOD:306:6:NEW"},
      // a December anniversary: the service length does not rise within the year
      {D(2015, 12, 5), D(), D(2021, 3, 1), "STARTPERIOD>EFFDATE:59:5:OLD EFFDATE>ENDPERIOD:306:5:NEW"},
      // terminated in September: nothing after the termination day
      {D(2015, 6, 10), D(2021, 9, 15), D(2021, 3, 1),
       "STARTPERIOD>EFFDATE:59:5:OLD EFFDATE>ANNIVERSARY:122:5:NEW ANNIVERSARY>TERMINATE:77:6:NEW"},
      // terminated before the change: the change never takes effect
      {D(2015, 6, 10), D(2021, 2, 10), D(2021, 3, 1), "STARTPERIOD>TERMINATE:41:5:OLD"},
      // terminated in a later year: the whole year, nothing of the next
      {D(2015, 6, 10), D(2022, 2, 10), D(2021, 3, 1),
       "STARTPERIOD>EFFDATE:59:5:OLD EFFDATE>ANNIVERSARY:122:5:NEW ANNIVERSARY>ENDPERIOD:184:6:NEW"},
      // terminated before the year: nothing
      {D(2015, 6, 10), D(2020, 12, 31), D(2021, 3, 1), ""},
      // hired on 29 February, a year without it: the anniversary month is still February
      {D(2016, 2, 29), D(), D(2021, 6, 1),
       "STARTPERIOD>ANNIVERSARY:59:4:OLD ANNIVERSARY>EFFDATE:92:5:OLD EFFDATE>ENDPERIOD:214:5:NEW"},
  };
  for (const Case& k : cases) {
    QStringList got;
    for (const auto& s : lv::HistorySegments(k.hire, k.term, k.change, " OLD ", "NEW"))
      got << QString("%1>%2:%3:%4:%5").arg(s.FROMSTATUS, s.TOSTATUS).arg(s.DAYS).arg(s.SERVICELENGTH).arg(s.LV_SCHEME);
    EXPECT_EQ(got.join(' ').toStdString(), k.layout) << k.hire.toString().toStdString() << " " << k.change.toString().toStdString();
  }
}

// Quotes in an employee number are data, not SQL; only that employee's history of that change date
// is replaced, and other rows (even unfinished ones) stay.
TEST_F(History, ParametersAndDeletesLimitedToTheEmployee) {
  band("OLD", 5, 14);
  band("NEW", 5, 14);
  band("NEW", 6, 16);
  person("O'BRIEN", D(2015, 6, 10));
  exec("INSERT INTO LV_HIST (FROMSTATUS, FROMDATE, EMPCODE, EFFDATE) VALUES ('STARTPERIOD', '2021-01-01', 'E2', '2021-03-01')");
  exec("INSERT INTO LV_HIST (FROMSTATUS, TOSTATUS, EMPCODE, EFFDATE) VALUES ('STARTPERIOD', 'ENDPERIOD', 'O''BRIEN', '2020-03-01')");
  EXPECT_DOUBLE_EQ(build("O'BRIEN", D(2021, 3, 1)), 15.0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LV_HIST WHERE EMPCODE='O''BRIEN' AND EFFDATE='2021-03-01'"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LV_HIST WHERE EMPCODE='O''BRIEN' AND EFFDATE='2020-03-01'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LV_HIST WHERE EMPCODE='E2'"), 1);
  // A scheme value with a quote is looked up as it stands.
  band("N'X", 5, 20);
  band("N'X", 6, 20);
  EXPECT_DOUBLE_EQ(build("O'BRIEN", D(2021, 3, 1), "N'X", "N'X"), 20.0);
}

// The allocation row is found by equality on FROM; a missing one is reported and prices 0 days; a
// bad hire date is reported and leaves the history alone; a hire in the change's year has no band
// before its anniversary.
TEST_F(History, MissingBandsAndBadHireDates) {
  band("OLD", 0, 10);
  band("OLD", 5, 14);
  band("OLD", 10, 20);
  band("NEW", 0, 10);
  person("E1", D(2018, 6, 10));  // 2 years before, 3 after the anniversary: no row for either
  EXPECT_DOUBLE_EQ(build("E1", D(2021, 3, 1)), 0.0);
  ASSERT_EQ(messages.size(), 3);
  EXPECT_EQ(messages[0], "Cannot find leave scheme OLD for year from 2.\nTransaction for employee : E1.");

  messages.clear();
  person("E3", D(2021, 4, 1));  // hired in the change year: 0 before the anniversary month, then FROM 0
  EXPECT_DOUBLE_EQ(build("E3", D(2021, 3, 1)), 7.0);  // 245 days x 10 / 365
  EXPECT_TRUE(messages.isEmpty());
  messages.clear();

  person("E4", D());
  exec("INSERT INTO LV_HIST (FROMSTATUS, TOSTATUS, EMPCODE, EFFDATE) VALUES ('STARTPERIOD', 'ENDPERIOD', 'E4', '2021-03-01')");
  EXPECT_DOUBLE_EQ(build("E4", D(2021, 3, 1)), 0.0);
  EXPECT_EQ(messages, QStringList{"Invalid hire date "});
  EXPECT_EQ(count("SELECT COUNT(*) FROM LV_HIST WHERE EMPCODE='E4'"), 1);
  // No change date: raised, nothing written.
  person("E5", D(2015, 6, 10));
  EXPECT_THROW(build("E5", D()), std::runtime_error);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LV_HIST WHERE EMPCODE='E5'"), 0);
}

// A database error stops the build: nothing is returned and the previous history stays whole.
TEST_F(History, ADatabaseErrorStopsTheBuildAndKeepsTheOldHistory) {
  band("OLD", 5, 14);
  band("NEW", 5, 14);
  band("NEW", 6, 16);
  person("E1", D(2015, 6, 10));
  build("E1", D(2021, 3, 1));
  exec("CREATE TRIGGER LV_HIST_FAIL BEFORE INSERT ON LV_HIST WHEN NEW.DAYS > 150 BEGIN SELECT RAISE(ABORT, 'disk'); END");
  exec("UPDATE ALLOCATE SET ENTILEMENT = 30 WHERE CODE = 'NEW' AND \"FROM\" = 6");
  EXPECT_ANY_THROW(build("E1", D(2021, 3, 1)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM LV_HIST WHERE EMPCODE='E1' AND ENTITLEMENT = 16"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LV_HIST WHERE EMPCODE='E1'"), 3);
  exec("DROP TRIGGER LV_HIST_FAIL");
  exec("DROP TABLE ALLOCATE");
  EXPECT_ANY_THROW(build("E1", D(2021, 3, 1)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM LV_HIST WHERE EMPCODE='E1'"), 3);
}

}  // namespace
