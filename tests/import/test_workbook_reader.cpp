// The workbook reader on workbooks saved by a spreadsheet program: cells into template rows by
// EXCEL_COL and TYPE, the rule engine's validation pass and its error rows, rows it refuses kept
// out of the import pass, and the sheet-level failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "import/run/FileSetDispatcher.h"
#include "import/logs/ImportLogs.h"
#include "import/ReaderFixtures.h"
#include "import/rules/ValidationRules.h"
#include "import/read/WorkbookReader.h"
#include "platform/workbook/Workbook.h"

using vh::workbook::Cell;
using vh::workbook::CellType;

namespace {

QString book(const QString& name) { return QStringLiteral(VH_SOURCE_DIR "/tests/platform/workbook/fixtures/") + name; }

struct SheetColumn {
  QString field, type, col;
  int size = 40;
  QString rule, category;
};

class WorkbookReaderTest : public ::testing::Test {
 protected:
  vhtest::ImportScreen screen;
  vh::db::Connection& conn() { return screen.connection(); }
  void addTemplate(const QString& kind, const std::vector<SheetColumn>& columns) {
    int seq = 1;
    for (const SheetColumn& c : columns)
      conn().execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, SIZE, VALIDATION_RULE, CATEGORY, EXCEL_COL) "
                     "VALUES (:S, :N, :F, :T, :Z, :R, :C, :X)",
                     {{"S", kind}, {"N", seq++}, {"F", c.field}, {"T", c.type}, {"Z", c.size}, {"R", c.rule},
                      {"C", c.category}, {"X", c.col}});
  }
  int read(const QString& kind, vh::ImportPass pass, const QString& file) { return screen.session->ReadWorkbookFile(kind, pass, file); }
  // INTERFAC/key := value; an empty value removes the switch.
  void setSwitch(const QString& key, const QString& value) {
    conn().execSql("DELETE FROM PSPARA WHERE CODE='INTERFAC' AND \"KEY\"=:K", {{"K", key}});
    if (!value.isEmpty())
      conn().execSql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', :K, :V)", {{"K", key}, {"V", value}});
    screen.state().Switches.load(conn());
  }
  QStringList calls() const { return screen.recorder->calls; }
};

