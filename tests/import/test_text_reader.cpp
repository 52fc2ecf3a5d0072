// The text-file reader: splitting and quoting, delimiters, heading rows, blank lines, per-field
// checks, row filters, routing by kind and pass, staging, encodings and bad input.
#include <gtest/gtest.h>

#include <QFile>

#include "core/CoreErrors.h"
#include "import/ReaderFixtures.h"

using vhtest::Column;
using vhtest::fixture;
using vhtest::ImportScreen;

namespace {

// Three plain columns, named only; a line with three fields fits it, and the field-count errors
// below ("template ... has 3 fields") are measured against these rows.
const std::vector<Column> kThree = {{"EMP_NO"}, {"NAME"}, {"REMARK"}};

// The i-th line of values the recorder captured, fields joined by '|'. QList::value gives an empty
// string past the end, so a line that never reached an importer fails the comparison instead of
// reading out of range.
QString line(const ImportScreen& s, int i) { return s.recorder->values.value(i); }

// Each of the three data lines of the quoting fixture reaches ProcessEmployeeRow in the validation
// pass. For EMP_BNK that is the only call a line gets there (see the routing table below), and
// empNos collects the EMP_NO of each call.
TEST(TextReaderSplit, QuotesSeparatorsApostrophesAndDoubledQuotes) {
  ImportScreen s;
  s.addTemplate("EMP_BNK", kThree);
  EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, fixture("quoting.csv")), 3);
  ASSERT_EQ(s.recorder->calls, QStringList({"ProcessEmployeeRow(Validate)", "ProcessEmployeeRow(Validate)", "ProcessEmployeeRow(Validate)"}));
  EXPECT_EQ(line(s, 0), "E1|Tan, Ah Kow|plain");
  EXPECT_EQ(line(s, 1), "E2|He said \"hi\"|x");          // a doubled quote inside quotes stays one quote
  EXPECT_EQ(line(s, 2), "E3|00123|a\tb");                // apostrophe dropped; TAB inside quotes kept
  EXPECT_EQ(s.recorder->empNos, QStringList({"E1", "E2", "E3"}));
}

// The rest of a line whose quote is left open goes into the next template row with its
// apostrophes and blanks removed, and nothing else: no LOG line, no UPPERCASE, no IS_EPF_OLD rule.
TEST(TextReaderSplit, AQuoteLeftOpenStoresTheRestAsItIs) {
  ImportScreen s;
  // Only the third column carries a rule, UPPERCASE. The second is named IS_EPF_OLD, and a line
  // split the usual way has its Y turned into T there.
  s.addTemplate("EMP_BNK", {{"EMP_NO"}, {"IS_EPF_OLD"}, {"NAME", "A", 40, "", "", "UPPERCASE"}});
  const QString file = s.tmp.filePath("open_quote.csv");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // E1 opens a quote in its third field that is never closed, so "'lim ah " is the rest. E2 opens
  // one in its second field, so "Y" lands in IS_EPF_OLD and NAME is left empty.
  f.write("h\nE1,Y,\"'lim ah \nE2,\"Y\n");
  f.close();
  EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, file), 2);
  // E1's Y was split normally and became T. The open-quoted NAME lost its apostrophe and trailing
  // blank but was not uppercased.
  EXPECT_EQ(line(s, 0), "E1|T|lim ah");
  // E2's Y came from the open quote, so it never became T.
  EXPECT_EQ(line(s, 1), "E2|Y|");
  EXPECT_TRUE(s.state().EmpRecord.text("IS_EPF_OLD").isEmpty());
  // No LOG row names the NAME field, as E1's NAME came only from the open-quote store.
  EXPECT_TRUE(s.logLines().filter("NAME : ").isEmpty());
  EXPECT_EQ(s.logLines().filter("IS_EPF_OLD : ").size(), 1);  // E1's, stored field by field
}

