// The audit-trail report: which USERAUDIT rows a selection takes and in what order, the screen's
// default selection, and the report's pages as read back from the PDF.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

#include "core/ServerMod.h"
#include "menu/audit/AuditTrailReport.h"
#include "menu/audit/FormAudit.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/grid/LookupList.h"
#include "platform/report/Preview.h"
#include "support/DbRows.h"
#include "support/PdfText.h"

// Texts and dates in a failure read as they are.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }

using namespace vh;

namespace {

class AuditReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::createPayrollDatabase(dir.path());
    dm.AdsConnection1.ConnectPath = dir.path();
    dm.AdsConnection1.connect();
    DataModule1 = &dm;
    // Rows written out of time order; one moment twice (the order written decides).
    audit("E001", "TAN", "2024-02-29", "23:59:59", "SYSTEM", "BASIC", "1", "2");
    audit("E001", "TAN", "2024-03-05", "09:00:00", "SYSTEM", "BASIC", "2", "3");
    audit("E001", "TAN", "2024-03-05", "08:00:00", "ADMIN", "BANK", "A", "B");
    audit("E001", "TAN", "2024-03-01", "00:00:00", "SYSTEM", "CPF_NO", "", "S1");
    audit("E001", "TAN", "2024-03-31", "23:59:59", "SYSTEM", "BASIC", "3", "4");
    audit("E001", "TAN", "2024-03-31", "23:59:59", "SYSTEM", "BASIC", "4", "5");
    audit("E001", "TAN", "2024-04-01", "00:00:00", "SYSTEM", "BASIC", "5", "6");
    audit("E002", "LIM", "2024-03-10", "10:00:00", "SYSTEM", "BASIC", "7", "8");
    audit("E002", "LIM", "2024-03-10", "10:00:00", "", "BASIC", "8", "9");
    audit("E010", "ONG", "2024-03-10", "10:00:00", "SYSTEM", "BASIC", "9", "10");
  }
  void TearDown() override {
    DataModule1 = nullptr;
    report::setPreviewHandler({});
  }

  void audit(const char* emp, const char* name, const char* date, const char* time, const char* user, const char* field,
             const char* oldValue, const char* newValue) {
    dm.AdsConnection1.execSql(
        "INSERT INTO USERAUDIT (EMP_NO, EMP_NAME, CREATION_DATE, CREATION_TIMES, USERID, OPERATION, FIELD_NAME, OLD_VALUE, NEW_VALUE) "
        "VALUES (:E, :N, :D, :T, :U, 'EDIT', :F, :O, :V)",
        {{"E", emp}, {"N", name}, {"D", QDate::fromString(date, Qt::ISODate)}, {"T", time}, {"U", user}, {"F", field}, {"O", oldValue}, {"V", newValue}});
  }

  // The rows a selection gives: employee, date, time, user, new value.
  vhtest::Lines rows(const AuditSelection& s) {
    AuditTrailRows source(dm.AdsConnection1, s);
    vhtest::Lines out;
    QStringList cells;
    for (source.rewind(); source.next(cells);) out.push_back((QStringList{cells[0], cells[2], cells[3], cells[4], cells[8]}.join('|')).toStdString());
    return out;
  }

  QTemporaryDir dir;
  TDataModule1 dm;
};

