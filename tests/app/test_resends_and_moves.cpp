// What the run itself moves, decrypts or holds back stays known, through the program on the example
// in its layouts: a file that another process holds while the run deletes it is never imported
// twice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/zip/ZipArchive.h"
#include "tests/app/LayoutsTest.h"

namespace {

using vhtest::LayoutsTest;
using vhtest::layoutAndPart;

// ---------------------------------------------------------------------------------------------
// Another process (a sync or scanning agent) holds a shared lock on hub files while the run deletes
// them: each stays where it is, never moved, "kept ... (cannot be deleted: another process holds
// it)", and the next run, the lock given up, lets it go as read: every database ends as a run never
// stopped, its journal holding one entry per file. Part 0 holds the first employee file, part 1
// every hub file.
class AFileHeldByAnotherProcessTest : public LayoutsTest {};

TEST_P(AFileHeldByAnotherProcessTest, StaysWhereItIsAndGoesAsReadWithTheNextRun) {
  const bool everyFile = std::get<1>(GetParam()) == 1;
  const QString whole = layOut();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  std::map<QString, QStringList> want;
  for (const QString& db : databases()) want[db] = rows(whole, db, false);
  const QStringList keptWhole = importFolder(whole);

  const QString run = layOut();
  const QStringList held = everyFile ? importFolder(run) : QStringList{"AB12_EEMaster_20240105093000.CSV"};
  std::vector<int> locks;
  for (const QString& name : held) {
    const int fd = ::open((run + "/import/" + name).toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    locks.push_back(fd);
  }
  EXPECT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  for (const QString& name : held)
    if (!keptWhole.contains(name))
      EXPECT_TRUE(lastOutput.contains("kept: " + run + "/import/" + name + " (cannot be deleted: another process holds it)"))
          << name.toStdString() << "\n" << lastOutput.toStdString();
  for (const int fd : locks) ::close(fd);
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();

  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    expectSameRows(rows(run, db, false), want[db]);
    EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE CLOSED_AT IS NULL").toInt(), 0);
  }
  EXPECT_EQ(importFolder(run), keptWhole);
  EXPECT_FALSE(lastOutput.contains(unreadHubFile)) << lastOutput.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFileHeldByAnotherProcessTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 2)), layoutAndPart);

}  // namespace
