// Tests of the dialogs service: unattended recording and default answers, the
// scripted responder, and the interactive box driven by a timer.
#include "platform/dialogs/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vh::dialogs;

namespace {

// Each test starts with an empty record and its log lines collected into `log`, and ends with the
// sink, responder and mode put back so the next test starts in Auto.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearRecorded();
    setLogSink([this](const QString& line) { log << line; });
  }
  void TearDown() override {
    setLogSink({});
    setResponder({});
    // Mode is shared across the process, so a test left in Interactive or Unattended would change
    // the tests after it.
    setMode(Mode::Auto);
    clearRecorded();
  }
  QStringList log;
};

TEST_F(DialogsTest, AutoModeIsUnattendedOnTheOffscreenPlatform) {
  setMode(Mode::Auto);
  EXPECT_EQ(mode(), Mode::Auto);
  EXPECT_FALSE(isInteractive());
}

// One row per box: whether it asks, its default, the answer expected and the single log line
// expected.
struct Case {
  bool question;
  bool defaultYes;
  bool answer;
  const char* logLine;
};

TEST_F(DialogsTest, UnattendedBoxesAreRecordedLoggedAndAnsweredByDefault) {
  setMode(Mode::Unattended);
  const Case cases[] = {
      {false, true, true, "MESSAGE: Invalid Fin Number"},
      {true, false, false, "QUESTION: Invalid Fin Number -> No"},
      {true, true, true, "QUESTION: Invalid Fin Number -> Yes"},
  };
  for (const Case& c : cases) {
    log.clear();
    // Cleared for each case so the log and the record hold only that case's box.
    clearRecorded();
    const QString text = QStringLiteral("Invalid Fin Number");
    // Starts true so a message row, which returns no answer, matches its expected answer of true.
    bool answer = true;
    if (c.question)
      answer = askYesNo(text, c.defaultYes);
    else
      showMessage(text, Icon::Error);
    EXPECT_EQ(answer, c.answer) << c.logLine;
    // For the second row, askYesNo with default No returns false and logs "QUESTION: Invalid Fin
    // Number -> No".
    EXPECT_EQ(log, QStringList{QString::fromLatin1(c.logLine)});
    EXPECT_EQ(recorded(), QStringList{text});
  }
}

TEST_F(DialogsTest, ResponderTakesPrecedenceAndIsRecorded) {
  setMode(Mode::Unattended);
  QList<Box> seen;
  // The responder answers true to every box; both boxes reach it, their texts are still recorded,
  // and nothing is logged.
  setResponder([&](const Box& box) {
    seen << box;
    return true;
  });
  EXPECT_TRUE(askYesNo(QStringLiteral("Terminate processing ?")));
  showMessage(QStringLiteral("Done"), Icon::Warning);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_TRUE(seen[0].question);
  EXPECT_EQ(seen[0].icon, Icon::Question);
  EXPECT_FALSE(seen[1].question);
  EXPECT_EQ(seen[1].icon, Icon::Warning);
  EXPECT_EQ(recorded(), (QStringList{QStringLiteral("Terminate processing ?"), QStringLiteral("Done")}));
  EXPECT_TRUE(log.isEmpty());

  setResponder({});
  // With the responder removed, askYesNo gives its default answer, here false.
  EXPECT_FALSE(askYesNo(QStringLiteral("again")));  // back to the default answer
}

// The interactive box is modal; a timer answers it the way a user would.
TEST_F(DialogsTest, InteractiveQuestionReturnsTheClickedButton) {
  setMode(Mode::Interactive);
  ASSERT_TRUE(isInteractive());
  for (bool clickYes : {true, false}) {
    QString shownText;
    bool plain = false;
    // A zero-delay timer fires once the modal box's event loop runs, so it can find the box and
    // click it.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shownText = box->text();
      plain = box->textFormat() == Qt::PlainText;
      box->button(clickYes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    // The default is the opposite of the click, so the result can only come from the click.
    EXPECT_EQ(askYesNo(QStringLiteral("<b>Delete Record?</b>"), !clickYes), clickYes);
    EXPECT_EQ(shownText, QStringLiteral("<b>Delete Record?</b>"));
    // The markup is shown as plain text, not rendered.
    EXPECT_TRUE(plain);
  }
  // Boxes a user answers are neither recorded nor logged.
  EXPECT_TRUE(recorded().isEmpty());
  EXPECT_TRUE(log.isEmpty());
}

}  // namespace
