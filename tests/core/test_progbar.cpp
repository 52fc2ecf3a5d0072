// Tests of the progress window: showing, stepping, the range taken on show, and the
// Esc question answered by the scripted responder, all headless, each for a window a person sees
// and for one nobody sees; and what drawing the window costs with and without a display.
#include "core/ProgBar.h"

#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <functional>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace vh;

namespace {

// Each test runs for a window a person sees (headless, it is shown on the offscreen platform as
// it would be on a display) and for one nobody sees (never shown, up in name only).
class ProgBarTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dialogs::setMode(dialogs::Mode::Unattended);
    dialogs::clearRecorded();
    FormMsg = new TFormMsg;
    FormMsg->Seen = seen();
  }
  void TearDown() override {
    delete FormMsg;
    dialogs::setResponder({});
    dialogs::setMode(dialogs::Mode::Auto);
    dialogs::clearRecorded();
  }
  static bool seen() { return GetParam(); }
  static void postEsc() {
    QCoreApplication::postEvent(FormMsg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  }
};

INSTANTIATE_TEST_SUITE_P(Window, ProgBarTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Seen" : "Unseen"; });

TEST_P(ProgBarTest, DeletingTheWindowClearsTheGlobal) {
  delete FormMsg;
  EXPECT_EQ(FormMsg, nullptr);
}

TEST_P(ProgBarTest, WithoutAWindowTheRoutinesOnlyProcessEvents) {
  delete FormMsg;
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  ShowProgress(10, QStringLiteral("x"));
  EXPECT_TRUE(StepProgress());
  EXPECT_TRUE(ran);
  CloseProgress();
}

TEST_P(ProgBarTest, StepOnANeverShownWindowProcessesEventsAndSteps) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  EXPECT_TRUE(StepProgress());
  EXPECT_TRUE(ran);
  EXPECT_FALSE(FormMsg->isVisible());
  EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 100);
  EXPECT_EQ(FormMsg->ProgressBar1->value(), 1);
}

TEST_P(ProgBarTest, ShowIsModelessWithTheStoredLayout) {
  ShowProgress(5, QStringLiteral("Update Employee Leave Entitlement record : 0001"));
  EXPECT_EQ(FormMsg->isVisible(), seen());
  EXPECT_FALSE(FormMsg->isModal());
  EXPECT_EQ(FormMsg->windowTitle(), QStringLiteral("Progress Bar"));
  EXPECT_EQ(FormMsg->Label1->text(), QStringLiteral("Update Employee Leave Entitlement record : 0001"));
  EXPECT_EQ(FormMsg->size(), QSize(436, 53));
  EXPECT_EQ(FormMsg->Label1->geometry(), QRect(0, 0, 436, 33));
  EXPECT_EQ(FormMsg->ProgressBar1->geometry(), QRect(0, 33, 436, 20));
  EXPECT_EQ(FormMsg->ProgressBar1->minimum(), 0);
  EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 5);
}

TEST_P(ProgBarTest, RangeIsTakenOnlyWhenTheWindowBecomesVisibleAndPositionCarriesOn) {
  ShowProgress(5, QStringLiteral("a"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(StepProgress());
  ShowProgress(10, QStringLiteral("b"));  // already visible
  EXPECT_EQ(FormMsg->Label1->text(), QStringLiteral("b"));
  EXPECT_EQ(FormMsg->ProgressMax, 10);
  EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 5);
  EXPECT_EQ(FormMsg->ProgressBar1->value(), 3);

  CloseProgress();
  EXPECT_FALSE(FormMsg->isVisible());
  ShowProgress(10, QStringLiteral("c"));
  EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 10);
  EXPECT_EQ(FormMsg->ProgressBar1->value(), 3);

  CloseProgress();
  ShowProgress(2, QStringLiteral("d"));  // a smaller range keeps the position inside it
  EXPECT_EQ(FormMsg->ProgressBar1->value(), 2);
}

TEST_P(ProgBarTest, StepPastTheMaximumStartsOver) {
  ShowProgress(2, QStringLiteral("x"));
  QList<int> seen;
  for (int i = 0; i < 4; ++i) {
    StepProgress();
    seen << FormMsg->ProgressBar1->value();
  }
  EXPECT_EQ(seen, (QList<int>{1, 2, 0, 1}));
}