// One case per separator: a one-character switch, a two-character switch, and no switch at all
// with TABs in the file.
TEST(TextReaderSplit, DelimiterSwitchAndTab) {
  struct Case {
    const char* delimiter;  // nullptr: no DELIMITER row
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {";", "semicolon.csv", "E1|Tan, Ah Kow|1,5"},  // commas stay inside values
      {"||", "pipes.csv", "E1|Lim|Bee"},
      {nullptr, "tabs.csv", "E1|Lim|Bee"},            // a TAB separates whatever the delimiter
  };
  for (const Case& c : cases) {
    vhtest::SwitchRows sw;
    // With no DELIMITER row the pipes file gives one field per line (see LogLinesOfOneFile), so
    // only the TAB case is run without a switch row.
    if (c.delimiter) sw.push_back({"DELIMITER", c.delimiter});
    ImportScreen s(sw);
    s.addTemplate("EMP_BNK", kThree);
    EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, fixture(c.file)), 1) << c.file;
    EXPECT_EQ(line(s, 0), c.expected) << c.file;
  }
}

TEST(TextReaderLines, HeadingRuleAndStartRows) {
  {
    ImportScreen s;  // no START_ROWS, HeaderNotYes False: line 1 is the heading
    s.addTemplate("EMP_BNK", kThree);
    EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, fixture("start_rows.csv")), 4);
    // The one-field line is padded with two empty fields to the template's three.
    EXPECT_EQ(line(s, 0), "Run 2024-01-05||");
  }
  {
    ImportScreen s;
    s.state().HeaderNotYes = true;  // first line is data
    s.addTemplate("EMP_BNK", kThree);
    EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, fixture("start_rows.csv")), 5);
  }
  {
    ImportScreen s({{"START_ROWS", "4"}});  // lines 1 to 3 skipped, the heading rule not applied
    s.state().HeaderNotYes = false;
    s.addTemplate("EMP_BNK", kThree);
    // Five lines minus the three skipped leaves two.
    EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, fixture("start_rows.csv")), 2);
    EXPECT_EQ(s.recorder->empNos, QStringList({"E1", "E2"}));
  }
  {
    ImportScreen s({{"START_ROWS", "three"}});
    s.addTemplate("EMP_BNK", kThree);
    // A START_ROWS value that is not a number throws ConvertError out of read rather than being
    // logged as a row.
    EXPECT_THROW(s.read("EMP_BNK", vh::ImportPass::Validate, fixture("start_rows.csv")), vh::ConvertError);
  }
}

TEST(TextReaderLines, BlankLinesAreSkippedAndLogged) {
  ImportScreen s;
  s.addTemplate("EMP_BNK", kThree);
  EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Import, fixture("blank_lines.csv")), 2);
  EXPECT_EQ(s.recorder->empNos, QStringList({"E1", "E2"}));
  const QStringList log = s.logLines();
  EXPECT_TRUE(log.contains("Blank line skipped. Line : 3 Count : 2")) << log.join('\n').toStdString();
  EXPECT_TRUE(log.filter("Line : 4").isEmpty()) << log.join('\n').toStdString();
  EXPECT_TRUE(s.errorRows().isEmpty());
}

