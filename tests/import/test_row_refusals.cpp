// Rows the import refuses whole, read from real files through both passes of the readers and their
// routing: a row that would blank a stored employee's hire date or wage, a stored allowance's
// start date or amount or a stored leave balance, leave and balances of an employee not on file, keys holding a line break
// or a control character, a year that is not four digits, amounts beyond the range the payroll
// stores and negative wages; and a bad row of every other kind. Each case checks its error row
// (employee, field, file and the line or row it is about) and that nothing stored is lost or changed.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "import/ScreenFixture.h"

#include "support/DbRows.h"

#include <QFile>

#include <string>
#include <vector>

#include "import/rules/RowChecks.h"
#include "import/session/ImportSession.h"
#include "import/session/Switches.h"
#include "tests/platform/workbook/MakeWorkbooks.h"

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

using vhtest::Lines;

QString workbook(const char* name) {
  return QStringLiteral(VH_SOURCE_DIR "/tests/import/fixtures/refusals/") + QString::fromLatin1(name) + QStringLiteral(".xlsx");
}

// The value tests' workbooks (see fixtures/values/make_workbooks.py).
QString valuesBook(const char* name) {
  return QStringLiteral(VH_SOURCE_DIR "/tests/import/fixtures/values/") + QString::fromLatin1(name) + QStringLiteral(".xlsx");
}

// The watched stored rows: what no refused row may change.
const char* const kStored[] = {
    "SELECT EMP_NO, EMP_NAME, EMP_ALIAS, HIRED_DATE, BASE_WAGE FROM EMPLOYEE ORDER BY EMP_NO",
    "SELECT EMP_NO, ALLOW_CODE, STARTDATE, EFFDATE, ENDDATE, AMT FROM EMP_ALW ORDER BY EMP_NO, ALLOW_CODE",
    "SELECT EMPCODE, LEAVE_CODE, START_DATE, END_DATE, \"DAY\" FROM EMPLEAVE ORDER BY AUTOINC",
    "SELECT EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\" FROM LEAV_TRX ORDER BY EMPCODE, \"DATE\"",
    "SELECT EMPCODE, FIN_PERIOD, LEAVE_CODE, BF FROM EMPENT ORDER BY EMPCODE, FIN_PERIOD, LEAVE_CODE",
    // (a row that goes on files its empty codes in the code list, as every employee row does)
    "SELECT CATEGORY, CODE, \"DESC\" FROM CODE WHERE CODE<>'' ORDER BY CATEGORY, CODE",
    "SELECT EMP_CODE, CODE, NEW_SALARY FROM EMP_PROS ORDER BY EMP_CODE, PROGRESSION_DATE",
};

