// The import run of the import screen under a window manager: its work offers no Cancel, so an
// Esc on its progress window asks nothing and the run goes on to its end, as the window manager's
// close of that window asks nothing.
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "import/SwitchFixtures.h"
#include "import/run/FormImport.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/WindowSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace x11 = vhtest::x11;

namespace {

class ImportRunUnderAWindowManager : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QStringList asked;

  void SetUp() override {
    if (!x11::whyNot().isEmpty()) GTEST_SKIP() << "needs a display with a window manager: " << x11::whyNot().toStdString();
    vh::setSettingsFolder(tmp.path());
    vh::dialogs::clearRecorded();
    vh::dialogs::setResponder([this](const vh::dialogs::Box& b) {
      asked << b.text;
      return true;
    });
    vh::FormMsg = new vh::TFormMsg;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    delete vh::FormMsg;
    delete vh::DataModule1;
    vh::DataModule1 = nullptr;
    vh::dialogs::setResponder({});
    vh::dialogs::clearRecorded();
    vh::setSettingsFolder(QString());
  }
  QString path(const QString& name) const { return tmp.filePath(name); }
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
  QFile settings(path("KORVO.Ini"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(("[PATH]\nDATAPATH=" + path("A") + "\n").toUtf8());
  settings.close();

  vh::DataModule1 = new vh::TDataModule1();
  vh::TFormImport form;
  form.Timer1.stop();
  const auto handleEvents = [] { QCoreApplication::processEvents(); };
  bool pressed = false, everyStepWentOn = true;
  int steps = 0;
  // The file read as a reader reads one: the window shown for each of its employees, stepped and
  // closed; the person presses Esc once the window is up.
  form.Session.ReaderHook = [&](const QString&, const QString&, vh::ImportPass, const QString&) {
    for (int employee = 0; employee < 3; ++employee) {
      vh::ShowProgress(4, QStringLiteral("Employee E00") + QString::number(employee));
      for (int row = 0; row < 4; ++row) {
        if (!pressed) {
          vh::TFormMsg* msg = vh::FormMsg;
          struct EscSeen : QObject {
            bool eventFilter(QObject*, QEvent* e) override {
              if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) seen = true;
              return false;
            }
            bool seen = false;
          } esc;
          msg->installEventFilter(&esc);
          x11::settledFrame(*msg, handleEvents);
          x11::clickOn(*msg->Label1);
          if (x11::waitFor([&] { return msg->isActiveWindow(); }, handleEvents)) {
            x11::pressKey(QStringLiteral("Escape"));
            pressed = x11::waitFor([&] { return esc.seen; }, handleEvents);
          }
          msg->removeEventFilter(&esc);
        }
        everyStepWentOn = vh::StepProgress() && everyStepWentOn;
        ++steps;
      }
      vh::CloseProgress();
    }
    return 1;
  };
  form.Timer1Timer();
  ASSERT_TRUE(pressed) << "the Esc did not reach the progress window";
  EXPECT_EQ(asked.join(u'|').toStdString(), "");
  EXPECT_TRUE(everyStepWentOn);
  EXPECT_GE(steps, 12);
  EXPECT_FALSE(form.RunFailed()) << form.FailureMessage().toStdString();
}

}  // namespace
