// The progress window closed through the window manager (the close button it draws on the title
// bar, Alt+F4) while its work runs: the window stays on the display, the same window; where the
// work offers Cancel the close is that Cancel, asked as Esc asks, and where it offers none it is
// refused without a word. The window asks the window manager for no close button and no window
// menu; openbox draws its close button anyway.
#include "tests/core/windowed/ProgressWindowOnADisplay.h"

#include "platform/dialogs/Dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace x11 = vhtest::x11;
using vh::FormMsg;
using vhtest::ProgressWindowUnderAWindowManager;

namespace {

class ClosedThroughTheWindowManager : public ProgressWindowUnderAWindowManager {
 protected:
  QStringList asked;
  bool answer = true;

  void SetUp() override {
    ProgressWindowUnderAWindowManager::SetUp();
    if (IsSkipped()) return;
    vh::dialogs::setResponder([this](const vh::dialogs::Box& b) {
      asked << b.text;
      return answer;
    });
  }
  void TearDown() override {
    vh::dialogs::setResponder({});
    vh::dialogs::clearRecorded();
    ProgressWindowUnderAWindowManager::TearDown();
  }

  // Closes the window as the person does, and looks at it once the program has had the close.
  void closeIt(x11::CloseBy how) {
    QString why;
    ASSERT_TRUE(x11::closeThroughTheWindowManager(*FormMsg, how, step, &why)) << why.toStdString();
  }
  // Presses Esc through the X server on the window, made the active one by a click on it.
  static void pressEsc() {
    QString why;
    ASSERT_TRUE(x11::pressEscOn(*FormMsg, *FormMsg->Label1, step, &why)) << why.toStdString();
  }
  // Up, and on the display as the same X window as before.
  static void stillUp(WId window) {
    EXPECT_TRUE(FormMsg->isVisible());
    EXPECT_EQ(FormMsg->winId(), window) << "the window was made anew";
    EXPECT_TRUE(x11::viewable(*FormMsg)) << "the window left the display";
  }
};

const x11::CloseBy kEveryClose[] = {x11::CloseBy::TitleBarButton, x11::CloseBy::AltF4};

TEST_F(ClosedThroughTheWindowManager, WhereTheWorkOffersCancelTheCloseIsThatCancelAskedAsEscAsks) {
  showScreen(QRect(60, 60, 420, 200));
  for (const x11::CloseBy how : kEveryClose) {
    SCOPED_TRACE(how == x11::CloseBy::AltF4 ? "Alt+F4" : "the close button");
    // Answered No, the work goes on; answered Yes, it is asked to stop.
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(yes ? "Yes" : "No");
      showProgress(true);
      const WId window = FormMsg->winId();
      asked.clear();
      answer = yes;
      ASSERT_NO_FATAL_FAILURE(closeIt(how));
      EXPECT_EQ(asked.join(u'|').toStdString(), "Terminate processing ?");
      EXPECT_EQ(vh::StepProgress(), !yes);
      stillUp(window);
      // The next loop starts afresh, as after a cancel given with Esc.
      vh::CloseProgress();
      EXPECT_TRUE(vh::StepProgress());
    }
  }
}