// Esc is handled inside StepProgress, as pending events are; the window stays open.
TEST_P(ProgBarTest, EscAsksAndOnlyYesStopsTheLoop) {
  struct Case {
    std::optional<bool> responder;  // none: the unattended default answer
    bool stops;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}, Case{std::nullopt, false}}) {
    QList<dialogs::Box> asked;
    if (c.responder) {
      const bool answer = *c.responder;
      dialogs::setResponder([&asked, answer](const dialogs::Box& b) {
        asked << b;
        return answer;
      });
    } else {
      dialogs::setResponder({});
    }
    dialogs::clearRecorded();
    ShowProgress(100, QStringLiteral("x"));
    postEsc();
    EXPECT_EQ(StepProgress(), !c.stops);
    EXPECT_EQ(StepProgress(), !c.stops) << "the request stays in force";
    EXPECT_EQ(FormMsg->isVisible(), seen());
    EXPECT_EQ(dialogs::recorded(), QStringList{QStringLiteral("Terminate processing ?")});
    if (c.responder) {
      ASSERT_EQ(asked.size(), 1);
      EXPECT_TRUE(asked[0].question);
    }
    CloseProgress();
    EXPECT_FALSE(FormMsg->CancelRequested);
  }
}

// Work that goes on to its end (UnstoppableWork) is asked nothing, whatever loop under it shows
// the window, with a Cancel button or without (the button is not shown there), and every step goes
// on. Work that heeds a cancel, with its button or without, is asked until a Cancel is asked for,
// and then no more: asking again could only take the Cancel back.
TEST_P(ProgBarTest, EscAsksOnlyWhereTheWorkHeedsACancelNotYetAskedFor) {
  QStringList asked;
  dialogs::setResponder([&asked](const dialogs::Box& b) {
    asked << b.text;
    return true;
  });
  for (const bool withCancel : {false, true}) {
    SCOPED_TRACE(withCancel ? "with a Cancel" : "without");
    const auto show = [withCancel](const QString& text) {
      withCancel ? ShowProgressWithCancel(10, text) : ShowProgress(10, text);
    };
    {
      UnstoppableWork run;
      show(QStringLiteral("goes on"));
      EXPECT_FALSE(FormMsg->OffersCancel());
      EXPECT_FALSE(FormMsg->ButtonCancel->isVisibleTo(FormMsg));
      for (int i = 0; i < 3; ++i) {
        postEsc();
        EXPECT_TRUE(StepProgress());
      }
      EXPECT_EQ(asked, QStringList());
      CloseProgress();
    }
    show(QStringLiteral("heeds a cancel"));
    EXPECT_EQ(FormMsg->OffersCancel(), withCancel);
    postEsc();
    EXPECT_FALSE(StepProgress());
    postEsc();
    EXPECT_FALSE(StepProgress());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Terminate processing ?")});
    CloseProgress();
    asked.clear();
  }
  // A Cancel asked for with the button: Esc asks nothing more.
  ShowProgressWithCancel(100, QStringLiteral("with a cancel"));
  FormMsg->ButtonCancel->click();
  postEsc();
  EXPECT_FALSE(StepProgress());
  EXPECT_EQ(asked, QStringList());
  CloseProgress();
}