class RowRefusalTest : public vhtest::ImportScreenTest {
 protected:
  void SetUp() override {
    ImportScreenTest::SetUp();
    connectDatabase();
    // One employee on file with what he cannot be without, his allowances, a leave year, a
    // balance and the code list.
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, EMP_ALIAS, HIRED_DATE, BASE_WAGE, PAY_GROUP) "
         "VALUES ('E1', 'ANN LEE', 'ANN', '2020-01-15', 3000, 'STD')");
    exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, EFFDATE, AMT) VALUES ('E1', 'TRANS', '2024-01-01', '2024-01-01', 150)");
    exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, EFFDATE, AMT) VALUES ('E1', 'MEAL', '2024-01-01', '2024-01-01', 80)");
    exec("INSERT INTO PGRP_HDR (PAY_GROUP, \"YEAR\", MON_1, TUE_1, WED_1, THU_1, FRI_1, SAT_1, SUN_1, MON_2, TUE_2, WED_2, "
         "THU_2, FRI_2, SAT_2, SUN_2, DAY_WORKPERWEEK) VALUES "
         "('STD', '2024', 'W', 'W', 'W', 'W', 'W', 'O', 'O', 'W', 'W', 'W', 'W', 'W', 'O', 'O', 5)");
    for (int m = 1; m <= 12; ++m) {
      const QDate start(2024, m, 1);
      conn().execSql(QStringLiteral("INSERT INTO PGRP_TRX (PAY_GROUP, \"YEAR\", PERIOD, START_DATE, END_DATE) "
                                    "VALUES ('STD', '2024', :P, :S, :E)"),
                     {{"P", start.toString("yyyyMM")}, {"S", start}, {"E", start.addMonths(1).addDays(-1)}});
    }
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('LEA', 'ANNU', 'ANNUAL LEAVE'), ('DEP', 'FIN', 'FINANCE')");
    exec("INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE) VALUES ('2024', 'GEN', '2024-01-01', '2024-12-31')");
    exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, BF) VALUES ('E1', '2024', 'ANNU', 1)");
    exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PROGRESSION_DATE, PAY_EFFECTIVE_DATE, NEW_SALARY) "
         "VALUES ('E1', 'FJOIN', '2020-01-15', '2020-01-15', 3000)");
    addTemplate("EMPLOYEE", {"EMP_NO", "EMP_NAME", "HIRED_DATE", "BASE_WAGE"}, {"A", "A", "D", "N"});
    addTemplate("EMP_ALW", {"EMP_NO", "ALLOW_CODE", "STARTDATE", "EFFDATE", "ENDDATE", "AMT"}, {});
    addTemplate("EMPLEAVE", {"EMPCODE", "LEAVE_CODE", "START_DATE", "END_DATE", "DAY", "APRROVED"}, {"A", "A", "D", "D", "A", "A"});
    addTemplate("EMPENT", {"EMPCODE", "LEAVE_CODE", "FIN_PERIOD", "BF"}, {});
    addTemplate("CODE", {"CATEGORY", "CODE", "DESC"}, {});
    addTemplate("EMP_PROS", {"EMP_CODE", "CODE", "PROGRESSION_DATE", "PAY_EFFECTIVE_DATE", "NEW_SALARY"}, {});
    addTemplate("FAMILY", {"EMP_NO", "NAME", "RELATIONSHIP"}, {});
    addTemplate("ALLOWNCE", {"DESC", "ALLOW_CODE"}, {});
    createScreen();
    vh::ApplyLoadedSwitches(session->State.Switches, session->State);
    session->State.PeriodText = QStringLiteral("202406");
    session->State.CustomerField = QStringLiteral("TALVERNE");
    session->OpenLogDatasets();
    session->OpenImporterDatasets();
  }

  void addTemplate(const char* kind, const std::vector<const char*>& fields, const std::vector<const char*>& types) {
    for (int i = 0; i < static_cast<int>(fields.size()); ++i)
      conn().execSql(QStringLiteral("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, SIZE, DATABASE, EXCEL_COL) "
                                    "VALUES (:K, :N, :F, :T, 40, :D, :X)"),
                     {{"K", kind}, {"N", i + 1}, {"F", fields[i]}, {"T", i < int(types.size()) ? types[i] : "A"},
                      {"D", QString::fromLatin1(kind)}, {"X", QString(QChar(u'A' + i))}});
  }

  // A text file with a heading line, as the hub writes it.
  QString textFile(const char* name, const QByteArray& rows) {
    const QString path = tmp.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("A HEADING LINE, AS THE HUB WRITES ONE ABOVE ITS ROWS\r\n" + rows);
    return path;
  }

  // Both passes, as the dispatcher reads a file of the kind (with the customer's allowance
  // reader when `customer`).
  void importFile(const QString& kind, const QString& file, bool customer = false) {
    vh::FileSetNames& files = session->State.Files;
    files.FixedAllowance = files.Career = files.Leave = files.Family = file;
    const bool text = file.endsWith(QStringLiteral(".csv"));
    for (const vh::ImportPass pass : {vh::ImportPass::Validate, vh::ImportPass::Import}) {
      if (customer) session->ReadCustomerAllowanceCsv(kind, pass, file);
      else if (text) session->ReadTextFile(kind, pass, file);
      else session->ReadWorkbookFile(kind, pass, file);
    }
  }

  Lines stored() {
    Lines all;
    for (const char* sql : kStored)
      for (const std::string& row : vhtest::queryLines(conn(), QString::fromLatin1(sql))) all.push_back(row);
    return all;
  }
  Lines errors() { return vhtest::queryLines(conn(), QStringLiteral("SELECT MSG FROM ERRORLOG ORDER BY rowid")); }
};