TEST_F(AuditReportTest, SelectionTakesWholeDaysAndOrdersByEmployeeDateAndTime) {
  const QDate march1(2024, 3, 1), march31(2024, 3, 31);
  struct Case {
    const char* name;
    AuditSelection selection;
    vhtest::Lines expected;
  } cases[] = {
      {"one employee, one month: both end days whole, a day's rows by time",
       {"E001", "E001", "A", "Z", march1, march31},
       {"E001|01/03/2024|00:00:00|SYSTEM|S1", "E001|05/03/2024|08:00:00|ADMIN|B", "E001|05/03/2024|09:00:00|SYSTEM|3",
        "E001|31/03/2024|23:59:59|SYSTEM|4", "E001|31/03/2024|23:59:59|SYSTEM|5"}},
      {"employee range compares as text (E010 lies between E001 and E002)",
       {"E002", "E010", "SYSTEM", "SYSTEM", march1, march31},
       {"E002|10/03/2024|10:00:00|SYSTEM|8", "E010|10/03/2024|10:00:00|SYSTEM|10"}},
      {"user range: ADMIN alone", {"E001", "E010", "ADMIN", "ADMIN", march1, march31}, {"E001|05/03/2024|08:00:00|ADMIN|B"}},
      {"first user after the second: no rows", {"E001", "E010", "SYSTEM", "ADMIN", march1, march31}, {}},
      {"empty user texts take the rows without a user", {"E001", "E010", "", "", march1, march31}, {"E002|10/03/2024|10:00:00||9"}},
      {"a month without rows", {"E001", "E001", "A", "Z", QDate(2024, 5, 1), QDate(2024, 5, 31)}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows(c.selection), c.expected) << c.name;
}

TEST_F(AuditReportTest, DefaultSelectionIsFirstToLastAndTheMonthToToday) {
  dm.AdsConnection1.execSql("INSERT INTO \"Pass\" (ID) VALUES ('SYSTEM'), ('ADMIN'), ('ZED')");
  dm.AdsConnection1.execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E009', 'B'), ('E001', 'A'), ('E100', 'C')");
  const AuditChoices choices = LoadAuditChoices(dm.AdsConnection1);
  EXPECT_EQ(choices.UserIds, (QStringList{"ADMIN", "SYSTEM", "ZED"}));
  ASSERT_EQ(choices.Employees.size(), 3u);
  const AuditSelection s = DefaultAuditSelection(choices, QDate(2024, 3, 17));
  EXPECT_EQ(s.EmpFrom, "E001");
  EXPECT_EQ(s.EmpTo, "E100");
  EXPECT_EQ(s.UserFrom, "ADMIN");
  EXPECT_EQ(s.UserTo, "ZED");
  EXPECT_EQ(s.DateFrom, QDate(2024, 3, 1));
  EXPECT_EQ(s.DateTo, QDate(2024, 3, 17));
  // Nothing to choose from: empty texts.
  const AuditSelection none = DefaultAuditSelection(AuditChoices{}, QDate(2024, 3, 17));
  EXPECT_TRUE(none.EmpFrom.isEmpty() && none.UserTo.isEmpty());
}

// The screen previews the report with the host's heading; read back, its page holds the heading,
// the title and period, the column titles, the rows and the closing line.
TEST_F(AuditReportTest, ScreenPreviewsTheReportWithTheHostHeading) {
  if (!vhtest::havePoppler()) GTEST_SKIP() << "poppler's pdftotext and pdfinfo are not installed";
  QByteArray heading("KORVO PAYROLL PTE LTD");
  dm.HostWord(20) = reinterpret_cast<std::intptr_t>(heading.constData());
  dm.AdsConnection1.execSql("INSERT INTO \"Pass\" (ID) VALUES ('SYSTEM')");
  const QString pdf = dir.filePath("audit.pdf");
  report::PreviewOptions shown;
  report::setPreviewHandler([&](const report::Report& r, const report::PreviewOptions& o) {
    shown = o;
    ASSERT_TRUE(r.writePdf(pdf));
  });
  TFormAudit form;
  form.FormShow();
  EXPECT_EQ(form.Selection().DateTo, QDate::currentDate());
  form.wwDBLookupComboEmp1->setCurrentText("E001");
  form.wwDBLookupComboEmp2->setCurrentText("E001");
  form.wwDBLookupCombo1->setCurrentText("A");
  form.wwDBLookupCombo2->setCurrentText("Z");
  form.wwDBDateTimePicker1->setDate(QDate(2024, 3, 1));
  form.wwDBDateTimePicker2->setDate(QDate(2024, 3, 31));
  form.BitBtnPreviewClick();
  EXPECT_EQ(shown.caption, "Audit Trial Report");
  EXPECT_DOUBLE_EQ(shown.zoom, 0.8);
  ASSERT_EQ(vhtest::pdfPages(pdf), 1);
  const QString text = vhtest::pdfPageText(pdf, 1);
  for (const char* expected : {"KORVO PAYROLL PTE LTD", "Audit trail Report (Basic Pay / Bank Act / CPF No)",
                               "Period from : 01/03/2024 to 31/03/2024", "EMP_NO", "NEW_VALUE", "Page 1 of 1",
                               "------- End of report ------"})
    EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
  EXPECT_EQ(text.count("E001"), 5);
  EXPECT_LT(text.indexOf("08:00:00"), text.indexOf("09:00:00"));
}

// Preview pressed without a key or a click of the clerk's (as an accessibility tool presses it)
// while To Date shows a date typed and not yet read: the report is of the date shown, and a date
// that does not exist is refused with its message and no report.
TEST_F(AuditReportTest, PressedWithoutAKeyOrAClickThePreviewTakesTheDateItsBoxShows) {
  QStringList periods;
  report::setPreviewHandler([&](const report::Report& r, const report::PreviewOptions&) {
    for (const report::Line& line : r.pageHeader)
      for (const report::Text& t : line.texts)
        if (t.text.startsWith(QLatin1String("Period from : "))) periods << t.text;
  });
  TFormAudit form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.wwDBDateTimePicker1->setDate(QDate(2024, 3, 1));
  const struct {
    const char* typed;
    const char* period;  // none: refused
  } cases[] = {{"310324", "Period from : 01/03/2024 to 31/03/2024"}, {"310224", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    form.wwDBDateTimePicker2->setDate(QDate(2024, 3, 15));
    form.wwDBDateTimePicker2->setFocus();
    for (const char* k = c.typed; *k; ++k) QTest::keyClick(form.windowHandle(), *k);
    periods.clear();
    dialogs::clearRecorded();
    QAccessible::queryAccessibleInterface(form.BitBtnPreview)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !periods.isEmpty() || !dialogs::recorded().isEmpty(); }, 60000)) << "nothing was pressed";
    if (c.period) {
      EXPECT_EQ(periods, QStringList{QString::fromLatin1(c.period)});
      EXPECT_TRUE(dialogs::recorded().isEmpty()) << dialogs::recorded().join('\n').toStdString();
    } else {
      EXPECT_TRUE(periods.isEmpty()) << periods.join('\n').toStdString();
      ASSERT_EQ(dialogs::recorded().size(), 1);
      EXPECT_TRUE(dialogs::recorded().front().startsWith(QLatin1String("\"31/02/24\" is not a date"))) << dialogs::recorded().front().toStdString();
      EXPECT_EQ(form.wwDBDateTimePicker2->text(), QStringLiteral("15/03/2024"));
    }
  }
  dialogs::clearRecorded();
}

