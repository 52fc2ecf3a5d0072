// The export screen as the menu prepares it, and its button running the export its Tag selects
// on DataModule1's database and host context.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDateEdit>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QAccessible>
#include <QAccessibleActionInterface>

#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "menu/export/FormExportRz.h"
#include "menu/host/HostScreens.h"
#include "platform/workbook/Workbook.h"
#include "tests/menu/export/ExportFixture.h"
#include "support/WhenEventsAreHandled.h"

// Texts and dates in a failure read as they are.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }

namespace {

class ExportScreen : public vhtest::ExportFixture {
 protected:
  vh::TDataModule1 dm;
  void SetUp() override {
    ExportFixture::SetUp();
    dm.AdsConnection1.ConnectPath = dbPath;
    dm.AdsConnection1.connect();
    vh::DataModule1 = &dm;
  }
  void TearDown() override {
    vh::DataModule1 = nullptr;
    ExportFixture::TearDown();
  }
};

TEST_F(ExportScreen, TheMenuPreparesEitherExportAndTheButtonRunsIt) {
  vh::TFormEXPORT_RZ leave;
  leave.Prepare(100, QStringLiteral("RZ LEAVE INTERFAC FOR THE PERIOD 201602"), false, std::nullopt);
  leave.show();
  EXPECT_EQ(leave.windowTitle(), QStringLiteral("RZ LEAVE INTERFAC FOR THE PERIOD 201602"));
  EXPECT_TRUE(leave.wwDBDateTimePicker1->isVisible());
  EXPECT_EQ(leave.wwDBDateTimePicker2->date(), QDate::currentDate());

  vh::TFormEXPORT_RZ outbound;
  outbound.Prepare(99, QStringLiteral("MERRIN OUTBOUND INTERFAC FOR THE PERIOD 201602"), true, "\"" + tmp.filePath("OUT.TXT") + "\"");
  outbound.show();
  for (QWidget* w : {static_cast<QWidget*>(outbound.wwDBDateTimePicker1), static_cast<QWidget*>(outbound.lbl2),
                     static_cast<QWidget*>(outbound.wwDBDateTimePicker2), static_cast<QWidget*>(outbound.lbl1)})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();

  // Without the host's frame nothing runs; with it, the button writes the file and the edit shows
  // the name without its quotes.
  vh::DataModule1 = nullptr;
  EXPECT_EQ(outbound.ButtonDownloadClick(), vh::menu::ExportResult::Failed);
  vh::DataModule1 = &dm;
  dm.HostWord(18) = 201602;
  templateRow("QUENBY", 1, "", "", "EMPCODE");
  EXPECT_EQ(outbound.ButtonDownloadClick(), vh::menu::ExportResult::Completed);
  EXPECT_EQ(outbound.edtFilename->text(), tmp.filePath("OUT.TXT"));
  EXPECT_EQ(fileBytes(tmp.filePath("OUT.TXT")), QByteArray("\r\n\r\n"));

  vh::TFormEXPORT_RZ none;
  EXPECT_EQ(none.ButtonDownloadClick(), std::nullopt);
}

// While the leave export runs, "Close" (or Esc, or the window's close button) cancels it and the
// screen closes once it has stopped; the progress window's Cancel button cancels it too. Either
// way the export file stays as it was.
TEST_F(ExportScreen, CloseOrCancelDuringTheExportStopsItAndKeepsTheFile) {
  glpara(QStringLiteral("EXCELFILE"), QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX"));
  templateRow("RZ1", 1, "A", "", "EMPCODE");
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  employee("E1", QDate(2020, 1, 6));
  for (int day = 3; day <= 7; ++day)
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) VALUES ('E1', 'SICK', :D, 1, 'Y')",
         {{"D", QDate(2025, 3, day)}});
  dm.HostWord(12) = 2025;
  dm.HostWord(13) = 3;
  const QString target = tmp.filePath("LEAVE.XLSX");
  vh::FormMsg = new vh::TFormMsg;
  const struct {
    const char* what;
    std::function<void(vh::TFormEXPORT_RZ&)> press;
    bool screenCloses;
  } cases[] = {
      {"Close", [](vh::TFormEXPORT_RZ& f) { f.BitBtn1->click(); }, true},
      {"Esc", [](vh::TFormEXPORT_RZ& f) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QCoreApplication::sendEvent(&f, &esc);
       }, true},
      {"the progress window's Cancel", [](vh::TFormEXPORT_RZ&) { vh::FormMsg->ButtonCancel->click(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(target, "the February export");
    vh::TFormEXPORT_RZ form;
    form.Prepare(100, QStringLiteral("RZ LEAVE"), false, target);
    form.show();
    form.wwDBDateTimePicker1->setDate(QDate(2025, 3, 1));
    form.wwDBDateTimePicker2->setDate(QDate(2025, 3, 31));
    bool buttonsDuringRun = true;
    vhtest::WhenEventsAreHandled press([&] {
      buttonsDuringRun = form.ButtonDownload->isEnabled();
      c.press(form);
    });
    boxes.clear();
    EXPECT_EQ(form.ButtonDownloadClick(), vh::menu::ExportResult::Cancelled);
    EXPECT_FALSE(buttonsDuringRun);
    EXPECT_TRUE(boxes.join('\n').contains(QLatin1String("Export cancelled!"))) << boxes.join('\n').toStdString();
    EXPECT_EQ(fileBytes(target), QByteArray("the February export"));
    EXPECT_EQ(form.isVisible(), !c.screenCloses);
    EXPECT_TRUE(form.ButtonDownload->isEnabled());
  }
  delete vh::FormMsg;
}

// Over the modal export screen the progress window is the screen's own: a click that comes
// through the window system reaches its Cancel (Qt drops such a click on a window that a modal
// one blocks, where a click sent straight to the button would pass), and it stands beside the
// screen, clear of the screen's own Close.
TEST_F(ExportScreen, OverTheModalScreenTheProgressWindowTakesAClickOnCancel) {
  glpara(QStringLiteral("EXCELFILE"), QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX"));
  templateRow("RZ1", 1, "A", "", "EMPCODE");
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  employee("E1", QDate(2020, 1, 6));
  exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) VALUES ('E1', 'SICK', '2025-03-03', 1, 'Y')");
  dm.HostWord(12) = 2025;
  dm.HostWord(13) = 3;
  const QString target = tmp.filePath("LEAVE.XLSX");
  writeFile(target, "the February export");
  vh::FormMsg = new vh::TFormMsg;
  vh::FormMsg->Seen = true;  // headless, shown as on a display
  vh::TFormEXPORT_RZ form;
  form.Prepare(100, QStringLiteral("RZ LEAVE"), false, target);
  form.setWindowModality(Qt::ApplicationModal);
  form.show();
  form.wwDBDateTimePicker1->setDate(QDate(2025, 3, 1));
  form.wwDBDateTimePicker2->setDate(QDate(2025, 3, 31));
  QRect progressAt;
  bool shown = false;
  vhtest::WhenEventsAreHandled press([&] {
    shown = vh::FormMsg->isVisible();
    progressAt = vh::FormMsg->frameGeometry();
    QPushButton* cancel = vh::FormMsg->ButtonCancel;
    QTest::mouseClick(vh::FormMsg->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(vh::FormMsg, cancel->rect().center()));
  });
  boxes.clear();
  EXPECT_EQ(form.ButtonDownloadClick(), vh::menu::ExportResult::Cancelled);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(boxes.join('\n').contains(QLatin1String("Export cancelled!"))) << boxes.join('\n').toStdString();
  EXPECT_EQ(fileBytes(target), QByteArray("the February export"));
  EXPECT_FALSE(progressAt.intersects(form.frameGeometry())) << progressAt.x() << "," << progressAt.y();
  EXPECT_TRUE(form.isVisible());
  // Closed, the window stays the screen's for its next work (given to another parent it would be
  // a new window to the window manager); the screen's close makes it nobody's again, and a
  // screen released while shown does not take it along either.
  EXPECT_EQ(vh::FormMsg->parent(), &form);
  form.close();
  EXPECT_EQ(vh::FormMsg->parent(), nullptr);
  auto* released = new QDialog;
  released->setWindowModality(Qt::ApplicationModal);
  released->show();
  vh::ShowProgress(3, QStringLiteral("x"));
  ASSERT_EQ(vh::FormMsg->parent(), released);
  vh::CloseProgress();
  delete released;
  ASSERT_NE(vh::FormMsg, nullptr);
  EXPECT_EQ(vh::FormMsg->parent(), nullptr);
  delete vh::FormMsg;
}

// A clerk fills Start Date and End Date as the export screen is shown by the menu (modal), with
// keys and clicks through the window system: a click that lands in the year part, a date, Tab, a
// date, Tab (on to Export), Enter. A pasted date that does not exist is refused first. The export
// covers the dates typed.
TEST_F(ExportScreen, DatesTypedWithTabBetweenThemAreTheExportsRange) {
  glpara(QStringLiteral("EXCELFILE"), QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX"));
  templateRow("RZ1", 1, "A", "", "EMPCODE");
  templateRow("RZ1", 2, "B", "", "DATE", "dd/mm/yyyy");
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  employee("E1", QDate(2020, 1, 6));
  for (const QDate& day : {QDate(2024, 11, 30), QDate(2024, 12, 1), QDate(2024, 12, 31), QDate(2025, 1, 1)})
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) VALUES ('E1', 'SICK', :D, 1, 'Y')", {{"D", day}});
  dm.HostWord(12) = 2024;
  dm.HostWord(13) = 12;
  const QString target = tmp.filePath("LEAVE.XLSX");
  vh::FormMsg = new vh::TFormMsg;
  vh::TFormEXPORT_RZ form;
  form.Prepare(100, QStringLiteral("RZ LEAVE"), false, target);
  form.setWindowModality(Qt::ApplicationModal);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QWindow* window = form.windowHandle();
  const auto inYearPart = [&](QWidget* box) {
    QTest::mouseClick(window, Qt::LeftButton, {}, box->mapTo(&form, QPoint(box->width() * 6 / 10, box->height() / 2)));
  };
  const auto keys = [&](const char* typed) {
    for (const char* k = typed; *k; ++k) QTest::keyClick(window, *k);
  };
  const QDate today = QDate::currentDate();

  inYearPart(form.wwDBDateTimePicker1);
  QGuiApplication::clipboard()->setText(QStringLiteral("31/02/2024"));
  QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(form.wwDBDateTimePicker1->date(), today);
  EXPECT_EQ(boxes, QStringList{QStringLiteral("\"31/02/2024\" is not a date: type the day, the month and the year (of two or four "
                                          "digits), as dd/mm/yyyy. The date stays %1.")
                                              .arg(today.toString(QStringLiteral("dd/MM/yyyy")))});
  boxes.clear();

  inYearPart(form.wwDBDateTimePicker1);
  keys("011224");
  QTest::keyClick(window, Qt::Key_Tab);
  EXPECT_TRUE(form.wwDBDateTimePicker2->hasFocus());
  keys("311224");
  QTest::keyClick(window, Qt::Key_Tab);
  EXPECT_TRUE(form.ButtonDownload->hasFocus());
  EXPECT_EQ(form.wwDBDateTimePicker1->date(), QDate(2024, 12, 1));
  EXPECT_EQ(form.wwDBDateTimePicker2->date(), QDate(2024, 12, 31));
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(boxes, QStringList{"export completed!"});
  auto book = vh::workbook::Workbook::open(target);
  ASSERT_TRUE(book);
  QStringList rows;
  for (int r = 4; r <= book->sheet(0).lastRow(); ++r) rows << book->sheet(0).cell(r, 0).text + u'|' + book->sheet(0).cell(r, 1).text;
  EXPECT_EQ(rows, (QStringList{"E1|01/12/2024", "E1|31/12/2024"}));
  delete vh::FormMsg;
  vh::FormMsg = nullptr;
}

// Export pressed without a key or a click of the clerk's (as an accessibility tool presses it) while
// End Date shows a date typed and not yet read: the export takes the date shown, here one before
// Start Date (refused as a range), and a date that does not exist is refused with its message and
// nothing runs.
TEST_F(ExportScreen, PressedWithoutAKeyOrAClickTheExportTakesTheDateItsBoxShows) {
  const QString target = tmp.filePath("LEAVE.XLSX");
  writeFile(target, "the last export");
  vh::TFormEXPORT_RZ form;
  form.Prepare(100, QStringLiteral("RZ LEAVE"), false, target);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const QDate shown(2024, 6, 15);
  form.wwDBDateTimePicker1->setDate(shown);
  QWindow* window = form.windowHandle();
  const struct {
    const char* typed;
    const char* message;
    QDate kept;
  } cases[] = {
      {"010124", "Invalid Date range!", QDate(2024, 1, 1)},
      {"310224", "\"31/02/24\" is not a date: type the day, the month and the year (of two or four digits), as dd/mm/yyyy. The date stays "
                 "15/06/2024.",
       shown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    form.wwDBDateTimePicker2->setDate(shown);
    form.wwDBDateTimePicker2->setFocus();
    for (const char* k = c.typed; *k; ++k) QTest::keyClick(window, *k);
    ASSERT_EQ(form.wwDBDateTimePicker2->date(), shown);
    boxes.clear();
    QAccessible::queryAccessibleInterface(form.ButtonDownload)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 60000)) << "nothing was pressed";
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(form.wwDBDateTimePicker2->date(), c.kept);
    EXPECT_EQ(form.wwDBDateTimePicker2->text(), c.kept.toString(QStringLiteral("dd/MM/yyyy")));
  }
  EXPECT_EQ(fileBytes(target), QByteArray("the last export"));
}

// The browse button offers the format the export is written in: the leave export its template's,
// the outbound file its text formats.
TEST_F(ExportScreen, TheBrowseDialogOffersTheTemplatesFormat) {
  glpara(QStringLiteral("EXCELFILE"), QString());
  const struct {
    int tag;
    const char* templateFile;
    QStringList filters;
    const char* suffix;
  } cases[] = {
      {100, "/templates/RZ_LEAVE.XLSX", {"XLSX workbook (*.XLSX *.xlsx)"}, "XLSX"},
      {100, "/templates/rz_leave.xls", {"Excel 97 workbook (*.XLS *.xls)"}, "XLS"},
      {100, "", {"XLSX workbook (*.XLSX *.xlsx)", "Excel 97 workbook (*.XLS *.xls)"}, "XLSX"},
      {99, "/templates/RZ_LEAVE.XLSX", {"CSV (*.CSV)", "XLS (*.XLS)", "TXT (*.TXT)"}, "CSV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templateFile);
    exec("UPDATE GLPARA SET PARAMETER = :P WHERE \"KEY\" = 'EXCELFILE'", {{"P", QString::fromUtf8(c.templateFile)}});
    vh::TFormEXPORT_RZ form;
    form.Tag = c.tag;
    const auto choice = form.browseChoice();
    EXPECT_EQ(choice.Filters, c.filters);
    EXPECT_EQ(choice.DefaultSuffix, QLatin1String(c.suffix));
  }
}

// An outbound file without a name is refused in plain words, before the export reads a row.
TEST_F(ExportScreen, TheOutboundFileWithoutANameIsRefusedPlainly) {
  vh::TDataModule1 dm;
  vh::DataModule1 = &dm;
  dm.AdsConnection1.ConnectPath = dbPath;
  dm.AdsConnection1.connect();
  dm.HostWord(18) = 201602;
  templateRow("QUENBY", 1, "", "", "EMPCODE");
  vh::TFormEXPORT_RZ outbound;
  outbound.Prepare(99, QStringLiteral("MERRIN OUTBOUND INTERFAC FOR THE PERIOD 201602"), true, QStringLiteral("  "));
  EXPECT_EQ(outbound.ButtonDownloadClick(), vh::menu::ExportResult::Failed);
  EXPECT_EQ(boxes, QStringList{"Enter the name of the export file; nothing was exported."});
  vh::DataModule1 = nullptr;
}

// The menu's opener shows the screen modally, prepared as the menu asks, and releases it when
// its loop ends.
TEST_F(ExportScreen, TheMenusOpenerShowsThePreparedScreenAndReleasesIt) {
  vh::ExportScreenSetup setup;
  setup.Tag = 99;
  setup.Caption = QStringLiteral("MERRIN OUTBOUND INTERFAC FOR THE PERIOD 201602");
  setup.HideDatePickers = true;
  setup.FileName = QStringLiteral("OUT_20260101.TXT");
  QStringList seen;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(vh::FormEXPORT_RZ, nullptr);
    vh::TFormEXPORT_RZ& f = *vh::FormEXPORT_RZ;
    seen << QString::number(f.Tag) << f.windowTitle() << f.edtFilename->text()
         << (f.wwDBDateTimePicker1->isVisible() ? QStringLiteral("pickers shown") : QStringLiteral("pickers hidden"))
         << (f.isModal() ? QStringLiteral("modal") : QStringLiteral("modeless"));
    f.BitBtn1->click();
  });
  vh::HostMenuScreens().ExportScreen(setup);
  EXPECT_EQ(seen, (QStringList{"99", setup.Caption, "OUT_20260101.TXT", "pickers hidden", "modal"}));
  EXPECT_EQ(vh::FormEXPORT_RZ, nullptr);
}

}  // namespace