struct RefusalCase {
  const char* name;
  const char* kind;
  QString file;       // a workbook fixture, or a text file's name
  QByteArray rows;    // the text file's rows (empty for a workbook)
  std::vector<const char*> messages;  // each in an error row, with the file's name
  int times = 1;      // how many error rows carry the first message
  const char* place = nullptr;  // how the error rows name the bad row (" LINE : 2", " ROW : 2")
  bool customer = false;        // read by the customer's allowance reader
};

TEST_F(RowRefusalTest, RefusedRowsLeaveEverythingStoredAsItWas) {
  const std::vector<RefusalCase> cases = {
      // A row never blanks what a stored record cannot be without.
      {"short employee sheet row", "EMPLOYEE", workbook("employee_short_row"), {},
       {"Employee# E1  Empty hire date; the stored hire date 15/01/2020 and the employee are kept, the row is not imported "
        "FIELD : HIRED_DATE"}, 1, " ROW : 2"},
      {"employee sheet row without wage", "EMPLOYEE", workbook("employee_no_wage"), {},
       {"Employee# E1  Empty wage; the stored wage 3000 and the employee are kept, the row is not imported FIELD : BASE_WAGE"}, 1, " ROW : 2"},
      {"employee line with empty cells", "EMPLOYEE", "employee.csv", "E1,ANN LEE,,\r\n",
       {"Employee# E1  Empty hire date; the stored hire date 15/01/2020"}, 1, " LINE : 2"},
      {"allowance sheet row without start date", "EMP_ALW", workbook("allowance_no_start"), {},
       {"Employee# E1 Allowance TRANS No start date; the stored allowance is kept. FIELD : STARTDATE"}, 1, " ROW : 2"},
      {"allowance line without amount", "EMP_ALW", "allowance.csv", "E1,MEAL,01/01/2024,,,\r\n",
       {"Employee# E1 Allowance MEAL No amount; the stored allowance is kept. FIELD : AMT"}, 1, " LINE : 2"},
      // Leave and balances of an employee not on file, in the validation pass and the import pass.
      {"leave sheet row of an unknown employee", "EMPLEAVE", workbook("leave_unknown_employee"), {},
       {"Unable to locate Employee# E9 ROW : 2"}, 2, " ROW : 2"},
      {"leave line of an unknown employee", "EMPLEAVE", "leave.csv", "E9,ANNU,03/06/2024,03/06/2024,1,Y\r\n",
       {"Unable to locate Employee# E9 LINE : 2"}, 2, " LINE : 2"},
      {"balance of an unknown employee", "EMPENT", workbook("balance_unknown_employee"), {},
       {"Unable to locate Employee# E9 ROW : 2"}, 2, " ROW : 2"},
      // Keys and years.
      {"balance year of two digits", "EMPENT", workbook("balance_two_digit_year"), {},
       {"Employee# E1 Leave ANNU Year 24 carried forward: the year must have four digits; not imported. FIELD : FIN_PERIOD"}, 1, " ROW : 2"},
      {"code with a line break in its key", "CODE", workbook("code_key_line_break"), {},
       {"Line break or control character in a key; the row is not imported FIELD : CODE Value : FI\\nN"}, 1, " ROW : 2"},
      {"code description with a line break", "CODE", workbook("code_desc_line_break"), {},
       {"FIELD : DESC Value : FINANCE\\nAND ACCOUNTS"}, 1, " ROW : 2"},
      {"leave code cut by a quoted line break", "EMPLEAVE", "leave_key.csv", "E1,\"AN\nNU\",03/06/2024,03/06/2024,1,Y\r\n",
       {"Employee# E1 Line break or control character in a key; the row is not imported FIELD : LEAVE_CODE Value : AN\\nNU "
        "LINE : 2"}, 2, " LINE : 2"},
      {"employee number with a control character", "EMPLOYEE", "employee_key.csv", "\"E\x01\x31\",ANN LEE,15/01/2020,3000\r\n",
       {"Employee# E\\x011 Line break or control character in a key; the row is not imported FIELD : EMP_NO"}, 2, " LINE : 2"},
      {"leave dates with a two-digit year", "EMPLEAVE", "leave_year.csv", "E1,ANNU,03/06/24,03/06/24,1,Y\r\n",
       {"Employee# E1 Leave ANNU 03/06/24-03/06/24 START_DATE must carry its year in four digits. Value : 03/06/24 LINE : 2"}, 1, " LINE : 2"},
      {"allowance date with a two-digit year", "EMP_ALW", "allowance_year.csv", "E1,HOUSE,01/02/24,,,50\r\n",
       {"Employee# E1 Allowance HOUSE A year must have four digits. FIELD : STARTDATE Value : 01/02/24"}, 1, " LINE : 2"},
      // Amounts.
      {"wage beyond the stored range", "EMPLOYEE", "employee_wage.csv", "E1,ANN LEE,15/01/2020,9999999999999999\r\n",
       {"Employee# E1  Wage out of range Value : 9999999999999999 FIELD : BASE_WAGE"}, 2, " LINE : 2"},
      {"negative wage", "EMPLOYEE", "employee_negative.csv", "E1,ANN LEE,15/01/2020,-3000\r\n",
       {"Employee# E1  Negative wage Value : -3000 FIELD : BASE_WAGE"}, 2, " LINE : 2"},
      {"allowance amount beyond the stored range", "EMP_ALW", "allowance_amount.csv",
       "E1,TRANS,01/01/2024,,,900719925474.0993\r\n",
       {"Employee# E1 Allowance TRANS Amount out of range. FIELD : AMT Value : 900719925474.0993"}, 1, " LINE : 2"},
      {"negative career wage", "EMP_PROS", "career.csv", "E1,PROM,01/03/2024,01/03/2024,-100\r\n",
       {"Employee# E1", "Negative wage", "NEW_SALARY"}, 1, " LINE : 2"},
      {"balance row with an empty balance cell", "EMPENT", valuesBook("balance_empty"), {},
       {"Employee# E1 Leave ANNU Year 2024 carried forward: empty balance; the stored balance 1 is kept, the row is not "
        "imported. FIELD : BF ROW : 2"}, 1, " ROW : 2"},
      {"balance beyond the stored range", "EMPENT", valuesBook("balance_out_of_range"), {},
       {"Employee# E1 Leave ANNU Year 2024 carried forward not imported: Amount out of range FIELD : BF Value : 1e+20"}, 1, " ROW : 2"},
      // A formula whose file holds no result is a value the reader cannot read, never an empty cell.
      {"balance formula without a stored value", "EMPENT", valuesBook("balance_formula"), {},
       {"Employee# E1 Formula without a stored value in cell D2 sheet Data; the row is not imported ROW : 2 FIELD : BF"}, 2, " ROW : 2"},
      {"career salary formula without a stored value", "EMP_PROS", valuesBook("career_formula"), {},
       {"Employee# E1 Formula without a stored value in cell E2 sheet Data; the row is not imported ROW : 2 FIELD : NEW_SALARY"}, 2,
       " ROW : 2"},
      // A bad row of every other kind names its file and row too.
      {"leave line that ends before it starts", "EMPLEAVE", "leave_order.csv", "E1,ANNU,05/06/2024,03/06/2024,1,Y\r\n",
       {"Employee# E1 Leave ANNU 05/06/2024-03/06/2024 ends before it starts. Value : 03/06/2024"}, 1, " LINE : 2"},
      {"family line of an unknown employee", "FAMILY", "family.csv", "E9,AMY LEE,CHILD\r\n",
       {"Employee# E9 not existed!"}, 1, " LINE : 2"},
      {"career sheet row of an unknown employee", "EMP_PROS", workbook("career_unknown_employee"), {},
       {"Employee# not exists. Employee# E9"}, 1, " ROW : 2"},
      {"code master row without a code", "CODE", workbook("code_master_no_code"), {},
       {"Code master: a row has no CODE; it is not imported. CATEGORY : DEP CODE :  DESC : NO CODE"}, 1, " ROW : 2"},
      {"allowance master row without a code", "ALLOWNCE", workbook("allowance_master_no_code"), {},
       {"Allowance master: a row has no ALLOW_CODE; it is not imported. DESC : NO CODE"}, 1, " ROW : 2"},
      {"customer allowance line of an unknown employee", "EMP_ALW", "customer.csv", "E9,TRANS,01/01/2024,01/01/2024,,150\r\n",
       {"Employee# E9 Allowance TRANS Employee not existed! FIELD : EMP_NO Value : E9"}, 1, " LINE : 2", true},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM ERRORLOG");
    const Lines before = stored();
    const QString file = c.rows.isEmpty() ? c.file : textFile(c.file.toLatin1().constData(), c.rows);
    importFile(QString::fromLatin1(c.kind), file, c.customer);
    EXPECT_EQ(stored(), before);
    const Lines errs = errors();
    const std::string named = (QStringLiteral(" Filename : ") + file).toStdString();
    // Every error row is about the one bad row: each names it and its file. The sheet reader's own
    // rows name the row in their words ("Row 2", the cell "B2 sheet Data").
    const std::string row = std::string(c.place).substr(std::string(c.place).rfind(' ') + 1);
    for (const std::string& e : errs) {
      EXPECT_TRUE(e.size() > named.size() && e.compare(e.size() - named.size(), named.size(), named) == 0) << e;
      EXPECT_THAT(e, AnyOf(HasSubstr(c.place), HasSubstr(" Row " + row + " "), HasSubstr(row + " sheet Data")));
    }
    for (const char* m : c.messages) EXPECT_THAT(errs, Contains(HasSubstr(m))) << ::testing::PrintToString(errs);
    EXPECT_EQ(std::count_if(errs.begin(), errs.end(),
                            [&](const std::string& e) {
                              return e.find(c.messages[0]) != std::string::npos && e.find(named) != std::string::npos;
                            }),
              c.times)
        << ::testing::PrintToString(errs);
  }
}

