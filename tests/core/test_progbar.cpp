// Tests of the progress window: showing, stepping, the range taken on show, and the
// Esc question answered by the scripted responder, all headless.
#include "core/ProgBar.h"

#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace vh;

namespace {

class ProgBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs::setMode(dialogs::Mode::Unattended);
    dialogs::clearRecorded();
    FormMsg = new TFormMsg;
  }
  void TearDown() override {
    delete FormMsg;
    dialogs::setResponder({});
    dialogs::setMode(dialogs::Mode::Auto);
    dialogs::clearRecorded();
  }
  static void postEsc() {
    QCoreApplication::postEvent(FormMsg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  }
};

TEST_F(ProgBarTest, DeletingTheWindowClearsTheGlobal) {
  delete FormMsg;
  EXPECT_EQ(FormMsg, nullptr);
}

TEST_F(ProgBarTest, WithoutAWindowTheRoutinesOnlyProcessEvents) {
  delete FormMsg;
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  ShowProgress(10, QStringLiteral("x"));
  EXPECT_TRUE(StepProgress());
  EXPECT_TRUE(ran);
  CloseProgress();
}

TEST_F(ProgBarTest, StepOnANeverShownWindowProcessesEventsAndSteps) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  EXPECT_TRUE(StepProgress());
  EXPECT_TRUE(ran);
  EXPECT_FALSE(FormMsg->isVisible());
  EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 100);
  EXPECT_EQ(FormMsg->ProgressBar1->value(), 1);
}

TEST_F(ProgBarTest, ShowIsModelessWithTheStoredLayout) {
  ShowProgress(5, QStringLiteral("Update Employee Leave Entitlement record : 0001"));
  EXPECT_TRUE(FormMsg->isVisible());
  EXPECT_FALSE(FormMsg->isModal());
  EXPECT_EQ(FormMsg->windowTitle(), QStringLiteral("Progress Bar"));
  EXPECT_EQ(FormMsg->Label1->text(), QStringLiteral("Update Employee Leave Entitlement record : 0001"));
  EXPECT_EQ(FormMsg->size(), QSize(436, 53));
  EXPECT_EQ(FormMsg->Label1->geometry(), QRect(0, 0, 436, 33));
  EXPECT_EQ(FormMsg->ProgressBar1->geometry(), QRect(0, 33, 436, 20));
  EXPECT_EQ(FormMsg->ProgressBar1->minimum(), 0);
  EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 5);
}

TEST_F(ProgBarTest, RangeIsTakenOnlyWhenTheWindowBecomesVisibleAndPositionCarriesOn) {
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

TEST_F(ProgBarTest, StepPastTheMaximumStartsOver) {
  ShowProgress(2, QStringLiteral("x"));
  QList<int> seen;
  for (int i = 0; i < 4; ++i) {
    StepProgress();
    seen << FormMsg->ProgressBar1->value();
  }
  EXPECT_EQ(seen, (QList<int>{1, 2, 0, 1}));
}

// Esc is handled inside StepProgress, as pending events are; the window stays open.
TEST_F(ProgBarTest, EscAsksAndOnlyYesStopsTheLoop) {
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
    EXPECT_TRUE(FormMsg->isVisible());
    EXPECT_EQ(dialogs::recorded(), QStringList{QStringLiteral("Terminate processing ?")});
    if (c.responder) {
      ASSERT_EQ(asked.size(), 1);
      EXPECT_TRUE(asked[0].question);
    }
    CloseProgress();
    EXPECT_FALSE(FormMsg->CancelRequested);
  }
}

TEST_F(ProgBarTest, AfterACancelledLoopTheNextLoopRuns) {
  dialogs::setResponder([](const dialogs::Box&) { return true; });
  ShowProgress(10, QStringLiteral("first"));
  postEsc();
  EXPECT_FALSE(StepProgress());
  CloseProgress();
  EXPECT_FALSE(FormMsg->isVisible());
  ShowProgress(10, QStringLiteral("second"));
  EXPECT_TRUE(StepProgress());
}

TEST_F(ProgBarTest, ClosingTheWindowClearsTheRequest) {
  ShowProgress(10, QStringLiteral("x"));
  FormMsg->CancelRequested = true;
  FormMsg->close();
  EXPECT_FALSE(FormMsg->CancelRequested);
  EXPECT_TRUE(StepProgress());
}

// Work that offers a cancel shows a Cancel button under the bar; a click stops the work at its
// next step, and the button is gone from the window the next work shows.
TEST_F(ProgBarTest, TheCancelButtonStopsTheWorkThatOffersIt) {
  ShowProgress(10, QStringLiteral("no cancel"));
  EXPECT_FALSE(FormMsg->ButtonCancel->isVisible());
  CloseProgress();
  ShowProgressWithCancel(10, QStringLiteral("Export data in progress!"));
  ASSERT_TRUE(FormMsg->ButtonCancel->isVisible());
  EXPECT_TRUE(FormMsg->rect().contains(FormMsg->ButtonCancel->geometry()));
  EXPECT_TRUE(StepProgress());
  FormMsg->ButtonCancel->click();
  EXPECT_FALSE(StepProgress());
  CloseProgress();
  ShowProgress(10, QStringLiteral("the next work"));
  EXPECT_FALSE(FormMsg->ButtonCancel->isVisible());
  EXPECT_TRUE(StepProgress());
  CloseProgress();
}

}  // namespace
