// The import logs: error rows and their suppression, file-set counts, the log report, the post
// error of the employee table, the opening of the log datasets and the two PDF listings.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "import/ReaderFixtures.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

using vhtest::ImportScreen;

namespace {

// Runs the named tool found on the search path and returns its standard output, or an empty string
// when it does not finish within 30 seconds or exits with a nonzero code, so callers see any
// failure as empty text.
QString runTool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(tool), args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the count from the "Pages:" line of pdfinfo's output, so "Pages:   3" gives 3; it gives -1
// when the line is absent, including when the tool failed and returned empty text.
int pdfPages(const QString& pdf) {
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(runTool("pdfinfo", {pdf}));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// With "-layout" the text keeps its columns on shared lines, and "-" sends it to standard output
// for runTool to capture.
QString pdfText(const QString& pdf) { return runTool("pdftotext", {"-layout", pdf, "-"}); }

// The PDF tests need both tools and skip themselves when either one cannot be found.
bool havePoppler() {
  return !QStandardPaths::findExecutable("pdftotext").isEmpty() && !QStandardPaths::findExecutable("pdfinfo").isEmpty();
}

// A row with a file name gets " Filename : " and that name appended to MSG, and DOCUMENT_LOOP
// takes the FileLoopId set at the time of writing.
TEST(ImportLogs, ErrorRowColumnsAndFileName) {
  ImportScreen s;
  s.state().FileLoopId = 2;
  s.session->WriteErrorLog("Employee# E1 Error 1001", "/in/emp.csv", false, "ERROR");
  s.session->WriteErrorLog("Copy File fail /out/x", "", false, "ERROR");
  vh::db::Query q(&s.connection(), "SELECT * FROM ERRORLOG");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName("USERID").AsString(), "SYSTEM");
  EXPECT_EQ(q.FieldByName("MSG").AsString(), "Employee# E1 Error 1001 Filename : /in/emp.csv");
  EXPECT_EQ(q.FieldByName("FILENAME").AsString(), "/in/emp.csv");
  EXPECT_EQ(q.FieldByName("DOCUMENT_LOOP").AsInteger(), 2);
  q.Next();
  EXPECT_EQ(q.FieldByName("MSG").AsString(), "Copy File fail /out/x");  // no file name: the message alone
  // RowFailed ends at 1 although two rows were written, while ErrorLogRowCount counts both rows.
  EXPECT_EQ(s.state().RowFailed, 1);
  EXPECT_EQ(s.session->ErrorLogRowCount(), 2);
}

TEST(ImportLogs, UnforcedRowsAreHeldBackWhileRulesExist) {
  ImportScreen s;
  // While HasRules answers true, a row written with the third argument false is held back; a row
  // written with it true still goes in.
  s.session->Logs().HasRules = [] { return true; };
  s.session->WriteErrorLog("checked by the rules", "", false, "ERROR");
  // The held-back row is not counted as a failure either.
  EXPECT_EQ(s.state().RowFailed, 0);
  s.session->WriteErrorLog("Operation aborted", "f.csv", true, "ERROR");
  EXPECT_EQ(s.errorRows(), QStringList({"Operation aborted Filename : f.csv"}));
}

// The row of user OTHER shows which rows survive the opening, and the SYSTEM row has no
// DOCUMENT_LOOP value.
TEST(ImportLogs, FileSetCountAndOpeningTheLogs) {
  ImportScreen s;
  s.connection().execSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('OTHER', 'kept')");
  s.connection().execSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('SYSTEM', 'rule engine row')");
  s.state().FileLoopId = 1;
  s.session->WriteErrorLog("a", "", false, "ERROR");
  s.session->WriteErrorLog("b", "", false, "ERROR");
  s.state().FileLoopId = 2;
  s.session->WriteErrorLog("c", "", false, "ERROR");
  EXPECT_EQ(s.session->CountFileSetErrors(), 1);  // this file set's own rows only
  // The count is four: the SYSTEM row inserted directly plus the three rows written by the
  // session.
  EXPECT_EQ(s.session->ErrorLogRowCount(), 4);    // every row of the run user
  s.session->WriteLogLine("line");
  // Opening the datasets empties LOG and drops the SYSTEM rows, while OTHER's row stays.
  s.session->OpenLogDatasets();
  EXPECT_TRUE(s.logLines().isEmpty());
  EXPECT_EQ(s.errorRows(), QStringList({"kept"}));
  EXPECT_EQ(s.session->ErrorLogRowCount(), 0);
}

TEST(ImportLogs, LogLinesKeepTheirOrderAndWidth) {
  ImportScreen s;
  QStringList expected;
  // 5000 lines are enough to cross batch boundaries, so the test also checks that order is kept
  // from one batch to the next.
  for (int i = 0; i < 5000; ++i) expected << QString("line %1").arg(i);
  for (const QString& l : expected) s.session->WriteLogLine(l);
  // 300 characters plus trailing blanks come back as the first 254 characters, with no blanks.
  s.session->WriteLogLine(QString(300, 'x') + "   ");
  expected << QString(254, 'x');  // cut to the column's width
  EXPECT_EQ(s.logLines(), expected);
}

// Log lines written inside a transaction that is then rolled back must still be stored.
TEST(ImportLogs, LogLinesOutliveARolledBackRow) {
  ImportScreen s;
  vh::db::Connection& c = s.connection();
  c.beginTransaction();  // the file set
  s.session->WriteLogLine("before the row");
  c.beginTransaction();  // one employee row, long enough to fill a batch, then rolled back
  for (int i = 0; i < 5000; ++i) s.session->WriteLogLine(QStringLiteral("Field Name : %1").arg(i));
  c.rollback();
  s.session->WriteLogLine("after the row");
  c.commit();
  // The lines are written in batches, so the last batch is flushed before counting; 5002 is the
  // 5000 rolled-back lines plus the lines before and after.
  s.session->Logs().FlushLog();
  vh::db::Query q(&c, "SELECT COUNT(*) FROM LOG");
  q.Open();
  EXPECT_EQ(q.FieldAt(0).AsInteger(), 5002);
}

TEST(ImportLogs, LogReportDetailsNameTheEmployee) {
  // In unattended mode dialogs are recorded instead of shown; the mode is set back to Auto at the
  // end so other tests are not affected.
  vh::dialogs::setMode(vh::dialogs::Mode::Unattended);
  vh::dialogs::clearRecorded();
  ImportScreen s({{"LOGREPORT", ""}});
  vh::ImportRunState& st = s.state();
  st.LogReport = true;
  s.connection().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, COMPANY_CODE) VALUES ('E1', 'LIM AH KOW', 'C1')");
  s.connection().execSql("INSERT INTO EMPMISC (EMP_NO, CHAR1) VALUES ('E1', 'GP01')");

