// A date typed into the date box as keystrokes is read whole, from its day, when the box is left or
// Enter is pressed: a date that exists is taken as typed, one that does not (or a year the payroll
// does not keep) is refused with a message and the box keeps its earlier date. A pasted or dropped
// text is read the same way, at once.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "platform/grid/DateEdit.h"

using namespace vh;

// Dates in a failure read as dates.
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }

namespace {

// A screen of fields, shown and active (focus moves, and a box is left, only in the active
// window); message boxes are recorded, not shown.
class BoxesOnAScreen : public ::testing::Test {
 protected:
  QDialog screen;
  void show(std::initializer_list<QWidget*> fields) {
    dialogs::setMode(dialogs::Mode::Unattended);
    dialogs::clearRecorded();
    auto* layout = new QVBoxLayout(&screen);
    for (QWidget* w : fields) layout->addWidget(w);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    dialogs::setMode(dialogs::Mode::Auto);
    dialogs::clearRecorded();
  }
};

class DateBox : public BoxesOnAScreen {
 protected:
  grid::DateEdit* box = new grid::DateEdit;
  QLineEdit* next = new QLineEdit;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(show({box, next}));
    box->setFocus();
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

// Two date boxes between two fields, as the export screen has "Start Date" and "End Date", used
// with keys and clicks delivered to the window as the window system delivers them.
class DateBoxesOnAScreen : public BoxesOnAScreen {
 protected:
  QLineEdit* before = new QLineEdit;
  grid::DateEdit* start = new grid::DateEdit;
  grid::DateEdit* end = new grid::DateEdit;
  QLineEdit* after = new QLineEdit;
  void SetUp() override {
    start->setDate(QDate(2024, 6, 15));
    end->setDate(QDate(2024, 6, 15));
    ASSERT_NO_FATAL_FAILURE(show({before, start, end, after}));
  }
  QWindow* window() { return screen.windowHandle(); }
  void keys(const char* typed) {
    for (const char* k = typed; *k; ++k) QTest::keyClick(window(), *k);
  }
  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(window(), k, m); }
  // A click at a share of the widget's width (0 its left edge, 1 its right), half way down.
  void clickIn(QWidget* w, double share, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint at(static_cast<int>(w->width() * share), w->height() / 2);
    QTest::mouseClick(window(), button, Qt::NoModifier, w->mapTo(&screen, at));
  }
  // The box took `taken` without a word, or (taken null) refused what it was given with the message
  // and kept `shown`.
  void expectTakenOrRefused(grid::DateEdit* box, const QDate& shown, const QDate& taken) {
    const QDate expected = taken.isValid() ? taken : shown;
    EXPECT_EQ(box->date(), expected);
    EXPECT_EQ(box->text(), expected.toString(QStringLiteral("dd/MM/yyyy")));
    if (taken.isValid()) {
      EXPECT_TRUE(dialogs::recorded().isEmpty()) << dialogs::recorded().join('\n').toStdString();
    } else {
      ASSERT_EQ(dialogs::recorded().size(), 1);
      EXPECT_TRUE(dialogs::recorded().front().contains(QLatin1String("is not a date"))) << dialogs::recorded().front().toStdString();
      EXPECT_TRUE(dialogs::recorded().front().endsWith(QStringLiteral("The date stays %1.").arg(shown.toString(QStringLiteral("dd/MM/yyyy")))))
          << dialogs::recorded().front().toStdString();
    }
  }
};

// Whichever part of the box the click lands in, what is typed is the date from its day on; a date
// that does not exist, a year the payroll does not keep or a fifth digit of the year is refused.
// Each is left by Enter, Tab, Shift+Tab or a click on another field; Tab, Shift+Tab and the click
// move on at once when the date is taken, and a refused date keeps the box (the click goes nowhere).
TEST_F(DateBoxesOnAScreen, ATypedDateIsReadWholeFromItsDayWhereverTheClickPutTheCursor) {
  const QDate shown(2024, 6, 15);
  const struct {
    const char* keys;
    QDate taken;  // null: refused
  } cases[] = {
      {"311224", QDate(2024, 12, 31)},     {"311265", QDate(1965, 12, 31)}, {"31/12/2024", QDate(2024, 12, 31)},
      {"1/3/49", QDate(2049, 3, 1)},       {"010150", QDate(1950, 1, 1)},   {"01011900", QDate(1900, 1, 1)},
      {"31122099", QDate(2099, 12, 31)},   {"05032", QDate()},              {"0503202", QDate()},
      {"310224", QDate()},                 {"290223", QDate()},             {"000124", QDate()},
      {"011324", QDate()},                 {"31121899", QDate()},           {"01012100", QDate()},
      {"31123112", QDate()},               {"20/07/20245", QDate()},       {"200719999", QDate()},
      {"311224/", QDate()},
  };
  const struct {
    const char* name;
    double share;
  } clicks[] = {{"day", 0.08}, {"month", 0.3}, {"year", 0.55}};
  for (const auto& c : cases)
    for (const auto& click : clicks)
      for (const char* leave : {"Enter", "Tab", "Shift+Tab", "a click on another field"}) {
        SCOPED_TRACE(std::string(c.keys) + ", clicked in the " + click.name + " part, left by " + leave);
        start->setDate(shown);
        before->setFocus();
        dialogs::clearRecorded();
        clickIn(start, click.share);
        ASSERT_TRUE(start->hasFocus());
        keys(c.keys);
        EXPECT_EQ(start->date(), shown);  // nothing is taken before the box is left
        const std::string how(leave);
        if (how == "Enter") key(Qt::Key_Return);
        else if (how == "Tab") key(Qt::Key_Tab);
        else if (how == "Shift+Tab") key(Qt::Key_Backtab, Qt::ShiftModifier);
        else clickIn(after, 0.5);
        expectTakenOrRefused(start, shown, c.taken);
        QWidget* focusAfter = start;  // a refused date keeps the box
        if (c.taken.isValid() && how == "Tab") focusAfter = end;
        if (c.taken.isValid() && how == "Shift+Tab") focusAfter = before;
        if (c.taken.isValid() && how == "a click on another field") focusAfter = after;
        EXPECT_EQ(QApplication::focusWidget(), focusAfter);
      }
}

// A clerk fills Start Date and End Date: date, Tab, date, Tab.
TEST_F(DateBoxesOnAScreen, TabAfterATypedDateTakesItAndMovesOnToTheNextField) {
  clickIn(start, 0.6);
  keys("011224");
  key(Qt::Key_Tab);
  EXPECT_TRUE(end->hasFocus());
  keys("311224");
  key(Qt::Key_Tab);
  EXPECT_TRUE(after->hasFocus());
  EXPECT_EQ(start->date(), QDate(2024, 12, 1));
  EXPECT_EQ(end->date(), QDate(2024, 12, 31));
  // And back: Shift+Tab into End Date, a date, Shift+Tab into Start Date.
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(end->hasFocus());
  keys("300125");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(start->hasFocus());
  EXPECT_EQ(end->date(), QDate(2025, 1, 30));
  keys("020125");
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(before->hasFocus());
  EXPECT_EQ(start->date(), QDate(2025, 1, 2));
  EXPECT_TRUE(dialogs::recorded().isEmpty()) << dialogs::recorded().join('\n').toStdString();
}

// A date edited with Backspace or Delete (no digit typed) is read whole as a typed one when the box
// is left, by Enter, an arrow key, Tab, Shift+Tab or a click elsewhere: "15/06/20" is 2020, a year
// of one or three digits is refused with the message, and Enter on a refused date does not press
// the screen's default button (which would run with the earlier date). The wheel and Esc alike.
TEST_F(DateBoxesOnAScreen, ADateEditedWithBackspaceOrDeleteIsReadWholeWhenTheBoxIsLeft) {
  auto* ok = new QPushButton(QStringLiteral("Export "));
  screen.layout()->addWidget(ok);
  screen.layout()->activate();
  ok->setDefault(true);
  int pressed = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
  const QDate shown(2024, 6, 15);
  const struct {
    std::vector<Qt::Key> keys;
    const char* edited;
    QDate taken;  // null: refused
  } cases[] = {
      {{Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace}, "15/06/20", QDate(2020, 6, 15)},
      {{Qt::Key_End, Qt::Key_Backspace}, "15/06/202", QDate()},
      {{Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace}, "15/06/2", QDate()},
      {{Qt::Key_Home, Qt::Key_Delete}, "5/06/2024", QDate(2024, 6, 5)},
      {{Qt::Key_Home, Qt::Key_Delete, Qt::Key_Delete}, "/06/2024", QDate()},
  };
  for (const auto& c : cases)
    for (const char* leave : {"Enter", "Down", "Tab", "Shift+Tab", "a click on another field"}) {
      SCOPED_TRACE(std::string(c.edited) + ", left by " + leave);
      start->setDate(shown);
      before->setFocus();
      dialogs::clearRecorded();
      pressed = 0;
      clickIn(start, 0.3);
      ASSERT_TRUE(start->hasFocus());
      for (const Qt::Key k : c.keys) key(k);
      ASSERT_EQ(start->text(), QString::fromLatin1(c.edited));
      EXPECT_EQ(start->date(), shown);  // nothing is taken before the box is left
      const std::string how(leave);
      if (how == "Enter") key(Qt::Key_Return);
      else if (how == "Down") key(Qt::Key_Down);
      else if (how == "Tab") key(Qt::Key_Tab);
      else if (how == "Shift+Tab") key(Qt::Key_Backtab, Qt::ShiftModifier);
      else clickIn(after, 0.5);
      if (how == "Down" && c.taken.isValid()) {
        // Read, then stepped down in the part the cursor stands in after it: the year.
        EXPECT_EQ(start->date(), c.taken.addYears(-1));
        EXPECT_TRUE(dialogs::recorded().isEmpty()) << dialogs::recorded().join('\n').toStdString();
        continue;
      }
      expectTakenOrRefused(start, shown, c.taken);
      EXPECT_EQ(pressed, how == "Enter" && c.taken.isValid() ? 1 : 0);
      QWidget* focusAfter = start;  // a refused date keeps the box
      if (c.taken.isValid() && how == "Tab") focusAfter = end;
      if (c.taken.isValid() && how == "Shift+Tab") focusAfter = before;
      if (c.taken.isValid() && how == "a click on another field") focusAfter = after;
      EXPECT_EQ(QApplication::focusWidget(), focusAfter);
    }

  // The wheel steps the date only once what was typed or edited is read: never the earlier date
  // with the typing left behind to be taken later.
  const auto wheelDown = [this] {
    const QPointF at = QRectF(start->rect()).center();
    QWheelEvent wheel(at, QPointF(start->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(start, &wheel);
  };
  start->setDate(shown);
  dialogs::clearRecorded();
  clickIn(start, 0.3);
  keys("3112");
  wheelDown();
  EXPECT_EQ(start->date(), QDate(2023, 12, 31));  // 31/12/2024 read, then a year down
  key(Qt::Key_Tab);
  EXPECT_EQ(start->date(), QDate(2023, 12, 31));
  start->setDate(shown);
  clickIn(start, 0.3);
  for (const Qt::Key k : {Qt::Key_End, Qt::Key_Backspace}) key(k);
  wheelDown();
  expectTakenOrRefused(start, shown, QDate());

  // Esc drops the edit, says nothing of it and closes the screen, as it does while typing.
  dialogs::clearRecorded();
  clickIn(start, 0.3);
  for (const Qt::Key k : {Qt::Key_End, Qt::Key_Backspace}) key(k);
  key(Qt::Key_Escape);
  EXPECT_FALSE(screen.isVisible());
  EXPECT_EQ(start->date(), shown);
  EXPECT_TRUE(dialogs::recorded().isEmpty()) << dialogs::recorded().join('\n').toStdString();
}

// A text pasted (Ctrl+V, Shift+Insert, the box's menu) or dropped on the box is read as a typed
// date, whole and at once, wherever the cursor stood and whatever was half typed: taken as it is
// or refused with the message, never moved to a nearby date, never passed over without a word.
// A text dragged from another field is copied, not moved.
TEST_F(DateBoxesOnAScreen, APastedOrDroppedTextIsReadAsATypedDate) {
  const QDate shown(2024, 6, 15);
  const struct {
    const char* text;
    QDate taken;  // null: refused
  } cases[] = {
      {"311224", QDate(2024, 12, 31)},
      {"31/12/2024", QDate(2024, 12, 31)},
      {" 1/3/49\n", QDate(2049, 3, 1)},
      {"31.12.65", QDate(1965, 12, 31)},
      {"29-02-2024", QDate(2024, 2, 29)},
      {"31/02/2024", QDate()},  // not 29/02/2024
      {"29/02/2023", QDate()},
      {"05032", QDate()},
      {"3112", QDate()},  // no year: a pasted date is whole
      {"31/12/20245", QDate()},
      {"31/12/3112", QDate()},
      {"2024-12-31", QDate()},
      {"31 Dec 2024", QDate()},
      {"  ", QDate()},
      {"", shown},  // nothing to paste: nothing happens
  };
  const auto byMenu = [this] {
    QTimer::singleShot(0, [this] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      QAction* paste = nullptr;
      for (QAction* a : menu->actions())
        if (a->text().startsWith(QLatin1String("&Paste"))) paste = a;
      ASSERT_NE(paste, nullptr);
      if (!paste->isEnabled()) {  // an empty clipboard: nothing to paste
        menu->close();
        return;
      }
      QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(paste).center());
    });
    clickIn(start, 0.5, Qt::RightButton);
  };
  const auto byDrop = [this] {
    QMimeData data;
    data.setText(QGuiApplication::clipboard()->text());
    const QPoint at = start->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(start, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(start, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(start, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
  };
  const struct {
    const char* name;
    std::function<void()> paste;
  } ways[] = {
      {"Ctrl+V", [this] { key(Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert", [this] { key(Qt::Key_Insert, Qt::ShiftModifier); }},
      {"the menu's Paste", byMenu},
      {"a drop", byDrop},
  };
  for (const auto& c : cases)
    for (const auto& way : ways)
      for (const double share : {0.08, 0.6})  // a click in the day part, in the year part
        for (const char* typedFirst : {"", "15"}) {  // and then a half-typed date, or none
          SCOPED_TRACE(std::string("\"") + c.text + "\" by " + way.name + (share < 0.5 ? " in the day part" : " in the year part") +
                       (*typedFirst ? " after 15 typed" : ""));
          start->setDate(shown);
          dialogs::clearRecorded();
          clickIn(start, share);
          keys(typedFirst);
          QGuiApplication::clipboard()->setText(QString::fromLatin1(c.text));
          way.paste();
          expectTakenOrRefused(start, shown, c.taken);
          key(Qt::Key_Tab);  // and left: nothing else is read
          expectTakenOrRefused(start, shown, c.taken);
          // A date taken from a paste is left by Tab at once, as a typed one is.
          if (c.taken.isValid() && *c.text) EXPECT_EQ(screen.focusWidget(), end);
        }
}

}  // namespace
