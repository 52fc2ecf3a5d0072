// The career import: career rows through the template and the fixed columns, the bank file, the
// post-processing's salary chain and employee codes, the staging step, and the bad input of each.
#include <gtest/gtest.h>

#include "import/ScreenFixture.h"

#include "support/DbRows.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/ProgBar.h"
#include "import/kinds/BankFileImport.h"
#include "import/kinds/CareerImport.h"
#include "import/kinds/CareerRules.h"
#include "import/session/ImportSession.h"
#include "import/logs/ImportLogs.h"
#include "import/session/TemplateRows.h"

namespace {

using Lines = std::vector<std::string>;

// Unlike the allowance tests, each template column carries its own value. category names the
// PSMAPCODE category the value is mapped through, and is empty for none.
struct Col {
  QString field, value, category = QString();
};

class CareerTest : public vhtest::ImportScreenTest {
 protected:
  // switches() is virtual and called here rather than in a constructor, so each subclass's
  // override sets the database's switches before it is connected.
  void SetUp() override {
    ImportScreenTest::SetUp();
    connectDatabase(switches());
    createScreen();
    session->State.Files.Career = QStringLiteral("career.csv");
    // E1 has a hire date, a wage of 3000 and company, section and grade codes. E2 has only a hire
    // date in June 2021 and a wage of 2500, so tests can tell codes copied from the employee from
    // "NONE".
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, BASE_WAGE, COMPANY_CODE, SECTION_CODE, JOB_GRADE_CODE) "
         "VALUES ('E1', 'ANN LEE', '2020-01-01', 3000, 'CO1', 'SEC1', 'G1')");
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, BASE_WAGE) VALUES ('E2', 'BEN TAN', '2021-06-01', 2500)");
    // The DEP mapping turns the file's FIN into FINANCE.
    exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE) VALUES ('DEP', 'FIN', 'Finance', 'FINANCE')");
  }
  virtual vhtest::SwitchRows switches() { return {}; }
  // The career importer of the file the test's rows come from.
  vh::CareerImporter& importer() {
    // The importer is created on first use, so rows of one test share a single importer.
    if (!importer_) importer_ = std::make_unique<vh::CareerImporter>(*session);
    return *importer_;
  }
  std::unique_ptr<vh::CareerImporter> importer_;

  Lines rows(const QString& sql) { return vhtest::queryLines(conn(), sql); }
  Lines errorRows() { return rows(QStringLiteral("SELECT MSG FROM ERRORLOG ORDER BY rowid")); }
  // The table is a parameter so the same columns can be read from the staging table EMP_PROS_INTF.
  Lines career(const QString& table = QStringLiteral("EMP_PROS")) {
    return rows(QStringLiteral("SELECT EMP_CODE, CODE, PROGRESSION_DATE, PAY_EFFECTIVE_DATE, OLD_SALARY, NEW_SALARY, "
                               "INCREMENT_AMT, DEPARTMENT FROM %1 ORDER BY EMP_CODE, PAY_EFFECTIVE_DATE, ID").arg(table));
  }

  // The template of the career kind holding one data row.
  void row(const std::vector<Col>& cols, const QString& kind = QStringLiteral("EMP_PROS")) {
    // Every column gets TYPE 'A', and the template is set in memory for the given kind, so the
    // next importer call reads exactly these values.
    std::vector<vh::TemplateRow> rs;
    double seq = 1;
    for (const Col& c : cols) {
      vh::TemplateRow r;
      r.Section = kind;
      r.SeqNo = seq++;
      r.FieldName = c.field;
      r.Value = c.value;
      r.Category = c.category;
      r.Type = QStringLiteral("A");
      rs.push_back(r);
    }
    vh::TemplateBuffer(session->State).setRows(kind, rs);
  }
  void careerRow(const QString& emp, const QString& code, const QString& date, const QString& salary,
                 const QString& dept = QStringLiteral("FIN")) {
    // One date fills both the progression and pay-effective dates. DEPARTMENT goes through the DEP
    // mapping, so the default FIN is stored as FINANCE.
    row({{"EMP_CODE", emp}, {"CODE", code}, {"PROGRESSION_DATE", date}, {"PAY_EFFECTIVE_DATE", date},
         {"NEW_SALARY", salary}, {"DEPARTMENT", dept, "DEP"}});
    importer().ImportCareerByTemplate(vh::ImportPass::Import);
  }
  void stage(const QString& emp, const QString& code, const QString& date, double salary) {
    // Staged rows are written straight into EMP_PROS_INTF, skipping the importer. Their department
    // OPS has no mapping, and the ISO date text is parsed to a QDate.
    conn().execSql(QStringLiteral("INSERT INTO EMP_PROS_INTF (EMP_CODE, CODE, PROGRESSION_DATE, PAY_EFFECTIVE_DATE, NEW_SALARY, "
                                  "DEPARTMENT) VALUES (:E, :C, :D, :D, :S, 'OPS')"),
                   {{"E", emp}, {"C", code}, {"D", QDate::fromString(date, "yyyy-MM-dd")}, {"S", salary}});
  }
};

// ---------------------------------------------------------------------------------------------
// Rules without a database

TEST(CareerRules, AmountsAreReadExactlyAndBadTextIsRefused) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t raw;
  };
  // raw counts ten-thousandths: 5200 is 52000000. Half a unit goes to the even neighbour, so
  // 0.00005 gives 0 and 0.00015 gives 2, while 1.23456 rounds to 12346. Empty text is 0, and
  // spaces around the number are accepted.
  for (const Case& c : std::vector<Case>{{"5200", true, 52000000},  {" 5200.5 ", true, 52005000}, {"-12.3456", true, -123456},
                                         {"", true, 0},             {"0.00005", true, 0},         {"0.00015", true, 2},
                                         {"1.23456", true, 12346},  {".5", true, 5000},           {"5,200.00", false, 0},
                                         {"12a", false, 0},         {"1.2.3", false, 0},          {"-", false, 0}}) {
    vh::Currency v;
    EXPECT_EQ(vh::ParseAmount(c.text, v), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(v.raw(), c.raw) << c.text;
  }
}

TEST(CareerRules, BuiltDateTextsAreDayMonthYearWhateverTheShortDateFormat) {
  // The short date format is set to month-first to show it has no effect. The last line sets it
  // back to day-first.
  vh::db::setShortDateFormat("MM/dd/yyyy");
  QDate d;
  EXPECT_TRUE(vh::ParseCareerDate("05/01/2024", d));
  EXPECT_EQ(d, QDate(2024, 1, 5));
  // The all-zero date is accepted as a null date; 31 February is refused.
  EXPECT_TRUE(vh::ParseCareerDate("00/00/0000", d));
  EXPECT_FALSE(d.isValid());
  EXPECT_FALSE(vh::ParseCareerDate("31/02/2024", d));
  vh::db::setShortDateFormat("dd/MM/yyyy");
}

