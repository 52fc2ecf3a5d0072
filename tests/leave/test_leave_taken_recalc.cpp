// The recalculation of leave taken and balances run by the batch after the entitlement update:
// leave days matched with the applications, the taken and balance of every month, the refreshed
// EMPENT row, and what is reported instead of asked. Figures are worked by hand beside each case.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "tests/leave/RuleState.h"

#include "core/ProgBar.h"
#include "leave/batch/LeaveBatch.h"
#include "leave/batch/LeaveHandOver.h"
#include "leave/engine/FormEntile.h"
#include "leave/entitlement/LeaveTaken.h"
#include "leave/recalc/RecalcRange.h"
#include "leave/year/EmployeeDates.h"
#include "tests/leave/LeaveFixture.h"

namespace {

using vhtest::RuleState;

namespace lv = vh::leave;
using D = QDate;

class LeaveTakenRecalc : public vhtest::LeaveFixture {
 protected:
  QStringList errors;
  std::function<void(lv::TFormEntile&)> before;  // runs before the employee's steps

  void SetUp() override {
    LeaveFixture::SetUp();
    setup("2024", "A", D(2024, 1, 1), D(2024, 12, 31));
    // Sick and hospitalisation leave get lump rows of their FULL: no accrual, no spread.
    exec("UPDATE LEAVESET SET METHOD_C_A='N'");
    // The pay group keeps its hours from the year it was set up: 7.5 hours make a day in 2024.
    exec("INSERT INTO PGRP_HDR (PAY_GROUP, \"YEAR\", HOURWORK) VALUES ('PG1', '2023', 7.5)");
  }
  lv::HandOverResult run() {
    exec("UPDATE EMPLOYEE SET PCB_CODE='C'");
    lv::HandOverRequest r = handOver(errors);
    r.EmployeeSteps = [this](lv::TFormEntile& e) {
      if (before) before(e);
      lv::TFormLVTRF::RunEmployeeSteps(e);
    };
    return lv::RunLeaveHandOver(r);
  }
  void code(const QString& c, const QVariant& day, const QString& n1claim = {}) {
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\", \"DAY\", N1CLAIM) VALUES ('LEA', :C, :C, :D, :N)",
         {{"C", c}, {"D", day}, {"N", n1claim}});
  }
  void person(const QString& e, const D& hired, const D& terminated = D()) {
    employee(e, hired, "C", terminated);
    exec("UPDATE EMPLOYEE SET LEAVE_SCHEME='A', SEX='M', MARITAL_STATUS='S', PAY_GROUP='PG1', DAY_WORK_PERWEEK=5 "
         "WHERE EMP_NO=:E",
         {{"E", e}});
  }
  void application(const QString& e, int id, const QString& c, const D& from, const D& to, const QString& approved) {
    exec("INSERT INTO EMPLEAVE (EMPCODE, ID, LEAVE_CODE, START_DATE, END_DATE, APRROVED) VALUES (:E, :I, :C, :F, :T, :A)",
         {{"E", e}, {"I", QString::number(id)}, {"C", c}, {"F", from}, {"T", to}, {"A", approved}});
  }
  void day(const QString& e, const QString& c, const D& date, double days, const QString& approved, int id,
           double hours = 0) {
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"YEAR\", \"MONTH\", \"DATE\", \"DAY\", \"HOUR\", APPROVED, ID) "
         "VALUES (:E, :C, '2024', :M, :D, :DY, :H, :A, :I)",
         {{"E", e}, {"C", c}, {"M", date.month()}, {"D", date}, {"DY", days}, {"H", hours}, {"A", approved}, {"I", id}});
  }
  void lieu(const QString& e, const QString& c, const D& date, double days, double hours, const QString& approval) {
    exec("INSERT INTO EMPLIEU (EMP_NO, LEAVE_CODE, LEAVE_DATE, APPROVAL, LVDAY, LVhour) VALUES (:E, :C, :D, :A, :L, :H)",
         {{"E", e}, {"C", c}, {"D", date}, {"A", approval}, {"L", days}, {"H", hours}});
  }
  // A ledger column of the twelve months, in hundredths of a day.
  std::vector<int> ledger(const QString& e, const QString& c, const QString& column) {
    std::vector<int> out;
    for (const QString& v : this->column("SELECT CAST(ROUND(" + column + "*100) AS INTEGER) FROM EMP_LVTX WHERE EMPCODE='" + e +
                                         "' AND LEAVE_CODE='" + c + "' AND FIN_PERIOD='2024' ORDER BY MONTH"))
      out.push_back(v.toInt());
    return out;
  }
  int ent(const QString& e, const QString& c, const QString& column) {
    return count("SELECT CAST(ROUND(" + column + "*100) AS INTEGER) FROM EMPENT WHERE EMPCODE='" + e + "' AND LEAVE_CODE='" + c +
                 "' AND FIN_PERIOD='2024'");
  }
  QString status(const QString& e, const D& date, const QString& c = "COMP") {
    const QStringList s = column("SELECT APPROVED FROM LEAV_TRX WHERE EMPCODE='" + e + "' AND LEAVE_CODE='" + c +
                                 "' AND \"DATE\"='" + date.toString("yyyy-MM-dd") + "'");
    return s.isEmpty() ? QStringLiteral("(none)") : s.first();
  }
};

