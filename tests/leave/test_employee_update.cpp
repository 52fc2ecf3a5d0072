// The per-employee entitlement update run by the batch: which codes an employee keeps, the EMPENT
// row and the twelve ledger rows of a plain code, and what is reported instead of asked.
#include <gtest/gtest.h>

#include "leave/batch/LeaveHandOver.h"
#include "leave/engine/FormEntile.h"
#include "tests/leave/LeaveFixture.h"

namespace {

namespace lv = vh::leave;

class EmployeeUpdate : public vhtest::LeaveFixture {
 protected:
  QStringList errors;

  lv::HandOverResult run() {
    lv::HandOverRequest r = handOver(errors);
    // The update alone: what the recalculation of leave taken does after it is tested on its own.
    r.EmployeeSteps = [](lv::TFormEntile& e) { e.UpdateEmployeeEntitlement(false); };
    return lv::RunLeaveHandOver(r);
  }
  void code(const QString& c, const QVariant& day, const QString& n2 = {}, const QString& fil = {}) {
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\", \"DAY\", N2CLAIM, FIL) VALUES ('LEA', :C, :C, :D, :N, :F)",
         {{"C", c}, {"D", day}, {"N", n2}, {"F", fil}});
  }
  void person(const QString& e, const QString& scheme, const QString& sex) {
    employee(e, QDate(2015, 5, 1));
    exec("UPDATE EMPLOYEE SET LEAVE_SCHEME=:S, SEX=:X, MARITAL_STATUS='S' WHERE EMP_NO=:E", {{"S", scheme}, {"X", sex}, {"E", e}});
  }
  QStringList codesOf(const QString& e) {
    return column("SELECT LEAVE_CODE FROM EMPENT WHERE EMPCODE='" + e + "' AND FIN_PERIOD='2024' ORDER BY LEAVE_CODE");
  }
  int ledgerRows(const QString& e, const QString& c) {
    return count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='" + e + "' AND LEAVE_CODE='" + c + "'");
  }
};

TEST_F(EmployeeUpdate, PlainCodeGetsItsEntitlementAndTwelveLumpRowsAndARerunKeepsTheTaken) {
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  person("E1", "A", "M");
  code("COMP", 5);
  run();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(codesOf("E1"), QStringList({"COMP"}));
  EXPECT_EQ(count("SELECT CAST(FULL*100 AS INTEGER) FROM EMPENT WHERE EMPCODE='E1' AND LEAVE_CODE='COMP'"), 500);
  // Each month shows the whole 5 days, brought forward 3 (BF 2 + AVAIL 1 entered after the first run).
  exec("UPDATE EMPENT SET BF=2, AVAIL=1 WHERE EMPCODE='E1'");
  exec("UPDATE EMP_LVTX SET TXTAKE=1.5 WHERE EMPCODE='E1' AND MONTH='03'");
  exec("UPDATE EMPLOYEE SET PCB_CODE='C' WHERE EMP_NO='E1'");
  run();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(ledgerRows("E1", "COMP"), 12);
  EXPECT_EQ(column("SELECT \"DESC\" FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH IN ('01','12') ORDER BY MONTH"),
            QStringList({"Jan/2024", "Dec/2024"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1' AND YEAR=FIN_PERIOD AND ENTITLE_DAY=5 AND TXTOTAL=5 "
                  "AND TXBF=3 AND TXENTITLE=8"),
            12);
  // The rerun edits in place: the taken of March stays and its balance follows.
  EXPECT_EQ(count("SELECT CAST(TXBALANCE*100 AS INTEGER) FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='03'"), 650);
  EXPECT_EQ(count("SELECT CAST(TXBALANCE*100 AS INTEGER) FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='04'"), 800);
}

TEST_F(EmployeeUpdate, SchemeAndGenderFiltersRemoveCodesAndOrphanLedgersAreReportedNotDeleted) {
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  setup("2024", "B", QDate(2024, 1, 1), QDate(2024, 12, 31));
  person("E1", "A", "M");
  person("E2", "B", "F");
  code("AB", 1, "A,B");    // both schemes
  code("ABS", 1, "A, B");  // the blank makes the second entry " B": scheme B loses it
  code("WOM", 1, {}, "F");
  code("ZERO", 0);         // neither written nor removed
  code("NONE", QVariant()); // not granted: skipped
  // A woman's code held by a man from an earlier run goes, with its ledger.
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, FULL) VALUES ('E1','2024','WOM',3)");
  exec("INSERT INTO EMP_LVTX (FIN_PERIOD, EMPCODE, LEAVE_CODE, YEAR, MONTH) VALUES ('2024','E1','WOM','2024','01')");
  // A ZERO row stays; ledger rows of ABS without an EMPENT row for E2 are named and kept.
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, FULL) VALUES ('E1','2024','ZERO',4)");
  exec("INSERT INTO EMP_LVTX (FIN_PERIOD, EMPCODE, LEAVE_CODE, YEAR, MONTH) VALUES ('2024','E2','ABS','2024','01')");
  const auto r = run();
  EXPECT_EQ(r.Batch.Processed, QStringList({"E1", "E2"}));
  EXPECT_EQ(codesOf("E1"), QStringList({"AB", "ABS", "ZERO"}));
  EXPECT_EQ(codesOf("E2"), QStringList({"AB", "WOM"}));
  EXPECT_EQ(ledgerRows("E1", "WOM"), 0);
  EXPECT_EQ(ledgerRows("E2", "ABS"), 1);
  EXPECT_EQ(ledgerRows("E1", "ZERO"), 0);
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors[0].contains("E2") && errors[0].contains("ABS") && errors[0].contains("without an entitlement row"));
}

