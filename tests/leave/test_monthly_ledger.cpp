// The monthly ledger's own month rules through the per-employee update: the annual spread, the
// sick and hospitalisation accruals, the one-day-a-month codes, the lieu and month-by-month taken
// columns, and what is reported instead of asked. Every expected figure is worked by hand beside
// its case.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>

#include "core/SettingsHolder.h"
#include "leave/batch/LeaveHandOver.h"
#include "leave/engine/FormEntile.h"
#include "leave/year/AnniversarySpread.h"
#include "tests/leave/LeaveFixture.h"

namespace {

namespace lv = vh::leave;
using D = QDate;

class MonthlyLedger : public vhtest::LeaveFixture {
 protected:
  QStringList errors;

  void run() {
    exec("UPDATE EMPLOYEE SET PCB_CODE='C'");
    lv::RunLeaveHandOver(handOver(errors));
  }
  // A calendar leave year 2024 of scheme A, cut-off code 15.
  void year(const QString& prorate, const QString& current, const QString& methodCA = "0",
            const QString& adjustment = QString()) {
    setup("2024", "A", D(2024, 1, 1), D(2024, 12, 31), prorate);
    exec("UPDATE LEAVESET SET CURRENT_METHOD=:C, METHOD_C_A=:M, LEAVE_ADJUSTMENT=:J",
         {{"C", current}, {"M", methodCA}, {"J", adjustment}});
  }
  void code(const QString& c, const QVariant& day, const QString& n1 = {}) {
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\", \"DAY\", N1CLAIM) VALUES ('LEA', :C, :C, :D, :N)",
         {{"C", c}, {"D", day}, {"N", n1}});
  }
  void band(const QString& scheme, double days) {
    exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES (:C, 0, 0, :D)", {{"C", scheme}, {"D", days}});
  }
  void person(const QString& e, const D& hired, const D& terminated = D(), const QString& scheme = "A") {
    employee(e, hired, "C", terminated);
    exec("UPDATE EMPLOYEE SET LEAVE_SCHEME=:S, SEX='F', MARITAL_STATUS='S' WHERE EMP_NO=:E", {{"S", scheme}, {"E", e}});
  }
  // An approved leave day with the application it belongs to (the recalculation of leave taken
  // reports a day that no application covers).
  void taken(const QString& e, const QString& c, int month, double day) {
    ++applications;
    exec("INSERT INTO EMPLEAVE (EMPCODE, ID, LEAVE_CODE, START_DATE, END_DATE, APRROVED) VALUES (:E, :I, :C, :D, :D, 'Y')",
         {{"E", e}, {"I", QString::number(applications)}, {"C", c}, {"D", D(2024, month, 10)}});
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"YEAR\", \"MONTH\", \"DAY\", APPROVED, ID) "
         "VALUES (:E, :C, :D, '2024', :M, :Y, 'Y', :I)",
         {{"E", e}, {"C", c}, {"D", D(2024, month, 10)}, {"M", month}, {"Y", day}, {"I", applications}});
  }
  int applications = 0;
  // One column of the twelve ledger rows, as "1.16 2.32 ...".
  std::string months(const QString& e, const QString& c, const QString& field) {
    return column("SELECT printf('%g', ROUND(" + field + ", 4)) FROM EMP_LVTX WHERE EMPCODE='" + e +
                  "' AND LEAVE_CODE='" + c + "' ORDER BY MONTH")
        .join(' ')
        .toStdString();
  }
  std::string full(const QString& e, const QString& c) {
    const QStringList v = column("SELECT printf('%g', FULL) FROM EMPENT WHERE EMPCODE='" + e + "' AND LEAVE_CODE='" + c + "'");
    return v.isEmpty() ? std::string() : v[0].toStdString();
  }
};

#define EXPECT_NO_ERRORS() EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString()

