// Code mapping of the import screen: MapCode and MapAllowanceCode through PSMAPCODE (hits, misses,
// empty codes, descriptions, the error rows) and the CODE list upkeep under INTERFAC/UPDCODE.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <memory>
#include <vector>

#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/SwitchFixtures.h"
#include "import/session/Switches.h"
#include "import/session/TemplateRows.h"

namespace {

// One call of the session's RuleErrorSink, kept whole so that each case can check the message, the
// file, the force flag and the severity it was given.
struct ErrorRow {
  QString msg, file;
  bool force = false;
  QString severity;
};

// Each test gets its own temporary folder and a new database whose switch rows hold UPDCODE with
// the value NO. The PSMAPCODE rows from SetUp are in place, and every error row the session
// reports is collected in errors.
class CodeMapTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  std::unique_ptr<vh::ImportSession> session;
  std::vector<ErrorRow> errors;

  // The global DataModule1 is connected before the session is built. TearDown undoes these steps
  // in reverse order.
  void SetUp() override {
    vh::setSettingsFolder(tmp.path());
    const QString path = tmp.filePath(QStringLiteral("db"));
    vhtest::makeDatabase(path, {{"UPDCODE", "NO"}});
    vh::DataModule1 = new vh::TDataModule1();
    vh::DataModule1->AdsConnection1.ConnectPath = path;
    vh::DataModule1->AdsConnection1.connect();
    session = std::make_unique<vh::ImportSession>();
    // The sink appends to the fixture's errors, so a loop over cases must clear errors before each
    // call.
    session->RuleErrorSink = [this](const QString& m, const QString& f, bool force, const QString& s) {
      errors.push_back({m, f, force, s});
    };
    // Rows in storage order; a later row of the same key loses to the first.
    for (const auto& r : std::vector<std::array<QString, 4>>{{"DEP", "D1", "Finance", "FIN"},
                                                              {"DEP", "D2", "Sales", ""},
                                                              {"DEP", "", "Blank", "BLK"},
                                                              {"DEP", "D1", "Finance again", "FIN2"},
                                                              {"JOB", "J1", "Clerk", "CLK"},
                                                              {"ALW", "a01", "transport", "LOW"},
                                                              {"ALW", "A01", "Transport", "UP"},
                                                              {"ALW", "M1", "Meal", "MEAL"}})
      addMapping(r[0], r[1], r[2], r[3]);
  }
  // The session goes before the connection it was built on is deleted.
  void TearDown() override {
    session.reset();
    delete vh::DataModule1;
    vh::setSettingsFolder(QString());
  }

  // Values are bound by name. An empty QZCODE is stored as an empty text, and the D2 case treats
  // that as a hit.
  void addMapping(const QString& cat, const QString& ps, const QString& desc, const QString& qz) {
    vh::DataModule1->AdsConnection1.execSql(
        QStringLiteral("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE) VALUES (:C, :P, :D, :Q)"),
        {{"C", cat}, {"P", ps}, {"D", desc}, {"Q", qz}});
  }
  // setRows replaces the EMPLOYEE rows, so each call leaves exactly one current template row. In
  // the cases, when the mode argument is neither CODE nor DESC, this row's MapField2 picks a code
  // or description lookup.
  void currentTemplateRow(const QString& mapField2) {
    vh::TemplateRow row;
    row.FieldName = QStringLiteral("DEPARTMENT_CODE");
    row.MapField2 = mapField2;
    vh::TemplateBuffer(session->State).setRows(QStringLiteral("EMPLOYEE"), {row});
  }
  // One text per CODE row, as "CATEGORY/CODE/DESC", in category then code order, so lists compare
  // directly.
  QStringList codeRows() {
    vh::db::Query q(&vh::DataModule1->AdsConnection1,
                    QStringLiteral("SELECT CATEGORY, CODE, \"DESC\" FROM CODE ORDER BY CATEGORY, CODE"));
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next())
      out << q.FieldByName("CATEGORY").AsString() + "/" + q.FieldByName("CODE").AsString() + "/" + q.FieldByName("DESC").AsString();
    return out;
  }
};

// %1 is the category and %2 the code as the miss reports it, for example "d1" in its letter case,
// or empty for a lone quote.
const QString kUndefined = QStringLiteral("Employee# E1 Category %1 Error 1001. Undefined mapped code : %2");

TEST_F(CodeMapTest, MapCodeLooksUpByCodeOrDescriptionAndReportsMisses) {
  struct Case {
    QString category, code, mode, mapField2;
    QString result;
    QString error;  // empty: no error row
    QString file;
  };
  // The expected error file is the mode argument when that names a file, and empty when the mode
  // is CODE or empty. The two D1 rows show the first stored row winning: FIN, not FIN2. A lone
  // quote matches DEP's empty-code row (BLK), but JOB has no such row, so it misses with an empty
  // code.
  const std::vector<Case> cases = {
      {"DEP", "D1", "CODE", "", "FIN", "", ""},              // first row of the key
      {"DEP", "  D1 ", "CODE", "", "FIN", "", ""},           // trimmed
      {"DEP", "d1", "CODE", "", "d1", kUndefined.arg("DEP", "d1"), ""},  // exact key
      {"DEP", "D2", "CODE", "", "", "", ""},                 // an empty QZCODE is a hit
      {"DEP", "Finance", "DESC", "", "FIN", "", ""},
      {"DEP", "finance", "DESC", "", "finance", kUndefined.arg("DEP", "finance"), ""},
      {"DEP", "", "CODE", "", "", "", ""},                   // empty: no lookup, no row
      {"DEP", "   ", "emp.csv", "", "", "", ""},
      {"DEP", "\"", "CODE", "", "BLK", "", ""},              // a lone quote is the empty code
      {"JOB", "\"", "emp.csv", "", "", kUndefined.arg("JOB", ""), "emp.csv"},
      {"NEW", "D1", "CODE", "", "", "", ""},                 // category NEW maps nothing
      {"DEP", "X9", "emp.csv", "", "X9", kUndefined.arg("DEP", "X9"), "emp.csv"},
      {"DEP", "Finance", "emp.csv", "DESC", "FIN", "", ""},  // the template row decides
      {"DEP", "D1", "emp.csv", "DESC", "D1", kUndefined.arg("DEP", "D1"), "emp.csv"},
      {"DEP", "Finance", "", "CODE", "Finance", kUndefined.arg("DEP", "Finance"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.category + "|" + c.code + "|" + c.mode + "|" + c.mapField2).toStdString());
    errors.clear();
    currentTemplateRow(c.mapField2);
    // No case depends on the fourth argument.
    EXPECT_EQ(session->MapCode("E1", c.category, c.code, "ignored", c.mode), c.result);
    if (c.error.isEmpty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      // ASSERT stops the case before errors[0] is read from an empty vector.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].msg, c.error);
      EXPECT_EQ(errors[0].file, c.file);
      EXPECT_FALSE(errors[0].force);
      EXPECT_EQ(errors[0].severity, "ERROR");
    }
  }
}

