// The import template builder (a kind's IMPORT rows from a file's heading row), the heading check
// of a file set, and the file-name check of the VALIDATE_ switches.
#include <QDir>
#include <QLineEdit>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include "import/RunFixtures.h"
#include "import/run/RunLogs.h"
#include "tests/platform/db/OtherWriter.h"
#include "tests/support/MarkedFiles.h"

using namespace vhtest;

namespace {

struct BuiltRow {
  QString field, type, size, status, excelCol;
  int seq = 0;
  bool operator==(const BuiltRow&) const = default;
};
std::ostream& operator<<(std::ostream& os, const BuiltRow& r) {
  return os << "{" << r.field.toStdString() << " " << r.type.toStdString() << " " << r.size.toStdString() << " "
            << r.status.toStdString() << " " << r.excelCol.toStdString() << " " << r.seq << "}";
}

class TemplateBuilderTest : public RunFixture {
 protected:
  std::vector<BuiltRow> rows(const QString& kind) {
    vh::db::Query q(&db(), "SELECT * FROM IMPORT WHERE SECTION=:S ORDER BY SEQ_NO");
    q.ParamByName("S", kind);
    q.Open();
    std::vector<BuiltRow> out;
    for (q.First(); !q.Eof(); q.Next()) {
      EXPECT_EQ(q.FieldByName("DATABASE").AsString(), kind);
      out.push_back({q.FieldByName("Field Name").AsString(), q.FieldByName("TYPE").AsString(), q.FieldByName("SIZE").AsString(),
                     q.FieldByName("STATUS").AsString(), q.FieldByName("EXCEL_COL").AsString(),
                     static_cast<int>(q.FieldByName("SEQ_NO").AsInteger())});
    }
    return out;
  }
  QStringList errorRows() {
    vh::db::Query q(&db(), "SELECT MSG FROM ERRORLOG ORDER BY ROWID");
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName("MSG").AsString();
    return out;
  }
  void oldTemplate(const QString& kind) {
    db().execSql("INSERT INTO IMPORT (SECTION, DATABASE, SEQ_NO, \"Field Name\", TYPE, VALIDATION_RULE) VALUES (:S, :S, 1, 'EMP_NO', 'A', 'NOTBLANK')",
                 {{"S", kind}});
  }
};

// What another program reads of a table's one column, in order, through SQLite's own locking.
QStringList readByAnotherProgram(const QString& database, const QString& sql) {
  QProcess p;
  p.start("python3", {"-c",
                      "import sqlite3, sys\n"
                      "c = sqlite3.connect(sys.argv[1], timeout=30)\n"
                      "print(','.join(str(r[0]) for r in c.execute(sys.argv[2])))\n",
                      database, sql});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {"<failed: " + QString::fromUtf8(p.readAllStandardError()) + ">"};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u',');
}

}  // namespace

TEST_F(TemplateBuilderTest, AHeadingRowBecomesTheKindsTemplateInColumnOrder) {
  open({});
  oldTemplate("EMPLOYEE");
  writeFile(in("emp.csv"),
            "EMP_NO,\"Emp_Name\",SHIFT WORKER,,education_code,HIRED_DATE,\"BAD,ONE\",BASE_WAGE,NO_SUCH\r\nE1,x\r\n");
  ASSERT_TRUE(session->BuildImportTemplate("N", "EMPLOYEE", "\"" + in("emp.csv") + "\""));

  const std::vector<BuiltRow> want = {
      {"EMP_NO", "A", "12", "Passed", "A", 2},
      {"EMP_NAME", "A", "80", "Passed", "B", 3},
      {"NK_NO", "A", "20", "Passed", "C", 4},
      {"EDUCATION_C0DE", "A", "8", "Passed", "E", 5},
      {"HIRED_DATE", "D", "0", "Passed", "F", 6},
      {"BAD,ONE", "A", "12", "ERR 100.Unable to locate Field name:BAD,ONE", "G", 7},
      {"BASE_WAGE", "A", "0", "Passed", "H", 8},
      {"NO_SUCH", "A", "12", "ERR 100.Unable to locate Field name:NO_SUCH", "I", 9},
  };
  EXPECT_EQ(rows("EMPLOYEE"), want);
  EXPECT_EQ(errorRows(), QStringList({"ERR 100.Unable to locate Field name:BAD,ONE Filename : " + in("emp.csv"),
                                      "ERR 100.Unable to locate Field name:NO_SUCH Filename : " + in("emp.csv")}));
}

TEST_F(TemplateBuilderTest, TheWalkPassesTenBlanksAndNamesColumnsPastZ) {
  open({});
  QStringList headings;
  for (int i = 0; i < 30; ++i) headings << (i % 3 == 1 ? QString() : "C" + QString::number(i));
  // 10 blanks so far, then 11 more headings; the eleventh blank ends the walk.
  headings << "" << "AFTER_ELEVENTH_BLANK";
  writeFile(in("wide.csv"), headings.join(',').toUtf8() + "\r\n");
  ASSERT_TRUE(session->BuildImportTemplate("N", "FAMILY", in("wide.csv")));
  const auto built = rows("FAMILY");
  ASSERT_EQ(built.size(), 20u);
  EXPECT_EQ(built.back().field, "C29");
  EXPECT_EQ(built.back().excelCol, "AD");
  EXPECT_EQ(built.back().seq, 21);
}