// ANNU of scheme A: 14 days a year, prorated by months (method M, cut-off 15).
TEST_F(MonthlyLedger, AnnualSpreadByMethodAndService) {
  struct Case {
    const char* what;
    QString prorate, current;
    D hired, terminated;
    const char *entitle, *total;
  };
  const Case cases[] = {
      // 14 / 12 = 1.1667 -> 1.167 -> cut to 1.16; remainder 14 - 12 x 1.16 = 0.08: eight hundredths,
      // months 12 - 8 + 1 = 5 to 12 get 1.17.
      {"full year, F", "M", "F", D(2015, 5, 1), D(), "1.16 1.16 1.16 1.16 1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.17",
       "1.16 2.32 3.48 4.64 5.81 6.98 8.15 9.32 10.49 11.66 12.83 14"},
      // The same cumulative shares rounded to whole days.
      {"full year, R", "M", "R", D(2015, 5, 1), D(), "1.16 1.16 1.16 1.16 1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.17",
       "1 2 3 5 6 7 8 9 10 12 13 14"},
      // Method P adds each month's amount as it stands; month 12 is trued up to FULL (here the
      // amounts already make 14).
      {"running sum, P", "M", "P", D(2015, 5, 1), D(), "1.16 1.16 1.16 1.16 1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.17",
       "1.16 2.32 3.48 4.64 5.81 6.98 8.15 9.32 10.49 11.66 12.83 14"},
      // Whole entitlement up front (prorate F): month 1 gives all 14, the rest nothing.
      {"up front", "F", "R", D(2015, 5, 1), D(), "14 0 0 0 0 0 0 0 0 0 0 0", "14 14 14 14 14 14 14 14 14 14 14 14"},
      // Method N: nothing until the last month, which gives FULL.
      {"last month", "M", "N", D(2015, 5, 1), D(), "0 0 0 0 0 0 0 0 0 0 0 14", "0 0 0 0 0 0 0 0 0 0 0 14"},
      // Hired 1 August: 5 months, FULL 14 x 5 / 12 = 5.83 (F keeps the hundredths); 5.83 / 5 = 1.166
      // -> 1.16, remainder 5.83 - 5.80 = 0.03 in months 12 - 3 + 1 = 10 to 12; January-July earn 0.
      {"joiner", "M", "F", D(2024, 8, 1), D(), "0 0 0 0 0 0 0 1.16 1.16 1.17 1.17 1.17",
       "0 0 0 0 0 0 0 1.16 2.32 3.49 4.66 5.83"},
      // Left 31 May after years of service: FULL 14 x 5 / 12 = 5.83; the same shares in months 1-5,
      // remainder start 5 - 3 + 1 = 3; June-December earn 0 and keep 5.83.
      {"leaver", "M", "F", D(2015, 5, 1), D(2024, 5, 31), "1.16 1.16 1.17 1.17 1.17 0 0 0 0 0 0 0",
       "1.16 2.32 3.49 4.66 5.83 5.83 5.83 5.83 5.83 5.83 5.83 5.83"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    exec("DELETE FROM LEAVESET");
    exec("DELETE FROM EMPLOYEE");
    exec("DELETE FROM EMP_LVTX");
    exec("DELETE FROM EMPENT");
    exec("DELETE FROM CODE");
    exec("DELETE FROM ALLOCATE");
    errors.clear();
    year(k.prorate, k.current);
    code("ANNU", 14);
    band("A", 14);
    person("E1", k.hired, k.terminated);
    run();
    EXPECT_NO_ERRORS();
    EXPECT_EQ(months("E1", "ANNU", "ENTITLE_DAY"), k.entitle);
    EXPECT_EQ(months("E1", "ANNU", "TXTOTAL"), k.total);
    EXPECT_EQ(months("E1", "ANNU", "TXENTITLE"), k.total);  // nothing brought forward
  }
}

// Lieu days taken month by month (LEAVE_ADJUSTMENT "T") and, for the customer MULTI_SCHEME, the
// leave taken month by month in TXTAKE.
TEST_F(MonthlyLedger, LieuDaysAndLeaveTakenByMonth) {
  year("M", "F", "0", "T");
  code("ANNU", 12);
  band("A", 12);
  customerId("CUSTOMID2", "MULTI_SCHEME");
  person("E1", D(2015, 5, 1));
  exec("INSERT INTO EMPLIEU (EMP_NO, LEAVE_CODE, LEAVE_DATE, APPROVAL, LVDAY, LVhour) VALUES "
       "('E1','ANNU','2024-03-04','Y',1,0), ('E1','ANNU','2024-07-20','Y',0.5,0)");
  taken("E1", "ANNU", 2, 1);
  taken("E1", "ANNU", 5, 2);
  run();
  EXPECT_NO_ERRORS();
  // 12 / 12 = 1 a month, no remainder.
  EXPECT_EQ(months("E1", "ANNU", "TXTOTAL"), "1 2 3 4 5 6 7 8 9 10 11 12");
  // The spread rows take the lieu days earned up to each month instead of AVAIL (the year's 1.5).
  EXPECT_EQ(full("E1", "ANNU"), "12");
  EXPECT_EQ(months("E1", "ANNU", "TXBF"), "0 0 1 1 1 1 1.5 1.5 1.5 1.5 1.5 1.5");
  EXPECT_EQ(months("E1", "ANNU", "TXADJU"), "0 0 1 1 1 1 1.5 1.5 1.5 1.5 1.5 1.5");
  // Taken up to each month: 1 in February, 2 more in May.
  EXPECT_EQ(months("E1", "ANNU", "TXTAKE"), "0 1 1 1 3 3 3 3 3 3 3 3");
  // Balance = month total + lieu so far - taken so far.
  EXPECT_EQ(months("E1", "ANNU", "TXBALANCE"), "1 1 3 4 3 4 5.5 6.5 7.5 8.5 9.5 10.5");
}

// SICK (14 days) and HOSP under the service accrual (method "H"): steps by months of service.
TEST_F(MonthlyLedger, SickAndHospitalisationAccrual) {
  struct Case {
    const char* what;
    const char* code;
    bool hospUnderSick;
    D hired, terminated;
    const char *entitle, *full;
  };
  const Case cases[] = {
      // Service from 15 March: a month later is 15 April; June is its third month (5), then 3, 3, 3.
      {"sick, joined in March", "SICK", false, D(2024, 3, 15), D(), "0 0 0 0 0 5 3 3 3 0 0 0", "14"},
      // Joined in November: January is its second month (0), February the third (5).
      {"sick, joined last November", "SICK", false, D(2023, 11, 10), D(), "0 5 3 3 3 0 0 0 0 0 0 0", "14"},
      // Joined in June of last year: seven months by January, the full 14 at once.
      {"sick, long service", "SICK", false, D(2023, 6, 1), D(), "14 0 0 0 0 0 0 0 0 0 0 0", "14"},
      // Left 20 June: June's cycle from 15 April ends 14 June, before the termination, so June
      // earns; after the termination month nothing.
      {"sick, leaver", "SICK", false, D(2024, 3, 15), D(2024, 6, 20), "0 0 0 0 0 5 0 0 0 0 0 0", "5"},
      // Hospitalisation including sick leave: 15 a month from the third month up to 60.
      {"hosp with sick", "HOSP", true, D(2024, 3, 15), D(), "0 0 0 0 0 15 15 15 15 0 0 0", "60"},
      // Hospitalisation on its own: 10, 0, 12, 9, 15 up to 46.
      {"hosp alone", "HOSP", false, D(2024, 3, 15), D(), "0 0 0 0 0 10 0 12 9 15 0 0", "46"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const char* t : {"LEAVESET", "EMPLOYEE", "EMP_LVTX", "EMPENT", "CODE"}) exec(QStringLiteral("DELETE FROM ") + t);
    errors.clear();
    year("M", "R", "H");
    code("SICK", 14, k.hospUnderSick ? "HOSP" : "");
    code("HOSP", 60);
    person("E1", k.hired, k.terminated);
    run();
    EXPECT_NO_ERRORS();
    EXPECT_EQ(months("E1", k.code, "ENTITLE_DAY"), k.entitle);
    EXPECT_EQ(full("E1", k.code), k.full);
  }
}

// Before 2009 the accrual does not apply: SICK shows its FULL as a lump in every month.
TEST_F(MonthlyLedger, AccrualOnlyForEntitlementsFrom2009) {
  year("M", "R", "H");
  code("SICK", 14);
  person("E1", D(2008, 6, 1));
  run();
  EXPECT_NO_ERRORS();
  const QString f = QString::fromStdString(full("E1", "SICK"));
  ASSERT_FALSE(f.isEmpty());
  EXPECT_EQ(months("E1", "SICK", "ENTITLE_DAY"), QStringList(12, f).join(' ').toStdString());
  EXPECT_EQ(months("E1", "SICK", "TXTOTAL"), QStringList(12, f).join(' ').toStdString());
}

// MENSTRUA: one day a month of service, its own month's taken; SICKSP: one day a month against
// the days taken in that month alone.
TEST_F(MonthlyLedger, OneDayAMonthCodes) {
  year("M", "R");
  code("MENSTRUA", 12);
  code("SICKSP", 12);
  // Hired 20 May, left 10 October: May to October earn 1; November starts after the termination.
  person("E1", D(2024, 5, 20), D(2024, 10, 10));
  taken("E1", "MENSTRUA", 6, 1);
  taken("E1", "SICKSP", 6, 1);
  taken("E1", "SICKSP", 7, 0.5);
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, FULL, BF, CURRENT, AVAIL) VALUES ('E1','2024','SICKSP',0,2,0,0)");
  run();
  EXPECT_NO_ERRORS();
  EXPECT_EQ(months("E1", "MENSTRUA", "ENTITLE_DAY"), "0 0 0 0 1 1 1 1 1 1 0 0");
  EXPECT_EQ(months("E1", "MENSTRUA", "TXENTITLE"), "0 0 0 0 1 1 1 1 1 1 0 0");
  EXPECT_EQ(months("E1", "MENSTRUA", "TXTAKE"), "0 0 0 0 0 1 0 0 0 0 0 0");
  EXPECT_EQ(months("E1", "MENSTRUA", "TXBALANCE"), "0 0 0 0 1 0 1 1 1 1 0 0");
  EXPECT_EQ(full("E1", "MENSTRUA"), "1");
  // SICKSP: BF 2, so 2 + 1 less the month's own taken.
  EXPECT_EQ(months("E1", "SICKSP", "TXENTITLE"), "3 3 3 3 3 3 3 3 3 3 3 3");
  EXPECT_EQ(months("E1", "SICKSP", "TXBALANCE"), "3 3 3 3 3 2 2.5 3 3 3 3 3");
  EXPECT_EQ(full("E1", "SICKSP"), "1");
}