TEST_F(CodeMapTest, MapAllowanceCodeIgnoresLetterCaseAndUsesItsOwnWording) {
  struct Case {
    QString code, mode, result;
    bool error;
  };
  // An empty code with DESC returns NONE without a lookup, while with CODE it is looked up, misses
  // and returns empty. A miss returns the code as given.
  const std::vector<Case> cases = {
      {"a01", "CODE", "UP", false},        // first in key order: "A01" sorts before "a01"
      {" m1 ", "CODE", "MEAL", false},
      {"TRANSPORT", "DESC", "UP", false},
      {"meal", "DESC", "MEAL", false},
      {"", "DESC", "NONE", false},         // no lookup
      {"", "CODE", "", true},              // the empty code is looked up and reported
      {"Z9", "CODE", "Z9", true},
      {"Z9", "DESC", "Z9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.code + "|" + c.mode).toStdString());
    errors.clear();
    EXPECT_EQ(session->MapAllowanceCode("alw.csv", "E1", "ALW", c.code, c.mode), c.result);
    ASSERT_EQ(errors.size(), c.error ? 1u : 0u);
    if (c.error) {
      // The wording differs from MapCode's (no error number, lower-case "undefined"), and the code
      // in it is trimmed.
      EXPECT_EQ(errors[0].msg, "Employee# E1 Category ALW undefined mapped code : " + c.code.trimmed());
      EXPECT_EQ(errors[0].file, "alw.csv");
      EXPECT_FALSE(errors[0].force);
    }
  }
}

// MapCode reads the mapping rows held by AdsQueryCodeMap, so a row added after it was opened is
// only seen once the query is closed and opened again.
TEST_F(CodeMapTest, MappingRowsAreReadAgainWhenTheMappingQueryIsReopened) {
  EXPECT_EQ(session->MapCode("E1", "JOB", "J2", "", "CODE"), "J2");
  addMapping("JOB", "J2", "Driver", "DRV");
  EXPECT_EQ(session->MapCode("E1", "JOB", "J2", "", "CODE"), "J2");  // the rows read at open
  session->AdsQueryCodeMap.Close();
  session->AdsQueryCodeMap.Open();
  EXPECT_EQ(session->MapCode("E1", "JOB", "J2", "", "CODE"), "DRV");
}

// LONGCODE99 is stored as LONGCODE, its first eight characters. The second call cuts the code the
// same way before looking, so it finds that row and replaces its description with Longer.
TEST_F(CodeMapTest, UpsertCodeKeepsTheCodeListInStepUnlessUpdCodeExists) {
  session->UpsertCode("DEP", "FIN", "Finance");
  session->UpsertCode("DEP", "FIN", "");              // an empty description keeps the old one
  session->UpsertCode("DEP", "HR", "Human");
  session->UpsertCode("DEP", "HR", "Human Resources");
  session->UpsertCode("DEP", "", "");                 // an empty or blank code files nothing
  session->UpsertCode("DEP", "  ", "Blank");
  session->UpsertCode("DEP", "LONGCODE99", "Long");   // stored cut to the column, found again cut
  session->UpsertCode("DEP", "LONGCODE99", "Longer");
  const QStringList expected = {"DEP/FIN/Finance", "DEP/HR/Human Resources", "DEP/LONGCODE/Longer"};
  EXPECT_EQ(codeRows(), expected);

  // UPDCODE present, whatever its value, freezes the list.
  vh::ImportSwitches sw;
  // The database's switch rows hold UPDCODE=NO. Loading and applying them sets State.UpdCode,
  // which SetUp's session did not have until now.
  sw.load(vh::DataModule1->AdsConnection1);
  vh::ApplyLoadedSwitches(sw, session->State);
  ASSERT_TRUE(session->State.UpdCode);
  session->UpsertCode("DEP", "FIN", "Changed");
  session->UpsertCode("DEP", "NEWONE", "New");
  EXPECT_EQ(codeRows(), expected);
}

// UpdateCode inserts a code only when it is missing and never rewrites the description of an
// existing one. An empty code is not filed.
TEST_F(CodeMapTest, UpdateCodeOnlyAddsMissingCodes) {
  session->UpdateCode("JOB", "CLK", "Clerk");
  session->UpdateCode("JOB", "CLK", "Other");
  session->UpdateCode("JOB", "", "None");
  EXPECT_EQ(codeRows(), QStringList{"JOB/CLK/Clerk"});
}

}  // namespace
