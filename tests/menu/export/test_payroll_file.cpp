// The outbound payroll file on a small database: its lines byte for byte, a second run on the same
// object, and the runs that must write nothing.
#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include "menu/export/PayrollFile.h"
#include "platform/files/SafeFiles.h"
#include "tests/menu/export/ExportFixture.h"

namespace {

using vh::menu::ExportResult;
using vh::menu::PayrollFile;
using vh::menu::PayrollFileRequest;

// February 2016: E01's bonus lines sum to 150, E02's allowance lines cancel out (its salary line of 0
// is left out before summing), E02's overtime and
// E03's only code are not in the code map, E04 has history lines but no header in the period and E05
// a header but no EMPLOYEE row.
class PayrollFileTest : public vhtest::ExportFixture {
 protected:
  QString target;
  void SetUp() override {
    ExportFixture::SetUp();
    target = tmp.filePath(QStringLiteral("OUT.TXT"));
    templateRow("QUENBYH1", 1, "", "", "FIX", "", "H", ";");
    templateRow("QUENBYH1", 2, "", "", "STDATE", "dd/mm/yyyy", "", ";");
    templateRow("QUENBYH1", 3, "", "", "EDDATE", "yyyymmdd", "", ";");
    templateRow("QUENBYH1", 4, "", "", "FIX", "", "Société Générale");
    templateRow("QUENBYH2", 1, "", "", "EMPCODE", "", "", "|");
    templateRow("QUENBYH2", 2, "", "", "AMOUNT", "", "", "|");
    templateRow("QUENBYH2", 3, "", "", "CODE", "", "", "|");
    templateRow("QUENBYH2", 4, "", "", "FREQ", "", "", "|");
    templateRow("QUENBYH2", 5, "", "", "UNKNOWN", "", "", "END");
    templateRow("QUENBY", 1, "", "", "EMPCODE", "", "", ",");
    templateRow("QUENBY", 2, "", "", "CODE", "", "", ",");
    templateRow("QUENBY", 3, "", "", "AMOUNT", "", "", "");
    templateRow("QUENBY", 4, "", "", "FREQ", "", "", "");
    codeMap("ALW", "A9", 0, "M");
    codeMap("BON", "B1", 0, "");
    codeMap("DED", "D7", 0, "");
    codeMap("SAL", "S1", 0, "");
    for (const char* e : {"E01", "E02", "E03", "E04"}) employee(e, QDate(2010, 1, 4), QDate(), "CO1", e == QByteArray("E03") ? "OPS" : "FIN");
    for (const char* e : {"E02", "E01", "E03", "E05"})
      exec("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE) VALUES ('201602', '1', :E)", {{"E", e}});
    exec("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE) VALUES ('201601', '1', 'E04')");
    const struct {
      const char *emp, *code;
      double amount;
      const char* period;
    } lines[] = {{"E01", "BON", 100, "201602"},  {"E01", "BON", 50, "201602"},   {"E01", "SAL", 7, "201602"},
                 {"E01", "DED", -1234.5, "201602"}, {"E01", "BON", 999, "201601"}, {"E02", "ALW", 100, "201602"},
                 {"E02", "ALW", -100, "201602"}, {"E02", "OT", 12, "201602"},    {"E02", "SAL", 0, "201602"}, {"E02", "SAL", 55, "201602"},
                 {"E03", "XYZ", 5, "201602"},    {"E04", "SAL", 8, "201602"},    {"E05", "SAL", 9, "201602"}};
    for (const auto& l : lines)
      exec("INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT) VALUES (:E, :P, '1', :C, :A)",
           {{"E", l.emp}, {"P", l.period}, {"C", l.code}, {"A", l.amount}});
  }
  ExportResult run(PayrollFile& f, const PayrollFileRequest& r) { return f.ExportPayrollFile(r); }
};

TEST_F(PayrollFileTest, WritesTheHeadingAndDetailLinesByteForByte) {
  PayrollFile file(db, stopAt(0));
  ASSERT_EQ(run(file, {"\"" + target + "\"", 201602, {}}), ExportResult::Completed) << boxes.join('\n').toStdString();
  EXPECT_EQ(file.FileName, target);  // without its double quotes
  // Windows-1252 (é is E9), CR LF after every line; the heading lines see no employee, an amount of
  // 0 and the first code map row (ALW); 0.00 for codes whose lines cancel out; E03 counts, no line.
  const QByteArray expected =
      "H;01/02/2016;20160229;Soci\xE9t\xE9 G\xE9n\xE9rale\r\n"
      "|0.00|A9|M|END\r\n"
      "E01,B1,150.00\r\n"
      "E01,D7,-1234.50\r\n"
      "E01,S1,7.00\r\n"
      "E02,A9,0.00M\r\n"
      "E02,S1,55.00\r\n";
  EXPECT_EQ(fileBytes(target), expected);
  EXPECT_EQ(boxes, QStringList{"Download completed!  Records count: 3 employees, 5 detail lines"});
  EXPECT_EQ(file.EmployeesVisited, 3);

  // A second run on the same object starts its heading lines afresh (not from E03, 55.00 and the
  // map row of SAL that the first run ended on), and the host's condition narrows the employees.
  boxes.clear();
  ASSERT_EQ(run(file, {target, 201602, "AND EMPLOYEE.DEPARTMENT_CODE='FIN'"}), ExportResult::Completed);
  EXPECT_EQ(fileBytes(target), expected);
  EXPECT_EQ(boxes, QStringList{"Download completed!  Records count: 2 employees, 5 detail lines"});
}

TEST_F(PayrollFileTest, AmountsAreRoundedToCentsAwayFromZero) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {{7, "7.00"}, {-1234.5, "-1234.50"}, {0, "0.00"}, {0.005, "0.01"}, {-0.005, "-0.01"}, {-0.0049, "0.00"},
               {1.0049, "1.00"}, {1234567.8951, "1234567.90"}};
  for (const auto& c : cases)
    EXPECT_EQ(vh::menu::AmountText(vh::Currency::fromDouble(c.amount)), QLatin1String(c.text)) << c.amount;
}