// The month names of DESC are the ledger's own, whatever the machine's language.
TEST_F(MonthlyLedger, MonthNamesStayEnglishUnderAnotherLocale) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  year("M", "R");
  code("COMP", 3);
  person("E1", D(2015, 5, 1));
  run();
  QLocale::setDefault(before);
  EXPECT_NO_ERRORS();
  EXPECT_EQ(column("SELECT \"DESC\" FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH IN ('03','05','10','12') ORDER BY MONTH"),
            QStringList({"Mar/2024", "May/2024", "Oct/2024", "Dec/2024"}));
}

// A FULL that cannot be stored is named in an error row, never a box; nothing of the employee is
// stored, never a ledger without its entitlement.
TEST_F(MonthlyLedger, AFullThatCannotBeStoredIsReportedAndTheLedgerGoesOn) {
  year("M", "R");
  code("MENSTRUA", 12);
  person("E1", D(2015, 5, 1));
  exec("CREATE TRIGGER refuse_full BEFORE UPDATE OF FULL ON EMPENT WHEN NEW.FULL=1 AND OLD.FULL<>1 "
       "BEGIN SELECT RAISE(ABORT, 'locked'); END");
  run();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1'"), 0);
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors[0].startsWith("Employee# E1 ") && errors[0].contains("locked")) << errors.join('\n').toStdString();
}

