// The database transfer between a payroll database and a self-service leave database: what goes
// out, what comes back, what stays, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "core/Secrets.h"
#include "core/SettingsHolder.h"
#include "leave/batch/DatabaseTransfer.h"
#include "leave/batch/FormCompany.h"
#include "leave/engine/FormEntile.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"
#include "support/DbRows.h"

namespace {

namespace lv = vh::leave;
using Params = std::map<QString, QVariant>;

class Transfer : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString payrollPath, selfPath, companyPath;
  vh::db::Connection pay, self, companies;
  QStringList boxes;

  void SetUp() override {
    payrollPath = tmp.filePath("payroll");
    selfPath = tmp.filePath("ACME");  // the company's own folder
    companyPath = tmp.filePath("companies");
    for (auto [conn, path] : {std::pair{&pay, payrollPath}, {&self, selfPath}, {&companies, companyPath}}) {
      QDir().mkpath(path);
      vh::db::createPayrollDatabase(path);
      conn->ConnectPath = path;
      conn->connect();
    }
    vh::dialogs::clearRecorded();
    vh::dialogs::setResponder([this](const vh::dialogs::Box& b) {
      boxes << b.text;
      return true;
    });
    seed();
  }
  void TearDown() override {
    vh::dialogs::setResponder({});
    vh::dialogs::clearRecorded();
  }

  void exec(vh::db::Connection& c, const QString& sql, const Params& p = {}) { c.execSql(sql, p); }
  QStringList rows(vh::db::Connection& c, const QString& sql) { return vhtest::queryRows(c, sql); }
  void employee(vh::db::Connection& c, const QString& emp, const QString& name, const Params& extra = {}) {
    exec(c, "INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE) VALUES (:E, :N, :H)",
         {{"E", emp}, {"N", name}, {"H", QDate(2015, 3, 1)}});
    for (auto& [col, v] : extra) exec(c, "UPDATE EMPLOYEE SET \"" + col + "\"=:V WHERE EMP_NO=:E", {{"V", v}, {"E", emp}});
  }
  void day(vh::db::Connection& c, const QString& emp, const QDate& d, const QString& code = "ANNU") {
    exec(c, "INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", ID, \"DAY\", APPROVED) VALUES (:E, :C, :D, 1, 1, 'Y')",
         {{"E", emp}, {"C", code}, {"D", d}});
  }
  QStringList days(vh::db::Connection& c) {
    return rows(c, "SELECT EMPCODE, \"DATE\" FROM LEAV_TRX ORDER BY EMPCODE, \"DATE\"");
  }

  // Payroll: E1 (new to the self-service database), E2 (known there), E3 (payroll only).
  // Self-service: the leave records that come back.
  void seed() {
    for (auto* c : {&pay, &self})
      exec(*c, "INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CATEGORY, CUT_OFF_DATE) "
               "VALUES ('2024', 'A', '2024-01-01', '2024-12-31', 'L', 15)");
    exec(pay, "INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CATEGORY, CUT_OFF_DATE) "
              "VALUES ('2024', 'B', '2024-01-01', '2024-12-31', 'L', 15)");
    employee(pay, "E1", "Ann", {{"NEW_IC", "S1234567A"}, {"IS_EPF_OLD", "T"}, {"BASE_WAGE", 4200}, {"EMAIL_AC_NO", "ann@x"}});
    employee(pay, "E2", "Bob Renamed", {{"SUPERVISOR_CODE", "PAYSUP"}, {"EMAIL_AC_NO", "bob@x"}, {"E_PASS", "old-pay"}});
    employee(pay, "E3", "Cy");
    employee(self, "E2", "Bob", {{"SUPERVISOR_CODE", "S9"}, {"E_PASS", "pw-2"}});
    exec(self, "INSERT INTO SETUP (Empid, Empcom, EMPNAME, repemail) VALUES ('E2', 'ACME', 'Bob', '')");
    exec(pay, "INSERT INTO EMPLOYMT (EMP_NO, SHIFT_WORKER) VALUES ('E1', 'Y')");
    exec(pay, "INSERT INTO EMP_PROS (EMP_CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES ('E1', '2024-01-01', 4200)");
    exec(pay, "INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('DEPT', 'HR', 'Human resources'), ('LEA', 'ANNU', 'Annual')");

    day(pay, "E1", QDate(2023, 6, 1));   // before the window: stays
    day(pay, "E1", QDate(2024, 1, 15));  // replaced by the self-service days
    day(pay, "E2", QDate(2024, 2, 2));
    day(pay, "E3", QDate(2024, 2, 3));   // no self-service days: the replacement removes it
    day(self, "E1", QDate(2024, 2, 1));
    day(self, "E2", QDate(2024, 3, 4));
    day(self, "E2", QDate(2024, 3, 5));
    exec(self, "INSERT INTO EMPLIEU (EMP_NO, LEAVE_CODE, LEAVE_DATE, APPROVAL, LVDAY) VALUES ('E1', 'LIEU', '2024-05-01', 'Y', 1.5)");
    // One application id on one day for two employees: each keeps its own.
    for (const char* e : {"E1", "E2"})
      exec(self, "INSERT INTO EMPLEAVE (START_DATE, ID, EMPCODE, LEAVE_CODE, \"DAY\") VALUES ('2024-02-01', '7', :E, 'ANNU', 1)",
           {{"E", e}});
    exec(self, "INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, \"FULL\") VALUES ('E1', '2024', 'ANNU', 14)");
    exec(self, "INSERT INTO MEDICAL (CLAIM_APPROVED, TRANSFER_TO_PAYROLL) VALUES (1, NULL), (1, 1), (0, NULL)");
    // "AC" comes first and is part of the folder name "ACME": only ACME is the company.
    exec(companies, "INSERT INTO MCOMPANY (COMPANY_CODE) VALUES ('AC'), ('ACME')");
  }