TEST(CareerRules, SalaryChains) {
  // Builds steps of old, new and increment from plain numbers, filling missing old salaries and
  // increments with 0.
  auto steps = [](std::vector<double> news, std::vector<double> olds = {}, std::vector<double> incs = {}) {
    std::vector<vh::SalaryStep> s;
    for (size_t i = 0; i < news.size(); ++i)
      s.push_back({vh::Currency::fromDouble(i < olds.size() ? olds[i] : 0), vh::Currency::fromDouble(news[i]),
                   vh::Currency::fromDouble(i < incs.size() ? incs[i] : 0)});
    return s;
  };
  auto text = [](const std::vector<vh::SalaryStep>& s) {
    std::string out;
    for (const auto& r : s)
      out += QString("%1/%2/%3 ").arg(r.Old.toDouble()).arg(r.New.toDouble()).arg(r.Increment.toDouble()).toStdString();
    return out;
  };
  auto chain = steps({1000, 0, 1200});
  // An empty result goes with success here. A new salary of 0 takes the previous one. Each old
  // salary is the previous new one, and the increment is their difference; the first row's old
  // salary is its own new one.
  EXPECT_TRUE(vh::ChainSalaries(chain).empty());
  EXPECT_EQ(text(chain), "1000/1000/0 1000/1000/0 1000/1200/200 ");
  auto staged = steps({3000, 3300, 3300});
  vh::ChainStagedRows(staged);
  EXPECT_EQ(text(staged), "3000/3000/0 3000/3300/300 3300/3300/0 ");
  auto carrying = steps({0, 2500, 0, 2700});
  // Leading zero salaries take the first non-zero salary, 2500, and later zeros carry the last
  // salary forward.
  vh::ChainStagedRowsCarrying(carrying);
  EXPECT_EQ(text(carrying), "2500/2500/0 2500/2500/0 2500/2500/0 2500/2700/200 ");
  auto repopulated = steps({2000, 0, 0}, {}, {0, 100, 50});
  // Salaries are rebuilt from increments: 2000, then 2000 + 100 = 2100, then 2100 + 50 = 2150. The
  // first row keeps an old salary of 0.
  vh::RepopulateSalaries(repopulated);
  EXPECT_EQ(text(repopulated), "0/2000/0 2000/2100/100 2100/2150/50 ");
  // Cents never drift: a hundred raises of 0.01 end exactly 1.00 higher.
  std::vector<double> cents;
  // Builds 101 salaries from 1000.10 to 1001.10 in steps of 0.01.
  for (int i = 0; i <= 100; ++i) cents.push_back(1000.10 + i * 0.01);
  auto many = steps(cents);
  EXPECT_TRUE(vh::ChainSalaries(many).empty());
  // The last row's old salary is the one before it, 1001.09, matched exactly in fixed-point units.
  EXPECT_EQ(many.back().Old.raw(), vh::Currency::fromDouble(1001.09).raw());
}

// ---------------------------------------------------------------------------------------------
// The template-driven importer

TEST_F(CareerTest, ARowIsWrittenWithItsCodesAuditAndMarkAndASecondRowOfTheKeyEditsIt) {
  careerRow("E1", "PROM", "01/01/2022", "3500");
  careerRow("E1", "INCR", "01/01/2023", "4000");
  // Both rows map FIN to FINANCE. The second row's key differs by date and code, so it is a new
  // row.
  EXPECT_EQ(career(), (Lines{"E1|PROM|01/01/2022|01/01/2022||3500||FINANCE", "E1|INCR|01/01/2023|01/01/2023||4000||FINANCE"}));
  // The 'C' in IS_CHG_SOCSO marks E1 for the post-processing that later clears it.
  EXPECT_EQ(rows("SELECT IS_CHG_SOCSO FROM EMPLOYEE WHERE EMP_NO = 'E1'"), (Lines{"C"}));
  // The mapped department and both career codes are added to the CODE table under DEP and PRO.
  EXPECT_EQ(rows("SELECT CATEGORY, CODE FROM CODE ORDER BY CATEGORY, CODE"), (Lines{"DEP|FINANCE", "PRO|INCR", "PRO|PROM"}));
  // New rows fill empty codes from the employee and audit every field; "new_salary" starts from the
  // latest earlier row.
  EXPECT_EQ(rows("SELECT COMPANY, SECTION, SALTYPE, IMPORT_YEAR FROM EMP_PROS WHERE CODE = 'INCR'"), (Lines{"NONE|NONE|M|9999"}));
  // The audit's old value for a new row is the latest earlier row's salary: 0 for the first row,
  // 3500 for the second.
  EXPECT_EQ(rows("SELECT OPERATION, OLD_VALUE, NEW_VALUE FROM USERAUDIT WHERE FIELD_NAME = 'new_salary' ORDER BY ID"),
            (Lines{"NEW|0|3500", "NEW|3500|4000"}));
  // The same employee, date and code again: the row is edited, only its changed fields audited.
  careerRow("E1", "INCR", "01/01/2023", "4100");
  EXPECT_EQ(career().back(), "E1|INCR|01/01/2023|01/01/2023||4100||FINANCE");
  EXPECT_EQ(rows("SELECT OPERATION, FIELD_NAME, OLD_VALUE, NEW_VALUE FROM USERAUDIT WHERE OPERATION = 'EDIT'"),
            (Lines{"EDIT|new_salary|4000|4100"}));
  // Reaching the same employee, date and code twice in one file is reported, and the row is still
  // edited.
  EXPECT_EQ(errorRows(), (Lines{"Employee# E1 Duplicate career row of one date in the file FIELD : PROGRESSION_DATE Value : "
                                "01/01/2023 Filename : career.csv"}));
}

TEST_F(CareerTest, BadInputIsAnErrorRowNamingEmployeeFieldAndValueAndKeepsWhatIsStored) {
  careerRow("E1", "PROM", "01/01/2022", "3500");
  const Lines before = career();
  // Rows of the rule engine's runs do not hide these rows.
  session->Logs().HasRules = [] { return true; };
  struct Case {
    QString emp, date, salary;
    std::string error;
  };
  const std::vector<Case> cases = {
      {" E9 ", "01/01/2022", "1", "Employee# E9 not existed!"},
      {"E1", "31/13/2022", "1", "Employee# E1 Invalid date FIELD : PROGRESSION_DATE Value : 31/13/2022"},
      {"E1", "", "1", "Employee# E1 Invalid date FIELD : PROGRESSION_DATE Value : "},
      {"E1", "01/01/2022", "3,600.00", "Employee# E1 Invalid amount FIELD : NEW_SALARY Value : 3,600.00"},
      {"E1", "01/01/2019", "1", "Employee# E1 Career row dated before the hire date 01/01/2020 FIELD : PROGRESSION_DATE Value : 01/01/2019"},
  };
  // Every case goes to the same importer; the log ends with one row per case, in order.
  for (const Case& c : cases) careerRow(c.emp, "PROM", c.date, c.salary);
  Lines expected;
  for (const Case& c : cases) expected.push_back(c.error + " Filename : career.csv");
  EXPECT_EQ(errorRows(), expected);
  EXPECT_EQ(career(), before);
  // A column the table lacks refuses the row, naming it.
  row({{"EMP_CODE", "E1"}, {"CODE", "PROM"}, {"PROGRESSION_DATE", "01/02/2022"}, {"NOSUCH", "x"}});
  // A template column the table does not have refuses the whole row.
  importer().ImportCareerByTemplate(vh::ImportPass::Import);
  EXPECT_EQ(errorRows().back(), "Employee# E1 Field not found in EMP_PROS FIELD : NOSUCH Value : x Filename : career.csv");
  EXPECT_EQ(career(), before);
}

