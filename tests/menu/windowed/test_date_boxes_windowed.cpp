// The screens' date boxes as a person uses them under a window manager, with keys and clicks that
// come through the X server: a date typed and then a button's shortcut, a date typed and the screen
// minimised and restored before the box is left, a year of five digits typed or pasted, and Tab
// after a pasted date.
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "menu/audit/FormAudit.h"
#include "menu/export/FormExportRz.h"
#include "platform/grid/DateEdit.h"
#include "platform/report/Preview.h"
#include "tests/menu/windowed/ScreenUnderAWindowManager.h"
#include "tests/support/WindowSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

namespace x11 = vhtest::x11;

// Dates and texts in a failure read as they are.
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kShown = QStringLiteral("dd/MM/yyyy");

class DateBoxesUnderAWindowManager : public vhtest::ScreenUnderAWindowManager {
 protected:
  void TearDown() override {
    vh::report::setPreviewHandler({});
    QGuiApplication::clipboard()->clear();
    ScreenUnderAWindowManager::TearDown();
  }

  static void pump() { QCoreApplication::processEvents(); }
  static bool waitFor(const std::function<bool()>& done) { return x11::waitFor(done, pump); }

  // Shown as the menu shows its screens, framed by the window manager and active (it has the keyboard).
  static void showScreen(QWidget& screen) {
    screen.setWindowModality(Qt::ApplicationModal);
    screen.move(40, 40);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return x11::frameOnScreen(screen).height() > screen.height(); })) << "the screen was not framed";
    ASSERT_TRUE(x11::askUntil([&] { x11::restore(screen); }, [&] { return screen.isActiveWindow(); }, pump))
        << "the screen did not get the keyboard";
  }
  // A click into the box, through the server, as a person gives it.
  static void clickInto(QDateEdit* box) {
    x11::clickOn(*box);
    ASSERT_TRUE(waitFor([&] { return box->hasFocus(); })) << "the click did not put the cursor in the box";
  }
  // The keys typed through the server, until the box shows them.
  static void type(QDateEdit* box, const QString& keys, const QString& shown) {
    x11::typeText(keys);
    EXPECT_TRUE(waitFor([&] { return box->text() == shown; })) << "the box shows " << box->text().toStdString();
  }
  static void minimiseAndRestore(QWidget& screen) {
    ASSERT_TRUE(x11::askUntil([&] { x11::minimise(screen); }, [&] { return !x11::viewable(screen) && screen.isMinimized(); }, pump))
        << "the screen was not minimised";
    ASSERT_TRUE(x11::askUntil([&] { x11::restore(screen); },
                              [&] { return x11::viewable(screen) && !screen.isMinimized() && screen.isActiveWindow(); }, pump))
        << "the screen did not come back";
  }
  // The message that refuses what the box was given, once it has come.
  bool refused(const QString& shown, const QDate& kept) {
    const QString says = QStringLiteral("\"%1\" is not a date").arg(shown);
    const QString stays = QStringLiteral("The date stays %1.").arg(kept.toString(kShown));
    return waitFor([&] { return boxes.size() == 1 && boxes.front().contains(says) && boxes.front().endsWith(stays); });
  }
};

// The period line of an audit report, as its page header prints it.
QString periodOf(const vh::report::Report& r) {
  for (const vh::report::Line& line : r.pageHeader)
    for (const vh::report::Text& t : line.texts)
      if (t.text.startsWith(QLatin1String("Period from : "))) return t.text;
  return QString();
}

