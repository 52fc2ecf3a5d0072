// The ".XLS" leave export with an office converter that hangs or is killed: the export is cancelled
// or fails naming the converter, the target stays as it was, and nothing the converter started is
// left running.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>

#include <sys/resource.h>

#include <memory>

#include "menu/export/LeaveExport.h"
#include "tests/menu/export/ExportFixture.h"
#include "tests/platform/workbook/StandInConverter.h"

namespace {

using vh::menu::ExportResult;
using vh::workbook::testing::StandInConverter;

class LeaveExportConverter : public vhtest::ExportFixture {};

// A progress that never shows a window; with `cancel`, the user cancels once the converter has
// started its own process, the event the case is about (however long a loaded machine takes to
// get there), and not before. The guard only ends a wait for a converter that never starts one.
vh::menu::ExportProgress cancelOnceStarted(const StandInConverter& converter, bool cancel) {
  auto waited = std::make_shared<QElapsedTimer>();
  return {[](int, const QString&) {}, [&converter, cancel, waited] {
            if (!waited->isValid()) waited->start();
            return !cancel || (converter.child() == 0 && waited->elapsed() < 300000);
          },
          [] {}};
}

TEST_F(LeaveExportConverter, AHungOrKilledConverterLeavesTheTargetAndNoProcessBehind) {
  glpara(QStringLiteral("EXCELFILE"), QStringLiteral(VH_SOURCE_DIR "/tests/platform/workbook/fixtures/cells.xls"));
  codeMap(QStringLiteral("SICK"), QStringLiteral("SL"));
  const QString target = tmp.filePath(QStringLiteral("LEAVE_MARCH.XLS"));
  const QByteArray earlier = "an earlier export";
  const struct {
    const char* name;
    StandInConverter::Behaviour behaviour;
    bool cancel;  // the user cancels from the progress window
    ExportResult result;
    const char* says;
  } cases[] = {
      {"a hung converter, cancelled from the progress window", StandInConverter::Behaviour::Hangs, true, ExportResult::Cancelled,
       "Export cancelled!"},
      {"a converter killed before it finished", StandInConverter::Behaviour::KillsItself, false, ExportResult::Failed,
       "was killed before it finished"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInConverter converter(c.behaviour);
    writeFile(target, earlier);
    boxes.clear();
    vh::menu::LeaveExport e(db, cancelOnceStarted(converter, c.cancel));
    EXPECT_EQ(e.ExportLeaveWorkbook({QDate(2025, 3, 1), QDate(2025, 3, 31), target, 2025, 3, QString()}), c.result);
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.front().contains(QLatin1String(c.says))) << boxes.front().toStdString();
    if (c.result == ExportResult::Failed) EXPECT_TRUE(boxes.front().contains(converter.program())) << boxes.front().toStdString();
    EXPECT_EQ(fileBytes(target), earlier);
    EXPECT_EQ(filesLeft(), QStringList{QStringLiteral("LEAVE_MARCH.XLS")});
    EXPECT_TRUE(converter.childGone()) << "the converter's own process " << converter.child() << " was left running";
  }
}

// Memory running out in the export itself (here while its selection is built around a host
// condition of 40 million characters): one message, the target as it was, nothing escaping the
// screen. Run in a second process of this test program, whose address space is limited.
TEST_F(LeaveExportConverter, RunningOutOfMemoryEndsTheExportWithAMessage) {
  if (!qEnvironmentVariableIsSet("VH_OUT_OF_MEMORY_CHILD")) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VH_OUT_OF_MEMORY_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LeaveExportConverter.RunningOutOfMemoryEndsTheExportWithAMessage")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("box: Not enough memory for the leave export"))) << out.toStdString();
    return;
  }
  glpara(QStringLiteral("EXCELFILE"), QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX"));
  const QString target = tmp.filePath(QStringLiteral("LEAVE_MARCH.XLSX"));
  writeFile(target, "an earlier export");
  const QString condition = QStringLiteral("AND EMPLOYEE.EMP_NO <> '") + QString(40'000'000, u'x') + u'\'';
  QFile status(QStringLiteral("/proc/self/status"));
  ASSERT_TRUE(status.open(QIODevice::ReadOnly));
  qint64 used = 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmSize:")) used = line.mid(7).trimmed().split(' ').front().toLongLong() * 1024;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = static_cast<rlim_t>(used + (48 << 20));  // less than one more copy of the condition
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  vh::menu::LeaveExport e(db, stopAt(0));
  EXPECT_EQ(e.ExportLeaveWorkbook({QDate(2025, 3, 1), QDate(2025, 3, 31), target, 2025, 3, condition}), ExportResult::Failed);
  for (const QString& b : boxes) printf("box: %s\n", qPrintable(b));
  EXPECT_EQ(boxes.size(), 1);
  EXPECT_EQ(fileBytes(target), QByteArray("an earlier export"));
}

}  // namespace