TEST(WorkbookCells, ConvertedByTemplateType) {
  auto text = [](const char* t) { return Cell{CellType::Text, QString::fromUtf8(t), 0}; };
  auto number = [](double v, CellType type = CellType::Number) { return Cell{type, vh::workbook::NumberText(v), v}; };
  struct Case {
    Cell cell;
    const char* type;
    bool empNo;
    const char* value;
    bool error;
  };
  const Case cases[] = {
      {number(44201, CellType::Date), "D", false, "05/01/2021", false},
      {number(44201), "D", false, "05/01/2021", false},          // a plain number is a serial too
      {text("44201"), "D", false, "05/01/2021", false},          // a text without separators: read as a number
      {text("05-01-2021"), "D", false, "05/01/2021", false},
      {text("5/1/2021"), "D", false, "5/1/2021", false},
      {text("Jan 5th"), "D", false, "", true},                    // never a box: an error row
      {number(3000000), "D", false, "", true},                    // beyond 31/12/9999
      {number(-1), "D", false, "", true},
      {Cell{}, "D", false, "", false},
      {Cell{}, "I", false, "0", false},
      {text("  "), "I", false, "0", false},
      {Cell{}, "I", true, "", false},                             // an employee number is never "0"
      {text(" 12 "), "I", false, "12", false},
      {text("31/12/9999"), "S", false, "", false},
      {text("00/00/0000"), "S", false, "", false},
      {text("5/1/2021"), "S", false, "05/01/2021", false},
      {number(44201, CellType::Date), "S", false, "05/01/2021", false},
      {text("2021-01-05"), "S", false, "", true},
      {text("  e002 "), "A", true, "E002", false},
      {text("  e002 "), "A", false, "e002", false},
      {number(1234.5), "N", false, "1234.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell.text.toStdString() + " as " + c.type);
    const vh::CellConversion v = vh::ConvertWorkbookCell(c.cell, QString::fromLatin1(c.type), c.empNo);
    EXPECT_EQ(v.Value, QString::fromUtf8(c.value));
    EXPECT_EQ(!v.Error.isEmpty(), c.error) << v.Error.toStdString();
  }
}

// Both saved forms of one sheet give the importer the same rows; a row with an empty first cell
// is reported and the rows after it are still read.
TEST_F(WorkbookReaderTest, EmployeeRowsFromBothForms) {
  addTemplate("EMPLOYEE", {{"EMP_NO", "A", "A"}, {"EMP_NAME", "A", "B"}, {"HIRED_DATE", "D", "C"}, {"BIRTH", "D", "D"},
                           {"NOTE", "A", ""}, {"COUNT", "I", "G"}, {"TEXTDATE", "D", "I"}, {"SALARY", "N", "f"}});
  for (const char* name : {"cells.xlsx", "cells.xls"}) {
    SCOPED_TRACE(name);
    screen.recorder->calls.clear();
    screen.recorder->values.clear();
    const QString file = book(QString::fromLatin1(name));
    EXPECT_EQ(read("EMPLOYEE", vh::ImportPass::Validate, file), 3);
    EXPECT_EQ(calls(), QStringList({"ProcessEmployeeRow(Validate)", "WriteEmployeeRecord(Validate)", "ProcessEmployeeRow(Validate)",
                                    "WriteEmployeeRecord(Validate)", "ProcessEmployeeRow(Validate)", "WriteEmployeeRecord(Validate)"}));
    EXPECT_EQ(screen.recorder->values[0], "E001|Alice Tan|05/01/2021|31/12/1990||3|05/01/2021|1234.5");
    EXPECT_EQ(screen.recorder->values[2], "E002|Bob 100% Lim|01/03/1900|||0|31/12/9999|-7.25");
    EXPECT_EQ(screen.recorder->values[4], "E005|After the gap|29/02/2024|||0||");
    EXPECT_EQ(screen.recorder->empNos[4], "E005");
    EXPECT_EQ(screen.state().ReadPosition, 5);
    const QStringList errors = screen.errorRows();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "Row 4 has no EMP_NO in cell A4 sheet Employees; the row is not imported Filename : " + file);
    conn().execSql("DELETE FROM ERRORLOG");
  }
}