TEST_F(CareerTest, TheValidationPassOnlyMapsAndTheEmployeeNumberIsTrimmedOnce) {
  // The padded number is stored trimmed, as E1.
  careerRow(" E1 ", "PROM", "01/01/2022", "3500");
  row({{"EMP_CODE", "E1"}, {"CODE", "PROM"}, {"PROGRESSION_DATE", "01/03/2022"}});
  // A new date that would add a row in the Import pass. The single stored row and the unchanged
  // mark show Validate stores nothing.
  importer().ImportCareerByTemplate(vh::ImportPass::Validate);
  EXPECT_EQ(rows("SELECT EMP_CODE, CODE FROM EMP_PROS"), (Lines{"E1|PROM"}));
  EXPECT_EQ(rows("SELECT IS_CHG_SOCSO FROM EMPLOYEE WHERE EMP_NO = 'E1'"), (Lines{"C"}));
}

TEST_F(CareerTest, DatesAreReadDayFirstWhateverTheShortDateFormat) {
  vh::db::setShortDateFormat("MM/dd/yyyy");
  // 05/01/2022 is read as 5 January even while the format is month-first, and is shown day-first
  // after it is set back.
  careerRow("E1", "PROM", "05/01/2022", "3500");
  vh::db::setShortDateFormat("dd/MM/yyyy");
  EXPECT_EQ(rows("SELECT PROGRESSION_DATE FROM EMP_PROS"), (Lines{"05/01/2022"}));
}

// ---------------------------------------------------------------------------------------------
// Post-processing

TEST_F(CareerTest, PostProcessingChainsSalariesCopiesTheLatestCodesAndClearsTheMarks) {
  // This FJOIN row is dated before E1's hire date of 2020-01-01.
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PROGRESSION_DATE, PAY_EFFECTIVE_DATE, NEW_SALARY, DEPARTMENT) "
       "VALUES ('E1', 'FJOIN', '2019-06-01', '2019-06-01', 1000, 'ADMIN')");
  careerRow("E1", "TRF", "01/01/2021", "0");
  careerRow("E1", "PROM", "01/01/2022", "1200");
  exec("UPDATE EMPLOYEE SET PCB_CODE = 'C' WHERE EMP_NO = 'E1'");
  // Post-processing moves the joining row to the hire date and chains the salaries. The TRF row
  // with salary 0 takes 1000, and PROM's increment is 1200 - 1000 = 200. The employee takes the
  // latest department, FINANCE, and both marks are cleared.
  session->PostProcessEmployees();
  EXPECT_EQ(career(), (Lines{"E1|FJOIN|01/01/2020|01/01/2020|1000|1000|0|ADMIN", "E1|TRF|01/01/2021|01/01/2021|1000|1000|0|FINANCE",
                             "E1|PROM|01/01/2022|01/01/2022|1000|1200|200|FINANCE"}));
  EXPECT_EQ(rows("SELECT DEPARTMENT_CODE, IS_CHG_SOCSO, PCB_CODE FROM EMPLOYEE WHERE EMP_NO = 'E1'"), (Lines{"FINANCE||"}));
  EXPECT_EQ(errorRows(), Lines{});
}

TEST_F(CareerTest, PostProcessingOverAnEarlierHistoryRewritesOnlyWhatTheChainChanges) {
  // Rows that hold their chain, a row without an increment, a row off by a fraction of a cent and
  // a row whose old salary is missing, before one new row from a file.
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PROGRESSION_DATE, PAY_EFFECTIVE_DATE, OLD_SALARY, NEW_SALARY, INCREMENT_AMT, "
       "DEPARTMENT) VALUES ('E1', 'FJOIN', '2020-01-01', '2020-01-01', 1000, 1000, 0, 'ADMIN'), "
       "('E1', 'INCR', '2020-06-01', '2020-06-01', 1000, 1100, 100, 'ADMIN'), "
       "('E1', 'TRF', '2020-07-01', '2020-07-01', 1100, 1100, NULL, 'ADMIN'), "
       "('E1', 'INCR', '2020-08-01', '2020-08-01', 1100.00004, 1200, 100, 'ADMIN'), "
       "('E1', 'INCR', '2020-09-01', '2020-09-01', NULL, 1300, 100, 'ADMIN')");
  // The earlier rows were inserted directly. The new row from the importer marks E1 for
  // post-processing.
  careerRow("E1", "PROM", "01/01/2022", "1500");
  session->PostProcessEmployees();
  // Only the chain's gaps change. The NULL increment becomes 0, and the NULL old salary becomes
  // the previous 1200. The 1100.00004 old salary stays as stored, and PROM's old salary becomes
  // 1300 with an increment of 200.
  EXPECT_EQ(career(), (Lines{"E1|FJOIN|01/01/2020|01/01/2020|1000|1000|0|ADMIN", "E1|INCR|01/06/2020|01/06/2020|1000|1100|100|ADMIN",
                             "E1|TRF|01/07/2020|01/07/2020|1100|1100|0|ADMIN", "E1|INCR|01/08/2020|01/08/2020|1100.00004|1200|100|ADMIN",
                             "E1|INCR|01/09/2020|01/09/2020|1200|1300|100|ADMIN", "E1|PROM|01/01/2022|01/01/2022|1300|1500|200|FINANCE"}));
  EXPECT_EQ(errorRows(), Lines{});
}

TEST_F(CareerTest, OnlyAJoiningRowMovesToTheHireDate) {
  careerRow("E1", "PROM", "01/01/2022", "3500");
  session->PostProcessEmployees();
  // A PROM row is not moved to the hire date; as the only row, its old salary is its own new one.
  EXPECT_EQ(career(), (Lines{"E1|PROM|01/01/2022|01/01/2022|3500|3500|0|FINANCE"}));
}

TEST_F(CareerTest, AChangedEmployeeWithoutCareerRowsGetsAJoiningRowOnHisWage) {
  // E2 has no career rows. Marking him makes post-processing write a joining row from his hire
  // date, his wage of 2500 and his DEPARTMENT_CODE.
  exec("UPDATE EMPLOYEE SET IS_CHG_SOCSO = 'L', DEPARTMENT_CODE = 'OPS' WHERE EMP_NO = 'E2'");
  session->PostProcessEmployees();
  EXPECT_EQ(career(), (Lines{"E2|FJOIN|01/06/2021|01/06/2021|2500|2500|0|OPS"}));
}

class CareerUpdateMarkTest : public CareerTest {
  // UPDATEC YES changes how post-processing clears the marks, as the test below shows.
  vhtest::SwitchRows switches() override { return {{"UPDATEC", "YES"}}; }
};

