// The entitlement maintenance screen: showing an employee's entitlement row and ledger, previews
// that store nothing, saving, recalculating, removing, the refusals, and the screen's controls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/SettingsHolder.h"
#include "leave/engine/FormEntile.h"
#include "leave/screens/EntitlementMaintenance.h"
#include "leave/screens/FormEntileScreen.h"
#include "tests/leave/LeaveFixture.h"

namespace {

namespace lv = vh::leave;
using D = QDate;

class EntitlementScreen : public vhtest::LeaveFixture {
 protected:
  // Owned in the order each is built: the screen refers to the engine, the engine to the holder
  // and to the company's connection. TearDown releases them in the reverse order for that reason.
  std::unique_ptr<lv::TFormCompany> co;
  std::unique_ptr<vh::TFormMain> holder;
  std::unique_ptr<lv::TFormEntile> engine;
  std::unique_ptr<lv::EntitlementMaintenance> screen;
  bool answer = true;  // the answer to every question

  void SetUp() override {
    LeaveFixture::SetUp();
    // Every message box goes through this responder. Its text is recorded in boxes so tests can
    // assert on the exact wording. Questions get the current value of answer, and any other box
    // counts as acknowledged.
    vh::dialogs::setResponder([this](const vh::dialogs::Box& b) {
      boxes << b.text;
      return b.question ? answer : true;
    });
    // One leave year, 2024, is set up for scheme A. A period in 2025 finds no setup, as the test
    // on period 202503 relies on.
    setup("2024", "A", D(2024, 1, 1), D(2024, 12, 31), "M");
    // E1 is male, hired 1 May 2015, in department D1, which the CODE row below names Finance.
    person("E1", "M", D(2015, 5, 1));
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('DEP', 'D1', 'Finance')");
    // COMP and OTH carry lump days. WOM is limited by FIL to F, so male E1 is refused it. NODAY
    // has no days at all and is refused when picked.
    code("COMP", 5, "Compassionate");
    code("OTH", 2, "Other");
    code("WOM", 3, "Women only", "F");
    code("NODAY", QVariant(), "No days");
  }
  // The screen goes first because it holds a reference to the engine, which in turn holds the
  // holder and the company's connection.
  void TearDown() override {
    screen.reset();
    engine.reset();
    holder.reset();
    co.reset();
    LeaveFixture::TearDown();
  }

