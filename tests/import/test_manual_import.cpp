// The manual import of the session (the screen's own button hands it its page and file names):
// one employee file on the Import File page (validated, then imported only without errors), the
// Interface page's file set, and the customer's e-mail update file.
#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "import/RunFixtures.h"
#include "import/read/TextReader.h"
#include "platform/report/Preview.h"
#include "tests/support/MarkedFiles.h"

using namespace vhtest;

namespace {

using Page = vh::ImportSession::ManualPage;

// The counts a screen would show, as the session hands them over.
struct CountsView : vh::ImportSessionView {
  std::map<QString, int> counts;
  QStringList messages;
  void fileCounted(const QString& label, int count) override { counts[label] = count; }
  void messageAdded(const QString& line) override { messages << line; }
};

// The fixture's session over a fresh database with the given switches.
class ManualImportTest : public RunFixture {
 protected:
  CountsView view;
  void openSession(const SwitchRows& switches) {
    open(switches);
    view.counts.clear();
    view.messages.clear();
    session->View = &view;
  }
  void errorRowOnValidation() {
    onRead = [this](const ReadCall& c) {
      if (c.pass == vh::ImportPass::Validate) db().execSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('SYSTEM', 'bad row')");
      return 3;
    };
  }
};

}  // namespace

TEST_F(ManualImportTest, TheImportFilePageValidatesThenImportsOneEmployeeFile) {
  struct Case {
    const char* what;
    QString file;
    bool validationErrors;
    std::vector<ReadCall> reads;
  };
  const Case cases[] = {
      {"clean text file", "emp.csv", false, {{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, "emp.csv"}, {"TEXT", "EMPLOYEE", vh::ImportPass::Import, "emp.csv"}}},
      {"workbook", "emp.XLSX", false,
       {{"WORKBOOK", "EMPLOYEE", vh::ImportPass::Validate, "emp.XLSX"}, {"WORKBOOK", "EMPLOYEE", vh::ImportPass::Import, "emp.XLSX"}}},
      {"validation errors: nothing imported", "emp.csv", true, {{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, "emp.csv"}}},
      {"a TXT file is read by no reader", "emp.TXT", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openSession({{"LOGDIR", path("logs")}});
    reads.clear();
    vh::dialogs::clearRecorded();
    if (c.validationErrors) errorRowOnValidation();
    else onRead = nullptr;
    // The page opens its file before any reader reads it, so it must be there.
    writeFile(in(c.file));
    session->RunManualImport(Page::ImportFile, in(c.file));

    std::vector<ReadCall> wanted = c.reads;
    for (ReadCall& r : wanted) r.file = in(r.file);
    EXPECT_EQ(reads, wanted);
    EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
    const QStringList listings = QDir(path("logs")).entryList({"ERRORLOG_*.PDF"}, QDir::Files);
    EXPECT_EQ(listings.size(), c.validationErrors ? 1 : 0);
    if (!c.reads.empty()) EXPECT_EQ(view.counts["LabelM1"], c.validationErrors ? 3 : 1);
    QDir(path("logs")).removeRecursively();
    QDir().mkpath(path("logs"));
  }
}

TEST_F(ManualImportTest, TheInterfacePageHandsItsFileSetToTheDispatcher) {
  openSession({{"LOGDIR", path("logs")}, {"HEADER", "YES"}});
  writeFile(in("emp.csv"));
  session->State.Files.Employee = in("emp.csv");
  session->RunManualImport(Page::Interface, QString());
  EXPECT_EQ(reads, (std::vector<ReadCall>{{"TEXT", "EMPLOYEE", vh::ImportPass::Validate, in("emp.csv")}, {"TEXT", "EMPLOYEE", vh::ImportPass::Import, in("emp.csv")}}));
  EXPECT_FALSE(session->State.HeaderNotYes);
  EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
}

// With the customer setting IMPORT_EMAIL the button imports only the e-mail update file named as
// the employee file, whatever page is shown: an employee without an address takes the file's, one
// with an address keeps it, a quoted comma belongs to its field, and an employee not on file is an
// error row naming him and his line.
TEST_F(ManualImportTest, TheEmailUpdateFileGivesAddressesOnlyToEmployeesWithoutOne) {
  openSession({{"COMID", "TORNVAL"}});
  db().execSql("INSERT INTO CUSTOM (PROGRAM) VALUES ('IMPORT_EMAIL')");
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E1', 'ANN')");
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, EMAIL_AC_NO) VALUES ('E2', 'BEN', 'ben@old.test')");
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E3', 'CHE')");
  writeFile(in("email.csv"), "E1,ann@new.test,unused\r\n\"E2\",\"ben@new.test\"\r\nE9,nobody@new.test\r\n\"E3\",\"che,new\r\n");
  session->State.Files.Employee = "\"" + in("email.csv") + "\"";
  session->RunManualImport(Page::ImportFile, QString());
  EXPECT_TRUE(reads.empty());  // no reader, no dispatcher
  vh::db::Query q(&db(), "SELECT EMP_NO, EMAIL_AC_NO FROM EMPLOYEE ORDER BY EMP_NO");
  q.Open();
  QStringList rows;
  for (q.First(); !q.Eof(); q.Next()) rows << q.FieldAt(0).AsString() + "=" + q.FieldAt(1).AsString();
  EXPECT_EQ(rows, QStringList({"E1=ann@new.test", "E2=ben@old.test", "E3="}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'Employee# E9 is not on file%LINE : 3%'"), 1);
  EXPECT_TRUE(logRows().contains("Update Employee# E1"));
  EXPECT_EQ(view.messages, QStringList({"Update Employee# E1", "Update Employee# E2", "Update Employee# E9", "Update Employee# E3"}));
  EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
  EXPECT_EQ(session->State.SwitchTableTag, 1);
}

// Blank lines of the e-mail update file are logged as runs, one row for consecutive ones naming
// the first and how many; the lines after them keep their own numbers.
TEST_F(ManualImportTest, BlankLinesOfTheEmailUpdateFileAreLoggedAsRuns) {
  openSession({});
  db().execSql("INSERT INTO CUSTOM (PROGRAM) VALUES ('IMPORT_EMAIL')");
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E1', 'ANN')");
  writeFile(in("email.csv"), "E1,ann@new.test\r\n\r\n  \r\n\r\nE9,nobody@new.test\r\n\r\nE8,none@new.test\r\n" +
                                 QByteArray("\r\n").repeated(5000));
  session->State.Files.Employee = in("email.csv");
  session->RunManualImport(Page::ImportFile, QString());
  EXPECT_EQ(logRows().filter("Blank line"), QStringList({"Blank line skipped. LINE : 2 Count : 3", "Blank line skipped. LINE : 6",
                                                          "Blank line skipped. LINE : 8 Count : 5000"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'Employee# E9 is not on file%LINE : 5%'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'Employee# E8 is not on file%LINE : 7%'"), 1);
  EXPECT_EQ(db().scalar("SELECT EMAIL_AC_NO FROM EMPLOYEE WHERE EMP_NO = 'E1'").toString(), "ann@new.test");
}

// Someone at the screen sees the manual import's error listing in the preview (from which it can
// be printed or saved), on either page, and no file is written for it; the unattended run's file
// set still prints its listing as a file, preview or not. Without anyone to see a preview the
// manual import writes the file too (the first test).
TEST_F(ManualImportTest, TheManualImportPreviewsItsErrorListing) {
  struct Preview {
    QString caption;
    int rows;
  };
  std::vector<Preview> previews;
  vh::report::setPreviewHandler([&](const vh::report::Report& r, const vh::report::PreviewOptions& o) {
    previews.push_back({o.caption, r.rowCount()});
  });
  struct Restore {
    ~Restore() { vh::report::setPreviewHandler({}); }
  } restore;
  auto listings = [this] { return QDir(path("logs")).entryList({"ERRORLOG_*.PDF"}, QDir::Files); };

  for (const Page page : {Page::ImportFile, Page::Interface}) {
    SCOPED_TRACE(page == Page::ImportFile ? "Import File page" : "Interface page");
    openSession({{"LOGDIR", path("logs")}});
    errorRowOnValidation();
    writeFile(in("emp.csv"));
    session->State.Files.Employee = in("emp.csv");
    previews.clear();
    session->RunManualImport(page, in("emp.csv"));
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews.front().caption, "ERROR LISTING");
    EXPECT_EQ(previews.front().rows, 1);
    EXPECT_TRUE(listings().isEmpty());
    EXPECT_FALSE(session->PreviewListings);
  }

  previews.clear();
  session->State.ReportOutputFile = path("logs/ERRORLOG_SET.PDF");
  session->ProcessFileSet();
  EXPECT_TRUE(previews.empty());
  EXPECT_EQ(listings(), QStringList{"ERRORLOG_SET.PDF"});
}

// Every line of the e-mail update file is accounted for: what cannot be stored as it stands is an
// error row naming the file and its line, nothing is stored cut, and the lines after it go on.
TEST_F(ManualImportTest, EveryLineOfTheEmailUpdateFileIsStoredWholeOrReported) {
  openSession({});
  db().execSql("INSERT INTO CUSTOM (PROGRAM) VALUES ('IMPORT_EMAIL')");
  struct Line {
    const char* empNo;
    QByteArray text;
    const char* stored;  // E-mail address afterwards
    const char* error;   // the error row up to its line, empty for none
  };
  const QByteArray longAddress = QByteArray(120, 'a') + "@long.test";  // 130 characters
  const std::vector<Line> lines = {
      {"E01", "E01,ann@new.test", "ann@new.test", ""},
      {"E02", "E02,not-an-address", "", "Employee# E02 E-mail address must hold exactly one @; the e-mail address is not imported Value : not-an-address"},
      {"E03", "E03,\"=HYPERLINK(\"\"mailto:x@y.test\"\",\"\"x\"\")\"", "",
       "Employee# E03 E-mail address begins with =, which a spreadsheet takes for a formula; the e-mail address is not "
       "imported Value : =HYPERLINK(mailto:x@y.test,x)"},
      {"E04", "E04,\"open@quote.test", "", "Employee# E04 Quote not closed; the line is not imported"},
      {"E05", "E05,after@open.test", "after@open.test", ""},
      {"E06", "E06," + longAddress, "", ""},
      {"E07", "E07,after@long.test", "after@long.test", ""},
      {"E08", "E08,two words@x.test", "", "Employee# E08 Blank in the e-mail address; the e-mail address is not imported Value : two words@x.test"},
      {"E09", "E09,tab\there@x.test", "", "Employee# E09 Control character in the e-mail address; the e-mail address is not imported Value : tab\\there@x.test"},
      {"E10", "E10,a@b@c.test", "", "Employee# E10 E-mail address must hold exactly one @; the e-mail address is not imported Value : a@b@c.test"},
      {"E11", "E11,nobody@", "", "Employee# E11 E-mail address has nothing after the @; the e-mail address is not imported Value : nobody@"},
      {"E12", "E12,@example.test", "", "Employee# E12 E-mail address begins with @, which a spreadsheet takes for a formula; the e-mail address is not imported Value : @example.test"},
      {"E13", "E13,+65@x.test", "", "Employee# E13 E-mail address begins with +, which a spreadsheet takes for a formula; the e-mail address is not imported Value : +65@x.test"},
      {"E14", "E14,", "", "Employee# E14 No e-mail address; the e-mail address is not imported Value : "},
  };
  QByteArray file;
  for (const Line& l : lines) {
    db().execSql("INSERT INTO EMPLOYEE (EMP_NO) VALUES (:E)", {{"E", QString::fromLatin1(l.empNo)}});
    file += l.text + "\r\n";
  }
  writeFile(in("email.csv"), file);
  session->State.Files.Employee = in("email.csv");
  session->RunManualImport(Page::ImportFile, QString());

  QStringList expectedErrors;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].empNo);
    vh::db::Query q(&db(), "SELECT EMAIL_AC_NO FROM EMPLOYEE WHERE EMP_NO = :E");
    q.ParamByName("E", QString::fromLatin1(lines[i].empNo));
    q.Open();
    EXPECT_EQ(q.FieldAt(0).AsString(), QString::fromLatin1(lines[i].stored));
    QString error = QString::fromLatin1(lines[i].error);
    if (QByteArray(lines[i].empNo) == "E06")
      error = "Employee# E06 E-mail address longer than 80 characters; the e-mail address is not imported Value : " + longAddress;
    if (!error.isEmpty()) expectedErrors << error + " LINE : " + QString::number(i + 1) + " Filename : " + in("email.csv");
  }
  vh::db::Query q(&db(), "SELECT MSG FROM ERRORLOG ORDER BY rowid");
  q.Open();
  QStringList errors;
  for (q.First(); !q.Eof(); q.Next()) errors << q.FieldAt(0).AsString();
  EXPECT_EQ(errors, expectedErrors);
  EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
}

// The e-mail update file is opened by the single-name open, as every hub file is: a symbolic link
// or a second name at its name is never read (a second name may be the payroll database's own
// file, whose closing would drop the run's locks on it), nor is a FIFO waited on. The import fails
// saying why, and no address is stored.
TEST_F(ManualImportTest, TheEmailUpdateFileIsNeverReadThroughALinkOrASecondName) {
  enum class At { SymbolicLink, SecondName, Fifo };
  struct Case {
    const char* what;
    At at;
    const char* why;
  };
  for (const Case& c : {Case{"a symbolic link", At::SymbolicLink, "symbolic link, not followed"},
                        Case{"a second name", At::SecondName, "a file with other names (hard links)"},
                        Case{"a FIFO", At::Fifo, "not a regular file"}}) {
    SCOPED_TRACE(c.what);
    openSession({});
    db().execSql("INSERT INTO CUSTOM (PROGRAM) VALUES ('IMPORT_EMAIL')");
    db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E1', 'ANN')");
    QDir().mkpath(path("outside"));
    writeFile(path("outside/rows.csv"), "E1,planted@outside.test\r\n");
    QFile::remove(in("email.csv"));
    const QByteArray target = path("outside/rows.csv").toUtf8(), name = in("email.csv").toUtf8();
    ASSERT_EQ(c.at == At::SymbolicLink ? ::symlink(target.constData(), name.constData())
              : c.at == At::SecondName ? ::link(target.constData(), name.constData())
                                       : ::mkfifo(name.constData(), 0600),
              0);
    session->State.Files.Employee = in("email.csv");
    try {
      session->RunManualImport(Page::ImportFile, QString());
      ADD_FAILURE() << "the file was read";
    } catch (const std::exception& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot read file : " + QString::fromLatin1(c.why) + " : " + in("email.csv"));
    }
    EXPECT_EQ(db().scalar("SELECT EMAIL_AC_NO FROM EMPLOYEE WHERE EMP_NO = 'E1'").toString(), QString());
    QFile::remove(path("outside/rows.csv"));
  }
}

// An e-mail update file whose UTF-8 byte-order mark its bytes do not bear out, or that the mark
// does not make text (a NUL byte or control characters in an address), is refused whole, naming
// its first byte at fault by line and offset: no address is stored, none with a replacement
// character in it or with a byte of it dropped.
TEST_F(ManualImportTest, AnEmailUpdateFileMarkedUtf8ThatHoldsOtherBytesIsRefusedWhole) {
  openSession({});
  db().execSql("INSERT INTO CUSTOM (PROGRAM) VALUES ('IMPORT_EMAIL')");
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E1', 'ANN')");
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E2', 'ZED')");
  const std::vector<vhtest::MarkedFile> cases = vhtest::MarkedFilesThatAreNotText("E1,ann@new.test\r\nE2,zed@new.test\r\n", "zed");
  for (const vhtest::MarkedFile& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(in("email.csv"), c.bytes);
    session->State.Files.Employee = in("email.csv");
    try {
      session->RunManualImport(Page::ImportFile, QString());
      ADD_FAILURE() << "the file was read";
    } catch (const std::exception& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), c.refusal + " : " + in("email.csv"));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE WHERE EMAIL_AC_NO <> ''"), 0);
  }
}

TEST(EmailUpdateLine, FieldsByCommaOutsideQuotes) {
  EXPECT_EQ(vh::SplitEmailUpdateLine("E1,a@b.test"), QStringList({"E1", "a@b.test"}));
  EXPECT_EQ(vh::SplitEmailUpdateLine("\"E1\",\"a,b@c.test\",x"), QStringList({"E1", "a,b@c.test", "x"}));
  EXPECT_EQ(vh::SplitEmailUpdateLine("E1,,"), QStringList({"E1", "", ""}));
  EXPECT_EQ(vh::SplitEmailUpdateLine("E1,\"open"), QStringList({"E1", ""}));  // an open quote drops its field
  bool whole = false;
  vh::SplitEmailUpdateLine("E1,a@b.test", &whole);
  EXPECT_TRUE(whole);
  vh::SplitEmailUpdateLine("E1,\"open", &whole);
  EXPECT_FALSE(whole);
}