TEST_F(CareerUpdateMarkTest, TheClearingPostMarksNoOneAgainAndUnmarkedEmployeesAreNotPosted) {
  // A default of MONTHLY for EMPLOYEE.PAY_TYPE, which needs the default dataset opened before
  // post-processing.
  exec("INSERT INTO PS_DEFAULT (TABLENAME, field_name, value) VALUES ('EMPLOYEE', 'PAY_TYPE', 'MONTHLY')");
  exec("UPDATE EMPLOYEE SET IS_CHG_SOCSO = 'L' WHERE EMP_NO = 'E1'");
  session->AdsTableDefault.Open();
  session->PostProcessEmployees();
  // Only the marked E1 gets the default pay type, and his mark is cleared.
  EXPECT_EQ(rows("SELECT EMP_NO, IS_CHG_SOCSO, PAY_TYPE FROM EMPLOYEE ORDER BY EMP_NO"), (Lines{"E1||MONTHLY", "E2||"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP_PROS"), (Lines{"1"}));
  // The next run finds no one marked: the joining row is not rewritten from the employee again.
  exec("UPDATE EMP_PROS SET DEPARTMENT = 'KEPT'");
  // With no one marked, the stored joining row is left as it is.
  session->PostProcessEmployees();
  EXPECT_EQ(rows("SELECT DEPARTMENT FROM EMP_PROS"), (Lines{"KEPT"}));
}

// The marked employees are read a page at a time: every one of many is visited once, in number
// order, the unmarked are not, and a cancel leaves the rest marked for the next run.
TEST_F(CareerTest, PostProcessingVisitsEveryMarkedEmployeeOnceAndACancelLeavesTheRestMarked) {
  // Makes 1203 employees, M0001 to M1203, each marked through PCB_CODE.
  exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, PCB_CODE) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
       "WHERE i < 1203) SELECT printf('M%04d', i), 'MARKED', 'C' FROM n");
  // Three of them are marked through IS_CHG_SOCSO instead, which still counts as marked.
  exec("UPDATE EMPLOYEE SET IS_CHG_SOCSO = 'C', PCB_CODE = '' WHERE EMP_NO IN ('M0500', 'M0501', 'M1001')");
  vh::TFormMsg progress;
  vh::FormMsg = &progress;
  QStringList visited;
  int cancelAt = 0;
  // Each step of the progress bar records the employee shown. Once the count reaches cancelAt, the
  // cancel is requested.
  QObject::connect(progress.ProgressBar1, &QProgressBar::valueChanged, [&] {
    visited << vh::FormMsg->Label1->text();
    if (visited.size() == cancelAt) progress.CancelRequested = true;
  });
  session->PostProcessEmployees();
  // 1203 steps: each marked employee once, and neither unmarked E1 nor E2.
  EXPECT_EQ(visited.size(), 1203);
  EXPECT_EQ(progress.ProgressMax, 1203);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMPLOYEE WHERE IS_CHG_SOCSO <> '' OR PCB_CODE <> ''"), (Lines{"0"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM USERAUDIT WHERE EMP_NO IN ('E1', 'E2')"), (Lines{"0"}));

  exec("UPDATE EMPLOYEE SET PCB_CODE = 'C' WHERE EMP_NO LIKE 'M%'");
  visited.clear();
  cancelAt = 700;
  // With cancelAt at 700, the run stops on the 700th step.
  session->PostProcessEmployees();
  EXPECT_EQ(visited.size(), 700);
  // The step that heard the cancel visits no one: 699 are done, in number order.
  EXPECT_EQ(rows("SELECT MIN(EMP_NO), MAX(EMP_NO), COUNT(*) FROM EMPLOYEE WHERE PCB_CODE = 'C'"), (Lines{"M0700|M1203|504"}));
  vh::FormMsg = nullptr;
}

TEST_F(CareerTest, AnIdentityNumberGetsItsCheckLetterAndFundNumbersWithAWarningWhenTheFileHadAnother) {
  exec("UPDATE EMPLOYEE SET PCB_CODE = 'C', NEW_IC = 'S1234567A' WHERE EMP_NO = 'E1'");
  // E1's number gets its check letter corrected to D and the derived fund and tax numbers. E2's
  // number, with a lower-case first letter, is left as it is and gets no numbers.
  exec("UPDATE EMPLOYEE SET PCB_CODE = 'C', NEW_IC = 's1234567D' WHERE EMP_NO = 'E2'");  // small s, no PR, not SING
  session->PostProcessEmployees();
  EXPECT_EQ(rows("SELECT NEW_IC, FUND_AC_NO, INCOME_TAX_AC_NO, FUND_LEVY FROM EMPLOYEE ORDER BY EMP_NO"),
            (Lines{"S1234567D|S1234567.4|S1234567D|CLASS1", "s1234567D|||"}));
  // The correction is reported as a warning naming the value the file gave.
  EXPECT_EQ(errorRows(), (Lines{"Employee# E1 NRIC check letter corrected to D FIELD : NEW_IC Value : S1234567A"}));
}

TEST_F(CareerTest, RepopulationRebuildsSalariesFromIncrementsAndCarriesCodesForward) {
  // The REPOPULATE option is written after the screen loaded its switches, so they are loaded
  // again.
  exec("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'CAREEROPT', 'REPOPULATE')");
  session->State.Switches.load(conn());
  for (const char* sql :
       {"INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY, DEPARTMENT) VALUES ('E1', 'FJOIN', '2020-01-01', 2000, 'HR')",
        "INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, INCREMENT_AMT, DEPARTMENT) VALUES ('E1', 'NONE', '2021-01-01', 100, 'NONE')",
        "INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, INCREMENT_AMT, DEPARTMENT) VALUES ('E1', 'INCR', '2022-01-01', 50, 'NONE')",
        "UPDATE EMPLOYEE SET IS_CHG_SOCSO = 'C' WHERE EMP_NO = 'E1'"})
    exec(sql);
  session->PostProcessEmployees();
  // The NONE code takes the previous code, FJOIN, and the NONE department takes HR. Salaries are
  // rebuilt as 2000, 2000 + 100 = 2100 and 2100 + 50 = 2150.
  EXPECT_EQ(rows("SELECT CODE, OLD_SALARY, NEW_SALARY, DEPARTMENT FROM EMP_PROS ORDER BY PAY_EFFECTIVE_DATE"),
            (Lines{"FJOIN||2000|HR", "FJOIN|2000|2100|HR", "INCR|2100|2150|HR"}));
}

// ---------------------------------------------------------------------------------------------
// Staging

class CareerStagingTest : public CareerTest {
  // INTF YES sends career rows through the staging table EMP_PROS_INTF.
  vhtest::SwitchRows switches() override { return {{"INTF", "YES"}}; }
};

TEST_F(CareerStagingTest, StagedRowsReplaceTheEmployeesHistoryWithTheirChainAndLeaveTheStagingTable) {
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES ('E1', 'OLD', '2019-01-01', 1)");
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES ('E2', 'KEEP', '2021-06-01', 2500)");
  stage("E1", "FJOIN", "2020-01-01", 3000);
  stage("E1", "INCR", "2021-01-01", 3300);
  stage("E1", "TRF", "2022-01-01", 3300);
  exec("UPDATE EMPLOYEE SET IS_CHG_SOCSO = 'C' WHERE EMP_NO = 'E1'");
  // E1's stored OLD row is replaced by his three staged rows, chained from 3000: increments 300,
  // then 0. E2, with nothing staged, keeps KEEP. The staging table is emptied.
  session->ApplyCareerStaging();
  EXPECT_EQ(career(), (Lines{"E1|FJOIN|01/01/2020|01/01/2020|3000|3000|0|OPS", "E1|INCR|01/01/2021|01/01/2021|3000|3300|300|OPS",
                             "E1|TRF|01/01/2022|01/01/2022|3300|3300|0|OPS", "E2|KEEP||01/06/2021||2500||"}));
  EXPECT_TRUE(career("EMP_PROS_INTF").empty());
  EXPECT_EQ(errorRows(), Lines{});
  EXPECT_EQ(rows("SELECT DEPARTMENT_CODE, IS_CHG_SOCSO FROM EMPLOYEE WHERE EMP_NO = 'E1'"), (Lines{"OPS|"}));
}

