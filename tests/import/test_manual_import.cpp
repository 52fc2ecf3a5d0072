// The manual import of the screen's own button: one employee file on the Import File page
// (validated, then imported only without errors), the Interface page's file set, and the
// customer e-mail update that is not part of this system.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "import/RunFixtures.h"
#include "import/run/FormImport.h"
#include "import/read/TextReader.h"

using namespace vhtest;

namespace {

// The screen over the fixture's database, its session set up as the fixture sets one up.
class ManualImportTest : public RunFixture {
 protected:
  std::unique_ptr<vh::TFormImport> form;
  void TearDown() override {
    form.reset();
    RunFixture::TearDown();
  }
  void openScreen(const SwitchRows& switches) {
    form.reset();
    open(switches);
    session.reset();
    form = std::make_unique<vh::TFormImport>();
    form->Timer1.stop();
    configure(form->Session);
  }
  void errorRowOnValidation() {
    onRead = [this](const ReadCall& c) {
      if (c.pass == vh::ImportPass::Validate) db().execSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('SYSTEM', 'bad row')");
      return 3;
    };
  }
};

}  // namespace

TEST_F(ManualImportTest, TheImportFilePageValidatesThenImportsOneEmployeeFile) {
  struct Case {
    const char* what;
    QString file;
    bool validationErrors;
    std::vector<ReadCall> reads;
  };
  const Case cases[] = {
      {"clean text file", "emp.csv", false, {{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, "emp.csv"}, {"TEXT", "EMPLOYEE", vh::ImportPass::Import, "emp.csv"}}},
      {"workbook", "emp.XLSX", false,
       {{"WORKBOOK", "EMPLOYEE", vh::ImportPass::Validate, "emp.XLSX"}, {"WORKBOOK", "EMPLOYEE", vh::ImportPass::Import, "emp.XLSX"}}},
      {"validation errors: nothing imported", "emp.csv", true, {{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, "emp.csv"}}},
      {"a TXT file is read by no reader", "emp.TXT", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openScreen({{"LOGDIR", path("logs")}});
    reads.clear();
    vh::dialogs::clearRecorded();
    if (c.validationErrors) errorRowOnValidation();
    else onRead = nullptr;
    form->PageControl1->setCurrentIndex(0);
    form->FilenameEdit1->setText(c.file);
    form->ButtonDownloadClick();

    EXPECT_EQ(reads, c.reads);
    EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
    const QStringList listings = QDir(path("logs")).entryList({"ERRORLOG_*.PDF"}, QDir::Files);
    EXPECT_EQ(listings.size(), c.validationErrors ? 1 : 0);
    if (!c.reads.empty()) EXPECT_EQ(form->LabelM1->text(), c.validationErrors ? "3" : "1");
    QDir(path("logs")).removeRecursively();
    QDir().mkpath(path("logs"));
  }
}

TEST_F(ManualImportTest, TheInterfacePageHandsItsFileSetToTheDispatcher) {
  openScreen({{"LOGDIR", path("logs")}, {"HEADER", "YES"}});
  writeFile(in("emp.csv"));
  form->PageControl1->setCurrentIndex(2);
  form->FilenameEmp->setText(in("emp.csv"));
  form->ButtonDownloadClick();
  EXPECT_EQ(reads, (std::vector<ReadCall>{{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, in("emp.csv")}, {"TEXT", "EMPLOYEE", vh::ImportPass::Import, in("emp.csv")}}));
  EXPECT_FALSE(form->Session.State.HeaderNotYes);
  EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
}

// With the customer setting IMPORT_EMAIL the button imports only the e-mail update file named as
// the employee file, whatever page is shown: an employee without an address takes the file's, one
// with an address keeps it, a quoted comma belongs to its field, and an employee not on file is an
// error row naming him and his line.
TEST_F(ManualImportTest, TheEmailUpdateFileGivesAddressesOnlyToEmployeesWithoutOne) {
  openScreen({{"COMID", "TORNVAL"}});
  db().execSql("INSERT INTO CUSTOM (PROGRAM) VALUES ('IMPORT_EMAIL')");
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E1', 'ANN')");
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, EMAIL_AC_NO) VALUES ('E2', 'BEN', 'ben@old.test')");
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E3', 'CHE')");
  writeFile(in("email.csv"), "E1,ann@new.test,unused\r\n\"E2\",\"ben@new.test\"\r\nE9,nobody@new.test\r\n\"E3\",\"che,new\r\n");
  form->PageControl1->setCurrentIndex(0);
  form->FilenameEmp->setText("\"" + in("email.csv") + "\"");
  form->ButtonDownloadClick();
  EXPECT_TRUE(reads.empty());  // no reader, no dispatcher
  vh::db::Query q(&db(), "SELECT EMP_NO, EMAIL_AC_NO FROM EMPLOYEE ORDER BY EMP_NO");
  q.Open();
  QStringList rows;
  for (q.First(); !q.Eof(); q.Next()) rows << q.FieldAt(0).AsString() + "=" + q.FieldAt(1).AsString();
  EXPECT_EQ(rows, QStringList({"E1=ann@new.test", "E2=ben@old.test", "E3="}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'Employee# E9 is not on file%LINE : 3%'"), 1);
  EXPECT_TRUE(logRows().contains("Update Employee# E1"));
  EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
  EXPECT_EQ(form->Session.State.SwitchTableTag, 1);
}

TEST(EmailUpdateLine, FieldsByCommaOutsideQuotes) {
  EXPECT_EQ(vh::SplitEmailUpdateLine("E1,a@b.test"), QStringList({"E1", "a@b.test"}));
  EXPECT_EQ(vh::SplitEmailUpdateLine("\"E1\",\"a,b@c.test\",x"), QStringList({"E1", "a,b@c.test", "x"}));
  EXPECT_EQ(vh::SplitEmailUpdateLine("E1,,"), QStringList({"E1", "", ""}));
  EXPECT_EQ(vh::SplitEmailUpdateLine("E1,\"open"), QStringList({"E1", ""}));  // an open quote drops its field
}