// Blank lines (empty, or of blanks) are logged as runs: one LOG row for consecutive ones, naming the
// first and, for more than one, how many, however the lines end; a file of nothing else costs one
// row, and the lines are still counted exactly (the line after a run is numbered as it stands).
TEST(TextReaderLines, ARunOfBlankLinesIsOneLogRow) {
  // The completion row of a validation pass says TRUE; the import pass writes FALSE (see the
  // staging and failing-importer tests).
  const QString done = "Import data completed Tablename : EMP_BNK Validated : TRUE";
  struct Case {
    const char* what;
    QByteArray bytes;
    int read;             // data lines read
    int lines;            // the number of the last line
    QStringList log;      // the LOG rows, field rows and importer rows left out
  };
  const std::vector<Case> cases = {
      {"a heading and blank lines only", "EMP_NO,NAME,REMARK\r\n" + QByteArray("\r\n").repeated(100000), 0, 100001,
       {"Import data : EMP_NO,NAME,REMARK", "Blank line skipped. Line : 2 Count : 100000", done}},
      {"runs between lines and at the end, lines ending in LF",
       "EMP_NO,NAME,REMARK\nE1,A,a\n\nE2,B,b\n\n  \t\n\nE3,C,c\nE4,D,d\n \n\n", 4, 11,
       {"Import data : EMP_NO,NAME,REMARK", "Import data : E1,A,a", "Blank line skipped. Line : 3", "Import data : E2,B,b",
        "Blank line skipped. Line : 5 Count : 3", "Import data : E3,C,c", "Import data : E4,D,d",
        "Blank line skipped. Line : 10 Count : 2", done}},
      {"lines ending in CR", "EMP_NO,NAME,REMARK\r\r\rE1,A,a\r", 1, 4,
       {"Import data : EMP_NO,NAME,REMARK", "Blank line skipped. Line : 2 Count : 2", "Import data : E1,A,a", done}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportScreen s;
    s.addTemplate("EMP_BNK", kThree);
    const QString file = s.tmp.filePath("blank.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, file), c.read);
    // LineNo is left at the number of the last line the reader counted, blank ones included.
    EXPECT_EQ(s.state().LineNo, c.lines);
    QStringList log;
    // Only raw-line rows and blank-run rows are compared, so field rows and importer rows stay out
    // of the expectation.
    for (const QString& row : s.logLines())
      if (row.startsWith("Import data") || row.startsWith("Blank")) log << row;
    EXPECT_EQ(log, c.log);
    EXPECT_TRUE(s.errorRows().isEmpty()) << s.errorRows().join('\n').toStdString();
  }
}

TEST(TextReaderLines, LineCounterDoesNotWrap) {
  ImportScreen s;
  s.addTemplate("EMP_BNK", {{"EMP_NO"}});
  const QString file = s.tmp.filePath("many.csv");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("EMP_NO\n");
  // 65540 numbered lines after the heading take the count past 65535, the largest value an
  // unsigned 16-bit counter holds.
  for (int i = 1; i <= 65540; ++i) f.write(QByteArray::number(i) + '\n');
  f.close();
  // Past 65535 lines a short counter would come back to 1 and take a data line for the heading.
  EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, file), 65540);
  // The heading plus 65540 data lines gives 65541.
  EXPECT_EQ(s.state().LineNo, 65541);
}

TEST(TextReaderLog, LogLinesOfOneFile) {
  ImportScreen s;
  s.addTemplate("EMPLOYEE", kThree);
  s.read("EMPLOYEE", vh::ImportPass::Validate, fixture("pipes.csv"));  // no DELIMITER: one field per line
  // The heading and the data line are each logged raw as "Import data". The single field is logged
  // under the first template column, EMP_NO, before the Processed row and the completion row.
  EXPECT_EQ(s.logLines(), QStringList({"Import data : EMP_NO||NAME||REMARK", "Import data : E1||Lim||Bee",
                                       "EMP_NO : E1||Lim||Bee", "Employee : E1||Lim||Bee Processed.",
                                       "Import data completed Tablename : EMPLOYEE Validated : TRUE"}));
  // One field against three template rows.
  EXPECT_EQ(s.errorRows(), QStringList({"Employee#E1||Lim||Bee Line has 1 fields, template EMPLOYEE has 3 fields "
                                        "LINE : 2 Filename : " + fixture("pipes.csv")}));
}

const std::vector<Column> kTyped = {{"EMP_NO"}, {"NAME", "A", 10, "NOTBLANK"}, {"HIRED", "D"}, {"RATE", "N"}, {"DAYS", "I"}};

