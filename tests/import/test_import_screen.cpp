// The import screen, a thin view over the session: its Interface page shaped by the switches, and
// its button handing the page shown and the file names on it to the session's manual import.
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "import/RunFixtures.h"
#include "import/run/FormImport.h"
#include "import/session/Switches.h"
#include "platform/files/RunLock.h"
#include "tests/support/ShowsAndHides.h"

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
  // The session of the screen ready to read an employee file of two columns into the database.
  vh::ImportSession& readyToImportEmployees() {
    db().execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE) VALUES ('EMPLOYEE', 1, 'EMP_NO', 'A')");
    db().execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE) VALUES ('EMPLOYEE', 2, 'EMP_NAME', 'A')");
    vh::ImportSession& s = form->Session;
    vh::ApplyLoadedSwitches(s.State.Switches, s.State);
    s.State.PeriodText = QStringLiteral("202401");
    s.State.CustomerField = QStringLiteral("TALVERNE");
    s.OpenLogDatasets();
    s.OpenImporterDatasets();
    return s;
  }
  // Long enough for what the run told the screen last to reach it.
  static void letTheScreenCatchUp() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < vh::TFormImport::kShowEveryMs + 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
  writeFile(in("emp.csv"));
  form->PageControl1->setCurrentIndex(0);
  form->FilenameEdit1->setText(in("emp.csv"));
  form->FilenameEmp->setText(in("other.csv"));  // not the shown page's
  form->ButtonDownloadClick();
  EXPECT_EQ(reads, (std::vector<ReadCall>{{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, in("emp.csv")},
                                          {"TEXT", "EMPLOYEE", vh::ImportPass::Import, in("emp.csv")}}));
  EXPECT_EQ(form->LabelM1->text(), "7");

  reads.clear();
  form->PageControl1->setCurrentIndex(2);
  form->FilenameEmp->setText(in("emp.csv"));
  form->ButtonDownloadClick();
  EXPECT_EQ(form->Session.State.Files.Employee, in("emp.csv"));
  EXPECT_EQ(reads, (std::vector<ReadCall>{{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, in("emp.csv")},
                                          {"TEXT", "EMPLOYEE", vh::ImportPass::Import, in("emp.csv")}}));
  EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
}

// The manual import's passes each show the progress window and close it again, as the readers do:
// the screen holds the window through them, so one window stands where a person sees it, and it
// goes when the import ends.
TEST_F(ImportScreenTest, TheManualImportKeepsOneProgressWindowUpThroughItsPasses) {
  openScreen({{"LOGDIR", path("logs")}});
  vh::TFormMsg window;
  window.Seen = true;  // headless, shown as on a display
  vh::FormMsg = &window;
  vhtest::ShowsAndHides watch;
  window.installEventFilter(&watch);
  onRead = [](const ReadCall& call) {
    vh::ShowProgress(2, call.file);
    vh::StepProgress();
    vh::CloseProgress();
    return 1;
  };
  writeFile(in("emp.csv"));
  form->PageControl1->setCurrentIndex(0);
  form->FilenameEdit1->setText(in("emp.csv"));
  form->ButtonDownloadClick();
  EXPECT_EQ(reads.size(), 2u);  // the validation and the import pass
  EXPECT_EQ(watch.shown, 1);
  EXPECT_EQ(watch.hidden, 1);
  EXPECT_FALSE(window.isVisible());
  vh::FormMsg = nullptr;
}

