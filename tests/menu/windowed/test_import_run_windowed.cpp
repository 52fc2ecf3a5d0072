// The import run of the import screen under a window manager: its work offers no Cancel, so an
// Esc on its progress window asks nothing and the run goes on to its end, as the window manager's
// close of that window asks nothing.
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "import/run/FormImport.h"
#include "menu/MenuFixture.h"
#include "tests/support/WindowSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

namespace x11 = vhtest::x11;

namespace {

class ImportRunUnderAWindowManager : public vhtest::MenuFixture {
 protected:
  void SetUp() override {
    if (!x11::whyNot().isEmpty()) GTEST_SKIP() << "needs a display with a window manager: " << x11::whyNot().toStdString();
    MenuFixture::SetUp();
    vh::FormMsg = new vh::TFormMsg;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    delete vh::FormMsg;
    MenuFixture::TearDown();
  }
};

// An Esc pressed through the X server on the run's progress window, made the active window by a
// click, while the run reads a file: nothing is asked, every step of the run goes on, and the run
// ends as one nobody pressed anything in.
TEST_F(ImportRunUnderAWindowManager, AnEscOnItsProgressWindowAsksNothingAndTheRunGoesOn) {
  const QString in = path("in");
  QDir().mkpath(in);
  QDir().mkpath(path("logs"));
  QFile(in + "/EMP.CSV").open(QIODevice::WriteOnly);
  vhtest::makeDatabase(path("A"), {{"IMPORTDIR", in}, {"IMPORTFILES", in + "/*"}, {"MAIL_LOG", "NO"}, {"LOGDIR", path("logs")}});
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\n");

  vh::DataModule1 = new vh::TDataModule1();
  vh::TFormImport form;
  form.Timer1.stop();
  const auto handleEvents = [] { QCoreApplication::processEvents(); };
  bool pressed = false, everyStepWentOn = true;
  int steps = 0;
  QString why = QStringLiteral("the run read no file");
  // The file read as a reader reads one: the window shown for each of its employees, stepped and
  // closed; the person presses Esc once the window is up.
  form.Session.ReaderHook = [&](const QString&, const QString&, vh::ImportPass, const QString&) {
    for (int employee = 0; employee < 3; ++employee) {
      vh::ShowProgress(4, QStringLiteral("Employee E00") + QString::number(employee));
      for (int row = 0; row < 4; ++row) {
        if (!pressed) pressed = x11::pressEscOn(*vh::FormMsg, *vh::FormMsg->Label1, handleEvents, &why);
        everyStepWentOn = vh::StepProgress() && everyStepWentOn;
        ++steps;
      }
      vh::CloseProgress();
    }
    return 1;
  };
  form.Timer1Timer();
  ASSERT_TRUE(pressed) << why.toStdString();
  EXPECT_EQ(boxes().join(u'|').toStdString(), "");
  EXPECT_TRUE(everyStepWentOn);
  EXPECT_GE(steps, 12);
  EXPECT_FALSE(form.RunFailed()) << form.FailureMessage().toStdString();
}

}  // namespace