TEST_F(EmployeeUpdate, AnEarlierLedgerOfACodeIsRebuiltInPlace) {
  // A MENSTRUA ledger of an earlier run (one row, a stale total) becomes the twelve rows of this
  // run's rule; the other codes are written beside it.
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  person("E1", "A", "F");
  code("MENSTRUA", 12);
  code("COMP", 2);
  exec("INSERT INTO EMP_LVTX (FIN_PERIOD, EMPCODE, LEAVE_CODE, YEAR, MONTH, TXTOTAL) VALUES ('2024','E1','MENSTRUA','2024','01',7)");
  const auto r = run();
  EXPECT_EQ(r.Batch.Processed, QStringList({"E1"}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(codesOf("E1"), QStringList({"COMP", "MENSTRUA"}));
  EXPECT_EQ(ledgerRows("E1", "MENSTRUA"), 12);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1' AND LEAVE_CODE='MENSTRUA' AND TXTOTAL=1"), 12);
  EXPECT_EQ(ledgerRows("E1", "COMP"), 12);
}

}  // namespace

namespace {

// A code the database refuses, or a month of a ledger, is never stored part way: the employee is
// reported, keeps his mark, and nothing of his changes.
TEST_F(EmployeeUpdate, AFailingCodeIsUndoneAndReportedAndTheOtherCodesStand) {
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  person("E1", "A", "M");
  code("AAA", 1);
  code("BAD", 2);
  code("CCC", 3);
  exec("CREATE TRIGGER refuse_bad BEFORE INSERT ON EMPENT WHEN NEW.LEAVE_CODE='BAD' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto r = run();
  EXPECT_EQ(r.Batch.Processed, QStringList());
  EXPECT_EQ(r.Batch.Failed, QStringList({"E1"}));
  EXPECT_EQ(codesOf("E1"), QStringList());
  EXPECT_EQ(ledgerRows("E1", "AAA"), 0);
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors[0].contains("Employee# E1") && errors[0].contains("refused")) << errors[0].toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO='E1' AND PCB_CODE<>''"), 1);  // he keeps his mark

  // A month of a ledger refused alike.
  errors.clear();
  exec("DROP TRIGGER refuse_bad");
  exec("CREATE TRIGGER refuse_month BEFORE INSERT ON EMP_LVTX WHEN NEW.LEAVE_CODE='CCC' AND NEW.MONTH='05' "
       "BEGIN SELECT RAISE(ABORT, 'no May'); END");
  EXPECT_EQ(run().Batch.Failed, QStringList({"E1"}));
  EXPECT_EQ(codesOf("E1"), QStringList());
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1'"), 0);
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors[0].contains("no May")) << errors[0].toStdString();
}

}  // namespace
