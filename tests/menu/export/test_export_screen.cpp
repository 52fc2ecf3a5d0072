// The export screen as the menu prepares it, and its button running the export its Tag selects
// on DataModule1's database and host context.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "core/ServerMod.h"
#include "menu/export/FormExportRz.h"
#include "menu/host/HostScreens.h"
#include "tests/menu/export/ExportFixture.h"

namespace {

class ExportScreen : public vhtest::ExportFixture {};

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
  EXPECT_EQ(outbound.ButtonDownloadClick(), vh::menu::ExportResult::Failed);
  vh::TDataModule1 dm;
  vh::DataModule1 = &dm;
  dm.AdsConnection1.ConnectPath = dbPath;
  dm.AdsConnection1.connect();
  dm.HostWord(18) = 201602;
  templateRow("QUENBY", 1, "", "", "EMPCODE");
  EXPECT_EQ(outbound.ButtonDownloadClick(), vh::menu::ExportResult::Completed);
  EXPECT_EQ(outbound.edtFilename->text(), tmp.filePath("OUT.TXT"));
  EXPECT_EQ(fileBytes(tmp.filePath("OUT.TXT")), QByteArray("\r\n\r\n"));

  vh::TFormEXPORT_RZ none;
  EXPECT_EQ(none.ButtonDownloadClick(), std::nullopt);
  vh::DataModule1 = nullptr;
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