// The import goes on to its end whatever is pressed on its progress window, however it is started
// (the import screen's run, as the menu's "Import Employee" starts it; the manual import; one
// database's run): an Esc there asks nothing, and a loop under the run that heeds a cancel (as the
// leave hand-over and the career passes do) is never cut short by it.
TEST_F(ImportScreenTest, AnEscOnTheImportsProgressWindowAsksNothingAndNoLoopOfItIsCutShort) {
  enum class Start { Run, Manual, OneDatabase };
  for (const Start start : {Start::Run, Start::Manual, Start::OneDatabase}) {
    SCOPED_TRACE(start == Start::Run ? "the run" : start == Start::Manual ? "the manual import" : "one database's run");
    reads.clear();
    openScreen({{"LOGDIR", path("logs")}, {"IMPORTDIR", path("in")}, {"IMPORTFILES", path("in") + "/*"}, {"MAIL_LOG", "NO"}});
    writeFile(in("emp.csv"));
    writeFile(path("KORVO.Ini"), ("[PATH]\r\nDATAPATH=" + db().ConnectPath + "\r\n").toUtf8());
    vh::TFormMsg window;
    window.Seen = true;  // headless, shown as on a display
    vh::FormMsg = &window;
    QStringList asked;  // the questions; the run's messages are shown as ever
    vh::dialogs::setResponder([&](const vh::dialogs::Box& b) {
      if (b.question) asked << b.text;
      return true;
    });
    int steps = 0, cutShort = 0;
    // A loop of the run as the leave hand-over's: the window shown for each employee, an Esc at
    // each step, and the loop ended where its step says so.
    onRead = [&](const ReadCall&) {
      for (int employee = 0; employee < 3; ++employee) {
        vh::ShowProgress(4, QStringLiteral("Employee E00%1").arg(employee));
        for (int row = 0; row < 4; ++row) {
          QCoreApplication::postEvent(vh::FormMsg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
          if (!vh::StepProgress()) {
            ++cutShort;
            break;
          }
          ++steps;
        }
        vh::CloseProgress();
      }
      return 1;
    };
    switch (start) {
      case Start::Run: form->Timer1Timer(); break;
      case Start::Manual:
        form->PageControl1->setCurrentIndex(0);
        form->FilenameEdit1->setText(in("emp.csv"));
        form->ButtonDownloadClick();
        break;
      case Start::OneDatabase: form->Session.btnImportClick(); break;
    }
    vh::dialogs::setResponder({});
    vh::FormMsg = nullptr;
    ASSERT_FALSE(reads.empty()) << "the import read no file";
    EXPECT_EQ(asked.join(u'|').toStdString(), "");
    EXPECT_EQ(cutShort, 0);
    EXPECT_EQ(steps, 12 * int(reads.size()));
    EXPECT_FALSE(form->RunFailed()) << form->FailureMessage().toStdString();
  }
}

namespace {

const QString kCaption = QStringLiteral("EMPLOYEE INDOUND INTERFACE PROCESS FOR THE PERIOD 201204");

}  // namespace

// The message area shows what the run does, read from the screen: a text file's read empties it,
// and its import pass names each employee it inserts or modifies; the bar runs with the lines.
TEST_F(ImportScreenTest, TheRunsMessagesAndProgressAreOnTheScreen) {
  openScreen({});
  vh::ImportSession& s = readyToImportEmployees();
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E2', 'BEN')");
  writeFile(in("emp.csv"), "EMP_NO,EMP_NAME\r\nE1,ANN\r\nE2,BEN LEE\r\n");
  form->show();

  form->Memo1->setPlainText("a line of the file before");
  s.ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, in("emp.csv"));
  letTheScreenCatchUp();
  EXPECT_EQ(form->Memo1->toPlainText(), "");  // emptied; the validation pass names no one
  s.ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Import, in("emp.csv"));
  letTheScreenCatchUp();
  EXPECT_EQ(form->Memo1->toPlainText(), "Insert Employee # E1\nModify Employee # E2");
  EXPECT_EQ(form->pbBar1->maximum(), 0);  // a text file's lines are not known beforehand
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE"), 2);
}