// Each of these runs writes nothing: an earlier file of the target's name stays as it was.
TEST_F(PayrollFileTest, ARunThatFailsOrIsCancelledLeavesTheTargetAsItWas) {
  const QByteArray earlier = "an earlier file\r\n";
  const struct {
    const char* what;
    const char* sql;
    int period;
    QString filter;
    int stopStep;
    const char* says;
  } cases[] = {
      {"a code holding the delimiter", "UPDATE PSINTERFACE SET PSCODE = 'B,1' WHERE QZCODE = 'BON'", 201602, {}, 0,
       "The CODE \"B,1\" of the line QUENBY (employee \"E01\", payroll code \"BON\") holds the delimiter \",\""},
      {"a unit holding a line break", "UPDATE PSINTERFACE SET UNIT_VALUES = 'M' || char(13) || char(10) WHERE QZCODE = 'ALW'", 201602,
       {}, 0, "The FREQ \"M\r\n\" of the line QUENBYH2 (employee \"\", payroll code \"ALW\") holds a line break"},
      {"a character the code page lacks", "UPDATE PSINTERFACE SET UNIT_VALUES = 'Ω' WHERE QZCODE = 'ALW'", 201602, {}, 0,
       "the character \"Ω\", which the file's code page (Windows-1252) cannot hold"},
      {"a period that is none", "", 201613, {}, 0, "The payroll period 201613 is not a period"},
      {"two statements as the host's condition", "", 201602, "AND 1=1; DROP TABLE EMPLOYEE", 0, "is not one condition"},
      {"a cancel", "", 201602, {}, 2, "Download cancelled!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db.beginTransaction();
    if (*c.sql) exec(QString::fromUtf8(c.sql));
    writeFile(target, earlier);
    boxes.clear();
    PayrollFile file(db, stopAt(c.stopStep));
    EXPECT_NE(run(file, {target, c.period, c.filter}), ExportResult::Completed);
    EXPECT_TRUE(boxes.join('\n').contains(QString::fromUtf8(c.says))) << boxes.join('\n').toStdString();
    EXPECT_EQ(fileBytes(target), earlier);
    EXPECT_EQ(filesLeft(), QStringList{"OUT.TXT"});
    db.rollback();
  }
}

// The progress window is up before the sums and the employees are read, and the long sums query
// pauses to hear it: the step is asked while the query runs (the database then refuses any other
// statement), and a cancel given there stops the run at once, leaving the file as it was.
TEST_F(PayrollFileTest, TheSumsQueryHearsTheProgressWindowWhileItRuns) {
  exec("INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT) "
       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 400000) "
       "SELECT printf('E%05d', i % 5000), '201602', '1', 'BON', 1 FROM n");
  writeFile(target, "an earlier file\r\n");
  QStringList seen;
  vh::menu::ExportProgress progress{[&](int, const QString&) { seen << QStringLiteral("shown"); },
                                    [&] {
                                      try {
                                        db.scalar(QStringLiteral("SELECT 1"));
                                        seen << QStringLiteral("step");
                                        return true;
                                      } catch (const vh::db::DbError&) {
                                        seen << QStringLiteral("step during a query");
                                        return false;
                                      }
                                    },
                                    [] {}};
  PayrollFile file(db, progress);
  boxes.clear();
  EXPECT_EQ(run(file, {target, 201602, {}}), ExportResult::Cancelled);
  EXPECT_EQ(seen, (QStringList{"shown", "step", "step during a query"}));
  EXPECT_TRUE(boxes.join('\n').contains(QLatin1String("Download cancelled!"))) << boxes.join('\n').toStdString();
  EXPECT_EQ(fileBytes(target), QByteArray("an earlier file\r\n"));
  EXPECT_EQ(filesLeft(), QStringList{"OUT.TXT"});
  // The connection works as before once the run has stopped.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM P_DTRXAW WHERE ALLW_DED_CODE = 'BON'")).toInt(), 400003);
}