// Alt+P (the mnemonic of "&Preview") straight after a date typed into To Date: the report is of the
// date typed, which the box then shows. A date that does not exist is refused with its message
// before the shortcut acts: no report of the earlier date.
TEST_F(DateBoxesUnderAWindowManager, AltPAfterADateTypedIntoToDatePreviewsTheDateTyped) {
  QStringList periods;
  vh::report::setPreviewHandler([&](const vh::report::Report& r, const vh::report::PreviewOptions&) { periods << periodOf(r); });
  vh::TFormAudit form;
  ASSERT_NO_FATAL_FAILURE(showScreen(form));
  form.wwDBDateTimePicker1->setDate(QDate(2026, 12, 1));
  form.wwDBDateTimePicker2->setDate(QDate(2026, 12, 15));

  ASSERT_NO_FATAL_FAILURE(clickInto(form.wwDBDateTimePicker2));
  type(form.wwDBDateTimePicker2, QStringLiteral("010120"), QStringLiteral("01/01/20"));
  x11::pressKey(QStringLiteral("alt+p"));
  ASSERT_TRUE(waitFor([&] { return !periods.isEmpty(); })) << "Alt+P previewed no report";
  EXPECT_EQ(periods, QStringList{QStringLiteral("Period from : 01/12/2026 to 01/01/2020")});
  EXPECT_EQ(form.wwDBDateTimePicker2->date(), QDate(2020, 1, 1));
  EXPECT_EQ(form.wwDBDateTimePicker2->text(), QStringLiteral("01/01/2020"));
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

  // 31 February, then Alt+P: refused, no report; then a date that exists and Alt+P: its report
  // alone (a report of the refused key would have come before it).
  periods.clear();
  ASSERT_NO_FATAL_FAILURE(clickInto(form.wwDBDateTimePicker2));
  type(form.wwDBDateTimePicker2, QStringLiteral("310224"), QStringLiteral("31/02/24"));
  x11::pressKey(QStringLiteral("alt+p"));
  EXPECT_TRUE(refused(QStringLiteral("31/02/24"), QDate(2020, 1, 1))) << boxes.join('\n').toStdString();
  EXPECT_EQ(form.wwDBDateTimePicker2->text(), QStringLiteral("01/01/2020"));
  type(form.wwDBDateTimePicker2, QStringLiteral("311226"), QStringLiteral("31/12/26"));
  x11::pressKey(QStringLiteral("alt+p"));
  ASSERT_TRUE(waitFor([&] { return !periods.isEmpty(); })) << "Alt+P previewed no report";
  EXPECT_EQ(periods, QStringList{QStringLiteral("Period from : 01/12/2026 to 31/12/2026")});
  EXPECT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
}