  // Before any reader names the kind: the box is recorded, the row written, no detail row.
  st.RowEmpNo = "E1";
  s.session->WriteErrorLog("early", "", false, "ERROR");
  // While LogKind is blank, only the blank-template box is recorded and the error row is still
  // written.
  EXPECT_EQ(vh::dialogs::recorded(), QStringList({"ERROR 1. Template ID is blank!"}));
  EXPECT_EQ(s.errorRows(), QStringList({"early"}));

  st.LogKind = "EMPLOYEE";
  s.session->WriteErrorLog("no header yet", "", false, "ERROR");  // a kind without header row: no detail
  // Writing the header returns true, and error rows written after it get detail rows.
  EXPECT_TRUE(s.session->WriteLogHeader("EMPLOYEE", "/in/e.csv", 0, 0));
  s.session->WriteErrorLog("bad", "/in/e.csv", false, "ERROR");
  st.RowEmpNo = "E9";
  s.session->WriteErrorLog("unknown", "", false, "ERROR");
  // A second header call for the same kind updates the one header row: 5 processed and 2 failed
  // give TOTAL_PASS 3.
  s.session->WriteLogHeader("EMPLOYEE", "/in/e.csv", 5, 2);

  vh::db::Query d(&s.connection(), "SELECT * FROM ERRORLOGDETAIL");
  d.Open();
  ASSERT_EQ(d.RecordCount(), 2);
  vh::db::Query h(&s.connection(), "SELECT * FROM ERRORLOGHD");
  h.Open();
  ASSERT_EQ(h.RecordCount(), 1);
  EXPECT_EQ(h.FieldByName("TOTAL_PASS").AsInteger(), 3);
  // Each detail row carries the ID of its kind's header row.
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), h.FieldByName("ID").AsInteger());
  EXPECT_EQ(d.FieldByName("TEMPLATEID").AsString(), "EMPLOYEE");
  EXPECT_EQ(d.FieldByName("COMPANY").AsString(), "C1");
  EXPECT_EQ(d.FieldByName("EMP_NO").AsString(), "E1");
  EXPECT_EQ(d.FieldByName("ALTERNATE_ID").AsString(), "GP01");
  EXPECT_EQ(d.FieldByName("EMP_NAME").AsString(), "LIM AH KOW");
  EXPECT_EQ(d.FieldByName("ERROR").AsString(), "bad Filename : /in/e.csv");
  d.Next();
  // E9 has no EMPLOYEE or EMPMISC row, so its company, name and alternate ID are blank.
  EXPECT_EQ(d.FieldByName("EMP_NO").AsString(), "E9");
  EXPECT_EQ(d.FieldByName("COMPANY").AsString(), "");
  EXPECT_EQ(d.FieldByName("EMP_NAME").AsString(), "");
  EXPECT_EQ(d.FieldByName("ALTERNATE_ID").AsString(), "");

  // Clearing the report empties both the header table and the detail table.
  s.session->ClearLogReport();
  EXPECT_TRUE(s.column("SELECT TEMPLATEID FROM ERRORLOGHD", "TEMPLATEID").isEmpty());
  EXPECT_TRUE(s.column("SELECT ERROR FROM ERRORLOGDETAIL", "ERROR").isEmpty());
  vh::dialogs::clearRecorded();
  vh::dialogs::setMode(vh::dialogs::Mode::Auto);
}

