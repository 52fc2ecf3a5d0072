// The allowance master, code master and leave carried-forward importers, and the rebuild of the
// allowance report columns.
#include <gtest/gtest.h>

#include "import/ScreenFixture.h"

#include "support/DbRows.h"

#include <memory>
#include <string>
#include <vector>

#include "import/kinds/CarriedForwardImport.h"
#include "import/kinds/MasterImport.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

namespace {

using Lines = std::vector<std::string>;

// One column of a template row: the field it fills, the value read for it, and an optional
// category, which only the leave code of the carried-forward rows sets (to "LEA").
struct Col {
  QString field, value, category = QString();
};

// Each test gets a connected database and a screen over it, and drives one importer per template
// row through the session's import pass.
class MasterImportTest : public vhtest::ImportScreenTest {
 protected:
  void SetUp() override {
    ImportScreenTest::SetUp();
    // The screen is created over the database connected here, so this call has to come first.
    connectDatabase();
    createScreen();
  }
  // Each result row comes back as one string with its columns joined by "|", for example
  // "MEAL|2021|MEAL|F|A||T".
  Lines rows(const QString& sql) { return vhtest::queryLines(conn(), sql); }
  // Ordered by rowid, so the messages come back in the order the importers logged them.
  Lines errors() { return rows(QStringLiteral("SELECT MSG FROM ERRORLOG ORDER BY rowid")); }
  // Numbers the columns 1, 2, 3… in the order given, all of type "A". A fresh TemplateRows
  // replaces the session's, so every call leaves exactly one row, and the next import reads only
  // that row.
  void setRow(const QString& kind, const std::vector<Col>& cols) {
    std::vector<vh::TemplateRow> rs;
    double seq = 1;
    for (const Col& c : cols) {
      vh::TemplateRow r;
      r.Section = kind;
      r.SeqNo = seq++;
      r.FieldName = c.field;
      r.Value = c.value;
      r.Category = c.category;
      r.Type = "A";
      rs.push_back(r);
    }
    auto t = std::make_shared<vh::TemplateRows>();
    t->setRows(kind, rs);
    session->State.wwTableImport = t;
  }
  // The row's YEAR of 1999 is not what gets filed; the expectations below look for the run year.
  void allowance(const QString& code, const QString& desc, const QString& isOt, const QString& isFund, const QString& rate) {
    setRow("ALLOWNCE", {{"COMPANY_CODE", "AB12"}, {"ALLOW_CODE", code}, {"DESC", desc}, {"IS_OT", isOt}, {"IS_FUND", isFund},
                        {"IS_GROSS_RATEPAY", rate}, {"YEAR", "1999"}});
    vh::MasterImporter(*session).ImportAllowanceMasterRow(vh::ImportPass::Import);
  }
};

// As this test shows, IS_OT "YES" is stored as T, "NO" as F and "Y" as it stands; "Working
// Days/Week" becomes 2 and "Working Days/Mth" 1, while the lower-case spelling matches neither and
// leaves the column empty.
TEST_F(MasterImportTest, AllowancesAreFiledUnderTheRunYearWithTheirFlags) {
  allowance("TRANS", "TRANSPORT", "YES", "O", "Working Days/Week");
  allowance("MEAL", "MEAL", "NO", "A", "working days/week");
  allowance("SHIFT", "SHIFT", "Y", "", "Working Days/Mth");
  // Any error row fails the test and shows its message.
  for (auto& e : errors()) ADD_FAILURE() << e;
  // A stand-alone run (host year 0) of July 2021 files them under 2021, never "0".
  EXPECT_EQ(rows("SELECT ALLOW_CODE, \"YEAR\", \"DESC\", IS_OT, IS_FUND, IS_GROSS_RATEPAY, IS_ACTIVE FROM ALLOWNCE ORDER BY ALLOW_CODE"),
            (Lines{"MEAL|2021|MEAL|F|A||T", "SHIFT|2021|SHIFT|Y||1|T", "TRANS|2021|TRANSPORT|T|O|2|T"}));
  // Re-importing MEAL updates its description and IS_OT but keeps the IS_ACTIVE of "F" set here,
  // so a re-import does not reactivate a row.
  exec("UPDATE ALLOWNCE SET IS_ACTIVE='F' WHERE ALLOW_CODE='MEAL'");
  allowance("MEAL", "MEALS", "YES", "A", "");
  EXPECT_EQ(rows("SELECT \"DESC\", IS_OT, IS_ACTIVE FROM ALLOWNCE WHERE ALLOW_CODE='MEAL'"), (Lines{"MEALS|T|F"}));
  // A row without a code is refused with an error; it is the first of the two errors checked
  // below.
  allowance("", "NOTHING", "YES", "A", "");
  // A flag the one-letter column cannot hold (a lower-case "yes" stays as received) refuses the row.
  allowance("BONUS", "BONUS", "yes", "A", "");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM ALLOWNCE"), (Lines{"3"}));
  const Lines errs = errors();
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_NE(errs[0].find("no ALLOW_CODE"), std::string::npos);
  EXPECT_NE(errs[1].find("Allowance master BONUS not imported"), std::string::npos);
}

// Each code gets one TRNNO for all its years (A is 1500 in 2023 and in 2024, B is 1501), counting
// up from 1500. The ALLW report rows are replaced by one per code, headed by the 2024 description
// ("A NEW", not "A OLD"). Rows of other databases are kept, and the TRNNO table ends on the last
// number handed out.
TEST_F(MasterImportTest, TheReportColumnsAreRebuiltFromTheAllowances) {
  exec("INSERT INTO ALLOWNCE (ALLOW_CODE, \"YEAR\", \"DESC\") VALUES ('A', '2024', 'A NEW'), ('B', '2024', 'BEE'), ('A', '2023', 'A OLD')");
  exec("INSERT INTO RTABLE (\"NO\", HEADING, DATABASE1, FIELD, CODE) VALUES (7, 'GONE', 'ALLW', 'Z', 'AMOUNT'), (3, 'KEPT', 'EMP', 'NAME', 'X')");
  session->RebuildAllowanceReportColumns();
  EXPECT_EQ(rows("SELECT ALLOW_CODE, \"YEAR\", TRNNO FROM ALLOWNCE ORDER BY ALLOW_CODE, \"YEAR\""),
            (Lines{"A|2023|1500", "A|2024|1500", "B|2024|1501"}));
  EXPECT_EQ(rows("SELECT \"NO\", HEADING, DATABASE1, FIELD, CODE, WIDTH, TYPE1, HIDE_WAGE FROM RTABLE ORDER BY DATABASE1, FIELD"),
            (Lines{"1500|A NEW|ALLW|A|AMOUNT|12|N|T", "1501|BEE|ALLW|B|AMOUNT|12|N|T", "3|KEPT|EMP|NAME|X|||"}));
  EXPECT_EQ(rows("SELECT TRNNO FROM TRNNO"), (Lines{"1501"}));
  // Renumbering and report columns are one unit: a failure keeps the old state whole.
  exec("CREATE TRIGGER stop BEFORE INSERT ON RTABLE BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  exec("INSERT INTO ALLOWNCE (ALLOW_CODE, \"YEAR\", \"DESC\") VALUES ('0', '2024', 'FIRST')");
  EXPECT_ANY_THROW(session->RebuildAllowanceReportColumns());
  EXPECT_EQ(rows("SELECT ALLOW_CODE, TRNNO FROM ALLOWNCE WHERE \"YEAR\"='2024' ORDER BY ALLOW_CODE"),
            (Lines{"0|", "A|1500", "B|1501"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM RTABLE WHERE DATABASE1='ALLW'"), (Lines{"2"}));
}

// The existing LEA/ANNU row gets the new description but keeps its DAY of 14, and the new DEP/FIN
// row has an empty DAY. A row missing its code or its category is refused, which accounts for the
// two errors.
TEST_F(MasterImportTest, CodeMasterRows) {
  exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\", \"DAY\") VALUES ('LEA', 'ANNU', 'OLD', 14)");
  for (const auto& [cat, code, desc] : std::vector<std::tuple<QString, QString, QString>>{
           {"LEA", "ANNU", "ANNUAL LEAVE"}, {"DEP", "FIN", "FINANCE"}, {"DEP", "", "NO CODE"}, {"", "X", "NO CATEGORY"}}) {
    setRow("CODE", {{"CATEGORY", cat}, {"CODE", code}, {"DESC", desc}});
    vh::MasterImporter(*session).ImportCodeMasterRow(vh::ImportPass::Import);
  }
  EXPECT_EQ(rows("SELECT CATEGORY, CODE, \"DESC\", \"DAY\" FROM CODE ORDER BY CATEGORY, CODE"),
            (Lines{"DEP|FIN|FINANCE|", "LEA|ANNU|ANNUAL LEAVE|14"}));
  EXPECT_EQ(errors().size(), 2u);
}

// The leave code "AL" arrives with category "LEA", and PSMAPCODE maps it to ANNU. E1's existing
// row for 2024 then has its BF replaced (1 becomes 3.5) while FULL stays 14. E2 is not in
// EMPLOYEE, E3's "lots" is not a number, and the row without an employee is refused as well, so
// there are three errors.
TEST_F(MasterImportTest, CarriedForwardBalancesAreMappedLikeTheLeaveRecords) {
  exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE) VALUES ('LEA', 'AL', 'Annual', 'ANNU')");
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, \"FULL\", BF) VALUES ('E1', '2024', 'ANNU', 14, 1)");
  exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E1', 'ANN LEE'), ('E3', 'BEN TAN')");
  auto bf = [&](const QString& emp, const QString& code, const QString& value) {
    setRow("EMPENT", {{"COMPANY_CODE", "AB12"}, {"EMPCODE", emp}, {"LEAVE_CODE", code, "LEA"}, {"FIN_PERIOD", "2024"}, {"BF", value}});
    vh::CarriedForwardImporter(*session).ImportCarriedForwardRow(vh::ImportPass::Import);
  };
  bf("E1", "AL", "3.5");
  bf("E2", "AL", "2");
  bf("E3", "AL", "lots");
  bf("", "AL", "1");
  // Balances of an employee not on file are refused.
  EXPECT_EQ(rows("SELECT EMPCODE, FIN_PERIOD, LEAVE_CODE, \"FULL\", BF FROM EMPENT ORDER BY EMPCODE"),
            (Lines{"E1|2024|ANNU|14|3.5"}));
  const Lines errs = errors();
  ASSERT_EQ(errs.size(), 3u);
  EXPECT_EQ(errs[0], "Unable to locate Employee# E2");
  // The message names the mapped code ANNU, not the "AL" read from the file.
  EXPECT_EQ(errs[1].rfind("Employee# E3 Leave ANNU Year 2024", 0), 0u) << errs[1];
  // No hand-over mark for balances.
  EXPECT_EQ(rows("SELECT COALESCE(PCB_CODE, '') FROM EMPLOYEE"), (Lines{"", ""}));
}

}  // namespace