// The refusals leave the rules alone: other empty cells still clear, a new allowance needs no
// amount, and an employee on file gets his leave and balances.
TEST_F(RowRefusalTest, OrdinaryRowsStillGoThrough) {
  importFile(QStringLiteral("EMPLOYEE"), textFile("employee.csv", "E1,,15/01/2020,3100.5\r\n"));
  importFile(QStringLiteral("EMP_ALW"), textFile("allowance.csv", "E1,HOUSE,01/02/2024,,,\r\nE1,TRANS,01/03/2024,,,175\r\n"));
  importFile(QStringLiteral("EMPLEAVE"), textFile("leave.csv", "E1,ANNU,03/06/2024,04/06/2024,2,Y\r\n"));
  importFile(QStringLiteral("EMP_PROS"), textFile("career.csv", "E1,PROM,01/03/2024,01/03/2024,5200.5\r\n"));
  for (const std::string& e : errors()) ADD_FAILURE() << e;
  EXPECT_EQ(vhtest::queryLines(conn(), QStringLiteral("SELECT EMP_NAME, HIRED_DATE, BASE_WAGE FROM EMPLOYEE")),
            (Lines{"|15/01/2020|3100.5"}));
  EXPECT_EQ(vhtest::queryLines(conn(), QStringLiteral("SELECT ALLOW_CODE, STARTDATE, AMT FROM EMP_ALW ORDER BY ALLOW_CODE")),
            (Lines{"HOUSE|01/02/2024|", "MEAL|01/01/2024|80", "TRANS|01/03/2024|175"}));
  EXPECT_EQ(vhtest::queryLines(conn(), QStringLiteral("SELECT EMPCODE, LEAVE_CODE, \"DAY\" FROM EMPLEAVE")), (Lines{"E1|ANNU|2"}));
  EXPECT_EQ(vhtest::queryLines(conn(), QStringLiteral("SELECT NEW_SALARY FROM EMP_PROS WHERE CODE='PROM'")),
            (Lines{"5200.5"}));
}