TEST_F(CareerStagingTest, AFailedEmployeeKeepsHisHistoryAndHisStagedRowsAndTheOthersGoOn) {
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES ('E1', 'OLD', '2019-01-01', 1)");
  stage("E1", "INCR", "2021-01-01", 3300);
  stage("E2", "INCR", "2022-01-01", 2600);
  // Every post of an EMPLOYEE row for E1 writes an error row and then throws, so E1's whole unit
  // of work fails.
  session->AdsTableEmp.BeforePost = [this](vh::db::Dataset& ds) {
    if (ds.FieldByName("EMP_NO").AsString() != "E1") return;
    session->WriteErrorLog("E1 reason written while the post failed", QString(), true, "ERROR");
    throw vh::db::DbError("refused for the test");
  };
  session->ApplyCareerStaging();
  // E1 keeps his stored history and his staged row. E2's staged row is still applied, with its
  // salary chained from itself.
  EXPECT_EQ(career(), (Lines{"E1|OLD||01/01/2019||1||", "E2|INCR|01/01/2022|01/01/2022|2600|2600|0|OPS"}));
  EXPECT_EQ(rows("SELECT EMP_CODE, CODE FROM EMP_PROS_INTF"), (Lines{"E1|INCR"}));
  // The error rows written inside the failed unit survive its rollback.
  EXPECT_EQ(errorRows(), (Lines{"E1 reason written while the post failed", "Employee# E1  refused for the test"}));
}

// After the first employee's post, the cancel flag is set, so only the first staged employee is
// handled.
TEST_F(CareerStagingTest, ACancelKeepsTheStagedRowsOfTheEmployeesNotHandled) {
  stage("E1", "INCR", "2021-01-01", 3300);
  stage("E2", "INCR", "2022-01-01", 2600);
  // FormMsg must exist for the AfterPost handler to set its cancel flag.
  vh::FormMsg = new vh::TFormMsg();
  session->AdsTableEmp.AfterPost = [](vh::db::Dataset&) { vh::FormMsg->CancelRequested = true; };
  session->ApplyCareerStaging();
  delete vh::FormMsg;
  vh::FormMsg = nullptr;
  EXPECT_EQ(rows("SELECT EMP_CODE FROM EMP_PROS"), (Lines{"E1"}));
  // E2's staged row stays in the staging table for the next run.
  EXPECT_EQ(rows("SELECT EMP_CODE FROM EMP_PROS_INTF"), (Lines{"E2"}));
}

class CareerImportYearTest : public CareerTest {
  // IMPORT_YEAR YES limits the replace to stored rows of an earlier staging, marked "9999".
  vhtest::SwitchRows switches() override { return {{"INTF", "YES"}, {"IMPORT_YEAR", "YES"}}; }
};

TEST_F(CareerImportYearTest, OnlyRowsOfAnEarlierStagingAreReplacedAndTheSwitchIsThisDatabasesOwn) {
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY, IMPORT_YEAR) VALUES ('E1', 'HIST', '2019-01-01', 1, '2019')");
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY, IMPORT_YEAR) VALUES ('E1', 'PREV', '2020-01-01', 2, '9999')");
  stage("E1", "INCR", "2021-01-01", 3300);
  session->ApplyCareerStaging();
  // HIST, stored under 2019, stays. PREV, an earlier staging's "9999" row, is replaced, and the
  // new row is marked "9999".
  EXPECT_EQ(rows("SELECT CODE, IMPORT_YEAR FROM EMP_PROS ORDER BY PAY_EFFECTIVE_DATE"), (Lines{"HIST|2019", "INCR|9999"}));
  // A database without the switch does not inherit it: the whole history is replaced there.
  exec("DELETE FROM PSPARA WHERE \"KEY\" = 'IMPORT_YEAR'");
  // The switch is removed from this database and loaded again.
  session->State.Switches.load(conn());
  stage("E1", "PROM", "2022-01-01", 3500);
  session->ApplyCareerStaging();
  // Without the switch, E1's whole history, HIST included, is replaced.
  EXPECT_EQ(rows("SELECT CODE FROM EMP_PROS"), (Lines{"PROM"}));
}

// ---------------------------------------------------------------------------------------------
// Fixed columns, the employee check and the bank file

class CareerFixedTest : public CareerTest {
  // The FIXED mode routes rows through the fixed-column importers used below.
  vhtest::SwitchRows switches() override { return {{"PROCESSCAREER", "FIXED"}}; }
};

TEST_F(CareerFixedTest, TextRowsRoundTheSalaryAndTakeTheEmployeesCompany) {
  row({{"EMP_CODE", "E1"}, {"CODE", "PROM"}, {"PROGRESSION_DATE", "01/01/2022"}, {"PAY_EFFECTIVE_DATE", "01/02/2022"},
       {"NEW_SALARY", "3500.456"}, {"DEPARTMENT", "OPS"}});
  importer().ImportCareerCsvRow(vh::ImportPass::Import);
  // 3500.456 is stored as 3500.46. Company, section and job grade are taken from E1, and the
  // department OPS is stored unmapped.
  EXPECT_EQ(rows("SELECT CODE, PROGRESSION_DATE, PAY_EFFECTIVE_DATE, NEW_SALARY, COMPANY, SECTION, JOBGRADE FROM EMP_PROS"),
            (Lines{"PROM|01/01/2022|01/02/2022|3500.46|CO1|SEC1|G1"}));
  EXPECT_EQ(rows("SELECT OLD_VALUE, NEW_VALUE FROM USERAUDIT WHERE FIELD_NAME = 'new_salary'"), (Lines{"0|3500.46"}));
  row({{"EMP_CODE", "E9"}, {"CODE", "PROM"}, {"PROGRESSION_DATE", "01/01/2022"}, {"PAY_EFFECTIVE_DATE", "01/01/2022"}});
  importer().ImportCareerCsvRow(vh::ImportPass::Import);
  // The error for an unknown employee has no FIELD part.
  EXPECT_EQ(errorRows(), (Lines{"Employee# E9 not existed! Filename : career.csv"}));
}

TEST_F(CareerFixedTest, WorkbookRowsActInTheImportPassOnlyAndTheCheckNamesTheNumberItTested) {
  // RowEmpNo holds another number; the check must test the row's own EMP_CODE.
  session->State.RowEmpNo = "E1";  // the reader's number of another line
  auto sheetRow = [&](const QString& emp, vh::ImportPass pass) {
    row({{"EMP_CODE", emp}, {"CODE", "PROM"}, {"PROGRESSION_DATE", "01-03-2022"}, {"PAY_EFFECTIVE_DATE", "01/09/2022"},
         {"NEW_SALARY", ""}, {"REMARKS", "ok"}});
    importer().ImportCareerSheetRow(pass);
  };
  // The validation pass stores nothing.
  sheetRow("E1", vh::ImportPass::Validate);
  EXPECT_TRUE(career().empty());
  sheetRow("E1", vh::ImportPass::Import);
  // The dashed date is read, and the pay-effective date becomes that progression date in place of
  // the file's 01/09/2022. The empty salary is stored as 0, and IMPORT_YEAR as "9999".
  EXPECT_EQ(rows("SELECT PROGRESSION_DATE, PAY_EFFECTIVE_DATE, NEW_SALARY, REMARKS, IMPORT_YEAR FROM EMP_PROS"),
            (Lines{"01/03/2022|01/03/2022|0|ok|9999"}));
  sheetRow("E7", vh::ImportPass::Import);
  // The error names E7, the number tested, not the RowEmpNo set above.
  EXPECT_EQ(errorRows(), (Lines{"Employee# not exists. Employee# E7 Filename : career.csv"}));
}

