// The export screen as the menu prepares it, and its button running the export its Tag selects
// on DataModule1's database and host context.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

#include "core/ServerMod.h"
#include "menu/export/FormExportRz.h"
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

}  // namespace