// A year of leave for one employee with a balance carried forward, and for one hired in April
// and gone at the end of June. COMP grants 14 days as a lump in every month.
TEST_F(LeaveTakenRecalc, TakenAndBalancesOfAYearOfLeave) {
  code("COMP", 14);
  person("E1", D(2015, 5, 1));
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, BF) VALUES ('E1', '2024', 'COMP', 3)");  // carried forward
  application("E1", 1, "COMP", D(2024, 2, 5), D(2024, 2, 6), "Y");
  application("E1", 2, "COMP", D(2024, 5, 10), D(2024, 5, 10), "Y");
  application("E1", 3, "COMP", D(2024, 7, 1), D(2024, 7, 1), "Y");
  application("E1", 4, "COMP", D(2024, 8, 1), D(2024, 8, 1), "N");
  application("E1", 7, "COMP", D(2024, 10, 1), D(2024, 10, 1), "Y");
  day("E1", "COMP", D(2024, 2, 5), 1, "Y", 1);
  day("E1", "COMP", D(2024, 2, 6), 1, "Y", 1);
  day("E1", "COMP", D(2024, 5, 10), 0, "Y", 2, 3);   // 3 hours / 7.5 a day = 0.4 day
  day("E1", "COMP", D(2024, 7, 1), 1, "N", 3);       // its application is approved: approved now
  day("E1", "COMP", D(2024, 8, 1), 1, "N", 4);       // its application is not: not taken
  day("E1", "COMP", D(2024, 9, 2), 0.5, "Y", 1);     // application 1 ended in February: kept, reported
  day("E1", "COMP", D(2024, 10, 1), 1, "Z", 7);      // cancelled, yet its application is approved
  lieu("E1", "COMP", D(2024, 3, 3), 1, 0, "Y");
  lieu("E1", "COMP", D(2024, 4, 4), 1, 0, "A");      // accepted lieu days count like approved ones
  lieu("E1", "COMP", D(2024, 6, 6), 0, 3, "Y");      // 0.4 day

  person("E2", D(2024, 4, 1), D(2024, 6, 30));
  application("E2", 5, "COMP", D(2024, 3, 20), D(2024, 3, 20), "Y");
  application("E2", 6, "COMP", D(2024, 6, 3), D(2024, 6, 3), "Y");
  day("E2", "COMP", D(2024, 3, 20), 1, "N", 5);      // before the hire: left alone, not taken
  day("E2", "COMP", D(2024, 3, 21), 1, "Y", 99);     // before the hire: not questioned
  day("E2", "COMP", D(2024, 6, 3), 1, "Y", 6);
  lieu("E2", "COMP", D(2024, 5, 5), 1, 0, "Y");
  lieu("E2", "COMP", D(2024, 8, 8), 1, 0, "Y");      // after the termination: cancelled

  const auto r = run();
  EXPECT_EQ(r.Batch.Processed, QStringList({"E1", "E2"}));
  EXPECT_EQ(errors, QStringList({"System detect employee : E1 Leave Code COMP Date : 02/09/2024 not match in the leave "
                                 "Application record; the day is kept, not deleted"}));

  // E1: FULL 14, BF 3, AVAIL 1 + 1 + 0.4 = 2.4; TXBF = 0 + 3 + 2.4 = 5.4; TXENTITLE = 14 + 5.4 = 19.4.
  EXPECT_EQ(ent("E1", "COMP", "FULL"), 1400);
  EXPECT_EQ(ent("E1", "COMP", "BF"), 300);
  EXPECT_EQ(ent("E1", "COMP", "AVAIL"), 240);
  EXPECT_EQ(ledger("E1", "COMP", "TXBF"), std::vector<int>(12, 540));
  EXPECT_EQ(ledger("E1", "COMP", "TXENTITLE"), std::vector<int>(12, 1940));
  // Taken, cumulated: Feb 2; May + 0.4 = 2.4; Jul + 1 = 3.4; Sep + 0.5 = 3.9; Oct + 1 = 4.9.
  EXPECT_EQ(ledger("E1", "COMP", "TXTAKE"),
            (std::vector<int>{0, 200, 200, 200, 240, 240, 340, 340, 390, 490, 490, 490}));
  EXPECT_EQ(ledger("E1", "COMP", "TXBALANCE"),
            (std::vector<int>{1940, 1740, 1740, 1740, 1700, 1700, 1600, 1600, 1550, 1450, 1450, 1450}));
  EXPECT_EQ(status("E1", D(2024, 7, 1)), "Y");
  EXPECT_EQ(status("E1", D(2024, 8, 1)), "N");
  EXPECT_EQ(status("E1", D(2024, 9, 2)), "Y");
  EXPECT_EQ(status("E1", D(2024, 10, 1)), "Y");

  // E2: AVAIL 1 (August's lieu day is after the termination and is cancelled); TXBF 1,
  // TXENTITLE 15; one day taken in June.
  EXPECT_EQ(ent("E2", "COMP", "AVAIL"), 100);
  EXPECT_EQ(column("SELECT APPROVAL FROM EMPLIEU WHERE EMP_NO='E2' ORDER BY LEAVE_DATE"), QStringList({"Y", "Z"}));
  EXPECT_EQ(ledger("E2", "COMP", "TXTAKE"), (std::vector<int>{0, 0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 100}));
  EXPECT_EQ(ledger("E2", "COMP", "TXBALANCE"),
            (std::vector<int>{1500, 1500, 1500, 1500, 1500, 1400, 1400, 1400, 1400, 1400, 1400, 1400}));
  EXPECT_EQ(status("E2", D(2024, 3, 20)), "N");

  // A second run finds nothing new: the same figures, the same one report.
  errors.clear();
  run();
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(ledger("E1", "COMP", "TXBALANCE").back(), 1450);
  EXPECT_EQ(ent("E1", "COMP", "AVAIL"), 240);
}