// A career workbook goes through the session's own routing, both passes, as the dispatcher reads
// it: under "STD" its rows go through the template; under a fixed-column mode through the sheet
// importer. Both formats a spreadsheet program saves give the same rows.
TEST_F(CareerTest, ACareerWorkbookIsImportedInBothPassesThroughTheSessionsRouting) {
  // Each column is a field, its TYPE and its EXCEL_COL letter. DEPARTMENT alone gets the DEP
  // category.
  const char* cols[][3] = {{"EMP_CODE", "A", "A"}, {"CODE", "A", "B"}, {"PROGRESSION_DATE", "D", "C"},
                           {"PAY_EFFECTIVE_DATE", "D", "D"}, {"NEW_SALARY", "N", "E"}, {"DEPARTMENT", "A", "F"}};
  int seq = 1;
  for (const auto& c : cols)
    conn().execSql(QStringLiteral("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, EXCEL_COL, CATEGORY) "
                                  "VALUES ('EMP_PROS', :N, :F, :T, :X, :C)"),
                   {{"N", seq++}, {"F", c[0]}, {"T", c[1]}, {"X", c[2]}, {"C", QString(c[0]) == "DEPARTMENT" ? "DEP" : ""}});
  // Both dataset groups are opened before reading a workbook.
  session->OpenLogDatasets();
  session->OpenImporterDatasets();
  struct Case {
    const char* mode;
    const char* file;
    Lines rows;
  };
  const Case cases[] = {
      {"STD", "career.xlsx", {"E1|INCR|01/07/2021|01/07/2021||3600.5||FINANCE", "E2|PROM|01/09/2022|01/09/2022||2900||FINANCE"}},
      {"STD", "career.xls", {"E1|INCR|01/07/2021|01/07/2021||3600.5||FINANCE", "E2|PROM|01/09/2022|01/09/2022||2900||FINANCE"}},
      {"SHEET", "career.xlsx", {"E1|INCR|01/07/2021|01/07/2021||3600.5||FIN", "E2|PROM|01/09/2022|01/09/2022||2900||FIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.file);
    exec("DELETE FROM EMP_PROS");
    exec("DELETE FROM ERRORLOG");
    // Under "STD" the department is mapped to FINANCE; under "SHEET" it stays FIN.
    session->State.CareerMode = c.mode;
    const QString file = QStringLiteral(VH_SOURCE_DIR "/tests/import/fixtures/career/") + c.file;
    session->State.Files.Career = file;
    // Both passes report 3 rows for each file, and only the Import pass stores them.
    EXPECT_EQ(session->ReadWorkbookFile("EMP_PROS", vh::ImportPass::Validate, file), 3);
    EXPECT_TRUE(career().empty());  // the validation pass writes nothing
    EXPECT_EQ(session->ReadWorkbookFile("EMP_PROS", vh::ImportPass::Import, file), 3);
    EXPECT_EQ(career(), c.rows);
    const Lines errors = errorRows();
    ASSERT_FALSE(errors.empty());
    // The last error names E9, the row refused for an unknown employee.
    EXPECT_NE(errors.back().find("E9"), std::string::npos) << errors.back();  // no such employee: refused
  }
}

// The import-year roll of the four-file runner: this import's rows ("9999") take the year of the
// newest of them and replace the employee's rows of that year; rows of other years and rows
// stored without a year stay. Without rows of this import nothing is rolled, so no row is lost.
TEST_F(CareerTest, TheImportYearRollReplacesOnlyTheRowsOfTheNewestYear) {
  auto add = [&](const char* code, const char* date, const char* year) {
    conn().execSql(QStringLiteral("INSERT INTO EMP_PROS (EMP_CODE, CODE, PROGRESSION_DATE, PAY_EFFECTIVE_DATE, NEW_SALARY, "
                                  "IMPORT_YEAR) VALUES ('E1', :C, :D, :D, 3000, :Y)"),
                   {{"C", code}, {"D", QDate::fromString(date, "yyyy-MM-dd")}, {"Y", year}});
  };
  auto years = [&] { return rows("SELECT CODE, IMPORT_YEAR FROM EMP_PROS ORDER BY PAY_EFFECTIVE_DATE"); };
  add("FJOIN", "2020-01-01", "");
  add("INCR", "2023-01-01", "2023");
  // IS_BANK_PERCENT is marked alongside IS_CHG_SOCSO, and both marks are cleared below.
  exec("UPDATE EMPLOYEE SET IS_CHG_SOCSO = 'C', IS_BANK_PERCENT = 'C' WHERE EMP_NO = 'E1'");
  // With no "9999" row, no year is rolled and nothing is deleted, but both marks are cleared.
  session->RollImportYear();
  EXPECT_EQ(years(), (Lines{"FJOIN|", "INCR|2023"}));  // nothing of this import: nothing deleted
  EXPECT_EQ(rows("SELECT IS_CHG_SOCSO, IS_BANK_PERCENT FROM EMPLOYEE WHERE EMP_NO = 'E1'"), (Lines{"|"}));

  add("OLD", "2024-02-01", "2024");
  add("PROM", "2024-03-01", "9999");
  add("INCR", "2024-06-01", "9999");
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, START_MTH, START_YEAR, IMPORT_YEAR) VALUES ('E1', 'MEAL', 1, 2024, '2024')");
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, START_MTH, START_YEAR, IMPORT_YEAR) VALUES ('E1', 'TRNSPT', 2, 2024, '9999')");
  exec("UPDATE EMPLOYEE SET IS_CHG_SOCSO = 'C', IS_BANK_PERCENT = 'C' WHERE EMP_NO = 'E1'");
  // The "9999" rows take 2024, the year of the newest of them (June 2024). E1's stored OLD row of
  // 2024 is deleted, and so is the MEAL allowance of 2024. The TRNSPT allowance's "9999" becomes
  // 2024.
  session->RollImportYear();
  EXPECT_EQ(years(), (Lines{"FJOIN|", "INCR|2023", "PROM|2024", "INCR|2024"}));
  EXPECT_EQ(rows("SELECT ALLOW_CODE, IMPORT_YEAR FROM EMP_ALW"), (Lines{"TRNSPT|2024"}));
  EXPECT_EQ(rows("SELECT IS_CHG_SOCSO, IS_BANK_PERCENT FROM EMPLOYEE WHERE EMP_NO = 'E1'"), (Lines{"|"}));
}