// A file's employee rows are committed when the file ends, whichever reader read it: the batch
// the rows opened themselves never stays open into the next file, nor is lost with the connection.
TEST_F(RowRefusalTest, EveryReaderCommitsItsEmployeeRowsWhenTheFileEnds) {
  exec("DELETE FROM EMPLOYEE");
  for (const QString& file : {workbook("employee_no_wage"), textFile("employee.csv", "E2,BEN TAN,01/02/2024,2500\r\n")}) {
    SCOPED_TRACE(file.toStdString());
    importFile(QStringLiteral("EMPLOYEE"), file);
    EXPECT_FALSE(conn().inTransaction());
  }
  EXPECT_EQ(vhtest::queryLines(conn(), QStringLiteral("SELECT EMP_NO, EMP_NAME FROM EMPLOYEE ORDER BY EMP_NO")),
            (Lines{"E1|ANN LEE", "E2|BEN TAN"}));
}

// The employee rows' own batch is committed when the file ends: a commit the database refuses
// fails the read of that file, it is never taken for a file read whole.
TEST_F(RowRefusalTest, ACommitRefusedAtTheFileEndFailsTheRead) {
  exec("CREATE TABLE PARENT_KEY (K TEXT PRIMARY KEY)");
  exec("CREATE TABLE CHILD_KEY (K TEXT REFERENCES PARENT_KEY (K) DEFERRABLE INITIALLY DEFERRED)");
  exec("CREATE TRIGGER EMPLOYEE_NEEDS_A_PARENT AFTER INSERT ON EMPLOYEE BEGIN "
       "INSERT INTO CHILD_KEY (K) VALUES (NEW.EMP_NO); END");
  exec("PRAGMA foreign_keys = ON");
  const QString file = textFile("employee.csv", "E2,BEN TAN,01/02/2024,2500\r\n");
  session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, file);
  EXPECT_THROW(session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Import, file), std::exception);
  if (conn().inTransaction()) conn().rollback();
  exec("PRAGMA foreign_keys = OFF");
  EXPECT_EQ(vhtest::queryLines(conn(), QStringLiteral("SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO")), (Lines{"E1"}));
}