// How each leave day is matched with the applications. One employee hired on 10 January; every
// case is a day of its own with an application number of its own.
TEST_F(LeaveTakenRecalc, LeaveDaysAreMatchedWithTheirApplications) {
  code("COMP", 20);
  code("OTHR", 5);
  person("E1", D(2024, 1, 10));
  struct Case {
    D date;
    const char* letter;    // the day's APPROVED before the run
    const char* appCode;   // the application's code (nullptr: no application)
    D from, to;            // its period
    const char* appLetter; // its APRROVED
    const char* after;     // the day's APPROVED after the run
    bool reported;         // named in an error row (kept, never deleted)
  };
  const Case cases[] = {
      {D(2024, 3, 4), "N", "COMP", D(2024, 3, 4), D(2024, 3, 5), "Y", "Y", false},
      {D(2024, 3, 6), "N", "COMP", D(2024, 3, 6), D(2024, 3, 6), "N", "N", false},  // application not approved
      {D(2024, 3, 7), "N", "COMP", D(2024, 3, 7), D(2024, 3, 7), "c", "Y", false},
      {D(2024, 3, 8), "Z", "COMP", D(2024, 3, 8), D(2024, 3, 8), "Y", "Y", false},  // PROCESS_CANCEL off
      {D(2024, 3, 11), "Y", "COMP", D(2024, 3, 11), D(2024, 3, 11), "N", "Y", false},  // any status covers an approved day
      {D(2024, 3, 12), "Y", "COMP", D(2024, 3, 1), D(2024, 3, 11), "Y", "Y", true},   // period ends before the day
      {D(2024, 3, 13), "Y", "COMP", D(2024, 3, 14), D(2024, 3, 15), "Y", "Y", true},  // period starts after it
      {D(2024, 3, 18), "Y", "OTHR", D(2024, 3, 18), D(2024, 3, 18), "Y", "Y", true},  // another code's application
      {D(2024, 3, 19), "c", nullptr, D(), D(), "", "c", true},
      {D(2024, 3, 20), "Y", nullptr, D(), D(), "", "Y", true},
      {D(2024, 1, 8), "N", "COMP", D(2024, 1, 8), D(2024, 1, 8), "Y", "N", false},    // before the hire: left alone
      {D(2024, 1, 9), "Y", nullptr, D(), D(), "", "Y", false},                        // before the hire: not asked
  };
  int id = 100;
  for (const Case& c : cases) {
    ++id;
    if (c.appCode) application("E1", id, c.appCode, c.from, c.to, c.appLetter);
    day("E1", "COMP", c.date, 1, c.letter, id);
  }
  run();
  for (const Case& c : cases) {
    const QString when = c.date.toString("dd/MM/yyyy");
    EXPECT_EQ(status("E1", c.date), c.after) << when.toStdString();
    EXPECT_EQ(errors.filter("Date : " + when + " not match").size(), c.reported ? 1 : 0) << when.toStdString();
  }
  EXPECT_EQ(errors.size(), 5) << errors.join('\n').toStdString();
  // Taken in March: the days now "Y" (4, 7, 8, 11, 12, 13, 18, 20): 8 days; "c" is matched but not counted.
  EXPECT_EQ(ledger("E1", "COMP", "TXTAKE")[2], 800);
}

// Hospitalisation claimed under sick leave: the sick ledger takes sick leave plus the
// hospitalisation days beyond the year's first 46, up to what the sick entitlement leaves; the
// hospitalisation ledger takes both.
TEST_F(LeaveTakenRecalc, SickAndHospitalisationLeaveAreCountedTogether) {
  code("SICK", 14, "HOSP");
  code("HOSP", 60);
  person("E1", D(2015, 5, 1));
  application("E1", 1, "SICK", D(2024, 2, 1), D(2024, 2, 3), "Y");
  application("E1", 2, "HOSP", D(2024, 3, 1), D(2024, 4, 30), "Y");
  for (int d = 1; d <= 3; ++d) day("E1", "SICK", D(2024, 2, d), 1, "Y", 1);
  // Rows of several days: 40 in March (total 40, not beyond 46), 10 in April (total 50). The row
  // that carries the total past 46 counts whole, up to the limit 14 - 3 = 11: all 10.
  day("E1", "HOSP", D(2024, 3, 1), 40, "Y", 2);
  day("E1", "HOSP", D(2024, 4, 1), 10, "Y", 2);
  run();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(ledger("E1", "SICK", "TXTAKE"), (std::vector<int>{0, 300, 300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300}));
  EXPECT_EQ(ledger("E1", "SICK", "TXBALANCE").back(), 100);  // 14 - 13
  EXPECT_EQ(ledger("E1", "HOSP", "TXTAKE"), (std::vector<int>{0, 300, 4300, 5300, 5300, 5300, 5300, 5300, 5300, 5300, 5300, 5300}));
  EXPECT_EQ(ledger("E1", "HOSP", "TXBALANCE").back(), 700);  // 60 - 53
}

