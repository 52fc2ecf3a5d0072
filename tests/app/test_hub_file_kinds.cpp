// A hub file is read for what it is, in each layout of the example: a text file whose UTF-8
// byte-order mark its bytes do not bear out fails and stays, named with the place of its first
// byte that is not UTF-8, and nothing of it is stored; each file's reader is chosen by its own
// name, whatever the folders above it are called.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "tests/app/LayoutsTest.h"
#include "tests/support/MarkedFiles.h"

namespace {

using vhtest::layoutAndShard;
using vhtest::LayoutsTest;

// The run logs of a run folder, one text.
QString runLogs(const QString& run) {
  QString text;
  for (const QString& name : QDir(run + "/logs").entryList({"LOG_*.TXT"}, QDir::Files, QDir::Name)) {
    QFile f(run + "/logs/" + name);
    if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
  }
  return text;
}

// The second set's family file, sent with a UTF-8 byte-order mark and one name in Windows-1252, or
// holding a NUL byte ("Zed P\0rson") or control characters: the file fails (" FAILED ", kept, exit
// status 2) with its reason naming the byte at fault by its line and offset, and no database
// stores a replacement character for it, the name with a byte dropped, or any row of it.
class AFileMarkedUtf8Test : public LayoutsTest {};

TEST_P(AFileMarkedUtf8Test, ThatHoldsAByteThatIsNotFailsNamingItsPlace) {
  const QString name = "AB12_Family_20240106093000.CSV";
  QFile f(examples + "/hub/" + name);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray sent = f.readAll();
  f.close();
  ASSERT_TRUE(sent.contains("Lim Kai Wen"));
  const std::vector<vhtest::MarkedFile> cases = vhtest::MarkedFilesThatAreNotText(sent, "Lim Kai Wen");
  for (const vhtest::MarkedFile& c : thisShard(QList<vhtest::MarkedFile>(cases.begin(), cases.end()))) {
    SCOPED_TRACE(c.what);
    const QString run = layOut();
    const QString family = run + "/import/" + name;
    f.setFileName(family);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_EQ(f.readAll(), sent);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(c.bytes), c.bytes.size());
    f.close();

    EXPECT_EQ(runProgram(run), 2) << lastOutput.toStdString();
    EXPECT_TRUE(lastOutput.contains("kept: " + family + " (failed: refused by its reader: " + c.refusal + ")")) << lastOutput.toStdString();
    EXPECT_TRUE(importFolder(run).contains(name));
    EXPECT_TRUE(runLogs(run).contains("Uploaded Import Family Filename : " + family + " FAILED ")) << runLogs(run).toStdString();
    EXPECT_FALSE(runLogs(run).contains("Uploaded Import Family Filename : " + family + " OK ")) << runLogs(run).toStdString();
    for (const QString& db : databases()) {
      SCOPED_TRACE(db.toStdString());
      EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM FAMILY WHERE NAME LIKE '%' || char(65533) || '%' OR NAME LIKE 'Zed%'").toInt(), 0);
      EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM FAMILY WHERE NAME = 'Lim Mei Xin'").toInt(), 0);
      EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%' || char(65533) || '%'").toInt(), 0);
      EXPECT_GT(scalar(run, db, "SELECT COUNT(*) FROM ERRORLOG WHERE instr(MSG, '" + c.refusal + "') > 0").toInt(), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFileMarkedUtf8Test,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// The import folder is called "a.CSV": every file is read by the reader its own name chooses, so
// the run ends with the rows of the example's own run, and the leave text file, which no reader
// takes, is skipped and kept as there, never read as a text file and deleted.
class AnImportFolderNamedLikeAFileTest : public LayoutsTest {};

TEST_P(AnImportFolderNamedLikeAFileTest, ChoosesNoReader) {
  const QString reference = layOut();
  ASSERT_EQ(runProgram(reference), 0) << lastOutput.toStdString();

  const QString run = layOut();
  const QString folder = run + "/a.CSV", leave = folder + "/AB12_Leave_20240105093000.TXT";
  ASSERT_TRUE(QDir().rename(run + "/import", folder));
  for (const QString& db : databases())
    scalar(run, db, "UPDATE PSPARA SET PARAMETER = REPLACE(PARAMETER, '" + run + "/import', '" + folder + "') WHERE CODE = 'INTERFAC'");
  EXPECT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_EQ(QDir(folder).entryList({"*.CSV", "*.TXT", "*.XLS", "*.XLSX"}, QDir::Files).join(' '), "AB12_Leave_20240105093000.TXT");
  EXPECT_TRUE(lastOutput.contains("kept: " + leave + " (not read by this run)")) << lastOutput.toStdString();
  EXPECT_TRUE(runLogs(run).contains("Uploaded Import Leave 2 Filename : " + leave + " SKIPPED ")) << runLogs(run).toStdString();
  EXPECT_FALSE(runLogs(run).contains("Uploaded Import Leave 2 Filename : " + leave + " OK ")) << runLogs(run).toStdString();
  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    QStringList got = rows(run, db, false);
    got.replaceInStrings("RUN/a.CSV", "RUN/import");  // the switches naming the folder
    expectSameRows(got, rows(reference, db, false));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AnImportFolderNamedLikeAFileTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 1)), layoutAndShard);

}  // namespace