// The employee lists drop down under their titles and each has a search dialog beside it; the
// dates take two-digit years as clerks type them.
TEST_F(AuditReportTest, TheEmployeeListsHaveASearchAndTheDatesTakeTwoDigitYears) {
  for (const char* e : {"E001|TAN AH KOW", "E002|LIM BEE", "E010|ONG TAN"}) {
    const QStringList f = QString::fromLatin1(e).split('|');
    dm.AdsConnection1.execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES (:E, :N)", {{"E", f[0]}, {"N", f[1]}});
  }
  TFormAudit form;
  form.show();
  QStringList titles;
  for (int c = 0; c < form.wwDBLookupComboEmp1->model()->columnCount(); ++c)
    titles << form.wwDBLookupComboEmp1->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titles, QStringList({"EMP_NO", "EMP_NAME", "HIRED_DATE", "TERMINATION_DATE"}));
  EXPECT_EQ(form.wwDBLookupComboEmp1->currentText(), "E001");

  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<grid::LookupSearchDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->SearchText->setText("lim");
    dialog->accept();
  });
  form.btnSearchEmp1->click();
  EXPECT_EQ(form.wwDBLookupComboEmp1->currentText(), "E002");
  EXPECT_EQ(form.Selection().EmpFrom, "E002");

  form.wwDBDateTimePicker1->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(form.wwDBDateTimePicker1, "010324");
  QTest::keyClick(form.wwDBDateTimePicker1, Qt::Key_Return);
  EXPECT_EQ(form.Selection().DateFrom, QDate(2024, 3, 1));
}

}  // namespace