// The validation pass writes the rule engine's rows; the import pass stores nothing of a row it
// found invalid, and the import's own unforced rows are held back only while the engine checks.
TEST_F(WorkbookReaderTest, RuleFailuresAreListedAndKeptOutOfTheImport) {
  conn().execSql("INSERT INTO EMPLOYEE (EMP_NO, NEW_IC) VALUES ('E100', 'S1234567D')");
  conn().execSql("INSERT INTO CODE (CATEGORY, CODE) VALUES ('DEPT', 'HR')");
  addTemplate("EMPLOYEE", {{"EMP_NO", "A", "A", 10, "EMP_NO_EXIST"}, {"EMP_NAME", "A", "B"},
                           {"SEX", "A", "C", 1, "GENDER"}, {"NEW_IC", "A", "D", 9, "VALIDID"},
                           {"DEPT_CODE", "A", "E", 8, "CODE_NOT_EXIST", "DEPT"}});
  addTemplate("FAMILY", {{"EMP_NO", "A", "A"}, {"MEMBER", "A", "B"}});
  screen.session->CreateRulesEngine();
  ASSERT_TRUE(screen.state().RulesUtil->HasRules);

  // What the import's own checks would see while each file is read.
  class Probe : public vhtest::RecordingImporters {
   public:
    using RecordingImporters::RecordingImporters;
    QList<bool> heldBack;
    void ProcessEmployeeRow(const QString& f, vh::ImportPass p) override {
      heldBack << vh::RulesHaveValidationRules();
      RecordingImporters::ProcessEmployeeRow(f, p);
    }
  } probe(screen.state());
  screen.session->RowHook = &probe;

  const QString file = book("rules.xlsx");
  screen.state().LogReport = true;
  EXPECT_EQ(read("EMPLOYEE", vh::ImportPass::Validate, file), 4);
  const QStringList errors = screen.errorRows();
  EXPECT_EQ(errors, QStringList({
                        "Employee# E100 Employee# E100 already existed! ROW : 2 Filename: " + file,
                        "Employee# E300 Gender X is invalid! ROW : 4 Filename: " + file,
                        "Employee# E300 NRIC# S12 is invalid! ROW : 4 Filename: " + file,
                        "Employee# E300 Code# S12 size must be 9 lenght! FieldName :NEW_IC  ROW : 4 Filename: " + file,
                        "Employee# E300  Category : DEPT  Code# ZZ is not existed! FieldName : DEPT_CODE  ROW : 4  Filename: " + file,
                    }));
  EXPECT_EQ(probe.calls.count("ProcessEmployeeRow(Validate)"), 2);  // E200 and E400: the refused rows go no further
  EXPECT_EQ(probe.empNos, QStringList({"E200", "E200", "E400", "E400"}));
  EXPECT_EQ(probe.heldBack, QList<bool>({true, true}));
  EXPECT_EQ(screen.state().TotalRecords, 4);
  EXPECT_EQ(screen.state().FailedRecords, 2);  // rule failures count as failed rows
  EXPECT_EQ(screen.column("SELECT TOTAL_RECORDS FROM ERRORLOGHD WHERE TEMPLATEID='EMPLOYEE'", "TOTAL_RECORDS"),
            QStringList({"4"}));

  probe.calls.clear();
  probe.empNos.clear();
  EXPECT_EQ(read("EMPLOYEE", vh::ImportPass::Import, file), 4);
  EXPECT_EQ(probe.calls, QStringList({"ProcessEmployeeRow(Import)", "WriteEmployeeRecord(Import)",
                                      "ProcessEmployeeRow(Import)", "WriteEmployeeRecord(Import)"}));
  EXPECT_EQ(probe.empNos, QStringList({"E200", "E200", "E400", "E400"}));
  EXPECT_EQ(screen.errorRows().filter("failed validation; nothing of it is imported").size(), 2);

  // A kind whose template names no rule, and the text reader, keep the import's own rows.
  probe.heldBack.clear();
  screen.state().LogReport = false;
  vh::ImportLogs& logs = screen.session->Logs();
  EXPECT_FALSE(vh::RulesHaveValidationRules());
  logs.WriteErrorLog("own row", "x.csv", false, "ERROR");
  EXPECT_TRUE(screen.errorRows().contains("own row Filename : x.csv"));
  screen.session->ReleaseRulesEngine();
}

TEST_F(WorkbookReaderTest, ApprovalsNeverCreateEmployees) {
  conn().execSql("INSERT INTO EMPLOYEE (EMP_NO) VALUES ('E200')");
  addTemplate("APPROVAL", {{"EMP_NO", "A", "A"}, {"EMP_NAME", "A", "B"}});
  EXPECT_EQ(read("APPROVAL", vh::ImportPass::Import, book("rules.xls")), 4);
  EXPECT_EQ(screen.recorder->empNos, QStringList({"E200", "E200"}));
  EXPECT_EQ(screen.errorRows().filter("is not on file; the row is not imported").size(), 3);
}

// Failures of the sheet: one forced row naming the file, and the file's outcome " FAILED ".
TEST_F(WorkbookReaderTest, SheetFailuresNameTheFileAndFailIt) {
  struct Case {
    QString kind;
    std::vector<SheetColumn> columns;
    int sheet;
    QString startRows;
    QString says;
  };
  const std::vector<Case> cases = {
      {"K1", {{"EMP_NO", "A", ""}, {"NAME", "A", "B"}}, 0, "", "Invalid blank Excel Column!"},
      {"K2", {{"EMP_NO", "A", "A"}, {"NAME", "A", "B1"}}, 0, "", "Invalid Excel Column B1 of FIELD : NAME in template K2"},
      {"K3", {{"EMP_NO", "A", "A"}}, 5, "", "has 3 sheet(s); sheet number 6 does not exist"},
      {"K4", {{"EMP_NO", "A", "A"}}, 0, "x", "Switch START_ROWS 'x' is not a row number"},
      {"K5", {}, 0, "", "No template rows in IMPORT for the file kind K5"},
  };
  const QString file = book("cells.xlsx");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.toStdString());
    addTemplate(c.kind, c.columns);
    screen.state().SheetIndex = c.sheet;
    setSwitch("START_ROWS", c.startRows);
    screen.state().ReaderRefusedFile = false;
    screen.state().ReaderRefusal.clear();
    EXPECT_EQ(read(c.kind, vh::ImportPass::Validate, file), 0);
    const QStringList errors = screen.errorRows();
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().contains(c.says)) << errors.last().toStdString();
    EXPECT_TRUE(errors.last().endsWith(" Filename : " + file));
    // Refused with its reason: the dispatcher fails it in the run log and the run's ledger.
    EXPECT_TRUE(screen.state().ReaderRefusedFile);
    EXPECT_TRUE(screen.state().ReaderRefusal.contains(c.says)) << screen.state().ReaderRefusal.toStdString();
  }
  screen.state().SheetIndex = 0;
}