// A long run keeps only its latest lines in the message area, and reaches the screen a few times
// a second, not once per employee; a screen nobody sees is not touched until it is shown.
TEST_F(ImportScreenTest, ALongRunsMessagesStayWithinTheirBound) {
  openScreen({});
  vh::ImportSession& s = readyToImportEmployees();
  const int employees = 2 * vh::TFormImport::kMessageLines + 3;
  QByteArray file = "EMP_NO,EMP_NAME\r\n";
  for (int i = 1; i <= employees; ++i) file += QStringLiteral("E%1,NAME %1\r\n").arg(i, 4, 10, QChar(u'0')).toLatin1();
  writeFile(in("emp.csv"), file);
  int changes = 0;
  QObject::connect(form->Memo1, &QPlainTextEdit::textChanged, [&] { ++changes; });
  const auto expectLatestLines = [&](const QString& verb) {
    ASSERT_EQ(form->Memo1->blockCount(), vh::TFormImport::kMessageLines);
    const QStringList lines = form->Memo1->toPlainText().split(u'\n');
    EXPECT_EQ(lines.front(), verb + QStringLiteral(" Employee # E%1").arg(employees - vh::TFormImport::kMessageLines + 1, 4, 10, QChar(u'0')));
    EXPECT_EQ(lines.back(), verb + QStringLiteral(" Employee # E%1").arg(employees, 4, 10, QChar(u'0')));
  };

  form->show();
  QElapsedTimer run;
  run.start();
  s.ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Import, in("emp.csv"));
  // Each time the screen is shown the run's lines the area empties, adds and trims a few times.
  const qint64 shows = run.elapsed() / vh::TFormImport::kShowEveryMs + 2;
  EXPECT_LE(changes, 3 * shows) << "in " << run.elapsed() << " ms";
  letTheScreenCatchUp();
  expectLatestLines(QStringLiteral("Insert"));
  ASSERT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE"), employees);

  form->hide();
  const QString before = form->Memo1->toPlainText();
  changes = 0;
  s.ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Import, in("emp.csv"));
  letTheScreenCatchUp();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(form->Memo1->toPlainText(), before);
  form->show();  // what it is shown is the second run's latest lines
  expectLatestLines(QStringLiteral("Modify"));
}

// From the hosted menu the screen keeps the host's period in its caption while the run sets the
// current month, and "IMPORT PROCESS" starts the run itself: it never reports a manual import
// of empty pages, and the timer does not start a second run afterwards.
TEST_F(ImportScreenTest, ImportProcessStartsTheRunUnderTheHostsCaption) {
  openScreen({});
  form->Timer1.start();
  form->ShowAsImportProcess(kCaption);
  EXPECT_EQ(form->ButtonDownload->text(), "&IMPORT PROCESS");
  vh::DataModule1->SetHostPeriod(202612);  // what the run sets for itself
  form->Session.View->databaseStarting(db().ConnectPath);
  EXPECT_EQ(form->windowTitle(), kCaption);

  form->ButtonDownloadClick();
  EXPECT_FALSE(form->Timer1.isActive());
  EXPECT_TRUE(form->ButtonDownload->isHidden());
  EXPECT_TRUE(reads.empty());
  EXPECT_FALSE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
  EXPECT_EQ(form->windowTitle(), kCaption);
}

// A second "Import Employee" while another run holds the lock shows its message and closes the
// screen, even where someone is at it (a failure's screen otherwise stays open to be read).
TEST_F(ImportScreenTest, ARunRefusedByTheLockClosesTheScreenAfterItsMessage) {
  openScreen({});
  writeFile(path("KORVO.Ini"), "[SETTING]\r\n");
  vh::files::RunLock other;
  bool busy = false;
  QString error;
  ASSERT_TRUE(other.tryLock(vh::settingsFilePath(), &busy, &error)) << error.toStdString();
  QStringList boxes;
  vh::dialogs::setMode(vh::dialogs::Mode::Interactive);
  vh::dialogs::setResponder([&](const vh::dialogs::Box& b) {
    boxes << b.text;
    return true;
  });
  form->ShowAsImportProcess(kCaption);
  form->show();
  bool closed = false;
  QObject::connect(form.get(), &vh::TFormImport::closed, [&] { closed = true; });
  form->Timer1Timer();
  vh::dialogs::setResponder({});
  vh::dialogs::setMode(vh::dialogs::Mode::Auto);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes.front().startsWith("Another import run is in progress")) << boxes.front().toStdString();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form->isVisible());
}