// A date typed into Start Date (or edited with Backspace), the screen minimised and restored: the
// box still shows the date as typed, and Tab or Enter then read what it shows. A date that does not
// exist is kept as typed too, and refused with its message when the box is left.
TEST_F(DateBoxesUnderAWindowManager, ADateTypedThenTheScreenMinimisedAndRestoredIsShownAndReadAsTyped) {
  const QString target = tmp.filePath(QStringLiteral("LEAVE.XLSX"));
  const QDate shown(2024, 6, 15);
  const struct {
    const char* keys;  // typed; a key name of xdotool's is pressed instead ("End BackSpace BackSpace")
    const char* typed;
    const char* leave;
    QDate taken;  // null: refused
  } cases[] = {
      {"311224", "31/12/24", "Tab", QDate(2024, 12, 31)},
      {"311224", "31/12/24", "Return", QDate(2024, 12, 31)},
      {"310224", "31/02/24", "Tab", QDate()},
      {"End BackSpace BackSpace", "15/06/20", "Tab", QDate(2020, 6, 15)},
      {"End BackSpace", "15/06/202", "Tab", QDate()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " left by " + c.leave);
    boxes.clear();
    vh::TFormEXPORT_RZ form;
    form.Prepare(100, QStringLiteral("RZ LEAVE INTERFAC FOR THE PERIOD 202406"), false, target);
    ASSERT_NO_FATAL_FAILURE(showScreen(form));
    form.wwDBDateTimePicker1->setDate(shown);
    form.wwDBDateTimePicker2->setDate(shown);
    ASSERT_NO_FATAL_FAILURE(clickInto(form.wwDBDateTimePicker1));
    const QString keys = QString::fromLatin1(c.keys);
    if (keys.front().isDigit()) {
      type(form.wwDBDateTimePicker1, keys, QString::fromLatin1(c.typed));
    } else {
      for (const QString& k : keys.split(u' ')) x11::pressKey(k);
      EXPECT_TRUE(waitFor([&] { return form.wwDBDateTimePicker1->text() == QLatin1String(c.typed); }))
          << "the box shows " << form.wwDBDateTimePicker1->text().toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(minimiseAndRestore(form));
    ASSERT_TRUE(waitFor([&] { return form.wwDBDateTimePicker1->hasFocus(); }));
    EXPECT_EQ(form.wwDBDateTimePicker1->text(), QString::fromLatin1(c.typed)) << "the box shows another date than it holds";
    EXPECT_EQ(form.wwDBDateTimePicker1->date(), shown) << "taken before the box was left";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    x11::pressKey(QString::fromLatin1(c.leave));
    if (!c.taken.isValid()) {
      EXPECT_TRUE(refused(QString::fromLatin1(c.typed), shown)) << boxes.join('\n').toStdString();
      EXPECT_EQ(form.wwDBDateTimePicker1->text(), shown.toString(kShown));
      EXPECT_TRUE(form.wwDBDateTimePicker1->hasFocus());
      continue;
    }
    if (QLatin1String(c.leave) == QLatin1String("Tab")) {
      EXPECT_TRUE(waitFor([&] { return form.wwDBDateTimePicker2->hasFocus(); }));
      EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    } else {
      // Enter runs the export with the date the box showed, after the End Date: refused.
      EXPECT_TRUE(waitFor([&] { return boxes.contains(QStringLiteral("Invalid Date range!")); })) << boxes.join('\n').toStdString();
    }
    EXPECT_EQ(form.wwDBDateTimePicker1->date(), c.taken);
    EXPECT_EQ(form.wwDBDateTimePicker1->text(), c.taken.toString(kShown));
  }
}

// A fifth digit of the year, typed or pasted, makes no date: the box shows it as typed and refuses
// it when left (Tab stays in the box), the pasted text at once; the earlier date stays.
TEST_F(DateBoxesUnderAWindowManager, AYearOfFiveDigitsTypedOrPastedIsRefused) {
  const QDate shown(2024, 6, 15);
  vh::TFormEXPORT_RZ form;
  form.Prepare(100, QStringLiteral("RZ LEAVE INTERFAC FOR THE PERIOD 202406"), false, tmp.filePath(QStringLiteral("LEAVE.XLSX")));
  ASSERT_NO_FATAL_FAILURE(showScreen(form));
  form.wwDBDateTimePicker2->setDate(shown);
  QDateEdit* box = form.wwDBDateTimePicker1;
  for (const char* keys : {"20/07/20245", "200720245", "200719999"}) {
    SCOPED_TRACE(std::string("typed ") + keys);
    boxes.clear();
    box->setDate(shown);
    ASSERT_NO_FATAL_FAILURE(clickInto(box));
    const QString typed = keys == std::string("200719999") ? QStringLiteral("20/07/19999") : QStringLiteral("20/07/20245");
    type(box, QString::fromLatin1(keys), typed);
    x11::pressKey(QStringLiteral("Tab"));
    EXPECT_TRUE(refused(typed, shown)) << boxes.join('\n').toStdString();
    EXPECT_EQ(box->date(), shown);
    EXPECT_EQ(box->text(), shown.toString(kShown));
    EXPECT_TRUE(box->hasFocus());
  }
  SCOPED_TRACE("pasted");
  boxes.clear();
  QGuiApplication::clipboard()->setText(QStringLiteral("20/07/20245"));
  x11::pressKey(QStringLiteral("ctrl+v"));
  EXPECT_TRUE(refused(QStringLiteral("20/07/20245"), shown)) << boxes.join('\n').toStdString();
  EXPECT_EQ(box->date(), shown);
}

// A date pasted with Ctrl+V, then Tab: the box is left for the next field, as after a typed date;
// Shift+Tab after a paste goes back to the field before it.
TEST_F(DateBoxesUnderAWindowManager, TabAfterAPastedDateMovesOnToTheNextField) {
  vh::TFormEXPORT_RZ form;
  form.Prepare(100, QStringLiteral("RZ LEAVE INTERFAC FOR THE PERIOD 202406"), false, tmp.filePath(QStringLiteral("LEAVE.XLSX")));
  ASSERT_NO_FATAL_FAILURE(showScreen(form));
  form.wwDBDateTimePicker1->setDate(QDate(2024, 6, 15));
  form.wwDBDateTimePicker2->setDate(QDate(2024, 6, 15));

  ASSERT_NO_FATAL_FAILURE(clickInto(form.wwDBDateTimePicker1));
  QGuiApplication::clipboard()->setText(QStringLiteral("01/12/2024"));
  x11::pressKey(QStringLiteral("ctrl+v"));
  ASSERT_TRUE(waitFor([&] { return form.wwDBDateTimePicker1->date() == QDate(2024, 12, 1); }));
  x11::pressKey(QStringLiteral("Tab"));
  EXPECT_TRUE(waitFor([&] { return form.wwDBDateTimePicker2->hasFocus(); })) << "Tab stayed in the box";

  QGuiApplication::clipboard()->setText(QStringLiteral("311224"));
  x11::pressKey(QStringLiteral("ctrl+v"));
  ASSERT_TRUE(waitFor([&] { return form.wwDBDateTimePicker2->date() == QDate(2024, 12, 31); }));
  x11::pressKey(QStringLiteral("shift+Tab"));
  EXPECT_TRUE(waitFor([&] { return form.wwDBDateTimePicker1->hasFocus(); })) << "Shift+Tab stayed in the box";
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

}  // namespace