namespace {

// The search dialog of an employee list, used with keys and clicks delivered to the windows as the
// window system delivers them, on a list far longer than the dialog.
class AuditSearchTest : public AuditReportTest {
 protected:
  TFormAudit form;
  void SetUp() override {
    AuditReportTest::SetUp();
    dm.AdsConnection1.execSql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
        "INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) SELECT printf('W%05d', i), 'WORKER ' || i FROM n");
    for (const char* e : {"H001", "H002", "H003"})
      dm.AdsConnection1.execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES (:E, 'HEAD')", {{"E", e}});
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // Clicks the "..." beside a list and, while the dialog is open, does the work in it; a dialog the
  // work left open is cancelled.
  void search(QPushButton* button, const std::function<void(grid::LookupSearchDialog*)>& work) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<grid::LookupSearchDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      seen = true;
      if (QTest::qWaitForWindowActive(dialog)) work(dialog);
      else ADD_FAILURE() << "the search dialog is not active";
      if (dialog->isVisible()) dialog->reject();
    });
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, button->mapTo(&form, button->rect().center()));
    EXPECT_TRUE(seen) << "no search dialog";
  }
  static void keys(grid::LookupSearchDialog* dialog, const char* typed) {
    for (const char* k = typed; *k; ++k) QTest::keyClick(dialog->windowHandle(), *k);
  }
  // The row the dialog highlights: its text, and whether it is the current row and in view.
  static QString highlighted(grid::LookupSearchDialog* dialog) {
    QTableView* view = dialog->Rows;
    const QModelIndexList rows = view->selectionModel()->selectedRows(0);
    if (rows.size() != 1) return rows.isEmpty() ? QStringLiteral("(none)") : QStringLiteral("(several)");
    EXPECT_EQ(view->currentIndex().row(), rows.front().row());
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(rows.front()))) << "not in view";
    return rows.front().data().toString();
  }
};

// "To Employe#" shows the last employee: its search opens on that row, highlighted and in view,
// and Enter keeps it; typing narrows to the first row found, and clearing the text goes back.
TEST_F(AuditSearchTest, TheSearchOpensOnTheRowTheBoxHoldsAndEnterTakesTheHighlightedRow) {
  ASSERT_EQ(form.wwDBLookupComboEmp2->currentText(), "W02999");
  EXPECT_EQ(form.wwDBLookupComboEmp2->currentIndex(), form.wwDBLookupComboEmp2->count() - 1);  // and drops down there
  search(form.btnSearchEmp2, [](grid::LookupSearchDialog* dialog) {
    EXPECT_EQ(highlighted(dialog), "W02999");
    EXPECT_EQ(dialog->Chosen(), "W02999");
    keys(dialog, "H00");
    EXPECT_EQ(highlighted(dialog), "H001");
    for (int i = 0; i < 3; ++i) QTest::keyClick(dialog->windowHandle(), Qt::Key_Backspace);
    EXPECT_EQ(dialog->SearchText->text(), "");
    EXPECT_EQ(highlighted(dialog), "W02999");
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
  });
  EXPECT_EQ(form.Selection().EmpTo, "W02999");

  // A number typed into the box: the search opens on its row; Enter takes the row found.
  form.wwDBLookupComboEmp1->setEditText("W01500");
  search(form.btnSearchEmp1, [](grid::LookupSearchDialog* dialog) {
    EXPECT_EQ(highlighted(dialog), "W01500");
    keys(dialog, "worker 7");
    EXPECT_EQ(highlighted(dialog), "W00007");
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
  });
  EXPECT_EQ(form.Selection().EmpFrom, "W00007");

  // A text of no row: nothing is highlighted, and Enter takes nothing.
  form.wwDBLookupComboEmp1->setEditText("X9");
  search(form.btnSearchEmp1, [](grid::LookupSearchDialog* dialog) {
    EXPECT_EQ(highlighted(dialog), "(none)");
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(dialog->Chosen(), "");
  });
  EXPECT_EQ(form.Selection().EmpFrom, "X9");
}

}  // namespace
