// The manual import of the screen's own button: one employee file on the Import File page
// (validated, then imported only without errors), the Interface page's file set, and the
// customer e-mail update that is not part of this system.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "import/RunFixtures.h"
#include "import/run/FormImport.h"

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
      if (c.pass == "TRUE") db().execSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('SYSTEM', 'bad row')");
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
      {"clean text file", "emp.csv", false, {{"TEXT", "EMPLOYEE", "TRUE", "emp.csv"}, {"TEXT", "EMPLOYEE", "FALSE", "emp.csv"}}},
      {"workbook", "emp.XLSX", false,
       {{"WORKBOOK", "EMPLOYEE", "TRUE", "emp.XLSX"}, {"WORKBOOK", "EMPLOYEE", "FALSE", "emp.XLSX"}}},
      {"validation errors: nothing imported", "emp.csv", true, {{"TEXT", "EMPLOYEE", "TRUE", "emp.csv"}}},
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
  EXPECT_EQ(reads, (std::vector<ReadCall>{{"TEXT", "EMPLOYEE", "TRUE", in("emp.csv")}, {"TEXT", "EMPLOYEE", "FALSE", in("emp.csv")}}));
  EXPECT_FALSE(form->Session.State.HeaderNotYes);
  EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
}

TEST_F(ManualImportTest, TheEmailUpdateOfTheCustomerSettingsFailsClearlyInsteadOfClaimingAnImport) {
  openScreen({{"COMID", "TORNVAL"}});
  db().execSql("INSERT INTO CUSTOM (PROGRAM) VALUES ('IMPORT_EMAIL')");
  form->PageControl1->setCurrentIndex(0);
  form->FilenameEdit1->setText("emp.csv");
  EXPECT_ANY_THROW(form->ButtonDownloadClick());
  EXPECT_TRUE(reads.empty());
  EXPECT_FALSE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
  EXPECT_EQ(form->Session.State.SwitchTableTag, 1);
}
