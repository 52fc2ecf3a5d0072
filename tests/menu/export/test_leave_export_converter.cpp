// The ".XLS" leave export with an office converter that hangs or is killed: the export is cancelled
// or fails naming the converter, the target stays as it was, and nothing the converter started is
// left running.
#include <gtest/gtest.h>

#include <QDate>

#include "menu/export/LeaveExport.h"
#include "tests/menu/export/ExportFixture.h"
#include "tests/platform/workbook/StandInConverter.h"

namespace {

using vh::menu::ExportResult;
using vh::workbook::testing::StandInConverter;

class LeaveExportConverter : public vhtest::ExportFixture {};

TEST_F(LeaveExportConverter, AHungOrKilledConverterLeavesTheTargetAndNoProcessBehind) {
  glpara(QStringLiteral("EXCELFILE"), QStringLiteral(VH_SOURCE_DIR "/tests/platform/workbook/fixtures/cells.xls"));
  codeMap(QStringLiteral("SICK"), QStringLiteral("SL"));
  const QString target = tmp.filePath(QStringLiteral("LEAVE_MARCH.XLS"));
  const QByteArray earlier = "an earlier export";
  const struct {
    const char* name;
    StandInConverter::Behaviour behaviour;
    int stopAt;  // the progress step at which the user cancels (0: never)
    ExportResult result;
    const char* says;
  } cases[] = {
      {"a hung converter, cancelled from the progress window", StandInConverter::Behaviour::Hangs, 3, ExportResult::Cancelled,
       "Export cancelled!"},
      {"a converter killed before it finished", StandInConverter::Behaviour::KillsItself, 0, ExportResult::Failed,
       "was killed before it finished"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInConverter converter(c.behaviour);
    writeFile(target, earlier);
    boxes.clear();
    vh::menu::LeaveExport e(db, stopAt(c.stopAt));
    EXPECT_EQ(e.ExportLeaveWorkbook({QDate(2025, 3, 1), QDate(2025, 3, 31), target, 2025, 3, QString()}), c.result);
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.front().contains(QLatin1String(c.says))) << boxes.front().toStdString();
    if (c.result == ExportResult::Failed) EXPECT_TRUE(boxes.front().contains(converter.program())) << boxes.front().toStdString();
    EXPECT_EQ(fileBytes(target), earlier);
    EXPECT_EQ(filesLeft(), QStringList{QStringLiteral("LEAVE_MARCH.XLS")});
    EXPECT_TRUE(converter.childGone()) << "the converter's own process " << converter.child() << " was left running";
  }
}

}  // namespace