// Hospitalisation leave that is not granted has no entitlement row: the sick leave's walk never
// writes it a ledger from the sick leave's figures.
TEST_F(LeaveTakenRecalc, AClaimedCodeWithoutItsEntitlementRowGetsNoLedger) {
  code("SICK", 14, "HOSP");
  code("HOSP", QVariant());
  person("E1", D(2015, 5, 1));
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, BF) VALUES ('E1', '2024', 'SICK', 2)");
  application("E1", 1, "HOSP", D(2024, 3, 1), D(2024, 3, 1), "Y");
  day("E1", "HOSP", D(2024, 3, 1), 1, "Y", 1);
  run();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE LEAVE_CODE='HOSP'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT WHERE LEAVE_CODE='HOSP'"), 0);
  EXPECT_EQ(ledger("E1", "SICK", "TXBALANCE").back(), 1600);  // 14 + BF 2, nothing taken
}

// Leave codes come after the sick family's codes whatever their case; the codes with a rule of
// their own get their FULL from this employee's row alone.
TEST_F(LeaveTakenRecalc, EveryCodeIsWalkedAndNothingCarriesOverFromAnEarlierEmployee) {
  code("SICK", 14);
  code("HOSP", 60);
  code("tsk", 2);  // a lower-case code: byte order alone would put it after "ZZZZ"
  person("E1", D(2015, 5, 1));
  application("E1", 1, "tsk", D(2024, 4, 2), D(2024, 4, 2), "Y");
  day("E1", "tsk", D(2024, 4, 2), 1, "Y", 1);
  run();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(ledger("E1", "tsk", "TXTAKE")[3], 100);
  EXPECT_EQ(ledger("E1", "tsk", "TXBALANCE")[3], 100);  // 2 - 1
  EXPECT_EQ(ent("E1", "SICK", "FULL"), 1400);
  EXPECT_EQ(ent("E1", "HOSP", "FULL"), 6000);
}

// An employee's leave days of the year are read once for all his codes, each code still getting
// its own days in month order: COMP's days of 2023 and its day booked in no month stay out, the
// day an approved application covers is approved, the uncovered day is reported, and sick leave
// takes the hospitalisation days claimed under it.
TEST_F(LeaveTakenRecalc, AnEmployeesLeaveDaysAreReadOnceForAllHisCodes) {
  code("COMP", 14);
  code("SICK", 14, "HOSP");
  code("HOSP", 60);
  for (const char* e : {"E1", "E2"}) {
    person(e, D(2015, 5, 1));
    application(e, 1, "COMP", D(2024, 2, 5), D(2024, 2, 6), "Y");
    application(e, 2, "SICK", D(2024, 3, 4), D(2024, 3, 4), "Y");
    application(e, 3, "HOSP", D(2024, 4, 1), D(2024, 4, 2), "Y");
    day(e, "COMP", D(2024, 2, 6), 1, "N", 1);  // booked after the 5th, written first
    day(e, "COMP", D(2024, 2, 5), 0.5, "Y", 1);
    day(e, "SICK", D(2024, 3, 4), 1, "Y", 2);
    day(e, "HOSP", D(2024, 4, 1), 2, "Y", 3);
    day(e, "COMP", D(2024, 5, 7), 1, "Y", 9);   // no application: kept and reported
  }
  exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"YEAR\", \"MONTH\", \"DATE\", \"DAY\", APPROVED, ID) VALUES "
       "('E1', 'COMP', '2023', 6, '2023-06-01', 5, 'Y', 1), ('E1', 'COMP', '2024', 0, '2024-06-01', 5, 'Y', 1)");
  std::map<QString, int> reads;  // per employee: the readings of his leave days while his taken is recalculated
  exec("UPDATE EMPLOYEE SET PCB_CODE='C'");
  lv::HandOverRequest r = handOver(errors);
  r.EmployeeSteps = [&](lv::TFormEntile& e) {
    e.UpdateEmployeeEntitlement(false);
    int& n = reads[e.Key.ProcessEmpNo];
    seed.traceStatements([&n](const QString& sql) {
      // A reading of his days: rows of LEAV_TRX (not a sum) chosen by his number.
      static const QRegularExpression dayRows(
          QStringLiteral("^SELECT (?!SUM\\(|ID,\\s*MIN\\()(?:(?!\\bFROM\\b).)*\\bFROM \"?LEAV_TRX\\b.*\\bEMPCODE\"?\\s*="),
          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
      if (dayRows.match(sql.trimmed()).hasMatch()) ++n;
    });
    e.RecalculateTaken();
    seed.traceStatements({});
  };
  EXPECT_EQ(lv::RunLeaveHandOver(r).Batch.Processed, QStringList({"E1", "E2"}));
  EXPECT_EQ(reads, (std::map<QString, int>{{"E1", 1}, {"E2", 1}}));
  for (const char* e : {"E1", "E2"}) {
    EXPECT_EQ(status(e, D(2024, 2, 6)), "Y") << e;
    EXPECT_EQ(ledger(e, "COMP", "TXTAKE"), (std::vector<int>{0, 150, 150, 150, 250, 250, 250, 250, 250, 250, 250, 250})) << e;
    EXPECT_EQ(ledger(e, "SICK", "TXTAKE"), (std::vector<int>{0, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100})) << e;
    EXPECT_EQ(ledger(e, "HOSP", "TXTAKE"), (std::vector<int>{0, 0, 100, 300, 300, 300, 300, 300, 300, 300, 300, 300})) << e;
  }
  EXPECT_EQ(errors, QStringList({"System detect employee : E1 Leave Code COMP Date : 07/05/2024 not match in the leave "
                                 "Application record; the day is kept, not deleted",
                                 "System detect employee : E2 Leave Code COMP Date : 07/05/2024 not match in the leave "
                                 "Application record; the day is kept, not deleted"}));
}