  // Every employee gets scheme A and department D1 on top of the base row, so only sex and hire
  // date vary between people.
  void person(const QString& e, const QString& sex, const QDate& hired) {
    employee(e, hired);
    exec("UPDATE EMPLOYEE SET LEAVE_SCHEME='A', SEX=:X, DEPARTMENT_CODE='D1' WHERE EMP_NO=:E", {{"X", sex}, {"E", e}});
  }
  // A null day value leaves the code without lump entitlement. fil restricts the code to one sex.
  void code(const QString& c, const QVariant& day, const QString& desc, const QString& fil = {}) {
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\", \"DAY\", FIL) VALUES ('LEA', :C, :S, :D, :F)",
         {{"C", c}, {"S", desc}, {"D", day}, {"F", fil}});
  }
  // A stored entitlement of 5 days, BF 2, adjustment 1, with its twelve lump ledger rows; 1.5
  // days taken in March.
  void storedRow(const QString& e, const QString& c) {
    // FULL 5, BF 2 and AVAIL 1 give a total of 8. With March's 1.5 taken, the stored balance is
    // 6.50.
    exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, FULL, BF, CURRENT, AENTITLE, AVAIL) "
         "VALUES (:E, '2024', :C, 5, 2, 0, 0, 1)",
         {{"E", e}, {"C", c}});
    const QStringList names{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Months are stored as two-digit strings ("03"), which is how the March queries below find
    // them. Each month's balance is 8 less that month's take.
    for (int m = 1; m <= 12; ++m) {
      const double take = m == 3 ? 1.5 : 0;
      exec("INSERT INTO EMP_LVTX (FIN_PERIOD, EMPCODE, LEAVE_CODE, YEAR, MONTH, ENTITLE_DAY, TXTOTAL, TXBF, TXENTITLE, "
           "TXTAKE, TXBALANCE, \"DESC\") VALUES ('2024', :E, :C, '2024', :M, 5, 5, 3, 8, :T, :B, :S)",
           {{"E", e}, {"C", c}, {"M", QString::number(m).rightJustified(2, u'0')}, {"T", take}, {"B", 8 - take},
            {"S", names[m - 1] + "/2024"}});
    }
  }
  // The holder's title becomes the screen caption. startEmp becomes the employee the screen opens
  // on. FormShow must succeed, and on failure every box shown so far is printed.
  void open(const QString& startEmp = {}, const QString& period = "202403") {
    co = company();
    holder = std::make_unique<vh::TFormMain>();
    holder->setWindowTitle("Payroll 2024");
    holder->StartEmpNo = startEmp;
    engine = std::make_unique<lv::TFormEntile>(*holder, co->AdsConnection1, period);
    engine->Key.ProcessPeriod = period;
    screen = std::make_unique<lv::EntitlementMaintenance>(*engine);
    ASSERT_TRUE(screen->FormShow()) << boxes.join('\n').toStdString();
  }
  // Employee and code shown as a user picks them.
  void show(const QString& e, const QString& c) {
    // The code is picked before the employee, so the employee pick shows that employee's row for
    // that code.
    ASSERT_TRUE(screen->LeaveCodeCloseUp(c)) << boxes.join('\n').toStdString();
    ASSERT_TRUE(screen->EmployeeCloseUp(e)) << boxes.join('\n').toStdString();
  }
  // Rounds the value times 100 to an integer so money is compared exactly. A balance of 8.5 comes
  // back as 850.
  int cents(const QString& sql) { return count("SELECT CAST(ROUND((" + sql + ")*100) AS INTEGER)"); }
  // Previews, saves and refusals must all leave no transaction open on the entitlement table's
  // connection.
  bool inTransaction() { return engine->wwTableEnt.connection()->inTransaction(); }
};

TEST_F(EntitlementScreen, OpeningOnAnEmployeeShowsTheStoredRowItsLedgerAndThePeriodsMonth) {
  storedRow("E1", "COMP");
  open();
  show("E1", "COMP");
  const lv::EntitlementView& v = screen->View;
  EXPECT_EQ(v.Caption, "Payroll 2024");
  EXPECT_EQ(v.PeriodCaption, "Current Period : 202403");
  EXPECT_EQ(v.EmpNo, "E1");
  EXPECT_EQ(v.EmpName, "Name E1");
  EXPECT_EQ(v.Department, "Finance");
  EXPECT_EQ(v.SchemeLabel, "Leave Scheme");
  EXPECT_EQ(v.HireDate, "01/05/2015");
  // May 2015 to March 2024 counts 107 months: 8.92 years, 0.92 x 12 = 11 months.
  EXPECT_EQ(v.ServiceLabel, "[ 8 years 11 months ]");
  EXPECT_EQ(v.Description, "Compassionate");
  // For the lump code COMP the allocation box reads N.A. Only the annual test with a customer id
  // shows a figure there.
  EXPECT_EQ(v.FullAllocation, "N.A");
  EXPECT_TRUE(v.RowShown);
  EXPECT_EQ(v.FULL.toDouble(), 5);
  EXPECT_EQ(v.BF.toDouble(), 2);
  EXPECT_EQ(v.AVAIL.toDouble(), 1);
  EXPECT_FALSE(v.Overwrite());
  // Ytd is the whole lump FULL of 5. Total is 5 + 2 + 1. Balance is 8 less March's 1.5.
  EXPECT_EQ(QStringList({v.Ytd, v.Total, v.Taken, v.Balance}), QStringList({"5.00", "8.00", "1.50", "6.50"}));
  ASSERT_EQ(v.Ledger.size(), 12u);
  EXPECT_EQ(v.Ledger[0].DESC, "Jan/2024");
  // Index 2 is March, the first month after the take of 1.5.
  EXPECT_EQ(v.Ledger[2].TXBALANCE, "6.50");
  EXPECT_FALSE(screen->EditsPending());
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
  // The grid's work copy holds the code's rows; no transaction waits while the user looks.
  EXPECT_EQ(count("SELECT COUNT(*) FROM WKEMPTX WHERE EMPCODE='E1' AND LEAVE_CODE='COMP'"), 12);
  EXPECT_FALSE(inTransaction());
}

