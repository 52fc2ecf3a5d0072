// The file-set dispatcher: the reader chosen by the file name, both passes slot by slot, the
// code-master sheets, the count labels, the post-steps' LOG lines and each file's outcome.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include "import/run/FileSetDispatcher.h"
#include "import/RunFixtures.h"
#include "support/DbRows.h"

#include <algorithm>

using vh::FileReader;
using vhtest::ReadCall;
using vhtest::SwitchRows;

namespace {

TEST(ReaderChoice, ByTheFilesOwnNameAndOnceByTheExtensionWhenItHoldsBoth) {
  struct Case {
    QString name, workbookTest;
    FileReader reader;
  };
  const std::vector<Case> cases = {
      {"a.CSV", ".XLS", FileReader::Text},
      {"/x/a.csv", ".XLS", FileReader::Text},
      {"a.xls", ".XLS", FileReader::Workbook},
      {"a.XLSX", ".XLS", FileReader::Workbook},
      {"a.txt", ".XLS", FileReader::None},
      {"", ".XLS", FileReader::None},
      {"a.csv.bak", ".XLS", FileReader::Text},  // one of the two anywhere in the name
      {"a.CSV.XLSX", ".XLS", FileReader::Workbook},
      {"a.xls.csv", ".XLS", FileReader::Text},
      {"a.csv.xls.txt", ".XLS", FileReader::None},
      {"t.XLS", ".XLSX", FileReader::None},  // the resignation kind takes XLSX workbooks only
      {"t.xlsx", ".XLSX", FileReader::Workbook},
      {"t.csv", ".XLSX", FileReader::Text},
      // The folders above the file choose nothing: an import folder "a.CSV" or "b.XLS".
      {"/x/a.CSV/leave.TXT", ".XLS", FileReader::None},
      {"/x/a.csv/b.xls/leave.txt", ".XLS", FileReader::None},
      {"/x/b.XLS/e.CSV", ".XLS", FileReader::Text},
      {"/x/a.CSV/e.XLSX", ".XLS", FileReader::Workbook},
      {"/x/a.CSV/t.XLS", ".XLSX", FileReader::None},
      {"/x/a.CSV/", ".XLS", FileReader::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vh::ReaderForFile(c.name, c.workbookTest), c.reader) << c.name.toStdString() << " " << c.workbookTest.toStdString();
}

class DispatcherTest : public vhtest::RunFixture {
 protected:
  QString home = QDir::currentPath();
  void TearDown() override {
    QDir::setCurrent(home);
    RunFixture::TearDown();
  }
  // The test works in the import folder, where file() puts the set's files.
  void start(const SwitchRows& switches = {}) {
    open(switches);
    QDir::setCurrent(path("in"));
    session->ConfigureInterfaceTab();
    session->FileListBox1.setDirectory(path("in"));
    session->State.ReportOutputFile = "ERRORLOG_05012024093015.PDF";
  }
  // A file of the set by the name the test gives it: the dispatcher opens every file it hands to a
  // reader, so it must be there.
  QString file(const QString& name) {
    writeFile(path("in/" + name));
    return name;
  }
  QString label(const QString& name) { return QString::number(session->State.FileCounts[name]); }
  std::vector<ReadCall> pass(vh::ImportPass p) const {
    std::vector<ReadCall> out;
    for (const ReadCall& c : reads)
      if (c.pass == p) out.push_back(c);
    return out;
  }
};

// Every slot filled: the validation pass in slot order, then the import pass with the text files
// of the three leading slots before their workbooks (so a text career file goes before a workbook
// employee file), each count on its slot's label.
TEST_F(DispatcherTest, BothPassesSlotBySlot) {
  start();
  session->State.Files.Employee = file("emp.XLSX");
  session->State.Files.Career = file("career.CSV");
  session->State.Files.FixedAllowance = file("fix.csv");
  session->State.Files.Approval = file("appr.csv");
  session->State.Files.OneTimeAllowance = file("one.CSV");
  session->State.Files.Leave = file("lv.csv");
  session->State.Files.LeaveFile = file("lv2.xls");
  session->State.Files.Family = file("fam.csv");
  session->State.Files.CarriedForward = file("bf.xlsx");
  session->State.Files.AllowanceMaster = file("alw.xls");
  session->State.Files.CodeMaster = file("code.csv");
  onRead = [this](const ReadCall& c) {
    // Every set reads on the main career and allowance tables.
    EXPECT_EQ(session->AdsTableCareer.TableName, "EMP_PROS");
    EXPECT_EQ(session->AdsTableEmpAllw.TableName, "EMP_ALW");
    return static_cast<int>(c.file.size());
  };
  session->ProcessFileSet();

  const std::vector<ReadCall> validation = {
      {"WORKBOOK", "EMPLOYEE", vh::ImportPass::Validate, "emp.XLSX"}, {"TEXT", "EMP_PROS", vh::ImportPass::Validate, "career.CSV"},
      {"TEXT", "EMP_ALW", vh::ImportPass::Validate, "fix.csv"},       {"TEXT", "APPROVAL", vh::ImportPass::Validate, "appr.csv"},
      {"TEXT", "EMP_ALW_PAY", vh::ImportPass::Validate, "one.CSV"},   {"TEXT", "EMPLEAVE", vh::ImportPass::Validate, "lv.csv"},
      {"WORKBOOK", "EMPLEAVE", vh::ImportPass::Validate, "lv2.xls"},  {"TEXT", "FAMILY", vh::ImportPass::Validate, "fam.csv"},
      {"WORKBOOK", "EMPENT", vh::ImportPass::Validate, "bf.xlsx"},    {"WORKBOOK", "ALLOWNCE", vh::ImportPass::Validate, "alw.xls"},
      {"TEXT", "CODE", vh::ImportPass::Validate, "code.csv"}};
  const std::vector<ReadCall> import = {
      {"TEXT", "EMP_PROS", vh::ImportPass::Import, "career.CSV"}, {"TEXT", "EMP_ALW", vh::ImportPass::Import, "fix.csv"},
      {"WORKBOOK", "EMPLOYEE", vh::ImportPass::Import, "emp.XLSX"}, {"TEXT", "APPROVAL", vh::ImportPass::Import, "appr.csv"},
      {"TEXT", "EMP_ALW_PAY", vh::ImportPass::Import, "one.CSV"},  {"TEXT", "FAMILY", vh::ImportPass::Import, "fam.csv"},
      {"TEXT", "EMPLEAVE", vh::ImportPass::Import, "lv.csv"},      {"WORKBOOK", "EMPLEAVE", vh::ImportPass::Import, "lv2.xls"},
      {"WORKBOOK", "EMPENT", vh::ImportPass::Import, "bf.xlsx"},   {"WORKBOOK", "ALLOWNCE", vh::ImportPass::Import, "alw.xls"},
      {"TEXT", "CODE", vh::ImportPass::Import, "code.csv"}};
  EXPECT_EQ(pass(vh::ImportPass::Validate), validation);
  EXPECT_EQ(pass(vh::ImportPass::Import), import);
  EXPECT_EQ(reads.size(), validation.size() + import.size());

  EXPECT_EQ(label("lblHalvane1"), "8");
  EXPECT_EQ(label("LabelHalvane2"), "10");
  EXPECT_EQ(label("LabelHalvane3"), "7");
  EXPECT_EQ(label("lblAPPPR1"), "8");
  EXPECT_EQ(label("lblOneTime1"), "7");
  EXPECT_EQ(label("LabelHalvane4"), "6");
  EXPECT_EQ(label("lblLV2COUNT"), "7");
  EXPECT_EQ(label("lblFAMILY_COUNT"), "7");
  EXPECT_EQ(label("lblbfCOUNT"), "7");
  EXPECT_EQ(label("lblALLOWANCECOUNT"), "7");
  EXPECT_EQ(label("lblCODEECOUNT"), "8");
}

TEST_F(DispatcherTest, ANameHoldingBothCsvAndXlsIsReadOncePerPassByItsExtension) {
  start();
  session->State.Files.Employee = file("emp.csv.XLSX");
  session->State.Files.Career = file("career.xls.CSV");
  session->ProcessFileSet();
  EXPECT_EQ(reads, std::vector<ReadCall>({{"WORKBOOK", "EMPLOYEE", vh::ImportPass::Validate, "emp.csv.XLSX"},
                                          {"TEXT", "EMP_PROS", vh::ImportPass::Validate, "career.xls.CSV"},
                                          {"TEXT", "EMP_PROS", vh::ImportPass::Import, "career.xls.CSV"},
                                          {"WORKBOOK", "EMPLOYEE", vh::ImportPass::Import, "emp.csv.XLSX"}}));
}

TEST_F(DispatcherTest, TheImportPassFollowsAValidationPassThatFoundErrors) {
  start();
  writeFile(in("emp.csv"));
  session->State.Files.Employee = in("emp.csv");
  onRead = [this](const ReadCall& c) {
    if (c.pass == vh::ImportPass::Validate) session->WriteErrorLog("Employee#1 Invalid integer value : x", QString(), true, "ERROR");
    return 1;
  };
  session->ProcessFileSet();
  EXPECT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads.back().pass, vh::ImportPass::Import);
  EXPECT_TRUE(QFileInfo::exists(in("ERRORLOG_05012024093015.PDF")));  // the set's listing, in the import folder
}

TEST_F(DispatcherTest, ACodeMasterWorkbookIsReadOnEverySheetUpToCodeWh) {
  start({{"CODE_WH", "2"}});
  session->State.Files.CodeMaster = file("codes.xlsx");
  std::vector<int> sheets;
  onRead = [&](const ReadCall&) {
    sheets.push_back(session->State.SheetIndex);
    return 10 + session->State.SheetIndex;
  };
  session->ProcessFileSet();
  EXPECT_EQ(sheets, std::vector<int>({0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(label("lblCODEECOUNT"), "33");
  EXPECT_EQ(session->State.SheetIndex, 0);
}

TEST_F(DispatcherTest, TheSecondLeaveSlotReadsResignationsFromXlsxWorkbooksOnly) {
  struct Case {
    SwitchRows switches;
    QString file;
    std::vector<ReadCall> want;
  };
  const std::vector<Case> cases = {
      {{{"TERMFILE", "YES"}}, "t.xls", {}},
      {{{"TERMFILE", "YES"}}, "t.XLSX", {{"WORKBOOK", "TERMFILE", vh::ImportPass::Validate, "t.XLSX"}, {"WORKBOOK", "TERMFILE", vh::ImportPass::Import, "t.XLSX"}}},
      {{{"TERMFILE", "NO"}}, "t.csv", {{"TEXT", "TERMFILE", vh::ImportPass::Validate, "t.csv"}, {"TEXT", "TERMFILE", vh::ImportPass::Import, "t.csv"}}},
      {{}, "t.xls", {{"WORKBOOK", "EMPLEAVE", vh::ImportPass::Validate, "t.xls"}, {"WORKBOOK", "EMPLEAVE", vh::ImportPass::Import, "t.xls"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    session.reset();
    reads.clear();
    start(c.switches);
    session->State.Files.LeaveFile = file(c.file);
    session->ProcessFileSet();
    EXPECT_EQ(reads, c.want);
  }
}

TEST_F(DispatcherTest, TheCustomerZoraReadsItsTextAllowanceFilesWithItsOwnReader) {
  start({{"COMID", "ZORA"}, {"EMP_ALW_INTF", "YES"}});
  session->State.Files.FixedAllowance = file("fix.csv");
  session->ProcessFileSet();
  EXPECT_EQ(reads, std::vector<ReadCall>({{"CUSTOMER", "EMP_ALW_INTF", vh::ImportPass::Validate, "fix.csv"},
                                          {"CUSTOMER", "EMP_ALW_INTF", vh::ImportPass::Import, "fix.csv"}}));
}

TEST_F(DispatcherTest, TheHeaderSwitchDecidesWhetherTextFilesHaveAHeadingLine) {
  struct Case {
    SwitchRows switches;
    bool before, after;
  };
  for (const Case& c : {Case{{}, true, true}, Case{{}, false, false}, Case{{{"HEADER", "NO"}}, false, true},
                        Case{{{"HEADER", "YES"}}, true, false}, Case{{{"HEADER", "yes"}}, false, true}}) {
    session.reset();
    start(c.switches);
    session->State.HeaderNotYes = c.before;
    session->ProcessFileSet();
    EXPECT_EQ(session->State.HeaderNotYes, c.after);
  }
}

TEST_F(DispatcherTest, EverySetStartsOnTheMainTablesWithQuotesRemovedFromTheLeadingBoxes) {
  start();
  session->AdsTableCareer.Close();
  session->AdsTableCareer.TableName = "EMP_PROS_INTF";
  session->AdsTableCareer.Open();
  session->AdsTableEmpAllw.Close();
  session->AdsTableEmpAllw.TableName = "EMP_ALW_INTF";
  session->AdsTableEmpAllw.setIndexFieldNames("");
  session->AdsTableEmpAllw.Open();
  session->State.Files.Employee = "\"e.txt\"";
  session->State.Files.Career = "\"c.txt\"";
  session->State.Files.FixedAllowance = "f\".txt";
  session->ProcessFileSet();
  EXPECT_EQ(session->AdsTableCareer.TableName, "EMP_PROS");
  EXPECT_EQ(session->AdsTableEmpAllw.TableName, "EMP_ALW");
  EXPECT_EQ(session->AdsTableEmpAllw.IndexFieldNames(), "EMP_NO;ALLOW_CODE;START_MTH;START_YEAR");
  EXPECT_TRUE(session->AdsTableCareer.Active());
  EXPECT_EQ(QStringList({session->State.Files.Employee, session->State.Files.Career, session->State.Files.FixedAllowance}),
            QStringList({"e.txt", "c.txt", "f.txt"}));
}

// Each file's outcome: read, left to no reader, missing; a workbook while there is no workbook
// reader is left unread and says so in LOG. The post-steps write their LOG lines in order.
TEST_F(DispatcherTest, OutcomesOfTheFilesAndTheLogLinesOfThePostSteps) {
  start({{"ENTLV", "YES"}});
  writeFile(in("good.CSV"));
  writeFile(in("book.xlsx"));
  writeFile(in("notes.txt"));
  session->State.Files.Employee = in("good.CSV");
  session->State.Files.Career = in("gone.csv");
  session->State.Files.FixedAllowance = in("notes.txt");
  session->State.Files.Family = in("book.xlsx");
  session->ReaderHook = [this](const QString& reader, const QString& kind, vh::ImportPass pass, const QString& file) -> int {
    reads.push_back({reader, kind, pass, file});
    return reader == "WORKBOOK" ? session->ReadWorkbookFile(kind, pass, file) : 1;
  };
  session->ProcessFileSet();

  EXPECT_EQ(session->FileOutcome(in("good.CSV")), " OK ");
  EXPECT_EQ(session->FileOutcome(in("gone.csv")), " FAILED ");
  EXPECT_EQ(session->FileOutcome(in("notes.txt")), " SKIPPED ");
  // Not a workbook: both passes say so in a forced error row, and the file stays " FAILED ".
  EXPECT_EQ(session->FileOutcome(in("book.xlsx")), " FAILED ");
  EXPECT_EQ(label("lblFAMILY_COUNT"), "0");

  const QStringList log = logRows();
  const auto errors = vhtest::queryLines(*session->AdsTableEmp.connection(), "SELECT MSG FROM ERRORLOG");
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                          [](const std::string& m) { return m.find("not an XLSX workbook") != std::string::npos &&
                                                            m.find("book.xlsx") != std::string::npos; }),
            2);
  QStringList post;
  for (const QString& l : log)
    if (l == "ppReport1 LOGFILE" || l.contains("DoLeaveENT") || l == "DO DOPROCESSEMP") post << l;
  EXPECT_EQ(post, QStringList({"ppReport1 LOGFILE", "before DoLeaveENT", "after DoLeaveENT", "DO DOPROCESSEMP"}));
}

// A file that cannot be opened, or whose bytes cannot be read, is handed to no reader: it fails with
// its error row (its name made one line of the log) and the run's ledger, whose reason the note on
// the kept file gives, says why.
TEST_F(DispatcherTest, AnUnreadableFileFailsForTheReasonItHas) {
  start();
  struct Case {
    QString name, logged;
    const char* why;
  };
  const Case cases[] = {
      {in("line\nbreak.csv"), in("line\\nbreak.csv"), "No such file or directory"},
      {"/proc/self/mem", "/proc/self/mem", "Input/output error"},  // a regular file no read of which succeeds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    db().execSql("DELETE FROM ERRORLOG");
    EXPECT_EQ(vh::ReadSetFile(*session, "TEXT", "EMPLOYEE", vh::ImportPass::Validate, c.name), 0);
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(vhtest::queryRows(db(), "SELECT MSG FROM ERRORLOG"),
              QStringList({"File not found or unreadable : " + c.logged + " Filename : " + c.logged}));
    const vh::HubFileRecord* r = session->State.HubFiles.find(c.name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Outcome, vh::kFileFailed);
    EXPECT_EQ(r->FailureReason, "not found or unreadable: " + QString::fromLatin1(c.why));
  }
}

// A failure that a reader lets through ends the set: no later slot, no post-step.
TEST_F(DispatcherTest, AFailureThatAReaderLetsThroughEndsTheSet) {
  start();
  session->State.Files.Employee = file("e.csv");
  session->State.Files.Career = file("c.csv");
  onRead = [](const ReadCall&) -> int { throw std::runtime_error("START_ROWS is not a number"); };
  EXPECT_THROW(session->ProcessFileSet(), std::runtime_error);
  EXPECT_EQ(reads.size(), 1u);
  EXPECT_EQ(session->FileOutcome("e.csv"), " FAILED ");
  EXPECT_FALSE(logRows().contains("DO DOPROCESSEMP"));
}

}  // namespace