TEST_F(ClosedThroughTheWindowManager, WhereTheWorkOffersNoCancelTheCloseIsRefused) {
  showScreen(QRect(60, 60, 420, 200));
  showProgress(false);
  const WId window = FormMsg->winId();
  // What the window asks of the window manager: its functions given (flags bit 0), the close
  // (0x20) not among them; no window menu among its decorations (0x10) where it names any (bit 1).
  const QString hints = x11::propertyOf(*FormMsg, QStringLiteral("_MOTIF_WM_HINTS"));
  const auto m = QRegularExpression(QStringLiteral("= (\\w+), (\\w+), (\\w+)")).match(hints);
  ASSERT_TRUE(m.hasMatch()) << hints.toStdString();
  const uint flags = m.captured(1).toUInt(nullptr, 16), functions = m.captured(2).toUInt(nullptr, 16),
             decorations = m.captured(3).toUInt(nullptr, 16);
  EXPECT_TRUE((flags & 1) && !(functions & 0x21)) << hints.toStdString();
  EXPECT_FALSE((flags & 2) && (decorations & 0x11)) << hints.toStdString();
  for (const x11::CloseBy how : kEveryClose) {
    SCOPED_TRACE(how == x11::CloseBy::AltF4 ? "Alt+F4" : "the close button");
    asked.clear();
    ASSERT_NO_FATAL_FAILURE(closeIt(how));
    EXPECT_EQ(asked.join(u'|').toStdString(), "");
    EXPECT_TRUE(vh::StepProgress());
    EXPECT_TRUE(FormMsg->ButtonCancel->isHidden());
    stillUp(window);
  }
}

}  // namespace

namespace {

// Where the work goes on to its end whatever is pressed (as the import run and the reindex do), an
// Esc on the window asks nothing, as its close asks nothing: the work goes on.
TEST_F(ClosedThroughTheWindowManager, WhereTheWorkOffersNoCancelEscAsksNothing) {
  showScreen(QRect(60, 60, 420, 200));
  const vh::UnstoppableWork run;
  showProgress(false);
  const WId window = FormMsg->winId();
  asked.clear();
  ASSERT_NO_FATAL_FAILURE(pressEsc());
  for (const x11::CloseBy how : kEveryClose) ASSERT_NO_FATAL_FAILURE(closeIt(how));
  EXPECT_EQ(asked.join(u'|').toStdString(), "");
  EXPECT_TRUE(vh::StepProgress());
  stillUp(window);
}

// Work that heeds a cancel without offering a Cancel button (a loop that ends where its step says
// so: the payroll history's totals, the leave batch) is asked by Esc; No goes on and Yes stops it
// at its next step. The window manager's close of it is refused without a word all the same.
TEST_F(ClosedThroughTheWindowManager, WhereTheWorkHeedsACancelWithoutItsButtonEscAsksAndTheCloseIsRefused) {
  showScreen(QRect(60, 60, 420, 200));
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    showProgress(false);
    const WId window = FormMsg->winId();
    asked.clear();
    answer = yes;
    for (const x11::CloseBy how : kEveryClose) ASSERT_NO_FATAL_FAILURE(closeIt(how));
    EXPECT_EQ(asked.join(u'|').toStdString(), "");
    ASSERT_NO_FATAL_FAILURE(pressEsc());
    EXPECT_EQ(asked.join(u'|').toStdString(), "Terminate processing ?");
    EXPECT_EQ(vh::StepProgress(), !yes);
    stillUp(window);
    vh::CloseProgress();
  }
}

// Once a Cancel is asked for (a click on the window's Cancel), a close through the window manager
// and an Esc ask nothing more: the work stops at its next step, as the Cancel asked.
TEST_F(ClosedThroughTheWindowManager, OnceACancelIsAskedForNoCloseOrEscAsksAgain) {
  showScreen(QRect(60, 60, 420, 200));
  showProgress(true);
  const WId window = FormMsg->winId();
  asked.clear();
  x11::clickOn(*FormMsg->ButtonCancel);
  ASSERT_TRUE(waitFor([] { return FormMsg->CancelRequested; })) << "the click on Cancel did not reach the window";
  for (const x11::CloseBy how : kEveryClose) {
    SCOPED_TRACE(how == x11::CloseBy::AltF4 ? "Alt+F4" : "the close button");
    ASSERT_NO_FATAL_FAILURE(closeIt(how));
  }
  ASSERT_NO_FATAL_FAILURE(pressEsc());
  EXPECT_EQ(asked.join(u'|').toStdString(), "");
  EXPECT_FALSE(vh::StepProgress());
  stillUp(window);
}

}  // namespace