// The pauses of one long piece of work handle events as a step does and leave the bar where it
// stands (the reindex steps once per table, whatever its index takes).
TEST_P(ProgBarTest, AStepWithoutProgressHandlesEventsAndLeavesTheBar) {
  ShowProgressWithCancel(4, QStringLiteral("Reindex Table : PSALLW"));
  StepProgress();
  bool ran = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
  for (int pause = 0; pause < 10 && !ran; ++pause) {
    QThread::msleep(60);
    EXPECT_TRUE(StepWithoutProgress());
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(FormMsg->ProgressBar1->value(), 1);
  FormMsg->ButtonCancel->click();
  EXPECT_FALSE(StepWithoutProgress());
  CloseProgress();
}

TEST_P(ProgBarTest, AfterACancelledLoopTheNextLoopRuns) {
  dialogs::setResponder([](const dialogs::Box&) { return true; });
  ShowProgress(10, QStringLiteral("first"));
  postEsc();
  EXPECT_FALSE(StepProgress());
  CloseProgress();
  EXPECT_FALSE(FormMsg->isVisible());
  ShowProgress(10, QStringLiteral("second"));
  EXPECT_TRUE(StepProgress());
}

TEST_P(ProgBarTest, ClosingTheWindowClearsTheRequest) {
  ShowProgress(10, QStringLiteral("x"));
  FormMsg->CancelRequested = true;
  FormMsg->close();
  EXPECT_FALSE(FormMsg->CancelRequested);
  EXPECT_TRUE(StepProgress());
}

// Work that offers a cancel shows a Cancel button under the bar; a click stops the work at its
// next step, and the button is gone from the window the next work shows.
TEST_P(ProgBarTest, TheCancelButtonStopsTheWorkThatOffersIt) {
  ShowProgress(10, QStringLiteral("no cancel"));
  EXPECT_FALSE(FormMsg->ButtonCancel->isVisibleTo(FormMsg));
  CloseProgress();
  ShowProgressWithCancel(10, QStringLiteral("Export data in progress!"));
  EXPECT_EQ(FormMsg->ButtonCancel->isVisible(), seen());
  ASSERT_TRUE(FormMsg->ButtonCancel->isVisibleTo(FormMsg));
  EXPECT_TRUE(FormMsg->rect().contains(FormMsg->ButtonCancel->geometry()));
  EXPECT_TRUE(StepProgress());
  FormMsg->ButtonCancel->click();
  EXPECT_FALSE(StepProgress());
  CloseProgress();
  ShowProgress(10, QStringLiteral("the next work"));
  EXPECT_FALSE(FormMsg->ButtonCancel->isVisibleTo(FormMsg));
  EXPECT_TRUE(StepProgress());
  CloseProgress();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// What drawing the window costs. The calendars of the import show the window, step it once per
// month and close it again for every employee; a run does that thousands of times.

// Paint events of a window and of every widget in it.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& window) {
    window.installEventFilter(this);
    for (QWidget* w : window.findChildren<QWidget*>()) w->installEventFilter(this);
    bar_ = static_cast<TFormMsg&>(window).ProgressBar1;
  }
  int window = 0, bar = 0, all = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++all;
      if (watched == bar_) ++bar;
      else if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) ++window;
    }
    return false;
  }

 private:
  QObject* bar_;
};

// A thousand employees' calendars: shown, stepped through twelve months, closed; each step takes
// about Work of the caller's own work.
int thousandCalendars(std::chrono::microseconds work = {}) {
  int cancelled = 0;
  for (int employee = 0; employee < 1000; ++employee) {
    ShowProgress(12, QStringLiteral("Calendar Setup in progress"));
    for (int month = 0; month < 12; ++month) {
      QElapsedTimer busy;
      busy.start();
      while (busy.nsecsElapsed() < std::chrono::nanoseconds(work).count()) {
      }
      if (!StepProgress()) ++cancelled;
    }
    CloseProgress();
  }
  return cancelled;
}

// The unattended program runs where nobody can see a window: its loops neither show nor draw
// the progress window, however often they show, step and close it, and still count the steps.
TEST(ProgressWindowCost, WithoutADisplayAThousandLoopsNeitherShowNorDrawIt) {
  if (dialogs::hasDisplay()) GTEST_SKIP() << "runs on a platform without a display";
  TFormMsg window;
  FormMsg = &window;
  EXPECT_FALSE(window.Seen);
  PaintCounter paints(window);
  int steps = 0;
  bool everShown = false;
  QObject::connect(window.ProgressBar1, &QProgressBar::valueChanged, [&](int) {
    ++steps;
    everShown |= window.isVisible();
  });
  EXPECT_EQ(thousandCalendars(), 0);
  QCoreApplication::processEvents();  // whatever would draw it is handled by now
  EXPECT_EQ(paints.all, 0);
  EXPECT_FALSE(everShown);
  EXPECT_EQ(window.windowHandle(), nullptr) << "no window was made for a display";
  EXPECT_GE(steps, 12000 - 1000);  // a step past the maximum starts over, which may be no change
  FormMsg = nullptr;
}