// The run is asked last once its file is written whole beside the target, before it takes the
// target's place: a cancel then leaves the earlier file (and no work file), and without one the
// file put in place is the one that stood beside it.
TEST_F(PayrollFileTest, TheLastStepComesOnceTheFileIsWrittenWholeBeforeItIsPutInPlace) {
  lastStepBeforeTheFileIsInPlace(
      target, QStringLiteral("Download cancelled!"),
      [&](vh::menu::ExportProgress progress) {
        PayrollFile file(db, std::move(progress));
        return run(file, {target, 201602, {}});
      },
      [](const QByteArray& bytes) { return bytes.startsWith("H;01/02/2016") && bytes.endsWith("E02,S1,55.00\r\n"); });
}

// A link, a FIFO or a folder at the file's name is neither written through nor replaced (a FIFO is
// never opened, so the screen cannot hang on it), and no work file is left beside it.
TEST_F(PayrollFileTest, ALinkOrFifoAtTheFileIsNeitherFollowedNorReplaced) {
  const QString victim = tmp.filePath("victim.sqlite");
  auto encoded = [](const QString& p) { return QFile::encodeName(p); };
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* says;
    vh::files::Kind left;
  } cases[] = {
      {"a link", [&] { ASSERT_EQ(::symlink(encoded(victim).constData(), encoded(target).constData()), 0); }, "is a symbolic link",
       vh::files::Kind::Link},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(encoded(target).constData(), 0600), 0); }, "is not a regular file", vh::files::Kind::Other},
      {"a folder", [&] { QDir().mkpath(target); }, "is a folder", vh::files::Kind::Directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(victim, "the payroll database");
    c.arrange();
    const QStringList before = filesLeft();
    boxes.clear();
    PayrollFile file(db, stopAt(0));
    EXPECT_EQ(run(file, {target, 201602, {}}), ExportResult::Failed);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QLatin1String(c.says))) << boxes[0].toStdString();
    EXPECT_EQ(fileBytes(victim), QByteArray("the payroll database"));
    EXPECT_EQ(vh::files::KindOf(target), c.left);
    EXPECT_EQ(filesLeft(), before);
    QFile::remove(target);
    QDir(target).removeRecursively();
  }
}

// The file replaces an earlier one whole and takes the user's umask.
TEST_F(PayrollFileTest, TheFileTakesTheUsersUmask) {
  writeFile(target, "an earlier file\r\n");
  ::chmod(QFile::encodeName(target).constData(), 0600);
  const mode_t old = ::umask(027);
  PayrollFile file(db, stopAt(0));
  const ExportResult r = run(file, {target, 201602, {}});
  ::umask(old);
  ASSERT_EQ(r, ExportResult::Completed);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(fileBytes(target).startsWith("H;01/02/2016"));
  EXPECT_EQ(filesLeft(), QStringList{"OUT.TXT"});
}

}  // namespace