TEST(TextReaderChecks, BadFieldOfEachType) {
  ImportScreen s;
  s.addTemplate("EMP_BNK", kTyped);
  // Three data lines are read whatever their errors; E1 raises none.
  EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, fixture("bad_fields.csv")), 3);
  EXPECT_EQ(line(s, 0), "E1|Lim|01/02/2020|12.50|3");  // a date's dashes become slashes
  EXPECT_EQ(line(s, 1), "E2||31/02/2020|abc|3.5");     // bad values still reach the importer
  // E3's empty HIRED, RATE and DAYS raise no type error; only its too-long NAME is reported, as
  // the last error row shows.
  EXPECT_EQ(line(s, 2), "E3|A name far longer than ten|||");
  const QString file = " Filename : " + fixture("bad_fields.csv");
  // Rows come in line order and, within a line, in column order: E2's blank NAME ("Value = null")
  // first, then its date, floating and integer faults.
  EXPECT_EQ(s.errorRows(), QStringList({
                               "Employee#E2 Field Name : NAME Value = null  LINE : 3 FIELD : NAME" + file,
                               "Employee#E2 Invalid Date value : 31/02/2020 LINE : 3 FIELD : HIRED" + file,
                               "Employee#E2 Invalid floating value : abc LINE : 3 FIELD : RATE" + file,
                               "Employee#E2 Invalid integer value : 3.5 LINE : 3 FIELD : DAYS" + file,
                               "Employee#E3 Value longer than 10 characters : A name far longer than ten LINE : 4 FIELD : NAME" + file,
                           }));
}

TEST(TextReaderChecks, DateFormatColumnAndBufferWidth) {
  ImportScreen s;
  // HIRED carries the format YYYY/MM/DD in the fifth place and NAME the UPPERCASE rule in the
  // sixth. EMP_NO and NAME have size 0, so no template length applies to them.
  s.addTemplate("EMP_BNK", {{"EMP_NO", "A", 0}, {"HIRED", "D", 10, "", "YYYY/MM/DD"}, {"NAME", "A", 0, "", "", "UPPERCASE"}});
  const QString file = s.tmp.filePath("fmt.csv");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("h\nE1,2020/13/01,lim\nE2,2020/12/01," + QByteArray(60, 'x') + "\n");
  f.close();
  s.read("EMP_BNK", vh::ImportPass::Validate, file);
  // Month 13 fails against the format, yet the value reaches the importer unchanged; NAME is
  // uppercased.
  EXPECT_EQ(line(s, 0), "E1|2020/13/01|LIM");
  EXPECT_EQ(line(s, 1), "E2|2020/12/01|" + QString(50, 'X'));  // the buffer holds 50 characters
  const QStringList rows = s.errorRows();
  // Two rows are expected. One is the format failure, worded "Datetime" where a format is given.
  // The other is the 50-character cut of E2's NAME.
  ASSERT_EQ(rows.size(), 2) << rows.join("\n").toStdString();
  EXPECT_TRUE(rows[0].startsWith("Employee#E1 Invalid Datetime value : 2020/13/01 LINE : 2 FIELD : HIRED"));
  EXPECT_TRUE(rows[1].startsWith("Employee#E2 Value longer than 50 characters : "));
}

TEST(TextReaderChecks, TooFewAndTooManyFields) {
  ImportScreen s;
  s.addTemplate("EMP_BNK", kThree);
  EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, fixture("field_count.csv")), 4);  // every line still goes on
  // E2's two fields are padded to three.
  EXPECT_EQ(line(s, 1), "E2|Tan|");
  // E3's fourth field is dropped; both mismatched lines still reach the importer in the validation
  // pass.
  EXPECT_EQ(line(s, 2), "E3|Ong|c");
  EXPECT_EQ(line(s, 3), "E4|Lee|");  // a separator at the end ends an empty last field: no error
  const QString file = " Filename : " + fixture("field_count.csv");
  EXPECT_EQ(s.errorRows(), QStringList({"Employee#E2 Line has 2 fields, template EMP_BNK has 3 fields LINE : 3" + file,
                                        "Employee#E3 Line has 4 fields, template EMP_BNK has 3 fields LINE : 4" + file}));
}