// The spread of a code whose entitlement is not calculated (SICK under method "Y") counts the
// months of its own employee: a joiner after a leaver gets the joiner's months, not the leaver's.
TEST_F(MonthlyLedger, TheSpreadNeverReadsThePreviousEmployeesMonths) {
  year("M", "F", "Y");
  code("ANNU", 12);
  code("SICK", 12);
  band("A", 12);   // E1 has annual leave; E2's scheme has none, so only SICK is calculated for E2
  person("E1", D(2015, 5, 1), D(2024, 5, 31));
  person("E2", D(2024, 8, 1), D(), "B");
  run();
  EXPECT_NO_ERRORS();
  // E2's SICK keeps the code's 12 days; August to December share them: 12 / 5 = 2.4 a month.
  EXPECT_EQ(months("E2", "SICK", "ENTITLE_DAY"), "0 0 0 0 0 0 0 2.4 2.4 2.4 2.4 2.4");
}

// The ledger of a code is built from that code's own entitlement row only.
class LedgerEngine : public vhtest::LeaveFixture {
 protected:
  std::unique_ptr<lv::TFormCompany> holder;
  std::unique_ptr<vh::TFormMain> settings;
  std::unique_ptr<lv::TFormEntile> engine;
  QStringList errors;
  void TearDown() override {
    engine.reset();
    settings.reset();
    holder.reset();
    LeaveFixture::TearDown();
  }

