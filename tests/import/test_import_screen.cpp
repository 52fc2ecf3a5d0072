// The import screen, a thin view over the session: its Interface page shaped by the switches, and
// its button handing the page shown and the file names on it to the session's manual import.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "import/RunFixtures.h"
#include "import/run/FormImport.h"

using namespace vhtest;

namespace {

class ImportScreenTest : public RunFixture {
 protected:
  std::unique_ptr<vh::TFormImport> form;
  void TearDown() override {
    form.reset();
    RunFixture::TearDown();
  }
  // The screen over a fresh database, its session set up as the fixture sets one up.
  void openScreen(const SwitchRows& switches) {
    form.reset();
    open(switches);
    session.reset();
    form = std::make_unique<vh::TFormImport>();
    form->Timer1.stop();
    configure(form->Session);
  }
};

}  // namespace

TEST_F(ImportScreenTest, TheSwitchesShapeTheInterfacePage) {
  openScreen({{"AUTOTMPL", "YES"}, {"CAREER", "NO"}, {"A002", "NO"}, {"ID1", "/in/emp.csv"},
              {"TERMFILE", "YES"}, {"FAMILY", "NO"}, {"EXT", "XLS"}});
  form->LoadSwitches();
  EXPECT_FALSE(form->chkGenerate_Template->isHidden());
  EXPECT_TRUE(form->CareerRow.shown());  // CAREER present, whatever its value
  form->chkGenerate_Template->setChecked(true);
  EXPECT_TRUE(form->GenerateTemplateChecked());

  form->ConfigureInterfaceTab();
  EXPECT_FALSE(form->CareerRow.shown());  // A002, then CAREER, with values other than YES
  EXPECT_EQ(form->FilenameEmp->text(), "/in/emp.csv");
  EXPECT_FALSE(form->FamilyRow.shown());
  EXPECT_TRUE(form->LvFileRow.shown());
  EXPECT_EQ(form->lblLVFILE->text(), "Resignation File");
  EXPECT_EQ(form->lblLV2->text(), "[Resignation File] record processed:");
  EXPECT_EQ(form->EmpRow.DefaultExt, "XLS");
  EXPECT_EQ(form->EmpRow.FilterIndex, 2);
  EXPECT_FALSE(form->LeaveRow.shown());
}

// The Import File page hands its one file name and shows the count read; the Interface page hands
// the file set in its edits.
TEST_F(ImportScreenTest, TheButtonHandsThePageAndItsFileNamesToTheSession) {
  openScreen({{"LOGDIR", path("logs")}, {"HEADER", "YES"}});
  onRead = [](const ReadCall&) { return 7; };
  form->PageControl1->setCurrentIndex(0);
  form->FilenameEdit1->setText("emp.csv");
  form->FilenameEmp->setText(in("other.csv"));  // not the shown page's
  form->ButtonDownloadClick();
  EXPECT_EQ(reads, (std::vector<ReadCall>{{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, "emp.csv"},
                                          {"TEXT", "EMPLOYEE", vh::ImportPass::Import, "emp.csv"}}));
  EXPECT_EQ(form->LabelM1->text(), "7");

  reads.clear();
  writeFile(in("emp.csv"));
  form->PageControl1->setCurrentIndex(2);
  form->FilenameEmp->setText(in("emp.csv"));
  form->ButtonDownloadClick();
  EXPECT_EQ(form->Session.State.Files.Employee, in("emp.csv"));
  EXPECT_EQ(reads, (std::vector<ReadCall>{{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, in("emp.csv")},
                                          {"TEXT", "EMPLOYEE", vh::ImportPass::Import, in("emp.csv")}}));
  EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
}