TEST(TextReaderFilters, CompanyAndDivisionFiltersJudgeEachLineByItsOwnValues) {
  {
    ImportScreen s({{"COMPID", "C1"}});
    // The COMPID switch with ComId2 C1 keeps only lines whose own COMPANY is C1.
    s.state().ComId2 = "C1";
    s.addTemplate("EMPLOYEE", {{"EMP_NO"}, {"NAME"}, {"COMPANY"}, {"DIVISION_CODE"}});
    // Dropped lines are counted as read but reach no importer; E4 has no company of its own.
    EXPECT_EQ(s.read("EMPLOYEE", vh::ImportPass::Validate, fixture("company.csv")), 4);
    EXPECT_EQ(s.recorder->calls.size(), 4);  // E1 and E3: row processing and writer
    EXPECT_EQ(s.recorder->empNos, QStringList({"E1", "E1", "E3", "E3"}));
  }
  {
    ImportScreen s;
    // Division D1 alone keeps E1 and E2, again two calls each.
    s.state().Division = "D1";
    s.addTemplate("EMPLOYEE", {{"EMP_NO"}, {"NAME"}, {"COMPANY"}, {"DIVISION_CODE"}});
    s.read("EMPLOYEE", vh::ImportPass::Validate, fixture("company.csv"));
    EXPECT_EQ(s.recorder->empNos, QStringList({"E1", "E1", "E2", "E2"}));
  }
  {
    // A template without company and division columns: no line is dropped for lacking them.
    ImportScreen s({{"COMPID", "C1"}});
    s.state().ComId2 = "C1";
    s.state().Division = "D1";
    s.addTemplate("EMPLOYEE", {{"EMP_NO"}, {"NAME"}, {"X1"}, {"X2"}});
    s.read("EMPLOYEE", vh::ImportPass::Validate, fixture("company.csv"));
    // All four lines are kept: 4 lines times 2 calls gives 8.
    EXPECT_EQ(s.recorder->empNos.size(), 8);
  }
}

TEST(TextReaderFilters, CustomerRowRule) {
  struct Case {
    const char* comId;
    const char* empNo;
    const char* studentId;
    const char* account;
    bool kept;
    const char* empNoAfter;
  };
  // With KVL, the ABC@KVL account is kept, while "-SUB" in the account, the emp no T1 or the
  // domain OTHER drops the row. KTEACHER and ACME are kept with an empty account.
  const Case cases[] = {
      {"KVL", "E1", "", "ABC@KVL", true, "E1"},
      {"KVL", "E1", "", "ABC-SUB@KVL", false, "E1"},
      {"KVL", "T1", "", "ABC@KVL", false, "T1"},
      {"KVL", "E1", "S9", "ABC@KVL", true, "S9"},
      {"KVL", "E1", "", "ABC@OTHER", false, "E1"},
      {"KTEACHER", "E1", "S9", "", true, "S9"},
      {"ACME", "E1", "", "", true, "E1"},
  };
  for (const Case& c : cases) {
    vh::ImportRunState st;
    st.RowEmpNo = c.empNo;
    st.RowStudentId = c.studentId;
    st.ComId2 = "OLD";
    EXPECT_EQ(vh::KeepRowForCustomer(st, c.comId, "EMAIL_AC_NO", QString(c.account).toUpper(), "-SUB"), c.kept)
        << c.comId << " " << c.account;
    // Each case with a student id is kept and leaves S9 as RowEmpNo; every other case keeps its
    // own emp no.
    EXPECT_EQ(st.RowEmpNo, c.empNoAfter);
    // Kept KVL and KTEACHER rows move the company from OLD to the customer code in both fields;
    // the ACME case is not checked here.
    if (c.kept && QString(c.comId) != "ACME") {
      EXPECT_EQ(st.ComId2, c.comId);
      EXPECT_EQ(st.RowCompany, c.comId);
    }
  }
  vh::TEmpNoList list{vh::TEmpNo("E1"), vh::TEmpNo("E2")};
  EXPECT_TRUE(vh::IsEmpNoInList(list, "E2"));
  // The match is exact and case-sensitive: "e2" does not find "E2".
  EXPECT_FALSE(vh::IsEmpNoInList(list, "e2"));
}