// The date box shows the date the service runs from: the hire date, or the scheme change date
// under "Effective Date" when a change with no earlier scheme recorded counts instead.
TEST_F(EntitlementScreen, TheServiceStartBoxIsTheHireDateOrTheEffectiveDate) {
  // E2 has a change date but no old scheme recorded, so the service box shows that change date.
  person("E2", "F", D(2012, 3, 1));
  exec("UPDATE EMPLOYEE SET CHANGE_DATE=:C WHERE EMP_NO='E2'", {{"C", D(2020, 7, 1)}});
  storedRow("E1", "COMP");
  storedRow("E2", "COMP");
  open();
  const struct {
    const char* emp;
    const char* label;
    const char* date;
  } cases[] = {{"E2", "Effective Date", "01/07/2020"}, {"E1", "Hired Date", "01/05/2015"}};
  // E2 is shown before E1 to prove the label and date switch back to the hire date. SCOPED_TRACE
  // names the employee of a failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emp);
    show(c.emp, "COMP");
    EXPECT_EQ(screen->View.HireLabel, c.label);
    EXPECT_EQ(screen->View.HireDate, c.date);
  }
}

TEST_F(EntitlementScreen, ANewRowIsPreviewedAndStoredOnlyWhenSavedWithoutRowsLeftInTheWorkTable) {
  // A work row left by an earlier session, with days taken, must not reach the new ledger.
  exec("INSERT INTO WKEMPTX (FIN_PERIOD, EMPCODE, LEAVE_CODE, YEAR, MONTH, TXTAKE, TXBALANCE) "
       "VALUES ('2024','E1','COMP','2024','03',4,-4)");
  open();
  show("E1", "COMP");
  // No stored row exists, so the screen builds one from the code's days and asks for a save.
  EXPECT_TRUE(boxes.contains("The Leave entitlement is newly created. Please click save button to save the record."));
  EXPECT_TRUE(screen->EditsPending());
  EXPECT_EQ(screen->View.FULL.toDouble(), 5);
  ASSERT_EQ(screen->View.Ledger.size(), 12u);
  // The stale work row's take of 4 does not reach the new ledger, so nothing is taken and the
  // balance equals FULL.
  EXPECT_EQ(screen->View.Balance, "5.00");
  EXPECT_EQ(screen->View.Taken, "0.00");
  // Editing BF reprices the ledger in memory. June's entitlement becomes 5 + 2 = 7.
  ASSERT_TRUE(screen->EditBF("2"));
  EXPECT_EQ(screen->View.Ledger[5].TXBF, "2.00");
  EXPECT_EQ(screen->View.Ledger[5].TXENTITLE, "7.00");
  // Previews store nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX"), 0);
  EXPECT_FALSE(inTransaction());

  // The save writes the row and all twelve ledger rows at 7. It also resets the work copy's takes
  // to 0, as the check below confirms.
  ASSERT_TRUE(screen->Save()) << boxes.join('\n').toStdString();
  EXPECT_FALSE(screen->EditsPending());
  EXPECT_EQ(cents("SELECT FULL FROM EMPENT WHERE EMPCODE='E1' AND LEAVE_CODE='COMP' AND FIN_PERIOD='2024'"), 500);
  EXPECT_EQ(cents("SELECT BF FROM EMPENT WHERE EMPCODE='E1' AND LEAVE_CODE='COMP'"), 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1' AND LEAVE_CODE='COMP' AND TXENTITLE=7 AND TXTAKE=0 "
                  "AND TXBALANCE=7"),
            12);
  EXPECT_EQ(count("SELECT COUNT(*) FROM WKEMPTX WHERE EMPCODE='E1' AND LEAVE_CODE='COMP' AND TXTAKE=0"), 12);
  EXPECT_FALSE(inTransaction());
}