  lv::TransferRequest request() {
    lv::TransferRequest r;
    r.SelfServicePath = selfPath;
    r.PayrollPath = payrollPath;
    r.Period = "202403";
    r.UpdatePasswords = true;
    r.UpdateSupervisor = true;
    return r;
  }
  lv::TransferOutcome run(const lv::TransferRequest& r) {
    lv::TFormCompany holder;
    holder.AdsConnection2.ConnectPath = companyPath;
    lv::TDatabaseTransfer t(holder);
    return t.Transfer(r);
  }
};

TEST_F(Transfer, CopiesEmployeesOutAndLeaveRecordsBack) {
  lv::TransferRequest r = request();
  r.UpdateSelfService = true;
  const lv::TransferOutcome out = run(r);
  ASSERT_TRUE(out.Completed) << out.Messages.join("\n").toStdString();

  // Out: every employee, the fields the self-service database keeps stay, amounts are zero.
  EXPECT_EQ(rows(self, "SELECT EMP_NO, EMP_NAME, SUPERVISOR_CODE, BASE_WAGE FROM EMPLOYEE ORDER BY EMP_NO"),
            QStringList({"E1|Ann||0", "E2|Bob Renamed|S9|0", "E3|Cy||0"}));
  EXPECT_EQ(rows(self, "SELECT EMP_CODE, NEW_SALARY FROM EMP_PROS"), QStringList({"E1|0"}));
  EXPECT_EQ(rows(self, "SELECT PERIOD, SCHEME FROM LEAVESET ORDER BY SCHEME"), QStringList({"2024|A", "2024|B"}));
  EXPECT_EQ(rows(self, "SELECT Empid, Empcom, EMPNAME, repemail, subcom FROM SETUP ORDER BY Empid"),
            QStringList({"E1|ACME|Ann|ann@x|ACME", "E2|ACME|Bob Renamed|bob@x|"}));
  EXPECT_EQ(out.CompanyId, "ACME");
  EXPECT_TRUE(out.Reports.isEmpty()) << out.Reports.join("\n").toStdString();  // the new employee E1 was found
  EXPECT_EQ(rows(self, "SELECT is_svs_dispy_yr FROM EMPLOYEE WHERE EMP_NO='E1'"), QStringList({"Y"}));

  // Back: the window's leave days are the self-service database's; older ones stay.
  EXPECT_EQ(days(pay), QStringList({"E1|01/06/2023", "E1|01/02/2024", "E2|04/03/2024", "E2|05/03/2024"}));
  EXPECT_EQ(rows(pay, "SELECT EMP_NO, LVDAY FROM EMPLIEU"), QStringList({"E1|1.5"}));  // lieu days keep their days
  EXPECT_EQ(rows(pay, "SELECT EMPCODE, \"FULL\" FROM EMPENT"), QStringList({"E1|14"}));
  EXPECT_EQ(rows(pay, "SELECT EMPCODE, ID FROM EMPLEAVE ORDER BY EMPCODE"), QStringList({"E1|7", "E2|7"}));
  // Codes: the payroll's other codes go out, leave codes are the self-service database's own.
  EXPECT_EQ(rows(self, "SELECT CATEGORY, CODE FROM CODE ORDER BY CATEGORY"), QStringList({"DEPT|HR"}));
  // The approved claim not yet transferred, once.
  EXPECT_EQ(rows(pay, "SELECT COUNT(*) FROM MEDICAL"), QStringList({"1"}));
  EXPECT_EQ(rows(self, "SELECT COUNT(*) FROM MEDICAL WHERE CLAIM_APPROVED AND TRANSFER_TO_PAYROLL IS NULL"), QStringList({"0"}));

  // Passwords: the self-service one goes to the payroll; none is made from an identity number.
  EXPECT_EQ(rows(pay, "SELECT EMP_NO, E_PASS FROM EMPLOYEE ORDER BY EMP_NO"), QStringList({"E1|", "E2|pw-2", "E3|"}));
  EXPECT_EQ(rows(self, "SELECT EMP_NO, E_PASS FROM EMPLOYEE ORDER BY EMP_NO"), QStringList({"E1|", "E2|pw-2", "E3|"}));
  EXPECT_EQ(out.NoPassword, QStringList({"E1", "E3"}));
  for (const QString& text : boxes + out.Messages + out.Reports) {
    EXPECT_FALSE(text.contains("pw-2")) << text.toStdString();
    EXPECT_FALSE(text.contains("old-pay")) << text.toStdString();
  }
}