// Which importers a line of each kind reaches, in each pass.
TEST(TextReaderRouting, ImportersByKindAndPass) {
  struct Case {
    const char* kind;
    vhtest::SwitchRows switches;
    const char* careerMode;
    const char* comId;
    QStringList validation;
    QStringList import;
  };
  // The single validation call most kinds make for each line.
  const QStringList per = {"ProcessEmployeeRow(Validate)"};
  // EMP_PROS routes by CareerMode: STD to ImportCareerByTemplate, CSV to ImportCareerCsvRow,
  // POPULATED to nothing. EMP_ALW_PAY under ComId VESTRANE goes to the by-position importer, while
  // EMPMISC and CODE reach no importer in either pass.
  const std::vector<Case> cases = {
      {"EMPLOYEE", {}, "", "", {"ProcessEmployeeRow(Validate)", "WriteEmployeeRecord(Validate)"},
       {"ProcessEmployeeRow(Import)", "WriteEmployeeRecord(Import)"}},
      {"EMP_PROS", {}, "STD", "", per, {"ImportCareerByTemplate(Import)"}},
      {"EMP_PROS", {}, "CSV", "", per, {"ImportCareerCsvRow(Import)"}},
      {"EMP_PROS", {}, "POPULATED", "", per, {}},
      {"EMPLEAVE", {}, "", "", per, {"ImportLeaveRow(Import)"}},
      {"EMP_ALW", {}, "", "", per, {"ImportAllowanceRow(Import)"}},
      {"EMP_ALW_PAY", {}, "", "VESTRANE", per, {"ImportAllowanceByPosition(Import,EMP_ALW_PAY)"}},
      {"EMP_ALW_INTF", {}, "", "VESTRANE", per, {"ImportAllowanceRow(Import)"}},
      {"EMP_BNK", {}, "", "", per, {"ImportBankFileRow(Import)"}},
      {"FAMILY", {}, "", "", per, {"ImportFamilyRow(Import)"}},
      {"EMPMISC", {}, "", "", {}, {}},
      {"CODE", {}, "", "", {}, {}},
  };
  for (const Case& c : cases) {
    for (const vh::ImportPass pass : {vh::ImportPass::Validate, vh::ImportPass::Import}) {
      ImportScreen s(c.switches);
      s.state().CareerMode = c.careerMode;
      s.state().ComId = c.comId;
      s.addTemplate(c.kind, kThree);
      // Four lines count as read in both passes, even the one the import pass hands to no
      // importer.
      EXPECT_EQ(s.read(c.kind, pass, fixture("start_rows.csv")), 4);
      // The import pass hands no importer the one-field line "Run 2024-01-05" (the template has three).
      QStringList expected;
      // Worked numbers for EMPLOYEE: the validation pass expects 4 lines times 2 calls, 8 calls;
      // the import pass expects 3 times 2, 6 calls.
      for (int i = 0; i < (pass == vh::ImportPass::Validate ? 4 : 3); ++i) expected << (pass == vh::ImportPass::Validate ? c.validation : c.import);
      EXPECT_EQ(s.recorder->calls, expected) << c.kind << " " << vhtest::PassName(pass).toStdString() << " " << c.careerMode;
    }
  }
}

TEST(TextReaderRouting, DuplicateEmployeesAndUpdateMark) {
  // Both switches are present with empty values, and E1 already exists in EMPLOYEE before the
  // read.
  ImportScreen s({{"ReplaceDuplicateEmp", ""}, {"UPDATEC", ""}});
  s.connection().execSql("INSERT INTO EMPLOYEE (EMP_NO) VALUES ('E1')");
  s.addTemplate("EMPLOYEE", kThree);
  const QString file = s.tmp.filePath("dup.csv");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("h\nE1,a,1\nE1,b,2\nE2,c,3\n");
  f.close();
  s.read("EMPLOYEE", vh::ImportPass::Validate, file);
  // In the validation pass each of the three lines makes only a ProcessEmployeeRow call here.
  EXPECT_EQ(s.recorder->calls, QStringList(3, "ProcessEmployeeRow(Validate)"));
  s.recorder->calls.clear();
  s.read("EMPLOYEE", vh::ImportPass::Import, file);
  // The import pass makes five calls for the three lines, with MarkEmployeeUpdated only once, for
  // E1.
  EXPECT_EQ(s.recorder->calls, QStringList({"ProcessEmployeeRow(Import)", "WriteEmployeeRecord(Import)", "MarkEmployeeUpdated(E1)",
                                            "ProcessEmployeeRow(Import)", "WriteEmployeeRecord(Import)"}));
  EXPECT_EQ(s.logLines().filter("Employee : E1 Processed.").size(), 4);  // both passes, both lines
}