TEST_F(EntitlementScreen, EditsAreSavedOrDroppedAtCloseAndRecalculationKeepsTheTaken) {
  storedRow("E1", "COMP");
  open();
  show("E1", "COMP");
  // A value outside the box's pattern changes nothing.
  EXPECT_FALSE(screen->EditFull("12345"));
  EXPECT_EQ(screen->View.FULL.toDouble(), 5);
  ASSERT_TRUE(screen->EditBF("4"));
  EXPECT_EQ(screen->View.Balance, "8.50");  // previewed: 5 + 4 + 1 - 1.5
  answer = false;                           // "Save record ?" No
  // Answering No still lets the screen close. The stored BF stays 2, and the holder remembers E1
  // as the employee to start on next time.
  EXPECT_TRUE(screen->CloseQuery());
  EXPECT_TRUE(boxes.contains("Save record ?"));
  EXPECT_EQ(cents("SELECT BF FROM EMPENT WHERE EMPCODE='E1'"), 200);
  EXPECT_EQ(holder->StartEmpNo, "E1");

  // The next showing starts on E1; saving rebuilds the ledger and keeps March's taken.
  screen = std::make_unique<lv::EntitlementMaintenance>(*engine);
  ASSERT_TRUE(screen->FormShow());
  ASSERT_TRUE(screen->LeaveCodeCloseUp("COMP"));
  EXPECT_EQ(screen->View.EmpNo, "E1");
  ASSERT_TRUE(screen->EditBF("4"));
  ASSERT_TRUE(screen->Save());
  EXPECT_EQ(cents("SELECT BF FROM EMPENT WHERE EMPCODE='E1'"), 400);
  // March's balance is 5 + 4 + 1 − 1.5 = 8.5. The take of 1.5 survives the rebuild.
  EXPECT_EQ(cents("SELECT TXBALANCE FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='03'"), 850);
  EXPECT_EQ(cents("SELECT TXTAKE FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='03'"), 150);

  // The code's days change: recalculation prices FULL again and stores it with its ledger.
  exec("UPDATE CODE SET \"DAY\"=7 WHERE CODE='COMP'");
  ASSERT_TRUE(screen->Recalculate()) << boxes.join('\n').toStdString();
  EXPECT_EQ(cents("SELECT FULL FROM EMPENT WHERE EMPCODE='E1'"), 700);
  // Every ledger row now carries 7 days. The entitlement is 7 + 4 + 1 = 12, and March's balance is
  // 12 − 1.5 = 10.50.
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1' AND ENTITLE_DAY=7 AND TXENTITLE=12"), 12);
  EXPECT_EQ(cents("SELECT TXBALANCE FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='03'"), 1050);
  EXPECT_EQ(screen->View.Balance, "10.50");

  // "Save record ?" Yes stores the pending edit.
  answer = true;
  // The edit is pending when the screen is closed. With Yes, the close stores BF 1.
  ASSERT_TRUE(screen->EditBF("1"));
  EXPECT_TRUE(screen->CloseQuery());
  EXPECT_EQ(cents("SELECT BF FROM EMPENT WHERE EMPCODE='E1'"), 100);
  EXPECT_FALSE(inTransaction());
}

TEST_F(EntitlementScreen, ASaveWritesWhatTheUserChangedAndKeepsWhatAnotherWriterStoredSince) {
  storedRow("E1", "COMP");
  open();
  show("E1", "COMP");
  // The leave run stores new lieu days and a new FULL while the row is on the screen.
  exec("UPDATE EMPENT SET AVAIL=3, FULL=6 WHERE EMPCODE='E1'");
  ASSERT_TRUE(screen->EditBF("4"));
  ASSERT_TRUE(screen->Save());
  // Only the field the user edited is written from the screen. AVAIL 3 and FULL 6, stored
  // meanwhile by the other writer, are kept.
  EXPECT_EQ(cents("SELECT BF FROM EMPENT WHERE EMPCODE='E1'"), 400);
  EXPECT_EQ(cents("SELECT AVAIL FROM EMPENT WHERE EMPCODE='E1'"), 300);
  EXPECT_EQ(cents("SELECT FULL FROM EMPENT WHERE EMPCODE='E1'"), 600);
  // The ledger and the boxes follow the stored row: 6 + 4 + 3, less March's 1.5.
  EXPECT_EQ(cents("SELECT TXBALANCE FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='03'"), 1150);
  EXPECT_EQ(screen->View.AVAIL.toDouble(), 3);
  EXPECT_EQ(screen->View.Balance, "11.50");
}

