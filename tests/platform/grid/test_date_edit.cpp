// A date typed into the date box as keystrokes is read whole when the box is left or Enter is
// pressed: a date that exists is taken as typed, one that does not is refused with a message and
// the box keeps its earlier date.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "platform/dialogs/Dialogs.h"
#include "platform/grid/DateEdit.h"

using namespace vh;

namespace {

class DateBox : public ::testing::Test {
 protected:
  QDialog screen;
  grid::DateEdit* box = new grid::DateEdit;
  QLineEdit* next = new QLineEdit;
  void SetUp() override {
    dialogs::setMode(dialogs::Mode::Unattended);
    dialogs::clearRecorded();
    auto* layout = new QVBoxLayout(&screen);
    layout->addWidget(box);
    layout->addWidget(next);
    screen.show();
    // Focus moves (and the box is left) only in the active window.
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    box->setFocus();
  }
  void TearDown() override {
    dialogs::setMode(dialogs::Mode::Auto);
    dialogs::clearRecorded();
  }
  // Typed from the day on, as the box stands when a clerk tabs into it.
  void type(const QDate& shown, const char* keys) {
    box->setDate(shown);
    box->setFocus();
    box->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(box, QString::fromLatin1(keys));
  }
};

TEST_F(DateBox, ADateThatExistsIsTakenAsTypedOneThatDoesNotIsRefused) {
  const struct {
    QDate shown;
    const char* keys;
    QDate taken;  // null: refused, the box keeps the date shown
  } cases[] = {
      {QDate(2024, 6, 15), "311224", QDate(2024, 12, 31)},  // not cut to June's 30 before the month is typed
      {QDate(2024, 2, 15), "311265", QDate(1965, 12, 31)},
      {QDate(2024, 2, 15), "29022024", QDate(2024, 2, 29)},
      {QDate(2024, 2, 15), "31/12/2024", QDate(2024, 12, 31)},
      {QDate(2024, 2, 15), "1/3/49", QDate(2049, 3, 1)},
      {QDate(2024, 6, 15), "310224", QDate()},   // 31 February
      {QDate(2024, 6, 15), "290223", QDate()},   // 29 February of a common year
      {QDate(2024, 6, 15), "05032", QDate()},    // a year of one digit
      {QDate(2024, 6, 15), "0503202", QDate()},  // a year of three digits
      {QDate(2024, 6, 15), "001224", QDate()},
      {QDate(2024, 6, 15), "311324", QDate()},
  };
  for (const auto& c : cases) {
    for (const char* leave : {"Enter", "Tab", "focus"}) {
      SCOPED_TRACE(std::string(c.keys) + " left by " + leave);
      dialogs::clearRecorded();
      type(c.shown, c.keys);
      if (leave == std::string("Enter")) QTest::keyClick(box, Qt::Key_Return);
      else if (leave == std::string("Tab")) QTest::keyClick(box, Qt::Key_Tab);
      else next->setFocus();
      const QDate expected = c.taken.isValid() ? c.taken : c.shown;
      EXPECT_EQ(box->date(), expected);
      EXPECT_EQ(box->text(), expected.toString(QStringLiteral("dd/MM/yyyy")));
      if (c.taken.isValid()) {
        EXPECT_TRUE(dialogs::recorded().isEmpty()) << dialogs::recorded().join('\n').toStdString();
      } else {
        ASSERT_EQ(dialogs::recorded().size(), 1);
        EXPECT_TRUE(dialogs::recorded().front().contains(QLatin1String("is not a date"))) << dialogs::recorded().front().toStdString();
        EXPECT_TRUE(dialogs::recorded().front().contains(c.shown.toString(QStringLiteral("dd/MM/yyyy"))));
      }
    }
  }
}

// Nothing half typed is taken before the box is left: the date does not change while typing.
TEST_F(DateBox, TheDateChangesOnlyWhenTheWholeOfItIsRead) {
  box->setDate(QDate(2024, 6, 15));
  QList<QDate> changes;
  QObject::connect(box, &QDateEdit::dateChanged, [&](const QDate& d) { changes << d; });
  type(QDate(2024, 6, 15), "3112");
  EXPECT_EQ(box->text(), QStringLiteral("31/12/2024"));
  EXPECT_EQ(box->date(), QDate(2024, 6, 15));
  QTest::keyClicks(box, QStringLiteral("65"));
  EXPECT_EQ(box->text(), QStringLiteral("31/12/65"));
  EXPECT_TRUE(changes.isEmpty());
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(box->date(), QDate(1965, 12, 31));
  ASSERT_FALSE(changes.isEmpty());
  for (const QDate& d : changes) EXPECT_EQ(d, QDate(1965, 12, 31));
}

// Esc goes on to the screen as it always has (a dialog closes) and takes nothing typed with it;
// a refused date does not press the screen's default button, a date that is taken does.
TEST_F(DateBox, EscClosesTheScreenAndARefusedDateDoesNotPressItsDefaultButton) {
  type(QDate(2024, 6, 15), "3112");
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_FALSE(screen.isVisible());
  EXPECT_EQ(box->date(), QDate(2024, 6, 15));
  EXPECT_TRUE(dialogs::recorded().isEmpty());

  auto* ok = new QPushButton(QStringLiteral("Export "));
  screen.layout()->addWidget(ok);
  ok->setDefault(true);
  screen.show();
  screen.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
  int pressed = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
  type(QDate(2024, 6, 15), "310224");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(box->date(), QDate(2024, 6, 15));
  type(QDate(2024, 6, 15), "311224");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(box->date(), QDate(2024, 12, 31));
}

}  // namespace