// The four-file runner's hand-over of this import's career codes to the employee: the pay type
// and benefit scheme of the staged job grade's "JOB" mapping, each only when the mapping gives
// one, and the division always; rows of earlier imports and employees not on file change nothing.
TEST_F(CareerTest, TheStagedJobGradeAndDivisionAreHandedToTheEmployee) {
  exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE) VALUES ('E3', 'CHE ONG', '2022-01-01')");
  exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE) VALUES ('E4', 'DEV RAO', '2022-01-01')");
  // Every employee starts with old codes so an unchanged field is visible.
  exec("UPDATE EMPLOYEE SET PAY_TYPE = 'OLDPT', BENEFIT_SCHEME = 'OLDBS', DIVISION_CODE = 'OLDDV'");
  // Each JOB row maps a grade to a pay type in MAPCODE1 and a benefit scheme in MAPCODE2. G2's
  // benefit scheme is empty.
  exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE, SEQNO, MAPCODE1, MAPCODE2) VALUES ('JOB', 'g1', 'G1', 1, 'M', 'BEN1')");
  exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE, SEQNO, MAPCODE1, MAPCODE2) VALUES ('JOB', 'g2', 'G2', 1, 'H', '')");
  auto stage = [&](const char* emp, const char* grade, const char* division, const char* year) {
    conn().execSql(QStringLiteral("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, JOBGRADE, DIVISION, IMPORT_YEAR) "
                                  "VALUES (:E, 'PROM', '2024-03-01', :G, :D, :Y)"),
                   {{"E", emp}, {"G", grade}, {"D", division}, {"Y", year}});
  };
  stage("E1", "G1", "DV1", "9999");  // both codes mapped
  stage("E2", "G2", "DV2", "9999");  // a pay type only: the benefit scheme stays
  stage("E3", "G9", "DV3", "9999");  // a grade without a mapping: the division alone
  stage("E4", "G1", "DV4", "2023");  // an earlier import's row: nothing
  stage("E8", "G1", "DV8", "9999");  // not on file: nothing, and no employee made
  // Only "9999" rows of employees on file are handed over.
  session->ApplyCareerCodesToEmployees();
  // E1 takes M and BEN1. E2 takes H and keeps OLDBS. E3, whose grade has no mapping, takes only
  // DV3. E4's earlier-import row changes nothing, and E8 is not added.
  EXPECT_EQ(rows("SELECT EMP_NO, PAY_TYPE, BENEFIT_SCHEME, DIVISION_CODE FROM EMPLOYEE ORDER BY EMP_NO"),
            (Lines{"E1|M|BEN1|DV1", "E2|H|OLDBS|DV2", "E3|OLDPT|OLDBS|DV3", "E4|OLDPT|OLDBS|OLDDV"}));
}

TEST_F(CareerTest, ABankFileRowKeepsTheFilesRecordsAndCopiesTheMainAccount) {
  exec("INSERT INTO EMP_BNK (EMP_CODE, BANK_CODE, CYCLE, BANK_ID) VALUES ('E1', 'E1', '', 'OLD')");
  std::vector<Col> cols;
  // The bank row has 22 positional columns, P1 to P22. The lambda fills only the employee,
  // account, beneficiary, record id, bank id and branch positions.
  for (int i = 1; i <= 22; ++i) cols.push_back({QStringLiteral("P%1").arg(i), QString()});
  auto bankRow = [&](const QString& account, const QString& beneficiary) {
    cols[0].value = "E1";
    cols[7].value = account;
    cols[12].value = beneficiary;
    cols[19].value = "R1";
    cols[20].value = "7171";
    cols[21].value = "001";
    row(cols, "EMP_BNK");
    // The importer is made fresh for each row; the importer() member is for career rows only.
    vh::BankFileImporter(*session).ImportBankFileRow(vh::ImportPass::Import);
  };
  bankRow("001-2345-6", "ANN");
  bankRow("999-9999-9", "ANN LEE");
  // One EMP_BNK row is left: the stored 'OLD' row is gone, and the row has CYCLE Z. The account is
  // the first row's without its dashes, and the beneficiary is the second row's.
  EXPECT_EQ(rows("SELECT CYCLE, BANK_ID, BANK_AC_NO, REC_ID, BENEFICIARY FROM EMP_BNK"), (Lines{"Z|7171|00123456|R1|ANN LEE"}));
  // The bank id, branch and account are copied onto the employee.
  EXPECT_EQ(rows("SELECT BANK_ID, BANK_BRANCH_CODE, BANK_AC_NO FROM EMPLOYEE WHERE EMP_NO = 'E1'"), (Lines{"7171|001|00123456"}));
}

}  // namespace

namespace {

TEST_F(CareerStagingTest, ACareerFileReadUnderIntfIsStagedAndThenReplacesTheHistory) {
  // Under INTF the reader reads the career file through the staging kind's template.
  int seq = 1;
  // Each template row is a field, its mapping category and its TYPE, stored under the staging kind
  // EMP_PROS_INTF with DATABASE EMP_PROS.
  for (const auto& [field, category, type] :
       std::vector<std::tuple<QString, QString, QString>>{{"EMP_CODE", "", "A"}, {"CODE", "", "A"}, {"PROGRESSION_DATE", "", "D"},
                                                          {"PAY_EFFECTIVE_DATE", "", "D"}, {"NEW_SALARY", "", "N"},
                                                          {"DEPARTMENT", "DEP", "A"}})
    conn().execSql(QStringLiteral("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, CATEGORY, DATABASE) "
                                  "VALUES ('EMP_PROS_INTF', :S, :F, :T, :C, 'EMP_PROS')"),
                   {{"S", seq++}, {"F", field}, {"T", type}, {"C", category}});
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES ('E1', 'OLD', '2019-01-01', 1)");
  const QString file = QStringLiteral(VH_SOURCE_DIR) + "/tests/import/fixtures/career/career.csv";
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  session->State.Files.Career = file;
  session->State.CareerMode = "STD";
  // Four data lines are read; three reach the staging table, and E9 on the file's fifth line is
  // refused.
  EXPECT_EQ(session->ReadTextFile("EMP_PROS", vh::ImportPass::Import, file), 4);
  EXPECT_EQ(career("EMP_PROS_INTF").size(), 3u);
  EXPECT_EQ(errorRows(), (Lines{"Employee# E9 not existed! LINE : 5 Filename : " + file.toStdString()}));
  session->ApplyCareerStaging();
  // PostProcessStaged runs after the staging is applied. The expected rows show chained salaries,
  // and each employee's department and cleared mark.
  session->PostProcessStaged();
  // E1's INCR is 3300.5 - 3000 = 300.5. E2's only row chains from itself.
  EXPECT_EQ(career(), (Lines{"E1|FJOIN|01/01/2020|01/01/2020|3000|3000|0|FINANCE", "E1|INCR|01/01/2021|01/01/2021|3000|3300.5|300.5|FINANCE",
                             "E2|INCR|01/01/2022|01/01/2022|2600|2600|0|NONE"}));
  EXPECT_TRUE(career("EMP_PROS_INTF").empty());
  EXPECT_EQ(rows("SELECT EMP_NO, DEPARTMENT_CODE, IS_CHG_SOCSO FROM EMPLOYEE ORDER BY EMP_NO"), (Lines{"E1|FINANCE|", "E2|NONE|"}));
}

}  // namespace