TEST(ImportLogs, FailedEmployeePostIsReportedWithTheDatabaseMessage) {
  ImportScreen s;
  // The failed post is still written even though HasRules makes the session hold back unforced
  // rows.
  s.session->Logs().HasRules = [] { return true; };  // even while unforced rows are held back
  // The trigger makes every EMPLOYEE insert fail with its own message, and the report row must
  // carry that message.
  s.connection().execSql("CREATE TRIGGER refuse BEFORE INSERT ON EMPLOYEE BEGIN SELECT RAISE(ABORT, 'employee refused'); END");
  s.state().RowEmpNo = "E7";
  vh::db::Table& emp = s.session->AdsTableEmp;
  emp.Open();
  emp.Append();
  emp.FieldByName("EMP_NO").SetAsString("E7");
  EXPECT_THROW(emp.Post(), vh::db::DbAbort);
  // Cancel discards the append that failed before the error rows are read.
  emp.Cancel();
  const QStringList rows = s.errorRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0].startsWith("Employee# E7 Error ")) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].contains("employee refused")) << rows[0].toStdString();
}

TEST(ImportLogs, ErrorListingPdf) {
  if (!havePoppler()) GTEST_SKIP() << "poppler's pdftotext and pdfinfo are not installed";
  ImportScreen s;
  // The company name comes from this hook and appears in the listing's heading.
  s.session->Logs().CompanyName = [] { return QStringLiteral("ACME PTE LTD"); };
  // 120 rows are enough to fill more than one page.
  for (int i = 1; i <= 120; ++i) s.session->WriteErrorLog(QString("Employee# E%1 Invalid Date value : 31/02/2020").arg(i), "", false, "ERROR");
  const QString pdf = s.tmp.filePath("ERRORLOG_test.PDF");
  QString error;
  ASSERT_TRUE(s.session->PrintErrorListing(pdf, &error)) << error.toStdString();
  const int pages = pdfPages(pdf);
  EXPECT_GE(pages, 2);
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains("ACME PTE LTD"));
  EXPECT_TRUE(text.contains("ERROR LISTING"));
  EXPECT_TRUE(text.contains("MSG"));
  EXPECT_TRUE(text.contains("Employee# E1 Invalid Date value : 31/02/2020"));
  EXPECT_TRUE(text.contains("Employee# E120 Invalid Date value : 31/02/2020"));
  // The footer's total must match the page count that pdfinfo reports.
  EXPECT_TRUE(text.contains(QString("Page 1 of %1").arg(pages)));
  EXPECT_TRUE(QRegularExpression("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d").match(text).hasMatch());
}