// The validation pass runs over every file of a set before the import pass: a leave row of an
// employee that the set's own employee file brings is no unknown employee.
TEST_F(RowRefusalTest, LeaveOfAnEmployeeTheSetBringsIsNotRefused) {
  const QString employees = textFile("employee.csv", "E5,BEN TAN,01/02/2024,2500\r\n");
  const QString leave = textFile("leave.csv", "E5,ANNU,03/06/2024,03/06/2024,1,Y\r\nE6,ANNU,03/06/2024,03/06/2024,1,Y\r\n");
  session->State.Files.Employee = employees;
  session->State.Files.Leave = leave;
  for (const vh::ImportPass pass : {vh::ImportPass::Validate, vh::ImportPass::Import}) {
    session->ReadTextFile(QStringLiteral("EMPLOYEE"), pass, employees);
    session->ReadTextFile(QStringLiteral("EMPLEAVE"), pass, leave);
  }
  const std::string named = (QStringLiteral(" Filename : ") + leave).toStdString();
  EXPECT_EQ(errors(), (Lines{"Unable to locate Employee# E6 LINE : 3" + named, "Unable to locate Employee# E6 LINE : 3" + named}));
  EXPECT_EQ(vhtest::queryLines(conn(), QStringLiteral("SELECT EMPCODE, LEAVE_CODE, \"DAY\" FROM EMPLEAVE")), (Lines{"E5|ANNU|1"}));
}