namespace {

TEST_F(CareerTest, TheImportYearCleanUpKeepsOnlyTheRowsOfThisImportOfTheirEmployees) {
  for (const char* sql :
       {"INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, IMPORT_YEAR) VALUES ('E1', 'HIST', '2019-01-01', '2019')",
        "INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, IMPORT_YEAR) VALUES ('E1', 'BARE', '2019-06-01', '')",
        "INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, IMPORT_YEAR) VALUES ('E1', 'NEW', '2021-01-01', '9999')",
        "INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, IMPORT_YEAR) VALUES ('E2', 'HIST', '2019-01-01', '2019')"})
    exec(sql);
  // E1 has a "9999" row, so his other rows, dated or blank, are deleted, and NEW's year is
  // cleared. E2 has none and keeps his 2019 row.
  session->CleanCareerImportYear();
  EXPECT_EQ(rows("SELECT EMP_CODE, CODE, IMPORT_YEAR FROM EMP_PROS ORDER BY EMP_CODE"), (Lines{"E1|NEW|", "E2|HIST|2019"}));
}

TEST_F(CareerTest, TheStagingReplaceGivesEachStagedEmployeeExactlyHisStagedRows) {
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE) VALUES ('E1', 'OLD')");
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE) VALUES ('E2', 'KEEP')");
  exec("INSERT INTO EMP_ALW_INTF (EMP_NO, ALLOW_CODE) VALUES ('E1', 'TRANS')");
  exec("INSERT INTO EMP_ALW_INTF (EMP_NO, ALLOW_CODE) VALUES ('E1', 'MEAL')");
  // Each staged employee ends with exactly his staged rows. E1's OLD row goes, and E2, with
  // nothing staged, keeps KEEP.
  session->ReplaceFromStaging("EMP_NO", "EMP_ALW_INTF", "EMP_ALW");
  EXPECT_EQ(rows("SELECT EMP_NO, ALLOW_CODE FROM EMP_ALW ORDER BY EMP_NO, ALLOW_CODE"), (Lines{"E1|MEAL", "E1|TRANS", "E2|KEEP"}));
  // A key column text that is not a plain column name throws DbError.
  EXPECT_THROW(session->ReplaceFromStaging("EMP_NO; DROP", "EMP_ALW_INTF", "EMP_ALW"), vh::db::DbError);
}

}  // namespace

namespace {

class CareerQuenbyStagingTest : public CareerTest {
  // INTF with the COMID switch value selects a chain that carries values forward.
  vhtest::SwitchRows switches() override { return {{"INTF", "YES"}, {"COMID", "QUENBY"}}; }
};

TEST_F(CareerQuenbyStagingTest, StagedRowsTakeTheFirstSalaryAndCarryCodesAndDatesForward) {
  stage("E1", "FJOIN", "2020-01-01", 0);
  stage("E1", "INCR", "2020-06-01", 2500);
  stage("E1", "", "2021-01-01", 0);
  stage("E1", "PROM", "2022-01-01", 2700);
  // The third row gets no progression date and an empty department, so its values must come from
  // the row before it.
  exec("UPDATE EMP_PROS_INTF SET PROGRESSION_DATE = NULL, DEPARTMENT = '' WHERE PAY_EFFECTIVE_DATE = '2021-01-01'");
  session->ApplyCareerStaging();
  // FJOIN's zero salary takes the first non-zero one, 2500. The codeless row takes INCR, its pay
  // date 01/01/2021 as its progression date, and OPS. PROM's increment is 2700 - 2500 = 200.
  EXPECT_EQ(rows("SELECT CODE, PROGRESSION_DATE, OLD_SALARY, NEW_SALARY, INCREMENT_AMT, DEPARTMENT FROM EMP_PROS "
                 "ORDER BY PAY_EFFECTIVE_DATE"),
            (Lines{"FJOIN|01/01/2020|2500|2500|0|OPS", "INCR|01/06/2020|2500|2500|0|OPS", "INCR|01/01/2021|2500|2500|0|OPS",
                   "PROM|01/01/2022|2500|2700|200|OPS"}));
}

}  // namespace

namespace {

TEST_F(CareerStagingTest, AStagedRowWithoutEmployeeNumberIsReportedAndNothingIsDeletedForIt) {
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES ('', 'ODD', '2019-01-01', 1)");
  stage("", "INCR", "2021-01-01", 3300);
  session->ApplyCareerStaging();
  // The stored row of the empty employee number is not deleted, and the staged row is kept.
  EXPECT_EQ(rows("SELECT CODE FROM EMP_PROS"), (Lines{"ODD"}));
  EXPECT_EQ(rows("SELECT CODE FROM EMP_PROS_INTF"), (Lines{"INCR"}));
  // The message has two spaces after "Employee#" and ends with an empty value.
  EXPECT_EQ(errorRows(), (Lines{"Employee#  Staged career row without employee number FIELD : EMP_CODE Value :"}));
}

}  // namespace

namespace {

class CareerIndexTest : public CareerTest {
  // The CAREERINDEX value "EMPCODE;DATE" keys rows by employee and date, together with the
  // CUSTOMID switch value.
  vhtest::SwitchRows switches() override { return {{"CAREERINDEX", "EMPCODE;DATE"}, {"CUSTOMID", "SALVORY"}}; }
};

TEST_F(CareerIndexTest, ASecondMovementOfOneDateEditsTheFirstAndTheLaterOfTheTwoDatesHolds) {
  row({{"EMP_CODE", "E1"}, {"CODE", "PROM"}, {"PROGRESSION_DATE", "01/03/2022"}, {"PAY_EFFECTIVE_DATE", "01/02/2022"},
       {"NEW_SALARY", "3500"}});
  importer().ImportCareerByTemplate(vh::ImportPass::Import);
  row({{"EMP_CODE", "E1"}, {"CODE", "TRF"}, {"PROGRESSION_DATE", "01/03/2022"}, {"PAY_EFFECTIVE_DATE", "01/02/2022"},
       {"NEW_SALARY", "3600"}});
  // This row has the same employee and dates, so it edits the PROM row rather than adding one.
  importer().ImportCareerByTemplate(vh::ImportPass::Import);
  row({{"EMP_CODE", "E1"}, {"CODE", "INCR"}, {"PROGRESSION_DATE", "01/03/2023"}, {"PAY_EFFECTIVE_DATE", "01/04/2023"},
       {"NEW_SALARY", "3700"}});
  importer().ImportCareerByTemplate(vh::ImportPass::Import);
  // The edited row keeps PROM and takes 3600. In both rows, each of the two dates becomes the
  // later of the pair: 01/03/2022 in the first, 01/04/2023 in the second.
  EXPECT_EQ(rows("SELECT CODE, PROGRESSION_DATE, PAY_EFFECTIVE_DATE, NEW_SALARY FROM EMP_PROS ORDER BY PAY_EFFECTIVE_DATE"),
            (Lines{"PROM|01/03/2022|01/03/2022|3600", "INCR|01/04/2023|01/04/2023|3700"}));
  // TRF is still added to the CODE table, although no stored row carries it.
  EXPECT_EQ(rows("SELECT CODE FROM CODE WHERE CATEGORY = 'PRO' ORDER BY CODE"), (Lines{"INCR", "PROM", "TRF"}));
}

class CareerQuenbyTest : public CareerTest {
  // The COMID switch value alone changes how the dates and the completion are done.
  vhtest::SwitchRows switches() override { return {{"COMID", "QUENBY"}}; }
};

TEST_F(CareerQuenbyTest, RowsTakeTheProgressionDateAndGetNoCompletionOrAudit) {
  row({{"EMP_CODE", "E1"}, {"CODE", "PROM"}, {"PROGRESSION_DATE", "01/03/2022"}, {"PAY_EFFECTIVE_DATE", "01/02/2022"},
       {"NEW_SALARY", "3500"}, {"COMPANY", ""}});
  importer().ImportCareerByTemplate(vh::ImportPass::Import);
  // The pay-effective date becomes the progression date, and the empty COMPANY is stored as NONE.
  EXPECT_EQ(rows("SELECT PROGRESSION_DATE, PAY_EFFECTIVE_DATE, COMPANY FROM EMP_PROS"), (Lines{"01/03/2022|01/03/2022|NONE"}));
  // No audit rows are written for this switch value.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM USERAUDIT"), (Lines{"0"}));
}

}  // namespace