TEST(TextReaderRouting, ApprovalValidationWritesNothing) {
  ImportScreen s;
  s.connection().execSql("INSERT INTO EMPLOYEE (EMP_NO) VALUES ('A1')");
  s.addTemplate("APPROVAL", {{"APPROVER"}, {"IS_EPF_OLD"}, {"EMP_NO"}});
  const QString file = s.tmp.filePath("appr.csv");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // M1 names A1, an existing employee; M2 names ZZ, which is in no EMPLOYEE row.
  f.write("h\nM1,Y,A1\nM2,N,ZZ\n");
  f.close();
  s.read("APPROVAL", vh::ImportPass::Validate, file);
  // Only the A1 line is written in the validation pass.
  EXPECT_EQ(s.recorder->calls, QStringList({"ProcessEmployeeRow(Validate)", "WriteEmployeeRecord(Validate)", "ProcessEmployeeRow(Validate)"}));
  s.recorder->calls.clear();
  s.read("APPROVAL", vh::ImportPass::Import, file);
  // The import pass runs each line through a validation call first. A1's line then writes a
  // self-service account with the Y shown as T, and is processed and written in the import pass.
  EXPECT_EQ(s.recorder->calls, QStringList({"ProcessEmployeeRow(Validate)", "WriteSelfServiceAccount(A1,,,T)",
                                            "ProcessEmployeeRow(Import)", "WriteEmployeeRecord(Import)",
                                            "ProcessEmployeeRow(Validate)"}));  // ZZ is no employee: dropped
}

TEST(TextReaderStaging, CareerStagingIsEmptiedByTheImportPassOnly) {
  // INTF YES with CareerMode STD sends the career kind through the EMP_PROS_INTF staging table,
  // whose template is the one added; the kind read is still EMP_PROS.
  ImportScreen s({{"INTF", "YES"}});
  s.state().CareerMode = "STD";
  s.connection().execSql("INSERT INTO EMP_PROS_INTF (EMP_CODE) VALUES ('OLD')");
  s.addTemplate("EMP_PROS_INTF", kThree);
  s.read("EMP_PROS", vh::ImportPass::Validate, fixture("start_rows.csv"));
  // The validation pass leaves the OLD staging row in place.
  EXPECT_EQ(s.column("SELECT EMP_CODE FROM EMP_PROS_INTF", "EMP_CODE").size(), 1);
  EXPECT_EQ(s.session->AdsTableCareer.TableName, "EMP_PROS_INTF");
  s.read("EMP_PROS", vh::ImportPass::Import, fixture("start_rows.csv"));
  // The import pass leaves the staging table empty.
  EXPECT_TRUE(s.column("SELECT EMP_CODE FROM EMP_PROS_INTF", "EMP_CODE").isEmpty());
  EXPECT_TRUE(s.logLines().contains("Import data completed Tablename : EMP_PROS_INTF Validated : FALSE"));
}

TEST(TextReaderEncoding, Windows1252AndUtf8WithMark) {
  // Both encodings must decode to the same text, é and € included.
  for (const char* file : {"cp1252.csv", "utf8_bom.csv"}) {
    ImportScreen s;
    s.addTemplate("EMP_BNK", kThree);
    EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, fixture(file)), 1);
    EXPECT_EQ(line(s, 0), QString::fromUtf8("E1|Renée|€ 5")) << file;
  }
}