// A workbook is read in one pass, and the import pass stores its rows as it reads them: it starts
// only on a sheet that its validation pass read to the end without fault, or that it read so
// itself first. A damage below the last row stores nothing, whether the validation pass came
// first, did not come, or read the file before it was changed.
TEST_F(RowRefusalTest, AWorkbookDamagedBelowItsRowsStoresNothingInAnyOrderOfPasses) {
  using namespace vh::workbook::testing;
  const auto t = [](const char* s) { return "<c t=\"inlineStr\"><is><t>" + QByteArray(s) + "</t></is></c>"; };
  const QByteArray rows = "<row r=\"1\">" + t("EMP_NO") + t("EMP_NAME") + t("HIRED_DATE") + t("BASE_WAGE") + "</row>" +
                          "<row r=\"2\">" + t("E2") + t("BEN TAN") + "<c s=\"1\"><v>44228</v></c><c><v>2500</v></c></row>";
  const QByteArray sound = SheetXml(rows);
  const QByteArray damaged = QByteArray(sound).replace("</sheetData>", "</sheetData><mergeCells><mergeCell ref=\"A1:B1\"></mergeCells>");
  const QString file = tmp.filePath(QStringLiteral("employee.xlsx"));
  const auto write = [&](const QByteArray& sheet) {
    QFile::remove(file);
    WriteXlsx(file, XlsxParts(sheet));
  };
  const Lines before = stored();
  struct Case {
    const char* name;
    std::vector<std::pair<QByteArray, vh::ImportPass>> reads;  // the file as written before each read
  };
  const Case cases[] = {
      {"validated, then imported", {{damaged, vh::ImportPass::Validate}, {damaged, vh::ImportPass::Import}}},
      {"imported without a validation pass", {{damaged, vh::ImportPass::Import}}},
      {"validated sound, then changed before the import", {{sound, vh::ImportPass::Validate}, {damaged + "  ", vh::ImportPass::Import}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM ERRORLOG");
    for (const auto& [sheet, pass] : c.reads) {
      write(sheet);
      session->State.ReaderRefusedFile = false;
      session->ReadWorkbookFile(QStringLiteral("EMPLOYEE"), pass, file);
    }
    EXPECT_TRUE(session->State.ReaderRefusedFile);
    EXPECT_THAT(errors(), Contains(HasSubstr("damaged XML")));
    EXPECT_EQ(stored(), before);
  }
  // The sound file through both passes is stored.
  write(sound);
  importFile(QStringLiteral("EMPLOYEE"), file);
  EXPECT_THAT(stored(), Contains("E2|BEN TAN||01/02/2021|2500"));
}

// A row about a whole file names the file only; a row written after a reader left its file names
// neither that file nor its last line or row.
TEST_F(RowRefusalTest, RowsAboutAWholeFileOrWrittenAfterTheReadNameNoRow) {
  const QString empty = tmp.filePath(QStringLiteral("empty.csv"));
  QFile(empty).open(QIODevice::WriteOnly);
  const QString gap = workbook("employee_gap");
  const QString bad = textFile("employee.csv", "E1,ANN LEE,15/01/2020,-3000\r\n");
  session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, empty);
  session->ReadWorkbookFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, gap);
  exec("DELETE FROM ERRORLOG WHERE MSG NOT LIKE 'File is empty%' AND MSG NOT LIKE 'Reading stopped%'");
  session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, bad);
  exec("DELETE FROM ERRORLOG WHERE MSG LIKE '%Negative wage%'");
  session->WriteErrorLog(QStringLiteral("Written after the read"), QString(), true, QStringLiteral("ERROR"));
  EXPECT_EQ(errors(), (Lines{"File is empty Filename : " + empty.toStdString(),
                             "Reading stopped at the empty row 3 of sheet Data; rows 4 to 4 were not read Filename : " +
                                 gap.toStdString(),
                             "Written after the read"}));
}

// Every number column a hub file fills is held to the range the payroll stores, in whatever form
// the column would read the number; a text that is no number is the column's own error.
TEST(RowChecks, NumberColumnsAreHeldToTheStoredRange) {
  struct Case {
    const char* text;
    bool beyond;
  };
  for (const Case& c : std::vector<Case>{{"900719925474.0992", false},
                                         {"-900719925474.0992", false},
                                         {"900719925474.0993", true},
                                         {"1e+20", true},
                                         {"-1E20", true},
                                         {"1.5E+2", false},
                                         {"4.44089209850063e-16", false},
                                         {"inf", true},
                                         {"", false},
                                         {"abc", false}}) {
    EXPECT_EQ(vh::NumberBeyondRange(QString::fromLatin1(c.text)), c.beyond) << c.text;
  }
}

TEST(RowChecks, AmountsAreReadExactlyWithinTheStoredRange) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t raw;
    bool outOfRange;
  };
  for (const Case& c : std::vector<Case>{{"900719925474.0992", true, vh::kMaxAmountRaw, false},
                                         {"-900719925474.0992", true, -vh::kMaxAmountRaw, false},
                                         {"900719925474.09921", true, vh::kMaxAmountRaw, false},
                                         {"900719925474.0993", false, 0, true},
                                         {"900719925474.09926", false, 0, true},
                                         {"99999999999999999999999", false, 0, true},
                                         {"1e3", false, 0, false},
                                         {"12.5.1", false, 0, false}}) {
    vh::Currency v;
    bool outOfRange = false;
    EXPECT_EQ(vh::ParseAmount(c.text, v, &outOfRange), c.ok) << c.text;
    EXPECT_EQ(outOfRange, c.outOfRange) << c.text;
    if (c.ok) EXPECT_EQ(v.raw(), c.raw) << c.text;
  }
}

}  // namespace