TEST(ImportLogs, KindListingPdf) {
  if (!havePoppler()) GTEST_SKIP() << "poppler's pdftotext and pdfinfo are not installed";
  ImportScreen s({{"LOGREPORT", ""}});
  vh::ImportRunState& st = s.state();
  st.LogReport = true;
  // The company code keeps its leading zeros, and the listing shows it as "'007".
  s.connection().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, COMPANY_CODE) VALUES ('E1', 'LIM AH KOW', '007')");
  // 4 processed with 1 failed is expected to print "Record Passed : 3".
  s.session->WriteLogHeader("EMP_PROS", "/in/career.csv", 4, 1);
  st.LogKind = "EMP_PROS";
  st.RowEmpNo = "E1";
  s.session->WriteErrorLog("Employee#E1 Invalid Date value : 31/02/2020", "", false, "ERROR");
  // Each listing is written as a PDF in LogDir and its path is appended to LogFilesToMail, in the
  // order the listings were printed.
  s.session->PrintKindListing(st.LogDir, "EMP_PROS", "EMP_PROS_LOG");
  // A kind without errors still gets its listing, with its totals and one empty line.
  s.session->WriteLogHeader("FAMILY", "/in/family.csv", 2, 0);
  s.session->PrintKindListing(st.LogDir, "FAMILY", "FAMILY_LOG");

  ASSERT_EQ(st.LogFilesToMail.size(), 2);
  const QString career = st.LogFilesToMail[0];
  // The file name is the prefix given, then eight digits, a space and six digits, and ".PDF".
  EXPECT_TRUE(QRegularExpression("/EMP_PROS_LOG\\d{8} \\d{6}\\.PDF$").match(career).hasMatch()) << career.toStdString();
  EXPECT_EQ(pdfPages(career), 1);
  const QString text = pdfText(career);
  for (const char* t : {"EMPLOYEE FILE ERROR LISTING", "Company ID", "Employee#", "GPID#", "EMPLOYEE NAME", "ERROR MESSAGE",
                        "'007", "LIM AH KOW", "Employee#E1 Invalid Date value : 31/02/2020",                         "Record Processed : 4", "Record Passed : 3", "Record Failed: 1",
                        "Processed Filename : /in/career.csv", "Page 1 of 1", "KORVOSOFT"})
    EXPECT_TRUE(text.contains(t)) << t << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("Processing\\s+Status :")));  // the extraction may merge its two blanks
  const QString family = pdfText(st.LogFilesToMail[1]);
  EXPECT_TRUE(family.contains("Record Processed : 2"));
  EXPECT_TRUE(family.contains("Processed Filename : /in/family.csv"));
  // A kind with no errors gets one detail row whose ERROR is empty, which is the empty line its
  // listing shows.
  EXPECT_EQ(s.column("SELECT ERROR FROM ERRORLOGDETAIL WHERE TEMPLATEID='FAMILY'", "ERROR"), QStringList({""}));
}

}  // namespace