// Where a person sees the window (here: headless, told it is seen; under Xvfb: on its display),
// it is drawn, but at most about once per 50 ms of a loop, however often the loop shows, steps
// and closes it.
TEST(ProgressWindowCost, ASeenWindowIsDrawnAtMostAboutEvery50MsOfALoop) {
  if (qEnvironmentVariableIsSet("VH_TEST_DISPLAY")) ASSERT_TRUE(dialogs::hasDisplay()) << "no display for this run";
  TFormMsg window;
  FormMsg = &window;
  window.Seen = true;
  PaintCounter paints(window);
  QElapsedTimer loop;
  loop.start();
  EXPECT_EQ(thousandCalendars(std::chrono::microseconds(50)), 0);
  const qint64 ms = loop.elapsed();
  const int bound = int(ms / 50) + 2;
  std::printf("%s: %d paints of the window, %d of its bar (%d in all) in %lld ms\n",
              qPrintable(QGuiApplication::platformName()), paints.window, paints.bar, paints.all, ms);
  EXPECT_GE(paints.window, 1) << "the window is drawn";
  EXPECT_LE(paints.window, bound) << ms << " ms";
  EXPECT_LE(paints.bar, bound) << ms << " ms";
  FormMsg = nullptr;
}

// A window shown after a pause is drawn at its first step, before the work that follows: a step
// that lasts long still shows the window (and its Cancel) at once.
TEST(ProgressWindowCost, AWindowShownAfterAPauseIsDrawnAtItsFirstStep) {
  if (dialogs::hasDisplay()) GTEST_SKIP() << "headless: a display maps the window when its server answers";
  TFormMsg window;
  FormMsg = &window;
  window.Seen = true;
  PaintCounter paints(window);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QThread::msleep(60);
    const int before = paints.window;
    ShowProgressWithCancel(10, QStringLiteral("Export data in progress!"));
    EXPECT_EQ(paints.window, before) << "showing it draws nothing by itself";
    EXPECT_TRUE(StepProgress());
    EXPECT_GT(paints.window, before);
    CloseProgress();
  }
  FormMsg = nullptr;
}

// Work held through its phases (ProgressHold): the window a phase closed stays on the display
// through the events the work handles until its next phase (steps without the window, the
// screen's own events, its Esc question in a box of its own), and leaves once the work waits for
// the person in another window, a message box.
TEST(ProgressHold, AWindowClosedByAPhaseStaysUpUntilTheWorkWaitsInAnotherWindow) {
  TFormMsg window;
  FormMsg = &window;
  window.Seen = true;
  // A modal box on the display, answered once `answered` says so (or after 5 s).
  const auto boxUntil = [](const std::function<bool()>& answered) {
    QMessageBox box;
    QElapsedTimer open;
    open.start();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (answered() || open.elapsed() > 5000) box.done(QMessageBox::No);
    });
    look.start(10);
    box.exec();
  };
  const auto forAWhile = [] {
    QElapsedTimer t;
    t.start();
    return [t] { return t.elapsed() >= 200; };
  };
  {
    ProgressHold hold;
    ShowProgress(10, QStringLiteral("Employee E001"));
    StepProgress();
    CloseProgress();
    const auto work = forAWhile();
    while (!work()) {
      StepProgress();
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(window.isVisible()) << "gone while the work went on";
    bool asked = false;
    dialogs::setResponder([&](const dialogs::Box& b) {
      asked = b.text == QLatin1String("Terminate processing ?");
      boxUntil(forAWhile());
      return false;
    });
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(StepProgress());
    dialogs::setResponder({});
    EXPECT_TRUE(asked);
    EXPECT_TRUE(window.isVisible()) << "gone under its own question";
    boxUntil([&] { return !window.isVisible(); });
    EXPECT_FALSE(window.isVisible()) << "still up while the work waits in a message box";
  }
  FormMsg = nullptr;
}