// A database that cannot be reached (or one folder given for both) stops the transfer before
// anything is written or deleted.
TEST_F(Transfer, AConnectionFailureStopsTheTransfer) {
  const QString missing = tmp.filePath("missing");
  struct Case {
    const char* what;
    QString self, payroll, messageEnd;
  };
  const Case cases[] = {
      {"payroll", selfPath, missing, " PAYROLL.ConnectPath " + missing},
      {"self-service, after the payroll", missing, payrollPath, " AdsConnection1.ConnectPath " + missing},
      {"one database for both", payrollPath, payrollPath + "/", "name the same database: " + payrollPath + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lv::TransferRequest r = request();
    r.SelfServicePath = c.self;
    r.PayrollPath = c.payroll;
    boxes.clear();
    const lv::TransferOutcome out = run(r);
    EXPECT_FALSE(out.Completed);
    ASSERT_EQ(out.Messages.size(), 1);
    EXPECT_TRUE(out.Messages[0].endsWith(c.messageEnd)) << out.Messages[0].toStdString();
    EXPECT_EQ(boxes, out.Messages);
    EXPECT_EQ(days(pay), QStringList({"E1|01/06/2023", "E1|15/01/2024", "E2|02/02/2024", "E3|03/02/2024"}));
    EXPECT_EQ(rows(self, "SELECT EMP_NO FROM EMPLOYEE"), QStringList({"E2"}));
  }
}

// The payroll folder gone by the time the leave records come back: nothing is deleted.
TEST_F(Transfer, APayrollLostMidWayKeepsItsLeaveDays) {
  lv::TFormCompany holder;
  holder.AdsConnection2.ConnectPath = companyPath;
  lv::TDatabaseTransfer t(holder);
  const QString moved = tmp.filePath("moved");
  t.CloseScreen = [&] { ASSERT_TRUE(QDir().rename(payrollPath, moved)); };
  try {
    t.Transfer(request());
    ADD_FAILURE() << "the lost payroll was not reported";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(payrollPath)) << e.what();
  }
  vh::db::Connection after;
  after.ConnectPath = moved;
  after.connect();
  EXPECT_EQ(days(after), QStringList({"E1|01/06/2023", "E1|15/01/2024", "E2|02/02/2024", "E3|03/02/2024"}));
}

// An employee whose leave days cannot be written back keeps the payroll's; the copy ends there.
TEST_F(Transfer, ACopyBackFailureLeavesThePayrollsLeaveDaysWhole) {
  exec(pay, "CREATE TRIGGER refuse_e2 BEFORE INSERT ON LEAV_TRX WHEN NEW.EMPCODE='E2' AND NEW.\"DATE\"='2024-03-05' "
            "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  lv::TransferRequest r = request();
  r.UpdatePasswords = r.UpdateSupervisor = false;
  try {
    run(r);
    FAIL() << "the failed copy was not reported";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("refused by the test")) << e.what();
  }
  // E1 is replaced, E2 (its first day already written when the second failed) is as it was,
  // and E3, after the failure, is not touched.
  EXPECT_EQ(days(pay), QStringList({"E1|01/06/2023", "E1|01/02/2024", "E2|02/02/2024", "E3|03/02/2024"}));
  EXPECT_TRUE(rows(pay, "SELECT * FROM EMPLIEU").isEmpty());  // the group ended with the failure
}