TEST_F(TemplateBuilderTest, NoHeadingMayNameAKeyAutoIncrementOrSystemColumn) {
  open({});
  writeFile(in("career.csv"), "EMP_CODE,ID,rowid,IMPORT_YEAR,CODE\r\n");
  ASSERT_TRUE(session->BuildImportTemplate("N", "EMP_PROS", in("career.csv")));
  const auto built = rows("EMP_PROS");
  ASSERT_EQ(built.size(), 5u);
  EXPECT_EQ(built[0].field, "EMP_CODE");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(built[i].field, "") << i;  // the cell is read in its place and written nowhere
    EXPECT_TRUE(built[i].status.startsWith("ERR 101.Field name not importable:")) << i;
  }
  EXPECT_EQ(built[4].field, "CODE");
  EXPECT_EQ(built[4].excelCol, "E");
}

TEST_F(TemplateBuilderTest, AFileWhoseHeadingsCannotBeReadKeepsTheOldTemplate) {
  open({});
  struct Case {
    const char* what;
    QString file;
  };
  writeFile(in("empty-heading.csv"), ",,,\r\nE1,x\r\n");
  writeFile(in("empty.csv"), "");
  const Case cases[] = {
      {"empty heading row", in("empty-heading.csv")},
      {"empty file", in("empty.csv")},
      {"missing file", in("gone.csv")},
      {"missing workbook", in("book.xlsx")},
  };
  oldTemplate("EMPLOYEE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().execSql("DELETE FROM ERRORLOG");
    EXPECT_FALSE(session->BuildImportTemplate("N", "EMPLOYEE", c.file));
    ASSERT_EQ(rows("EMPLOYEE").size(), 1u);
    EXPECT_EQ(rows("EMPLOYEE")[0].field, "EMP_NO");
    const QStringList errors = errorRows();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Cannot read the heading row of the EMPLOYEE file: ")) << errors[0].toStdString();
  }
  // A workbook reader, once connected, gives the heading row; a wrapped heading is joined.
  session->ReadWorkbookHeadings = [](const QString&, QStringList& h, QString*) {
    h = {"EMP_NO", "EMP_\nNAME"};
    return true;
  };
  EXPECT_TRUE(session->BuildImportTemplate("Y", "EMPLOYEE", in("book.xlsx")));
  ASSERT_EQ(rows("EMPLOYEE").size(), 2u);
  EXPECT_EQ(rows("EMPLOYEE")[1].field, "EMP_NAME");
  EXPECT_TRUE(vh::dialogs::recorded().contains(" Import Template OK!"));

  // Without a reader of its own the screen reads the workbook's first row through the workbook layer.
  session->ReadWorkbookHeadings = nullptr;
  const QString book = QStringLiteral(VH_SOURCE_DIR "/examples/hub/AB12_EEMaster_20240108093000.XLSX");
  EXPECT_TRUE(session->BuildImportTemplate("N", "EMPLOYEE", book));
  const auto built = rows("EMPLOYEE");
  ASSERT_GT(built.size(), 3u);
  EXPECT_EQ(built[0].field, "EMP_NO");
  EXPECT_EQ(built[0].excelCol, "A");
}