  // The engine on employee E1 and the code, as the update or the refresh leaves it.
  void prepare(const QString& code) {
    holder = company();
    settings = std::make_unique<vh::TFormMain>();
    engine = std::make_unique<lv::TFormEntile>(*settings, holder->AdsConnection1, "202403");
    engine->ReportError = [this](const QString& t) { errors << t; };
    engine->wwTableEmployee.Open();
    ASSERT_TRUE(engine->PositionEmployee("E1"));
    engine->Key.ProcessPeriod = "202403";
    engine->Key.ProcessEmpNo = "E1";
    engine->Key.ProcessFinYear = "2024";
    engine->Key.ProcessLvCode = code;
    ASSERT_TRUE(engine->LocateLeaveSetup());
    engine->SetLeaveYearBounds();
  }
};

TEST_F(LedgerEngine, ACodeWithoutItsEntitlementRowIsNeverWrittenFromAnotherCodesRow) {
  setup("2024", "A", D(2024, 1, 1), D(2024, 12, 31), "M");
  exec("UPDATE LEAVESET SET METHOD_C_A='H'");
  leaveCode("SICK");
  leaveCode("HOSP");
  employee("E1", D(2024, 3, 15));
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, FULL, BF, CURRENT, AVAIL) VALUES ('E1','2024','SICK',14,3,0,0)");
  exec("INSERT INTO EMP_LVTX (FIN_PERIOD, EMPCODE, LEAVE_CODE, YEAR, MONTH, TXTOTAL) VALUES ('2024','E1','HOSP','2024','01',7)");
  prepare("HOSP");
  // The entitlement dataset stands on SICK's row; HOSP has none.
  ASSERT_TRUE(engine->wwTableEnt.FindKey({"E1", "2024", "SICK"}));
  engine->ProcessLeaveCode();
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE LEAVE_CODE='HOSP'"), 1);
  EXPECT_EQ(count("SELECT TXTOTAL FROM EMP_LVTX WHERE LEAVE_CODE='HOSP'"), 7);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT WHERE LEAVE_CODE='HOSP'"), 0);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("HOSP") && errors[0].contains("no entitlement row")) << errors[0].toStdString();
}