// START_ROWS: rows up to it are headings; data starts on the next row.
TEST_F(WorkbookReaderTest, StartRowsAndOtherSheets) {
  addTemplate("FAMILY", {{"EMP_NO", "A", "A"}, {"MEMBER", "A", "B"}});
  screen.state().SheetIndex = 1;
  EXPECT_EQ(read("FAMILY", vh::ImportPass::Import, book("cells.xls")), 1);
  EXPECT_EQ(screen.recorder->values, QStringList({"E001|Wife"}));
  screen.state().SheetIndex = 0;
  setSwitch("START_ROWS", "2");
  screen.recorder->values.clear();
  EXPECT_EQ(read("FAMILY", vh::ImportPass::Import, book("cells.xlsx")), 2);  // rows 3 and 5 (4 has no EMP_NO)
  EXPECT_EQ(screen.recorder->values, QStringList({"E002|Bob 100% Lim", "E005|After the gap"}));
}

}  // namespace

namespace {

// Data below the empty row that ends a sheet is named, and the file is not taken as read.
TEST_F(WorkbookReaderTest, DataBelowTheEndingRowIsReported) {
  addTemplate("FAMILY", {{"EMP_NO", "A", "A"}, {"AMOUNT", "N", "C"}});
  const QString file = book("handmade.xlsx");
  EXPECT_EQ(read("FAMILY", vh::ImportPass::Import, file), 1);
  EXPECT_EQ(screen.recorder->values, QStringList({"E010|7"}));
  EXPECT_EQ(screen.errorRows(),
            QStringList({"Reading stopped at the empty row 3 of sheet Data; rows 5 to 5 were not read Filename : " + file}));
  EXPECT_TRUE(screen.state().ReaderRefusedFile);
  EXPECT_EQ(screen.state().ReaderRefusal, "reading stopped at the empty row 3 above data");
}

// The screen over the reader is told the pass and the file in a message area emptied for it, and
// gets a bar that follows how much of the sheet was read, to its end; each pass starts afresh.
TEST_F(WorkbookReaderTest, TheScreenIsToldThePassTheFileAndTheRowsProgress) {
  struct View : vh::ImportSessionView {
    QStringList lines;
    int maximum = -1;
    std::vector<int> places;
    void messagesCleared() override { lines = {"(emptied)"}; }
    void messageAdded(const QString& line) override { lines << line; }
    void progressStarted(int max) override {
      maximum = max;
      places.clear();
    }
    void progressMoved(int value) override { places.push_back(value); }
  } view;
  screen.session->View = &view;
  addTemplate("FAMILY", {{"EMP_NO", "A", "A"}, {"AMOUNT", "N", "C"}});
  const std::pair<vh::ImportPass, const char*> passes[] = {{vh::ImportPass::Validate, "Validating imported Data :"},
                                                           {vh::ImportPass::Import, "Importing data : "}};
  for (const QString& file : {book("handmade.xlsx"), book("cells.xls")})
    for (const auto& [pass, heading] : passes) {
      SCOPED_TRACE(file.toStdString() + heading);
      view.lines << "from the file before";
      read("FAMILY", pass, file);
      EXPECT_EQ(view.lines, QStringList({"(emptied)", QString::fromLatin1(heading) + file}));
      EXPECT_EQ(view.maximum, 100);
      ASSERT_GE(view.places.size(), 2u);
      EXPECT_TRUE(std::is_sorted(view.places.begin(), view.places.end()));
      EXPECT_GE(view.places.front(), 0);
      EXPECT_EQ(view.places.back(), 100);  // the sheet read to its end
    }
  screen.session->View = nullptr;
}

// A value longer than the row buffer meets one rule in both readers: the importer gets it cut to
// the buffer's width, and a forced error row names the file, the line or row and the field, with
// what was kept. The cut never splits a character: an emoji (two UTF-16 units) or a letter with its
// combining accent that would pass the width is left out whole. The text file is UTF-8 without a
// byte-order mark; the workbook was saved by LibreOffice (see fixtures/values/make_workbooks.py).
TEST_F(WorkbookReaderTest, BothReadersCutALongValueAlikeAndSaySo) {
  addTemplate("FAMILY", {{"EMP_NO", "A", "A"}, {"NAME", "A", "B", 80}});
  const QString dir = QStringLiteral(VH_SOURCE_DIR "/tests/import/fixtures/values/");
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const QString accent = QString(QChar(0x0301));
  const QString cjk = QString::fromUtf8("東京都千代田区丸の内一丁目九番二号").repeated(4);
  struct Long {
    const char* empNo;
    QString value;  // as the file holds it
    QString kept;   // what the importer gets
  };
  const std::vector<Long> longValues = {
      {"E1", "A NAME OF SIXTY CHARACTERS THAT NO BUFFER OF FIFTY CAN HOLD.", "A NAME OF SIXTY CHARACTERS THAT NO BUFFER OF FIFTY"},
      {"E3", letters.left(49) + QString::fromUtf8("\xF0\x9F\x98\x80"), letters.left(49)},
      {"E4", letters.left(49) + "e" + accent, letters.left(49)},
      {"E5", cjk, cjk.left(50)},
      {"E6", letters.left(48) + "e" + accent + "XY", letters.left(48) + "e" + accent},
  };
  QStringList expectedValues;
  for (const Long& l : longValues) expectedValues << QString::fromLatin1(l.empNo) + "|" + l.kept;
  expectedValues.insert(1, "E2|SHORT");
  screen.state().HeaderNotYes = false;
  struct Case {
    QString file;
    const char* place;  // how the rows are named, with the place of E1's
    int firstRow;
  };
  for (const Case& c : {Case{dir + "long_value.csv", " LINE : ", 2}, Case{dir + "long_value.xlsx", " ROW : ", 2}}) {
    SCOPED_TRACE(c.file.toStdString());
    conn().execSql("DELETE FROM ERRORLOG");
    screen.recorder->values.clear();
    const int read = c.file.endsWith(".csv") ? screen.read("FAMILY", vh::ImportPass::Import, c.file)
                                             : this->read("FAMILY", vh::ImportPass::Import, c.file);
    EXPECT_EQ(read, 6);
    EXPECT_EQ(screen.recorder->values, expectedValues);
    QStringList expectedErrors;
    for (const Long& l : longValues) {
      const int row = c.firstRow + QString::fromLatin1(l.empNo).mid(1).toInt() - 1;
      expectedErrors << "Employee#" + QString::fromLatin1(l.empNo) + " Value longer than 50 characters : " + l.value +
                            " Kept : " + l.kept + QString::fromLatin1(c.place) + QString::number(row) +
                            " FIELD : NAME Filename : " + c.file;
    }
    EXPECT_EQ(screen.errorRows(), expectedErrors);
  }
}

// The company filter judges each row by its own COMPANY_CODE, and only when the template has one.
TEST_F(WorkbookReaderTest, CompanyFilterByTheRowsOwnCompany) {
  addTemplate("EMPLOYEE", {{"EMP_NO", "A", "A"}, {"COMPANY_CODE", "A", "B"}});
  addTemplate("EMPMISC", {{"EMP_NO", "A", "A"}, {"EMP_NAME", "A", "B"}});
  screen.state().ComId2 = "Alice Tan";
  EXPECT_EQ(read("EMPLOYEE", vh::ImportPass::Validate, book("cells.xlsx")), 3);  // read and counted, imported or not
  EXPECT_EQ(screen.recorder->empNos, QStringList({"E001", "E001"}));
  EXPECT_EQ(screen.state().TotalRecords, 1);
  screen.recorder->empNos.clear();
  EXPECT_EQ(read("EMPMISC", vh::ImportPass::Validate, book("cells.xlsx")), 3);
  EXPECT_EQ(screen.recorder->empNos, QStringList({"E001", "E001", "E002", "E002", "E005", "E005"}));
}

}  // namespace