TEST(TextReaderBadInput, FileProblemsGiveOneRowAndTheReadGoesOn) {
  struct Case {
    const char* file;
    bool withTemplate;
    const char* message;  // nullptr: no row
  };
  // Each case returns 0 lines and makes no importer call; a missing file writes no error row at
  // all.
  const Case cases[] = {
      {"utf16.csv", true, "File encoding not supported (UTF-16); save it as ANSI or UTF-8 text"},
      {"empty.csv", true, "File is empty"},
      {"quoting.csv", false, "No template rows in IMPORT for the file kind EMP_BNK"},
      {"missing.csv", true, nullptr},
  };
  for (const Case& c : cases) {
    ImportScreen s;
    if (c.withTemplate) s.addTemplate("EMP_BNK", kThree);
    EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Validate, fixture(c.file)), 0) << c.file;
    EXPECT_TRUE(s.recorder->calls.isEmpty());
    if (c.message)
      EXPECT_EQ(s.errorRows(), QStringList({QString(c.message) + " Filename : " + fixture(c.file)}));
    else
      EXPECT_TRUE(s.errorRows().isEmpty());
  }
}

// A row an importer fails on is that row's error row; the file goes on with the next line. Lines
// whose field count does not fit the template reach no importer in the import pass.
TEST(TextReaderBadInput, AFailingImporterFailsItsRowAndTheFileGoesOn) {
  ImportScreen s;
  s.addTemplate("EMP_BNK", kThree);
  // The recorder throws on every import-pass bank call.
  s.recorder->throwOn = "ImportBankFileRow(Import)";
  EXPECT_EQ(s.read("EMP_BNK", vh::ImportPass::Import, fixture("field_count.csv")), 4);
  const QString file = " Filename : " + fixture("field_count.csv");
  // Only E1 and E4 fit the template, so only they reach the importer; E2 and E3 are stopped by
  // their field count.
  EXPECT_EQ(s.recorder->empNos, QStringList({"E1", "E4"}));
  // Each failure is its own row; the read still returns 4 and writes its completion row.
  EXPECT_EQ(s.errorRows(), QStringList({"Employee# E1  importer failed on E1 LINE : 2" + file,
                                        "Employee#E2 Line has 2 fields, template EMP_BNK has 3 fields LINE : 3" + file,
                                        "Employee#E3 Line has 4 fields, template EMP_BNK has 3 fields LINE : 4" + file,
                                        "Employee# E4  importer failed on E4 LINE : 5" + file}));
  EXPECT_EQ(s.logLines().last(), "Import data completed Tablename : EMP_BNK Validated : FALSE");
}

TEST(TextReaderLogReport, TotalsAndKindListingOfTheValidationPass) {
  // Both the LOGREPORT switch and the state flag are set.
  ImportScreen s({{"LOGREPORT", ""}});
  s.state().LogReport = true;
  s.addTemplate("EMP_BNK", kTyped);
  s.read("EMP_BNK", vh::ImportPass::Validate, fixture("bad_fields.csv"));
  vh::db::Query hd(&s.connection(), "SELECT * FROM ERRORLOGHD");
  hd.Open();
  ASSERT_EQ(hd.RecordCount(), 1);
  EXPECT_EQ(hd.FieldByName("TEMPLATEID").AsString(), "EMP_BNK");
  // Three data lines: E2 and E3 failed, E1 passed.
  EXPECT_EQ(hd.FieldByName("TOTAL_RECORDS").AsInteger(), 3);
  EXPECT_EQ(hd.FieldByName("TOTAL_FAILED").AsInteger(), 2);
  EXPECT_EQ(hd.FieldByName("TOTAL_PASS").AsInteger(), 1);
  // Five detail rows, one per error row of the bad_fields file.
  EXPECT_EQ(s.column("SELECT ERROR FROM ERRORLOGDETAIL", "ERROR").size(), 5);
  ASSERT_EQ(s.state().LogFilesToMail.size(), 1);
  EXPECT_TRUE(QFileInfo(s.state().LogFilesToMail[0]).fileName().startsWith("EMP_BNK_LOG"));
  EXPECT_TRUE(QFileInfo::exists(s.state().LogFilesToMail[0]));
  // The import pass prints no listing.
  s.read("EMP_BNK", vh::ImportPass::Import, fixture("bad_fields.csv"));
  // Still one listing after the import pass.
  EXPECT_EQ(s.state().LogFilesToMail.size(), 1);
}

}  // namespace
