// The office converter as a child process: its deadline, a cancel, and a converter killed before
// it finishes. Each ends in an error naming the converter, with nothing it started left running.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

#include "platform/workbook/WorkbookConversion.h"
#include "tests/platform/workbook/StandInConverter.h"

using namespace vh::workbook;
using vh::workbook::testing::StandInConverter;

namespace {

const QString kTemplate = QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX");

TEST(WorkbookConversion, AConverterThatHangsOrIsKilledIsStoppedWithAllItStarted) {
  const struct {
    const char* name;
    StandInConverter::Behaviour behaviour;
    int deadlineMs;
    int stopAtCall;  // keepGoing answers false at this call (0: never)
    const char* says;
    bool cancelled;
  } cases[] = {
      {"past its deadline", StandInConverter::Behaviour::Hangs, 1000, 0, "did not finish within 1 seconds and was stopped", false},
      {"cancelled", StandInConverter::Behaviour::Hangs, kConverterDeadlineMs, 3, "was stopped on request", true},
      {"killed", StandInConverter::Behaviour::KillsItself, kConverterDeadlineMs, 0, "was killed before it finished converting to XLS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInConverter converter(c.behaviour);
    ASSERT_EQ(ConverterProgram(), converter.program());
    QTemporaryDir out;
    int calls = 0;
    const std::function<bool()> keepGoing = [&] { return c.stopAtCall == 0 || ++calls < c.stopAtCall; };
    try {
      ConvertWorkbook(kTemplate, false, out.path(), c.deadlineMs, keepGoing);
      ADD_FAILURE() << "the conversion was taken as done";
    } catch (const ConversionCancelled& e) {
      EXPECT_TRUE(c.cancelled) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << e.message().toStdString();
    } catch (const WorkbookError& e) {
      EXPECT_FALSE(c.cancelled) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QStringLiteral("the office converter ") + converter.program())) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << e.message().toStdString();
    }
    EXPECT_TRUE(converter.childGone()) << "the converter's own process " << converter.child() << " was left running";
  }
}

}  // namespace