// Encrypted tables of the self-service database open with the table password of the settings.
TEST_F(Transfer, EncryptedTablesOpenWithThePasswordOfTheSettings) {
  self.enableEncryption("EMPLOYMT", "Sesame-77");
  QFile ini(tmp.filePath("KORVO.Ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[SECURITY]\nQUERYPASSWORD=Sesame-77\n");
  ini.close();
  vh::Secrets::load(ini.fileName());
  struct Reset {
    ~Reset() { vh::Secrets::reset(); }
  } reset;
  const lv::TransferOutcome out = run(request());
  vh::Secrets::reset();
  EXPECT_TRUE(out.Completed) << out.Messages.join("\n").toStdString();
  EXPECT_EQ(rows(self, "SELECT is_svs_dispy_yr FROM EMPLOYEE WHERE EMP_NO='E1'"), QStringList({"Y"}));
  // With the built-in value the table stays shut: the supervisor update cannot run.
  EXPECT_THROW(run(request()), vh::db::DbError);
  for (const QString& text : boxes) EXPECT_FALSE(text.contains("Sesame-77")) << text.toStdString();
}

TEST_F(Transfer, TheCompanyIsAWholeFolderName) {
  const QStringList codes = {"AC", "ACME", "BETA"};
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/leave/ACME", "ACME"},          {"/srv/leave/acme/", "ACME"},
      {"C:\\LEAVE\\BETA\\LEAVE.ADD", "BETA"}, {"/srv/leave/BETA.ADD", "BETA"},
      {"/srv/leave/ACME2", ""},             {"/srv/ACMEBETA/x", ""},
      {"", ""}};
  for (auto [path, want] : cases) EXPECT_EQ(lv::CompanyIdForPath(codes, path), QString(want)) << path;
  EXPECT_EQ(lv::CompanyIdForPath({"ACME", "LEAVE"}, "/x/LEAVE/ACME"), "ACME");  // the first code of the list wins
}

// Without its company no self-service account is made; the transfer goes on.
TEST_F(Transfer, NoAccountWithoutTheCompany) {
  exec(companies, "DELETE FROM MCOMPANY WHERE COMPANY_CODE='ACME'");
  const lv::TransferOutcome out = run(request());
  EXPECT_TRUE(out.Completed);
  EXPECT_EQ(out.CompanyId, "");
  EXPECT_TRUE(out.Messages.contains("Unable to locate Company ID!"));
  EXPECT_EQ(rows(self, "SELECT Empid FROM SETUP"), QStringList({"E2"}));
  EXPECT_EQ(out.Reports, QStringList({"Employee# E1 has no self-service account: the company is not known"}));
}

// The screen: its switches come from and go to the TRF row, the button runs the transfer.
TEST_F(Transfer, TheScreenKeepsItsSwitchesAndFolders) {
  exec(companies, "INSERT INTO TRF (OPTION1, OPTION2, OPTION3) VALUES ('F', 'T', 'F')");
  lv::TFormCompany screen;
  screen.AdsConnection2.ConnectPath = companyPath;
  screen.show();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
  EXPECT_FALSE(screen.DBCheckBox1->isChecked());
  EXPECT_TRUE(screen.DBCheckBox2->isChecked());
  EXPECT_EQ(screen.wwDBComboBox1->currentText(), "ALL");
  screen.DBCheckBox3->setChecked(true);
  screen.DirectoryEditLeave->setText(selfPath);
  screen.DirectoryEditPayroll->setText(payrollPath);
  screen.EditPeriod->setText("202403");
  screen.wwDBComboBox1->setCurrentText("EMPLOYEE RECORD");
  const lv::TransferOutcome out = screen.BitBtn2Click();
  EXPECT_TRUE(out.Completed) << out.Messages.join("\n").toStdString();
  EXPECT_FALSE(screen.isVisible());
  EXPECT_EQ(rows(companies, "SELECT OPTION1, OPTION2, OPTION3, file1, file2 FROM TRF"),
            QStringList({"F|T|T|" + selfPath + "|" + payrollPath}));
  EXPECT_EQ(rows(pay, "SELECT COUNT(*) FROM MEDICAL"), QStringList({"0"}));  // no claims with this option
  EXPECT_EQ(rows(pay, "SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO='E2'"), QStringList({"pw-2"}));
  EXPECT_EQ(vh::leave::FormCompany, nullptr);
  EXPECT_EQ(vh::leave::FormEntile, nullptr);
}

}  // namespace