// The setup is held open for the batch, never as values read once: a change made while the
// batch runs is read at the next lookup. A second database's batch reads its own setup.
TEST_F(LeaveTakenRecalc, TheSetupIsReadAsItStandsAndOnlyFromItsOwnDatabase) {
  code("COMP", 14);
  person("E1", D(2015, 5, 1));
  person("E2", D(2015, 5, 1));
  before = [&](lv::TFormEntile& e) {
    if (e.Key.ProcessEmpNo == "E2") exec("UPDATE LEAVESET SET PERIOD='2025'");
  };
  EXPECT_EQ(run().Batch.Processed, QStringList({"E1", "E2"}));
  EXPECT_EQ(column("SELECT EMPCODE || ' ' || FIN_PERIOD FROM EMPENT WHERE LEAVE_CODE='COMP' ORDER BY EMPCODE"),
            QStringList({"E1 2024", "E2 2025"}));

  // Another database, whose leave year runs from April: its employee's year is 2023.
  before = nullptr;
  seed.disconnect();
  dbPath = tmp.filePath(QStringLiteral("second"));
  QDir().mkpath(dbPath);
  vh::db::createPayrollDatabase(dbPath);
  seed.ConnectPath = dbPath;
  seed.connect();
  setup("2023", "A", D(2023, 4, 1), D(2024, 3, 31));
  code("COMP", 14);
  person("E3", D(2015, 5, 1));
  EXPECT_EQ(run().Batch.Processed, QStringList({"E3"}));
  EXPECT_EQ(column("SELECT EMPCODE || ' ' || FIN_PERIOD FROM EMPENT WHERE LEAVE_CODE='COMP'"), QStringList({"E3 2023"}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Lieu days approved ("Y") or accepted ("A") count alike in the year's AVAIL and in the ledger's
// month-by-month lieu table.
TEST_F(LeaveTakenRecalc, LieuDaysCountAlikeInTheYearAndInTheMonthTable) {
  code("COMP", 14);
  person("E1", D(2015, 5, 1));
  lieu("E1", "COMP", D(2024, 2, 10), 1, 0, "Y");
  lieu("E1", "COMP", D(2024, 5, 10), 2, 0, "A");
  lieu("E1", "COMP", D(2024, 6, 10), 4, 0, "N");  // neither: counts nowhere
  std::array<double, 12> months{};
  before = [&](lv::TFormEntile& e) {
    e.Key.ProcessLvCode = "COMP";
    lv::LeaveContext c = e.Context();
    months = lv::LieuMonthTotals(c, e.TakenSourcesFor({}), "E1", "COMP", D())[1];
  };
  run();
  EXPECT_EQ(ent("E1", "COMP", "AVAIL"), 300);
  EXPECT_EQ(months, (std::array<double, 12>{0, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3}));
}

// A user's cancel ends the walk; what was not recalculated is said, not passed over in silence.
TEST_F(LeaveTakenRecalc, ACancelledWalkIsReported) {
  code("COMP", 14);
  person("E1", D(2015, 5, 1));
  vh::TFormMsg progress;
  vh::FormMsg = &progress;
  before = [&](lv::TFormEntile&) { progress.CancelRequested = true; };
  run();
  vh::FormMsg = nullptr;
  EXPECT_EQ(errors, QStringList({"Employee# E1: the recalculation of leave taken was cancelled before leave code COMP; "
                                 "the taken and balances of that code and the codes after it are not recomputed"}));
}

// In the batch a working week the day count does not know is the employee's error row, once.
TEST_F(LeaveTakenRecalc, AnUnknownWorkingWeekIsAnErrorRowNotABox) {
  exec("UPDATE LEAVESET SET PRORATE_METHOD='W'");
  code("SICKEXT", 10);
  person("E1", D(2015, 5, 1));
  exec("UPDATE EMPLOYEE SET DAY_WORK_PERWEEK=4.5");
  exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES ('A', 0, 99, 10)");
  run();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
  // Once for the employee, however many days are counted; the code that needs the count is undone
  // and named by both stages.
  ASSERT_EQ(errors.size(), 3) << errors.join('\n').toStdString();
  EXPECT_EQ(errors[0], "E1 Invalid Employee Working Day : 4.50");
  EXPECT_TRUE(errors[1].contains("SICKEXT") && errors[1].contains("no working-day months"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT WHERE LEAVE_CODE='SICKEXT'"), 0);
}

TEST(RecalcRange, CodesAreComparedByteWiseWithTheirLettersInUpperCase) {
  struct Case {
    const char* code;
    bool in;
  };
  const Case cases[] = {{"0000", true}, {"ANNU", true}, {"annu", true}, {"Zulu", true}, {"ZZZZ", true},
                        {"9X", true},   {"ZZZZZ", false}, {"#X", false}, {"~X", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(lv::InRecalcRange(c.code, "0000", "ZZZZ"), c.in) << c.code;
  EXPECT_FALSE(lv::InRecalcRange("SICK", "0000", "HOSP"));
}

// A write the database refuses is reported and undone with everything of the employee, never
// asked about and never left pending: no code keeps a ledger short of a month.
TEST_F(LeaveTakenRecalc, FailuresAreReportedAndUndoneWithoutABox) {
  code("AAA", 5);
  code("BBB", 5);
  person("E1", D(2015, 5, 1));
  for (const char* c : {"AAA", "BBB"}) {
    application("E1", c[0], c, D(2024, 5, 6), D(2024, 5, 7), "Y");
    day("E1", c, D(2024, 5, 6), 1, "Y", c[0]);
    day("E1", c, D(2024, 5, 7), 1, "N", c[0]);
  }
  // AAA's May taken cannot be stored: the employee is named and keeps what he had.
  exec("CREATE TRIGGER no_may BEFORE UPDATE OF TXTAKE ON EMP_LVTX WHEN NEW.LEAVE_CODE='AAA' AND NEW.MONTH='05' "
       "BEGIN SELECT RAISE(ABORT, 'May is closed'); END");
  // BBB's day cannot be approved either; the employee's unit has ended before.
  exec("CREATE TRIGGER no_approval BEFORE UPDATE OF APPROVED ON LEAV_TRX WHEN NEW.LEAVE_CODE='BBB' "
       "BEGIN SELECT RAISE(ABORT, 'locked'); END");
  const auto r = run();
  EXPECT_EQ(r.Batch.Processed, QStringList());
  EXPECT_EQ(r.Batch.Failed, QStringList({"E1"}));
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors[0].startsWith("Employee# E1 ") && errors[0].contains("May is closed")) << errors[0].toStdString();
  // Nothing of the employee changed: no day approved, no ledger row written.
  EXPECT_EQ(status("E1", D(2024, 5, 7), "AAA"), "N");
  EXPECT_EQ(status("E1", D(2024, 5, 7), "BBB"), "N");
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1'"), 0);
}

// A working week the day count does not know is one message for the employee, however many days
// are counted, and counts nothing.
TEST(WorkingDays, AnUnknownWorkingWeekIsOneMessagePerEmployee) {
  RuleState s;
  s.key.ProcessEmpNo = "E1";
  lv::LeaveContext c = s.context();
  QStringList messages;
  c.Message = [&](const QString& m) { messages << m; };
  vh::dialogs::clearRecorded();
  EXPECT_EQ(lv::WorkingDays(c, D(2024, 1, 1), D(2024, 1, 31), vh::Currency::fromRaw(45000)).raw(), 0);
  EXPECT_EQ(lv::WorkingDays(c, D(2024, 2, 1), D(2024, 2, 29), vh::Currency::fromRaw(45000)).raw(), 0);
  EXPECT_EQ(messages, QStringList({"E1 Invalid Employee Working Day : 4.50"}));
  EXPECT_TRUE(vh::dialogs::recorded().isEmpty());
  EXPECT_EQ(lv::WorkingDays(c, D(2024, 1, 1), D(2024, 1, 7), vh::Currency::fromWhole(5)).raw(), 50000);
  s.key.ProcessEmpNo = "E2";  // the next employee, with a year of his own
  s.inYear = lv::EmployeeYear();
  lv::WorkingDays(c, D(2024, 1, 1), D(2024, 1, 2), vh::Currency::fromWhole(8));
  EXPECT_EQ(messages.size(), 2);
}

}  // namespace

namespace {

// Annual leave priced from the allocation keeps its CODE.DAY empty. A joiner hired on 1 March
// 2024 (allocation 12 days, method M, cut-off 15: March to December, FULL 12 x 10 / 12 = 10, one
// day a month) takes 2 days in April. Worked by hand: TXTOTAL 1 to 10 from March, TXTAKE 2 from
// April, TXBALANCE 1 in March, 0 in April, 8 in December; on the first run, and unchanged by a
// second.
TEST_F(LeaveTakenRecalc, AnnualLeaveWithoutDaysIsTakenOnTheFirstRunAndASecondRunChangesNothing) {
  exec("UPDATE LEAVESET SET PRORATE_METHOD='M', CURRENT_METHOD='F'");
  exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES ('A', 0, 0, 12)");
  code("ANNU", QVariant());
  person("E1", D(2024, 3, 1));
  application("E1", 1, "ANNU", D(2024, 4, 8), D(2024, 4, 9), "Y");
  day("E1", "ANNU", D(2024, 4, 8), 1, "Y", 1);
  day("E1", "ANNU", D(2024, 4, 9), 1, "Y", 1);
  const std::vector<int> total{0, 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
  const std::vector<int> take{0, 0, 0, 200, 200, 200, 200, 200, 200, 200, 200, 200};
  const std::vector<int> balance{0, 0, 100, 0, 100, 200, 300, 400, 500, 600, 700, 800};
  for (int pass = 1; pass <= 2; ++pass) {
    run();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(ent("E1", "ANNU", "FULL"), 1000) << "run " << pass;
    EXPECT_EQ(ledger("E1", "ANNU", "TXTOTAL"), total) << "run " << pass;
    EXPECT_EQ(ledger("E1", "ANNU", "TXTAKE"), take) << "run " << pass;
    EXPECT_EQ(ledger("E1", "ANNU", "TXBALANCE"), balance) << "run " << pass;
  }
}

// Lieu hours are days by the pay group's hours (7.5 here) in the ledger's lieu column as in AVAIL:
// one lieu row of 7.5 hours in February is 1 day in AVAIL and 1 day in TXADJU from February on.
TEST_F(LeaveTakenRecalc, LieuHoursCountAsDaysInTheLedgerAsInTheAdjustment) {
  exec("UPDATE LEAVESET SET PRORATE_METHOD='M', CURRENT_METHOD='F'");
  exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES ('A', 0, 0, 12)");
  code("ANNU", 12);
  person("E1", D(2015, 5, 1));
  lieu("E1", "ANNU", D(2024, 2, 10), 0, 7.5, "Y");
  run();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(ent("E1", "ANNU", "AVAIL"), 100);
  EXPECT_EQ(ledger("E1", "ANNU", "TXADJU"), (std::vector<int>{0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}));
}

// Cut-off code 30: a hire on 2 July leaves 30 days of July (the 2nd included), so the start
// stays in July. Allocation 14, method M: the month counts still begin with August (5 months),
// FULL = 14 x 5 / 12 = 5.83, spread over the six ledger months July to December: 5.83 / 6 =
// 0.972, cut to 0.97, the hundredth left over in December; the rows run from the 2nd to the 1st.
TEST_F(LeaveTakenRecalc, CutOffCode30KeepsAStartWithThirtyDaysLeftInItsMonth) {
  exec("UPDATE LEAVESET SET PRORATE_METHOD='M', CURRENT_METHOD='F', CUT_OFF_DATE=30");
  exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES ('A', 0, 0, 14)");
  code("ANNU", QVariant());
  person("E1", D(2024, 7, 2));
  run();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(ent("E1", "ANNU", "FULL"), 583);
  EXPECT_EQ(ledger("E1", "ANNU", "ENTITLE_DAY"), (std::vector<int>{0, 0, 0, 0, 0, 0, 97, 97, 97, 97, 97, 98}));
  EXPECT_EQ(ledger("E1", "ANNU", "TXTOTAL"), (std::vector<int>{0, 0, 0, 0, 0, 0, 97, 194, 291, 388, 485, 583}));
  EXPECT_EQ(column("SELECT START_DATE || ' ' || END_DATE FROM EMP_LVTX WHERE LEAVE_CODE='ANNU' AND MONTH IN ('01', '07', '12') "
                   "ORDER BY MONTH"),
            (QStringList{"2024-01-02 2024-02-01", "2024-07-02 2024-08-01", "2024-12-02 2025-01-01"}));
}

// An employee whose leave year follows his 15 March anniversary (COMP budgeted by anniversary):
// the import books each day by the calendar setup (YEAR and MONTH of the calendar), the engine
// reads his days by date within his own year, 15 March 2024 to 14 March 2025, each in the ledger
// month whose rows hold it (the rows run from the 15th to the 14th). Worked by hand: 20 March is
// in month 1, 20 December in month 10 (15 December to 14 January), 10 February 2025 in month 11.
TEST_F(LeaveTakenRecalc, AnAnniversaryEmployeesDaysAreReadByDateWithinHisOwnYear) {
  code("COMP", 14);
  exec("UPDATE CODE SET VAR_BUDGET='A' WHERE CODE='COMP'");
  person("E1", D(2015, 3, 15));
  const struct {
    D date;
    const char* year;
    int id;
  } days[] = {{D(2024, 3, 20), "2024", 1}, {D(2024, 12, 20), "2024", 2}, {D(2025, 2, 10), "2025", 3}};
  for (const auto& d : days) {
    application("E1", d.id, "COMP", d.date, d.date, "Y");
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"YEAR\", \"MONTH\", \"DATE\", \"DAY\", APPROVED, ID) "
         "VALUES ('E1', 'COMP', :Y, :M, :D, 1, 'Y', :I)",
         {{"Y", d.year}, {"M", d.date.month()}, {"D", d.date}, {"I", d.id}});
  }
  run();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(ledger("E1", "COMP", "TXTAKE"), (std::vector<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 200, 300, 300}));
  EXPECT_EQ(ledger("E1", "COMP", "TXBALANCE"),
            (std::vector<int>{1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1200, 1100, 1100}));
  EXPECT_EQ(column("SELECT \"DESC\" || ' ' || START_DATE || ' ' || END_DATE FROM EMP_LVTX WHERE MONTH IN ('01', '10', '11') "
                   "ORDER BY MONTH"),
            (QStringList{"Mar/2024 2024-03-15 2024-04-14", "Dec/2024 2024-12-15 2025-01-14", "Jan/2025 2025-01-15 2025-02-14"}));
}

// Under an anniversary setup each employee's year is written into the one working copy of the
// setup, row by row in place: the second employee's ledger runs from his own hire day, never
// from the first one's.
TEST_F(LeaveTakenRecalc, EachAnniversaryEmployeeWorksOnHisOwnYear) {
  exec("UPDATE LEAVESET SET PRORATE_METHOD='A'");
  code("COMP", 14);
  person("E1", D(2015, 3, 15));
  person("E2", D(2016, 7, 10));
  run();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(column("SELECT EMPCODE || ' ' || FIN_PERIOD || ' ' || START_DATE || ' ' || END_DATE FROM EMP_LVTX "
                   "WHERE LEAVE_CODE='COMP' AND MONTH IN ('01', '12') ORDER BY EMPCODE, MONTH"),
            (QStringList{"E1 2024 2024-03-15 2024-04-14", "E1 2024 2025-02-15 2025-03-14", "E2 2023 2023-07-10 2023-08-09",
                         "E2 2023 2024-06-10 2024-07-09"}));
}

}  // namespace

namespace {

// The batch holds each employee's ledger months and writes each once at the end; on a ledger
// table with a trigger it posts every month as it is stored. Both ways must leave the same rows
// and the same messages, a code whose unit is undone included.
TEST_F(LeaveTakenRecalc, HeldLedgerMonthsEndAsMonthsPostedOneByOne) {
  exec("UPDATE LEAVESET SET METHOD_C_A='Y'");  // the sick leave's spread
  code("SICK", 14, "HOSP");
  code("HOSP", 60);
  code("COMP", 14);
  code("BBB", 5);
  exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES ('A', 0, 5, 14), ('A', 5, 0, 18)");
  code("ANNU", 14);
  // E2's BBB days cannot be approved: everything of E2 is undone, E1 stands.
  exec("CREATE TRIGGER no_bbb BEFORE UPDATE OF APPROVED ON LEAV_TRX WHEN NEW.LEAVE_CODE='BBB' AND NEW.EMPCODE='E2' "
       "BEGIN SELECT RAISE(ABORT, 'BBB is closed'); END");
  auto scenario = [&] {
    person("E1", D(2015, 5, 1));
    person("E2", D(2024, 4, 10), D(2024, 9, 30));
    exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, BF) VALUES ('E1', '2024', 'COMP', 3)");
    exec("INSERT INTO EMP_LVTX (FIN_PERIOD, EMPCODE, LEAVE_CODE, YEAR, MONTH, TXTOTAL, TXTAKE) "
         "VALUES ('2024', 'E1', 'COMP', '2024', '03', 9, 9)");
    int id = 1;
    for (const char* e : {"E1", "E2"})
      for (const char* c : {"SICK", "HOSP", "COMP", "BBB", "ANNU"}) {
        application(e, id, c, D(2024, 6, 3), D(2024, 6, 4), "Y");
        day(e, c, D(2024, 6, 3), 1, "Y", id);
        day(e, c, D(2024, 6, 4), 1, "N", id);
        day(e, c, D(2024, 7, 1), 0.5, "Y", id + 100);  // no application: kept and reported
        ++id;
      }
    lieu("E1", "COMP", D(2024, 3, 3), 1, 3, "Y");
  };
  auto rows = [&] {
    return column("SELECT FIN_PERIOD||'|'||EMPCODE||'|'||LEAVE_CODE||'|'||YEAR||'|'||MONTH||'|'||IFNULL(ENTITLE_DAY,'-')||'|'||"
                  "IFNULL(TXTOTAL,'-')||'|'||IFNULL(TXBF,'-')||'|'||IFNULL(TXENTITLE,'-')||'|'||IFNULL(TXTAKE,'-')||'|'||"
                  "IFNULL(TXBALANCE,'-')||'|'||IFNULL(\"DESC\",'-')||'|'||IFNULL(TXADJU,'-')||'|'||IFNULL(TXENTITLE_1,'-')||'|'||"
                  "IFNULL(START_DATE,'-')||'|'||IFNULL(END_DATE,'-') FROM EMP_LVTX ORDER BY 1") +
           column("SELECT EMPCODE||'|'||LEAVE_CODE||'|'||IFNULL(FULL,'-')||'|'||IFNULL(BF,'-')||'|'||IFNULL(AVAIL,'-') "
                  "FROM EMPENT ORDER BY 1") +
           column("SELECT EMPCODE||'|'||LEAVE_CODE||'|'||\"DATE\"||'|'||APPROVED FROM LEAV_TRX ORDER BY 1");
  };

  scenario();
  const auto held = run();
  const QStringList heldRows = rows(), heldErrors = errors;
  EXPECT_EQ(held.Batch.Processed, QStringList({"E1"}));
  EXPECT_EQ(held.Batch.Failed, QStringList({"E2"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE LEAVE_CODE='BBB'"), 12);  // E1's months stand
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E2'"), 0);
  EXPECT_TRUE(heldErrors.join('\n').contains("BBB is closed")) << heldErrors.join('\n').toStdString();

  for (const char* t : {"EMP_LVTX", "EMPENT", "LEAV_TRX", "EMPLEAVE", "EMPLIEU", "EMPLOYEE"})
    exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
  exec("CREATE TRIGGER post_each BEFORE INSERT ON EMP_LVTX WHEN 0 BEGIN SELECT 1; END");
  errors.clear();
  scenario();
  const auto direct = run();
  EXPECT_EQ(direct.Batch.Processed, held.Batch.Processed);
  EXPECT_EQ(rows(), heldRows);
  EXPECT_EQ(errors, heldErrors);
}

}  // namespace