// The builder reads its file as the readers do, by the single-name open: a symbolic link, a FIFO
// (never waited on) and a second name of a file are refused with the reason, and the kind keeps its
// template. A second name may be the payroll database's own file: opening and closing it would drop
// this program's locks on the database, and another program's commit made after that would be
// lost under this program's next one. Both commits stand.
TEST_F(TemplateBuilderTest, AFileIsNeverReadThroughALinkOrASecondName) {
  open({});
  oldTemplate("EMPLOYEE");
  db().execSql("CREATE TABLE OTHER_PROGRAM (N INTEGER)");
  db().execSql("INSERT INTO OTHER_PROGRAM (N) VALUES (0)");
  const QString database = vh::db::databaseFileFor(db().ConnectPath);
  writeFile(path("outside.csv"), "EMP_NO,EMP_NAME\r\n");
  ASSERT_EQ(::symlink(path("outside.csv").toUtf8().constData(), in("link.csv").toUtf8().constData()), 0);
  ASSERT_EQ(::mkfifo(in("fifo.csv").toUtf8().constData(), 0600), 0);
  for (const char* name : {"second.csv", "second.xlsx"})
    ASSERT_EQ(::link(database.toUtf8().constData(), in(name).toUtf8().constData()), 0);
  struct Case {
    const char* name;
    const char* why;
  };
  for (const Case& c : {Case{"link.csv", "symbolic link, not followed"}, Case{"second.csv", "a file with other names (hard links)"},
                        Case{"second.xlsx", "a file with other names (hard links)"}, Case{"fifo.csv", "not a regular file"}}) {
    SCOPED_TRACE(c.name);
    db().execSql("DELETE FROM ERRORLOG");
    EXPECT_FALSE(session->BuildImportTemplate("N", "EMPLOYEE", in(c.name)));
    EXPECT_EQ(rows("EMPLOYEE").size(), 1u);
    EXPECT_EQ(errorRows(), QStringList({"Cannot read the heading row of the EMPLOYEE file: Cannot read file : " +
                                        QString::fromLatin1(c.why) + " Filename : " + in(c.name)}));
  }

  vhtest::OtherWriter first(database, "INSERT INTO OTHER_PROGRAM (N) VALUES (10)", 0, 0, 1);
  ASSERT_TRUE(first.started() && first.finish());
  db().execSql("INSERT INTO OTHER_PROGRAM (N) VALUES (1)");
  vhtest::OtherWriter second(database, "INSERT INTO OTHER_PROGRAM (N) VALUES (20)", 0, 0, 1);
  ASSERT_TRUE(second.started() && second.finish());
  EXPECT_EQ(readByAnotherProgram(database, "SELECT N FROM OTHER_PROGRAM ORDER BY N"), QStringList({"0", "1", "10", "20"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM OTHER_PROGRAM"), 4);
}

// A heading row read from a file whose UTF-8 byte-order mark its bytes do not bear out, or that the
// mark does not make text (a NUL byte or control characters in a column name), builds nothing: the
// file is refused with the place of its first byte at fault, and the kind keeps its template (never
// a column name holding a replacement character or with a byte of it dropped).
TEST_F(TemplateBuilderTest, AFileMarkedUtf8ThatHoldsOtherBytesKeepsTheTemplate) {
  open({});
  oldTemplate("EMPLOYEE");
  writeFile(in("emp.csv"), "\xEF\xBB\xBF" "EMP_NO,EMP_N\xC1ME\r\nE1,Ann\r\n");
  EXPECT_FALSE(session->BuildImportTemplate("N", "EMPLOYEE", in("emp.csv")));
  EXPECT_EQ(rows("EMPLOYEE"), (std::vector<BuiltRow>{{"EMP_NO", "A", "", "", "", 1}}));
  EXPECT_EQ(errorRows(), QStringList({"Cannot read the heading row of the EMPLOYEE file: File starts with a UTF-8 byte-order mark, but "
                                      "byte 0xC1 at line 1 (byte offset 15 from the start of the file) is not UTF-8; save it as UTF-8 "
                                      "text, or as ANSI text without the mark Filename : " + in("emp.csv")}));
  for (const vhtest::MarkedFile& c : vhtest::MarkedFilesThatAreNotText("EMP_NO,EMP_NAME\r\nE1,Ann\r\n", "EMP_NAME")) {
    SCOPED_TRACE(c.what);
    db().execSql("DELETE FROM ERRORLOG");
    writeFile(in("emp.csv"), c.bytes);
    EXPECT_FALSE(session->BuildImportTemplate("N", "EMPLOYEE", in("emp.csv")));
    EXPECT_EQ(rows("EMPLOYEE"), (std::vector<BuiltRow>{{"EMP_NO", "A", "", "", "", 1}}));
    EXPECT_EQ(errorRows(), QStringList({"Cannot read the heading row of the EMPLOYEE file: " + c.refusal + " Filename : " + in("emp.csv")}));
  }
}

TEST_F(TemplateBuilderTest, TheHeadingCheckFailsTheSetWhenAHeadingNamesNoColumn) {
  open({{"LOGDIR", path("logs")}});
  session->State.ReportOutputFile = vh::FileSetErrorListingName(now);
  session->FileListBox1.setDirectory(path("in"));
  writeFile(in("emp.csv"), "EMP_NO,EMP_NAME\r\n");
  writeFile(in("fam.csv"), "EMP_CODE,NOT_A_COLUMN\r\n");
  session->State.Files.Employee = in("emp.csv");
  EXPECT_TRUE(session->CheckFileHeadings());

  session->State.Files.Family = in("fam.csv");
  EXPECT_FALSE(session->CheckFileHeadings());
  EXPECT_TRUE(QFile::exists(in(session->State.ReportOutputFile)));
}

TEST_F(TemplateBuilderTest, FileNamesAreCheckedAgainstTheSwitchPrefix) {
  open({});
  db().execSql("INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', 'VALIDATE_EMPL', 'EMP', '.CSV')");
  db().execSql("INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', 'VALIDATE_FAMILY', '', '.CSV')");
  session->LoadSwitches();
  EXPECT_TRUE(session->CheckFileName("VALIDATE_EMPL", in("emp_2020.csv")));
  EXPECT_TRUE(session->CheckFileName("VALIDATE_EMPL", ""));
  EXPECT_TRUE(session->CheckFileName("VALIDATE_FAMILY", in("anything.csv")));
  EXPECT_FALSE(session->CheckFileName("VALIDATE_CAREER", in("x.csv")));
  try {
    session->CheckFileName("VALIDATE_EMPL", in("HR_EMP.CSV"));
    FAIL() << "accepted";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Validate Code :VALIDATE_EMPL Invalid Filename : HR_EMP.CSV");
  }
}