// The customer whose leave follows the service anniversary: the months amounts of the spread.
TEST_F(MonthlyLedger, AnniversaryCustomerSpread) {
  year("M", "F");
  customerId("CUSTOMID", "RUXOBEN");
  code("ANNU", 14);
  exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES ('A', 0, 99, 14)");
  // Hired 20 March: March to December count 10 months less half for a start after the 15th:
  // 9.5 months, 9.5 / 12 x 14 = 11.0833 -> 11.08. A month is 14 / 12 -> 1.17; March, entered
  // after the 15th, half of it: 0.585 -> 0.59; April to December 1.17 each make 11.12 with
  // March, so December takes 11.08 - 11.12 = -0.04: 1.13.
  person("E1", D(2024, 3, 20));
  run();
  EXPECT_NO_ERRORS();
  EXPECT_EQ(full("E1", "ANNU"), "11.08");
  EXPECT_EQ(months("E1", "ANNU", "ENTITLE_DAY"), "0 0 0.59 1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.13");
  EXPECT_EQ(months("E1", "ANNU", "TXTOTAL"), "0 0 0.59 1.76 2.93 4.1 5.27 6.44 7.61 8.78 9.95 11.08");

  // Hired years ago, left 10 June: January to June less the whole of June (left before the
  // 15th) is 5 months, 5 / 12 x 14 = 5.83; a month is 1.17, five of them 5.85, so May, the
  // last month, takes 5.83 - 5.85 = -0.02: 1.15.
  exec("DELETE FROM EMP_LVTX");
  exec("DELETE FROM EMPENT");
  exec("UPDATE EMPLOYEE SET HIRED_DATE='2015-05-01', TERMINATION_DATE='2024-06-10'");
  run();
  EXPECT_NO_ERRORS();
  EXPECT_EQ(full("E1", "ANNU"), "5.83");
  EXPECT_EQ(months("E1", "ANNU", "ENTITLE_DAY"), "1.17 1.17 1.17 1.17 1.15 0 0 0 0 0 0 0");

  // Under an anniversary scheme (hired 1 January 2020: the anniversary year is the calendar
  // year): 5 years of service, 14 days over 12 months of 1.17; December takes 14 - 14.04.
  exec("DELETE FROM EMP_LVTX");
  exec("DELETE FROM EMPENT");
  exec("UPDATE EMPLOYEE SET HIRED_DATE='2020-01-01', TERMINATION_DATE=NULL");
  exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\", N1CLAIM) VALUES ('LSC', 'A', 'A', 'A')");
  run();
  EXPECT_NO_ERRORS();
  EXPECT_EQ(full("E1", "ANNU"), "14");
  EXPECT_EQ(months("E1", "ANNU", "ENTITLE_DAY"), "1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.17 1.13");
}

TEST(AnniversaryMonths, CountHalfMonthsAtTheEnds) {
  struct Case {
    bool terminated;
    D from, to;
    double months;
  } const cases[] = {
      {false, D(2024, 1, 1), D(2024, 12, 31), 12},
      {false, D(2024, 3, 20), D(2024, 12, 31), 9.5},  // a start after the 15th loses half a month
      {true, D(2024, 1, 1), D(2024, 5, 31), 4.5},     // a termination from the 15th on: half the month
      {true, D(2024, 1, 1), D(2024, 6, 10), 5},       // before the 15th: not the month at all
      // Steps from the 16th reach 16 June: 4, less June and half of February.
      {true, D(2024, 2, 16), D(2024, 6, 10), 2.5},
  };
  for (const Case& k : cases)
    EXPECT_DOUBLE_EQ(lv::MonthsBetweenHalf(k.terminated, k.from, k.to), k.months)
        << k.from.toString().toStdString() << " " << k.to.toString().toStdString();
}

}  // namespace
