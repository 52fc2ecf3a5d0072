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
    const char* says;
    bool cancelled;  // keepGoing answers false
  } cases[] = {
      {"past its deadline", StandInConverter::Behaviour::Hangs, 1000, "did not finish within 1 seconds and was stopped", false},
      {"cancelled", StandInConverter::Behaviour::Hangs, kConverterDeadlineMs, "was stopped on request", true},
      {"killed", StandInConverter::Behaviour::KillsItself, kConverterDeadlineMs, "was killed before it finished converting to XLS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInConverter converter(c.behaviour);
    ASSERT_EQ(ConverterProgram(), converter.program());
    QTemporaryDir out;
    // The deadline or the cancel comes once the converter has started its own process, however
    // long a loaded machine takes to get there, never before.
    const std::function<bool()> keepGoing = [&] {
      if (c.behaviour == StandInConverter::Behaviour::Hangs) converter.waitForChild();
      return !c.cancelled;
    };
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