TEST_F(EntitlementScreen, RefusalsNameTheReasonAndWriteNothing) {
  struct Case {
    const char* name;
    std::function<bool(lv::EntitlementMaintenance&)> act;
    QString box;
  };
  // Each action must return false, show its own box and leave no transaction open. The cases run
  // in this order on one screen.
  const std::vector<Case> cases = {
      {"code without days", [](auto& s) { return s.LeaveCodeCloseUp("NODAY"); },
       "Please do not select leave code without entitlement!"},
      {"gender", [](auto& s) { return s.LeaveCodeCloseUp("WOM"); },
       "ERR 1002 Invalid leave code selected - Gender Condition! [FIL] F [Gender] M"},
      {"unknown code", [](auto& s) { return s.LeaveCodeExit("XYZ"); }, "XYZ invalid leave code!"},
      {"unknown employee", [](auto& s) { return s.EmployeeExit("E9"); }, "Unable to locate Employee : E9"},
      {"save without an employee", [](auto& s) { return s.Save(); }, "Modify Record is denied by access control!"},
      {"remove without an employee", [](auto& s) { return s.Remove("ANNU"); }, "Delete Record is denied by access control!"},
      // Shows E1 for the first time: the cases before rely on no employee shown.
      {"save of a code without days",
       [](auto& s) {
         // The close-up result is ignored here. The save is what must refuse.
         s.LeaveCodeCloseUp("HOSP");
         return s.Save();
       },
       "Leave code HOSP has no entitlement days: the record is not saved"},
  };
  // Added before open, so both codes are in the screen's code list.
  code("ANNU", QVariant(), "Annual");
  code("HOSP", QVariant(), "Hospitalisation");
  open();
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_FALSE(c.act(*screen)) << c.name;
    EXPECT_TRUE(boxes.contains(c.box)) << c.name << ": " << boxes.join('\n').toStdString();
    EXPECT_FALSE(inTransaction()) << c.name;
  }
  // An employee whose entitlement cannot be priced (no hire date) shows no row to save.
  boxes.clear();
  // E3 is inserted after the screen opened. EmployeeEnter(false) is called before E3 is picked.
  employee("E3", QDate());
  screen->EmployeeEnter(false);
  ASSERT_TRUE(screen->LeaveCodeCloseUp("COMP"));
  // The pick fails with a box naming E3, and no row is shown. The close below therefore asks
  // nothing, and no table gains a row.
  EXPECT_FALSE(screen->EmployeeCloseUp("E3"));
  EXPECT_TRUE(boxes.filter("E3").size() > 0) << boxes.join('\n').toStdString();
  EXPECT_FALSE(screen->View.RowShown);
  EXPECT_FALSE(screen->EditsPending());
  EXPECT_TRUE(screen->CloseQuery());
  EXPECT_FALSE(boxes.contains("Save record ?"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX"), 0);
}

TEST_F(EntitlementScreen, APeriodWithoutSetupShowsTheEmployeeButNoRowToSave) {
  storedRow("E1", "COMP");
  open({}, "202503");
  boxes.clear();
  // The code pick itself succeeds. The setup error appears as a box while the employee is still
  // shown.
  ASSERT_TRUE(screen->LeaveCodeCloseUp("COMP"));
  EXPECT_TRUE(boxes.contains("Unable to Locate Leave Entitlement Setup! Period : 202503")) << boxes.join('\n').toStdString();
  EXPECT_EQ(screen->View.EmpNo, "E1");
  EXPECT_FALSE(screen->View.RowShown);
  // With no row shown, an edit is refused.
  EXPECT_FALSE(screen->EditBF("1"));
  EXPECT_TRUE(screen->CloseQuery());
  // The stored 2024 row is untouched, and no row for the 2025 year is written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT WHERE FIN_PERIOD<>'2024'"), 0);
  EXPECT_EQ(cents("SELECT BF FROM EMPENT"), 200);
}

TEST_F(EntitlementScreen, RemoveAsksAndDeletesOnlyTheShownCodeOfTheShownEmployee) {
  person("E2", "F", D(2018, 1, 1));
  storedRow("E1", "COMP");
  storedRow("E1", "OTH");
  storedRow("E2", "COMP");
  open();
  show("E1", "COMP");
  // Answering No to the question cancels the delete, and all three rows remain.
  answer = false;
  EXPECT_FALSE(screen->Remove("COMP"));
  EXPECT_TRUE(boxes.contains("Are you sure to delete leave code ?"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT"), 3);
  answer = true;
  // The list moved to another code than the one shown: nothing goes.
  EXPECT_FALSE(screen->Remove("OTH"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT"), 3);
  EXPECT_TRUE(screen->Remove("COMP"));
  // Only E1's COMP row goes. The 24 ledger rows left are the twelve of E1 OTH and the twelve of E2
  // COMP. E1 COMP's work rows are removed too.
  EXPECT_EQ(column("SELECT EMPCODE || LEAVE_CODE FROM EMPENT ORDER BY 1"), QStringList({"E1OTH", "E2COMP"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1' AND LEAVE_CODE='COMP'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX"), 24);
  EXPECT_EQ(count("SELECT COUNT(*) FROM WKEMPTX WHERE EMPCODE='E1' AND LEAVE_CODE='COMP'"), 0);
  EXPECT_FALSE(screen->View.RowShown);
  EXPECT_FALSE(inTransaction());
}

TEST_F(EntitlementScreen, TheButtonsMoveInTheOrderOfTheListLastEntered) {
  person("E2", "F", D(2018, 1, 1));
  exec("UPDATE EMPLOYEE SET EMP_NAME='Adams' WHERE EMP_NO='E2'");
  open();
  show("E1", "COMP");
  screen->EmployeeEnter(true);  // by name: Adams (E2), then Name E1
  ASSERT_TRUE(screen->FirstEmployee());
  EXPECT_EQ(screen->View.EmpNo, "E2");
  EXPECT_EQ(screen->View.EmpName, "Adams");
  ASSERT_TRUE(screen->NextEmployee());
  EXPECT_EQ(screen->View.EmpNo, "E1");
  // By number the order is E1 then E2. The shown leave code stays COMP through every move.
  screen->EmployeeEnter(false);
  ASSERT_TRUE(screen->FirstEmployee());
  EXPECT_EQ(screen->View.EmpNo, "E1");
  ASSERT_TRUE(screen->LastEmployee());
  EXPECT_EQ(screen->View.EmpNo, "E2");
  EXPECT_EQ(screen->View.LeaveCode, "COMP");
}

TEST_F(EntitlementScreen, AnnualLeaveIsSpreadMonthByMonthAndAnOverwrittenEntitlementIsStored) {
  code("ANNU", QVariant(), "Annual");
  // Band 0 to 99 years of scheme A is worth 12 days, so E1's nine years fall in it.
  exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES ('A', 0, 99, 12)");
  open();
  show("E1", "ANNU");
  // Twelve days a year for a service of nine years (band 0-99), a whole year: one day a month,
  // the running total reaching 12 in December; March is the period's month. Nothing is stored
  // before Save.
  EXPECT_EQ(screen->View.FULL, vh::Currency::fromWhole(12));
  ASSERT_EQ(screen->View.Ledger.size(), 12u);
  for (int m = 1; m <= 12; ++m) {
    const lv::LedgerGridRow& r = screen->View.Ledger[m - 1];
    EXPECT_EQ(r.ENTITLE_DAY, "1.00") << m;
    EXPECT_EQ(r.TXTOTAL, QString::number(m) + ".00") << m;
  }
  // Three months of one day each up to March, the period's month.
  EXPECT_EQ(screen->View.Ytd, "3.00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT"), 0);
  // An entitlement entered by hand takes the whole FULL in every month.
  ASSERT_TRUE(screen->SetOverwrite(true));
  ASSERT_TRUE(screen->EditFull("10.5"));
  ASSERT_EQ(screen->View.Ledger.size(), 12u);
  EXPECT_EQ(screen->View.Ytd, "10.50");
  ASSERT_TRUE(screen->Save()) << boxes.join('\n').toStdString();
  // The overwrite is stored as AENTITLE 999 (99900 cents) next to the typed FULL of 10.50.
  EXPECT_EQ(cents("SELECT AENTITLE FROM EMPENT WHERE EMPCODE='E1' AND LEAVE_CODE='ANNU'"), 99900);
  EXPECT_EQ(cents("SELECT FULL FROM EMPENT WHERE EMPCODE='E1' AND LEAVE_CODE='ANNU'"), 1050);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1' AND LEAVE_CODE='ANNU' AND TXTOTAL=10.5"), 12);
  EXPECT_FALSE(inTransaction());
}

TEST_F(EntitlementScreen, TheFullBoxOfTheAnniversaryCustomerIsTheYearsAllocation) {
  code("ANNU", QVariant(), "Annual");
  exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES ('A', 0, 99, 14)");
  customerId("CUSTOMID", "RUXOBEN");
  // Hired 1 May 2015, a whole year of service: the box shows the band's 14 days, and FULL is
  // its spread over the twelve months (14, nothing prorated).
  open();
  show("E1", "ANNU");
  // With this customer setting the allocation box shows the band's days instead of N.A.
  EXPECT_EQ(screen->View.FullAllocation, "14.00");
  EXPECT_EQ(screen->View.FULL, vh::Currency::fromWhole(14));
}

TEST(EntitlementServiceLength, MonthsByCutOffAndTheirLabel) {
  struct Case {
    int cutOff;
    QDate hire, term;
    double months;
  };
  // The period is March 2024, the leave year 2024.
  const std::vector<Case> cases = {
      {0, D(2020, 3, 20), {}, 49},
      {15, D(2024, 1, 20), {}, 2},             // first year: 12 days left in January < 15
      {15, D(2024, 1, 10), {}, 3},
      {96, D(2020, 1, 10), D(2024, 6, 10), 52.5},  // ends a month before June; starts half way
      {97, D(2023, 1, 1), D(2024, 4, 15), 15.5},   // April counts 15/30
      {88, D(2020, 1, 20), D(2024, 6, 30), 53.5},
      {0, D(2024, 6, 1), {}, -3},
  };
  // A termination counts only when a date is given. TermMonthDays is then that month's length, and
  // 0 otherwise. The period is fixed at March 2024.
  for (const Case& c : cases) {
    lv::ServiceLengthInput in;
    in.CutOff = c.cutOff;
    in.Hire = c.hire;
    in.TermInYear = c.term.isValid();
    in.TermYear = c.term.year(), in.TermMonth = c.term.month(), in.TermDay = c.term.day();
    in.TermMonthDays = c.term.isValid() ? c.term.daysInMonth() : 0;
    in.PeriodYear = 2024, in.PeriodMonth = 3, in.YearStartYear = 2024;
    EXPECT_DOUBLE_EQ(lv::ServiceLengthMonths(in), c.months) << c.cutOff << " " << c.hire.toString().toStdString();
  }
  // Whole years come first and the remaining months are rounded: 14.5 is 1 year and 2.5 months,
  // shown as 3. Below 12 months only months appear, and a negative count shows as 0 months.
  const std::vector<std::pair<double, QString>> labels = {
      {27, "[ 2 years 3 months ]"}, {14.5, "[ 1 years 3 months ]"}, {5, "[ 5 months ]"},
      {-3, "[ 0 months ]"},         {12, "[ 1 years 0 months ]"}};
  for (const auto& [months, text] : labels) EXPECT_EQ(lv::ServiceLengthText(months), text) << months;
}

// The same flow runs through the real widgets, with the engine built as in open().
TEST_F(EntitlementScreen, TheScreensControlsShowAndSaveThroughTheLogic) {
  storedRow("E1", "COMP");
  co = company();
  holder = std::make_unique<vh::TFormMain>();
  engine = std::make_unique<lv::TFormEntile>(*holder, co->AdsConnection1, "202403");
  engine->Key.ProcessPeriod = "202403";
  lv::TFormEntileScreen form(*engine);
  // Every control the screen works through must exist under its object name.
  for (const char* name : {"Panel4", "wwDBLookupCombo1", "wwDBLookupCombo2", "btn1", "edtDEPT", "wwDBEdit4", "lblService",
                           "wwDBLookupCombo4", "wwDBEditDESC", "PanelAllocate", "wwDBEdit6", "wwDBEdit7", "wwDBEditForfeit",
                           "wwDBGrid2", "DBCheckBox1", "BitBtnFirst", "BitBtnLast", "DELETEbitbtn", "Savebitbtn", "BitBtn3"})
    EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
  form.show();
  EXPECT_EQ(form.Panel1->text(), "Current Period : 202403");
  form.wwDBLookupCombo4->setCurrentIndex(form.wwDBLookupCombo4->findText("COMP"));
  // Each close-up handler is called by hand after the index is set, standing in for the user's
  // pick.
  form.wwDBLookupCombo4CloseUp();
  // The look-ups drop down under their column titles.
  auto titles = [](QComboBox* list) {
    QStringList t;
    for (int c = 0; c < list->model()->columnCount(); ++c) t << list->model()->headerData(c, Qt::Horizontal).toString();
    return t;
  };
  EXPECT_EQ(titles(form.wwDBLookupCombo1), QStringList({"CODE", "NAME", "HIRE DATE", "TERMDATE"}));
  EXPECT_EQ(titles(form.wwDBLookupCombo2), QStringList({"NAME", "EMP_NO"}));
  EXPECT_EQ(titles(form.wwDBLookupCombo4), QStringList({"CODE", "Description"}));
  EXPECT_EQ(form.wwDBLookupCombo4->model()->index(form.wwDBLookupCombo4->findText("COMP"), 1).data().toString(), "Compassionate");
  form.wwDBLookupCombo1->setCurrentIndex(form.wwDBLookupCombo1->findText("E1"));
  form.wwDBLookupCombo1CloseUp();
  // Picking by number fills the name list. Picking by name below fills the number list, the
  // department and the twelve grid rows.
  EXPECT_EQ(form.wwDBLookupCombo2->currentText(), "Name E1");
  EXPECT_EQ(form.Label5->text(), "Hired Date");
  // Picked by name, the list's number column names the employee.
  form.wwDBLookupCombo2->setCurrentIndex(form.wwDBLookupCombo2->findText("Name E1"));
  form.wwDBLookupCombo2CloseUp();
  EXPECT_EQ(form.wwDBLookupCombo1->currentText(), "E1");
  EXPECT_EQ(form.edtDEPT->text(), "Finance");
  EXPECT_EQ(form.wwDBGrid2->rowCount(), 12);
  EXPECT_EQ(form.edtBalance->text(), "6.50");
  // Typing BF 3 and leaving the box previews the change. The Save button then stores it.
  form.wwDBEdit7->setText("3");
  form.wwDBEdit7Exit();
  form.Savebitbtn->click();
  EXPECT_EQ(cents("SELECT BF FROM EMPENT WHERE EMPCODE='E1'"), 300);
  // Row 2, column 6 is March's balance: 5 + 3 + 1 − 1.5 = 7.50.
  EXPECT_EQ(form.wwDBGrid2->item(2, 6)->text(), "7.50");
  // With the edit saved, close is not refused.
  EXPECT_TRUE(form.close());
}

}  // namespace
