// The audit-trail writer, the salary-change record, the confirmation due date and the NRIC check,
// on a fresh payroll database.
#include <QTemporaryDir>
#include <gtest/gtest.h>


#include "core/AuditTrail.h"
#include "platform/db/Db.h"
#include "platform/types/Currency.h"

using namespace vh;

namespace {

// Each test starts from a newly created payroll database in a temporary folder. It gets an audit
// table ordered by EMP_NO then ID, and one employee, E001, whose number and name the audit rows
// can copy.
class AuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    audit.TableName = "USERAUDIT";
    // EMP_NO;ID is the key order of the audit table.
    audit.setIndexFieldNames("EMP_NO;ID");
    audit.Open();
    employee.TableName = "EMPLOYEE";
    employee.setIndexFieldNames("EMP_NO");
    employee.Open();
    // The single employee row is posted before any test runs; AuditRowColumns reads its EMP_NO and
    // EMP_NAME back from the audit rows.
    employee.Append();
    employee.FieldByName("EMP_NO").SetAsString("E001");
    employee.FieldByName("EMP_NAME").SetAsString("TAN AH KOW");
    employee.Post();
    // A fixed clock makes CREATION_DATE and CREATION_TIMES predictable: 05/03/2024 and 14:15:16.
    SetAuditClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 15, 16)); });
  }
  // An empty function is handed to SetAuditClock, so the clock set in SetUp does not outlive the
  // test.
  void TearDown() override { SetAuditClock({}); }

  // The audit rows in the order written.
  std::vector<std::map<QString, QString>> rows() {
    // Ordering by ID gives the rows in the order they were written, so back() is always the newest
    // row.
    db::Query q(&conn, "SELECT * FROM USERAUDIT ORDER BY ID");
    q.Open();
    std::vector<std::map<QString, QString>> out;
    for (; !q.Eof(); q.Next()) {
      std::map<QString, QString> r;
      // Column names are upper-cased so that lookups such as "OLD_VALUE" do not depend on how the
      // driver spells them. Every value is read as text, so numbers and dates are compared as they
      // were stored.
      for (const QString& f : q.FieldNames()) r[f.toUpper()] = q.FieldByName(f).AsString();
      out.push_back(r);
    }
    return out;
  }

  // Members are destroyed in reverse order. The tables and the connection, declared after the
  // folder, therefore close before the temporary folder and its database files are removed.
  QTemporaryDir dir;
  db::Connection conn;
  // Both tables take a pointer to conn, which must be constructed first; its declaration above
  // them ensures that.
  db::Table audit{&conn};
  db::Table employee{&conn};
};

// ------------------------------------------------------------------------------------------------
// WriteAuditTrail: written or not, by value type and operation.

struct AuditCase {
  const char* name;
  QString operation;
  QVariant oldValue, newValue;
  // Whether the call should return true and add exactly one audit row.
  bool written;
  // The stored texts expected for the new row. They are left empty, and not checked, when no row
  // is written.
  QString oldText, newText;
};

TEST_F(AuditTest, AuditRowWrittenOnlyForAChangeOrNewOrRename) {
  // Text is compared with letter case but without surrounding blanks. NEW and RENAME write a row
  // even for equal values, but only in upper case. Numbers compare by value, so 1000.0 equals
  // 1000, yet the number 1250.5 and the text "1250.50" differ. Dates are stored as dd/MM/yyyy, and
  // a date-time keeps its time. A null old value with an empty or blank new value is no change.
  const std::vector<AuditCase> cases = {
      {"text changed", "CHANGE", "TAN", "LIM", true, "TAN", "LIM"},
      {"text differs in letter case", "CHANGE", "tan", "TAN", true, "tan", "TAN"},
      {"text differs only in blanks", "CHANGE", "  TAN ", "TAN", false, "", ""},
      {"text equal, NEW", "NEW", "TAN", "TAN", true, "TAN", "TAN"},
      {"text equal, RENAME", "RENAME", "TAN", "TAN", true, "TAN", "TAN"},
      {"text equal, lower-case new", "new", "TAN", "TAN", false, "", ""},
      {"number equal as text", "CHANGE", 1000.0, qint64(1000), false, "", ""},
      {"number changed", "CHANGE", 1000.0, 1250.5, true, "1000", "1250.5"},
      {"number against text", "CHANGE", 1250.5, "1250.50", true, "1250.5", "1250.50"},
      {"currency changed", "CHANGE", QVariant::fromValue(Currency::fromRaw(12345)), 2.0, true, "1.2345", "2"},
      {"date equal to its text", "CHANGE", QDate(2020, 1, 15), "15/01/2020", false, "", ""},
      {"date changed", "CHANGE", QDate(2020, 1, 15), QDate(2021, 2, 1), true, "15/01/2020", "01/02/2021"},
      {"date-time keeps its time", "CHANGE", QVariant(), QDateTime(QDate(2020, 1, 15), QTime(8, 30)), true, "",
       "15/01/2020 08:30:00"},
      {"null old, empty new", "CHANGE", QVariant(), "", false, "", ""},
      {"null old, blank new", "CHANGE", QVariant(), "   ", false, "", ""},
      {"null old, value new", "CHANGE", QVariant(), "X", true, "", "X"},
      {"null both, NEW", "NEW", QVariant(), QVariant(), true, "", ""},
      {"boolean changed", "CHANGE", false, true, true, "False", "True"},
  };
  for (const AuditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case counts the rows it finds beforehand, so it checks for zero or one new row whatever
    // the earlier cases wrote.
    const size_t before = rows().size();
    EXPECT_EQ(WriteAuditTrail("SYSTEM", c.operation, "EMPLOYEE", "EMP_NAME", c.oldValue, c.newValue, audit, &employee),
              c.written);
    auto all = rows();
    // A failure here returns from the whole test, because the following reads assume a row was or
    // was not added.
    ASSERT_EQ(all.size(), before + (c.written ? 1 : 0));
    if (!c.written) continue;
    const auto& r = all.back();
    EXPECT_EQ(r.at("OLD_VALUE"), c.oldText);
    EXPECT_EQ(r.at("NEW_VALUE"), c.newText);
    EXPECT_EQ(r.at("OPERATION"), c.operation);
  }
}

// An import writes hundreds of thousands of audit rows: each is one INSERT through the statement
// the audit table keeps prepared, and nothing is read back, in a transaction or not.
TEST_F(AuditTest, EachAuditRowIsOneInsertAndNothingIsReadBack) {
  // The first row reads the table's schema once; the employee's row is read before counting.
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "EMPLOYEE", "EMP_NAME", "", "A", audit, &employee));
  std::vector<QString> ran;
  // Tracing starts only now, so the first write's reads fall outside the record.
  conn.traceStatements([&ran](const QString& sql) { ran.push_back(sql); });
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "EMPLOYEE", "EMP_NAME", "A", "B", audit, &employee));
  // A transaction begun while tracing puts its BEGIN among the recorded statements.
  conn.beginTransaction();
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "NEW", "EMPLOYEE", "SEX", "", "M", audit, &employee));
  // The CAREER row has no employee table, so nothing can be read to fill the employee columns.
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "CAREER", "NEW_SALARY", 1, 2, audit, nullptr));
  // The statements are copied before the commit, so the commit's own statement is not counted.
  const std::vector<QString> statements = ran;
  conn.commit();
  conn.traceStatements({});
  ASSERT_EQ(statements.size(), 4u);  // three rows and the transaction's BEGIN
  for (const QString& sql : statements) {
    if (sql == "BEGIN IMMEDIATE") continue;
    EXPECT_TRUE(sql.startsWith("INSERT INTO \"USERAUDIT\"")) << sql.toStdString();
  }
  // Four rows in all: the untraced first write plus the three traced ones.
  ASSERT_EQ(rows().size(), 4u);
  // Row 3 is the CAREER row; the integer 2 is stored as the text "2".
  EXPECT_EQ(rows()[3].at("NEW_VALUE"), "2");
}

// One record's audit rows gathered and written together are the rows written one by one, every
// column as stored (the row number aside), in one statement.
TEST_F(AuditTest, AuditRowsWrittenTogetherAreTheRowsWrittenOneByOne) {
  struct Row {
    QString operation, table, field;
    QVariant oldValue, newValue;
    // Whether the employee table is passed along with the write.
    bool employee;
  };
  // Nine changes, of which the blank-only one writes nothing, leaving eight rows. Two of the
  // changes go without the employee table, and one has an over-long field name and value that are
  // stored cut.
  const std::vector<Row> given = {
      {"CHANGE", "EMPLOYEE", "EMP_NAME", "TAN", "LIM", true},
      {"CHANGE", "EMPLOYEE", "EMP_NAME", "  TAN ", "TAN", true},  // no row
      {"NEW", "EMPLOYEE", "SEX", QVariant(), QVariant(), true},
      {"RENAME", "EMPLOYEE", "EMP_NO", "E1", "E1", false},
      {"CHANGE", "ALLOWNCE", "AMT", 1000.0, 1250.5, true},
      {"CHANGE", "EMPLEAVE", "DAYS", QVariant::fromValue(Currency::fromRaw(12345)), 2.0, true},
      {"CHANGE", "EMPLOYEE", "HIRED_DATE", QDate(2020, 1, 15), QDateTime(QDate(2021, 2, 1), QTime(8, 30)), true},
      {"CHANGE", "EMPLOYEE", QString(50, QLatin1Char('F')), "short", QString(300, QLatin1Char('x')) + "END  ", true},
      {"CHANGE", "PAYPARA1", "OK", false, true, false},
  };
  auto stored = [&] {
    QStringList out;
    // Each stored row becomes one line with its cells joined by '|'. A null is written as
    // "<null>", so a null and an empty text do not compare equal.
    conn.eachRow("SELECT * FROM USERAUDIT ORDER BY ID", {}, [&](const std::vector<QVariant>& r) {
      QStringList cells;
      for (const QVariant& v : r) cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
      // Index 11 is taken to be the ID column in USERAUDIT's column order. Its values differ
      // between the two passes, so it is left out of the comparison.
      cells.removeAt(11);  // ID
      out << cells.join('|');
    }, "USERAUDIT");
    return out;
  };
  for (const Row& r : given)
    WriteAuditTrail("SYSTEM", r.operation, r.table, r.field, r.oldValue, r.newValue, audit, r.employee ? &employee : nullptr);
  const QStringList oneByOne = stored();
  ASSERT_EQ(oneByOne.size(), 8);
  // The table is emptied so that only the gathered rows are compared in the second pass.
  conn.execSql("DELETE FROM USERAUDIT");

  std::vector<QString> ran;
  conn.traceStatements([&ran](const QString& sql) { ran.push_back(sql); });
  // Both gatherers write to the same audit table. Only the first carries the employee whose number
  // and name go into its rows.
  AuditRows withEmployee("SYSTEM", audit, &employee), without("SYSTEM", audit);
  int added = 0;
  // Each Add counts one for a row it gathered and none for the blank-only change, so the total
  // matches the eight rows written one by one.
  for (const Row& r : given) added += (r.employee ? withEmployee : without).Add(r.operation, r.table, r.field, r.oldValue, r.newValue);
  EXPECT_EQ(added, 8);
  EXPECT_TRUE(ran.empty()) << "nothing is written before Write";
  withEmployee.Write();
  without.Write();
  // A second Write on the same gatherer runs no statement; the count of two below proves this.
  withEmployee.Write();  // nothing left to write
  conn.traceStatements({});
  // Each gatherer writes all of its rows in one INSERT.
  ASSERT_EQ(ran.size(), 2u);
  for (const QString& sql : ran) EXPECT_TRUE(sql.startsWith("INSERT INTO \"USERAUDIT\"")) << sql.toStdString();
  // In the order written: the rows with the employee, then those without.
  QStringList expected;
  // oneByOne holds the given changes 0, 2, 3, 4, 5, 6, 7 and 8, in that order. The ones written
  // with the employee sit at indexes 0, 1, 3, 4, 5 and 6, and the two without it sit at indexes 2
  // and 7.
  for (int i : {0, 1, 3, 4, 5, 6}) expected << oneByOne[i];
  for (int i : {2, 7}) expected << oneByOne[i];
  EXPECT_EQ(stored(), expected);
}

TEST_F(AuditTest, AuditRowColumns) {
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "EMPLOYEE", "EMP_NAME", "A", "B", audit, &employee));
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "CAREER", "NEW_SALARY", 1, 2, audit, nullptr));
  auto all = rows();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].at("USERID"), "SYSTEM");
  EXPECT_EQ(all[0].at("TABLE_NAME"), "EMPLOYEE");
  EXPECT_EQ(all[0].at("FIELD_NAME"), "EMP_NAME");
  EXPECT_EQ(all[0].at("EMP_NO"), "E001");
  EXPECT_EQ(all[0].at("EMP_NAME"), "TAN AH KOW");
  // Date and time come from the fixed clock set in SetUp, stored as dd/MM/yyyy and HH:mm:ss.
  EXPECT_EQ(all[0].at("CREATION_DATE"), "05/03/2024");
  EXPECT_EQ(all[0].at("CREATION_TIMES"), "14:15:16");
  // These columns are never filled by the writer and stay empty.
  for (const char* untouched : {"SECTION_CODE", "COMPANY_CODE", "DEPARTMENT_CODE", "VERIFICATION_DATE", "HIDEWAGE"})
    EXPECT_EQ(all[0].at(untouched), "") << untouched;
  EXPECT_EQ(all[1].at("EMP_NO"), "");  // no employee given
  EXPECT_EQ(all[1].at("EMP_NAME"), "");
}

TEST_F(AuditTest, AuditDateAndTimeComeFromOneReadingOfTheClock) {
  // A clock that crosses midnight between two readings: the row must not mix the two.
  int reads = 0;
  SetAuditClock([&] {
    // The first read returns the last second of the year; every later read returns the following
    // midnight.
    return ++reads == 1 ? QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)) : QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0));
  });
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "EMPLOYEE", "SEX", "M", "F", audit, &employee));
  // The clock is read once per row, so date and time both come from that one reading.
  EXPECT_EQ(reads, 1);
  const auto r = rows().back();
  EXPECT_EQ(r.at("CREATION_DATE"), "31/12/2024");
  EXPECT_EQ(r.at("CREATION_TIMES"), "23:59:59");
}

TEST_F(AuditTest, AuditValueTooLongIsStoredCutWithItsEndMarked) {
  const QString longValue = QString(300, QLatin1Char('x')) + "END";
  const QString longField = QString(50, QLatin1Char('F'));
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "EMPLOYEE", longField, "short", longValue, audit, &employee));
  const auto r = rows().back();
  // Values are kept to 254 characters: 251 of the text plus "...".
  EXPECT_EQ(r.at("NEW_VALUE").size(), 254);
  EXPECT_EQ(r.at("NEW_VALUE"), QString(251, QLatin1Char('x')) + "...");
  EXPECT_EQ(r.at("OLD_VALUE"), "short");
  // Field names are kept to 40 characters: 37 of the name plus "...".
  EXPECT_EQ(r.at("FIELD_NAME"), QString(37, QLatin1Char('F')) + "...");
  // A value that fits exactly is kept whole.
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "EMPLOYEE", "X", "", QString(254, QLatin1Char('y')), audit));
  EXPECT_EQ(rows().back().at("NEW_VALUE"), QString(254, QLatin1Char('y')));
  // The cut never splits a character: an emoji or an accented letter that would straddle it goes whole.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString accent = "e" + QString(QChar(0x0301));
  // 36 F plus the two-unit character plus GGG make 41 units. A cut at 37 would split the
  // character, so it is dropped whole and 36 F remain before the "...".
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "EMPLOYEE", QString(36, QLatin1Char('F')) + emoji + "GGG", "", "x", audit));
  EXPECT_EQ(rows().back().at("FIELD_NAME"), QString(36, QLatin1Char('F')) + "...");
  // The letter and its combining accent make two units. A cut at 37 would keep the letter without
  // its accent, so both go.
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "EMPLOYEE", QString(36, QLatin1Char('F')) + accent + "GGG", "", "x", audit));
  EXPECT_EQ(rows().back().at("FIELD_NAME"), QString(36, QLatin1Char('F')) + "...");
  // With 35 F, the letter and its accent end exactly at unit 37, so they are kept whole before the
  // "...".
  ASSERT_TRUE(WriteAuditTrail("SYSTEM", "CHANGE", "EMPLOYEE", QString(35, QLatin1Char('F')) + accent + "GHIJ", "", "x", audit));
  EXPECT_EQ(rows().back().at("FIELD_NAME"), QString(35, QLatin1Char('F')) + accent + "...");
}

TEST_F(AuditTest, AuditSalaryFieldLetter) {
  // Going by these cases, the leave tables give L and ALLOWNCE gives A even on RENAME. RENAME
  // gives R for the other tables, PAYPARA1 gives P, the remaining tables give nothing, and a table
  // name in lower case matches nothing.
  const std::vector<std::tuple<QString, QString, QString>> cases = {
      {"EMPLEAVE", "CHANGE", "L"}, {"EMPENT", "CHANGE", "L"},   {"EMPADJU", "NEW", "L"},
      {"EMPLEAVE", "RENAME", "R"}, {"ALLOWNCE", "CHANGE", "A"}, {"ALLOWNCE", "RENAME", "A"},
      {"EMPLOYEE", "RENAME", "R"}, {"PAYPARA1", "CHANGE", "P"}, {"PAYPARA1", "RENAME", "R"},
      {"EMPLOYEE", "CHANGE", ""},  {"EMP_ALLW", "NEW", ""},     {"CAREER", "CHANGE", ""},
      {"empleave", "CHANGE", ""},
  };
  for (const auto& [table, operation, letter] : cases) {
    SCOPED_TRACE((table + " " + operation).toStdString());
    // The values "1" and "2" always differ, so every case writes a row to read back.
    ASSERT_TRUE(WriteAuditTrail("SYSTEM", operation, table, "F", "1", "2", audit, &employee));
    EXPECT_EQ(rows().back().at("SALARY_FIELD"), letter);
  }
}

// ------------------------------------------------------------------------------------------------
// UpdateSalaryChangeRecord

class AuditSalaryChangeTest : public AuditTest {
 protected:
  // The career table is opened without a set key order. The service table is ordered by EMP_NO
  // then USERID, the key FindKey uses below.
  void SetUp() override {
    AuditTest::SetUp();
    career.TableName = "EMP_PROS";
    career.Open();
    service.TableName = "EMPSERV";
    service.setIndexFieldNames("EMP_NO;USERID");
    service.Open();
  }
  // One career row for E001 with fixed dates and figures. Only the salaries and the two
  // departments vary between calls.
  void addCareer(double oldSalary, double increment, double newSalary, const QString& department, const QString& oldDept) {
    career.Append();
    career.FieldByName("EMP_CODE").SetAsString("E001");
    career.FieldByName("OLD_SALARY").SetAsFloat(oldSalary);
    career.FieldByName("INCREMENT_AMT").SetAsFloat(increment);
    career.FieldByName("NEW_SALARY").SetAsFloat(newSalary);
    career.FieldByName("PROGRESSION_DATE").SetAsDate(QDate(2024, 1, 1));
    career.FieldByName("PAY_EFFECTIVE_DATE").SetAsDate(QDate(2024, 2, 1));
    career.FieldByName("DEPARTMENT").SetAsString(department);
    career.FieldByName("OLD_DEPARTMENT").SetAsString(oldDept);
    career.FieldByName("DIVISION").SetAsString("DIV1");
    career.FieldByName("NVC").SetAsFloat(12.5);
    career.FieldByName("ANNUALINC").SetAsFloat(300);
    career.FieldByName("AIPERCENT").SetAsFloat(3.5);
    career.FieldByName("SVC").SetAsFloat(1.25);
    career.FieldByName("PERCENT").SetAsFloat(100);
    career.FieldByName("COMPANY").SetAsString("CO1");
    career.Post();
  }
  // The filter is pasted into the SQL as given and defaults to every row.
  int serviceRows(const QString& where = "1=1") {
    db::Query q(&conn, "SELECT COUNT(*) AS N FROM EMPSERV WHERE " + where);
    q.Open();
    return static_cast<int>(q.FieldByName("N").AsInteger());
  }
  db::Table career{&conn};
  db::Table service{&conn};
};

TEST_F(AuditSalaryChangeTest, OneRowPerEmployeeAndUserHoldingTheLatestChange) {
  // The first call creates the service row; the second replaces its figures instead of adding
  // another row.
  addCareer(1000, 100, 1100, "HR", "ADMIN");
  UpdateSalaryChangeRecord("SYSTEM", service, employee, career);
  addCareer(1100, 200, 1300, "IT", "HR");
  UpdateSalaryChangeRecord("SYSTEM", service, employee, career);
  ASSERT_EQ(serviceRows(), 1);
  ASSERT_TRUE(service.FindKey({"E001", "SYSTEM"}));
  // These are the second career row's figures, 1100 + 200 = 1300. PROGRESSION_DATE goes to
  // EFFECTIVE_DATE, PAY_EFFECTIVE_DATE to PAYMENT_DATE, and NVC to NVCAMT.
  EXPECT_DOUBLE_EQ(service.FieldByName("OLD_SALARY").AsFloat(), 1100);
  EXPECT_DOUBLE_EQ(service.FieldByName("INCREMENT_SALARY").AsFloat(), 200);
  EXPECT_DOUBLE_EQ(service.FieldByName("NEW_SALARY").AsFloat(), 1300);
  EXPECT_EQ(service.FieldByName("EFFECTIVE_DATE").AsDate(), QDate(2024, 1, 1));
  EXPECT_EQ(service.FieldByName("PAYMENT_DATE").AsDate(), QDate(2024, 2, 1));
  EXPECT_EQ(service.FieldByName("DEPARTMENT").AsString(), "IT");
  EXPECT_EQ(service.FieldByName("OLD_DEPARTMENT").AsString(), "HR");
  EXPECT_EQ(service.FieldByName("DIVISION").AsString(), "DIV1");
  EXPECT_EQ(service.FieldByName("COMPANY").AsString(), "CO1");
  EXPECT_DOUBLE_EQ(service.FieldByName("NVCAMT").AsFloat(), 12.5);
  EXPECT_DOUBLE_EQ(service.FieldByName("ANNUALINC").AsFloat(), 300);
  EXPECT_DOUBLE_EQ(service.FieldByName("AIPERCENT").AsFloat(), 3.5);
  EXPECT_DOUBLE_EQ(service.FieldByName("SVC").AsFloat(), 1.25);
  EXPECT_DOUBLE_EQ(service.FieldByName("PERCENT").AsFloat(), 100);

  // Another user gets a row of their own for the same employee.
  UpdateSalaryChangeRecord("HRADMIN", service, employee, career);
  EXPECT_EQ(serviceRows(), 2);
  EXPECT_EQ(serviceRows("USERID = 'HRADMIN' AND EMP_NO = 'E001'"), 1);
}

TEST_F(AuditSalaryChangeTest, ColumnsTheServiceTableLacksArePassedOver) {
  // Tables are closed around the CREATE: the layer drops its schema cache on DDL.
  for (db::Table* t : {&audit, &employee, &career, &service}) t->Close();
  // This table lacks OLD_DEPARTMENT, DIVISION, SVC and PERCENT, all of which addCareer fills, so
  // the update must skip them without failing.
  conn.execSql(db::schemaSql(
      "CREATE TABLE \"EMPSERV_MIN\" (\n"
      "  \"USERID\" CHAR(8),\n  \"EMP_NO\" CHAR(12),\n  \"OLD_SALARY\" MONEY,\n  \"INCREMENT_SALARY\" MONEY,\n"
      "  \"NEW_SALARY\" MONEY,\n  \"EFFECTIVE_DATE\" DATE,\n  \"PAYMENT_DATE\" DATE,\n  \"CATEGORY\" CHAR(8),\n"
      "  \"OCCUPATION\" CHAR(8),\n  \"SECTION\" CHAR(8),\n  \"DEPARTMENT\" CHAR(8),\n  \"COST_CENTRE\" CHAR(8),\n"
      "  \"GRADE\" CHAR(8),\n  \"NVCAMT\" MONEY,\n  \"ANNUALINC\" MONEY,\n  \"AIPERCENT\" DOUBLE,\n"
      "  \"NVCPERCENT\" DOUBLE,\n  \"NVCACCUM\" MONEY,\n  \"NVCMAX\" MONEY,\n  \"COMPANY\" CHAR(8)\n);\n"
      "CREATE UNIQUE INDEX \"EMPSERV_MIN#KEY\" ON \"EMPSERV_MIN\" (\"EMP_NO\", \"USERID\");\n"));
  employee.Open();
  career.Open();
  // Reopening the employee table loses its position, so E001 is found again before the update
  // reads it.
  ASSERT_TRUE(employee.FindKey({"E001"}));
  db::Table minimal(&conn, "EMPSERV_MIN");
  minimal.Open();  // no index set: the writer sets the key order itself
  addCareer(1000, 100, 1100, "HR", "ADMIN");
  UpdateSalaryChangeRecord("SYSTEM", minimal, employee, career);
  // The lookup uses the unique (EMP_NO, USERID) index created above.
  ASSERT_TRUE(minimal.FindKey({"E001", "SYSTEM"}));
  EXPECT_DOUBLE_EQ(minimal.FieldByName("NEW_SALARY").AsFloat(), 1100);
}

// ------------------------------------------------------------------------------------------------
// SetConfirmDueDate

struct DueCase {
  const char* name;
  QDate hired;
  // The probation unit, read from the IC_CHECK_NO field.
  QString unit;
  int period;
  QDate expected;
};

TEST_F(AuditTest, AuditConfirmDueDateExamples) {
  // The due date is the hire date plus the period in its unit, minus one day. For example, 15 Jan
  // plus 3 months is 15 Apr, giving 14 Apr; 15 Jan plus 30 days is 14 Feb, giving 13 Feb; 31 Jan
  // plus 1 month becomes 29 Feb 2020, giving 28 Feb; a period of 0 gives the day before hiring.
  const std::vector<DueCase> cases = {
      {"three months", QDate(2020, 1, 15), "M", 3, QDate(2020, 4, 14)},
      {"empty unit is months", QDate(2020, 1, 15), "", 3, QDate(2020, 4, 14)},
      {"thirty days", QDate(2020, 1, 15), "D", 30, QDate(2020, 2, 13)},
      {"two weeks", QDate(2020, 1, 15), "W", 2, QDate(2020, 1, 28)},
      {"day clamped to the month", QDate(2020, 1, 31), "M", 1, QDate(2020, 2, 28)},
      {"no probation", QDate(2020, 1, 15), "M", 0, QDate(2020, 1, 14)},
      {"no hire date: no due date", QDate(), "M", 3, QDate()},
  };
  for (const DueCase& c : cases) {
    SCOPED_TRACE(c.name);
    employee.Edit();
    employee.FieldByName("HIRED_DATE").SetAsDate(c.hired);
    employee.FieldByName("IC_CHECK_NO").SetAsString(c.unit);
    employee.FieldByName("PROBATION_PRD").SetAsInteger(c.period);
    // An old date is preset so that every case shows the date being overwritten, or cleared when
    // there is no hire date.
    employee.FieldByName("CONFIRM_DUE_DATE").SetAsDate(QDate(1999, 9, 9));
    employee.Post();
    SetConfirmDueDate(employee, false);
    // The routine leaves the record in Edit with the new date; the test posts it itself.
    EXPECT_EQ(employee.State(), db::DatasetState::Edit);
    EXPECT_EQ(employee.FieldByName("CONFIRM_DUE_DATE").AsDate(), c.expected);
    employee.Post();
  }
}

TEST_F(AuditTest, AuditConfirmDueDateSkipAndUnknownUnitLeaveTheRecord) {
  employee.Edit();
  employee.FieldByName("HIRED_DATE").SetAsDate(QDate(2020, 1, 15));
  employee.FieldByName("PROBATION_PRD").SetAsInteger(3);
  employee.FieldByName("CONFIRM_DUE_DATE").SetAsDate(QDate(2020, 6, 30));
  employee.Post();
  QStringList errors;
  // With true as the second argument, nothing is edited and the record stays in Browse.
  SetConfirmDueDate(employee, true, [&](const QString& e) { errors << e; });
  EXPECT_EQ(employee.State(), db::DatasetState::Browse);

  employee.Edit();
  employee.FieldByName("IC_CHECK_NO").SetAsString("Y");
  employee.Post();
  // An unknown unit leaves the record unedited with its earlier due date. It reports one error
  // naming the employee, the field and the unit, and the list shows the earlier call reported
  // nothing.
  SetConfirmDueDate(employee, false, [&](const QString& e) { errors << e; });
  EXPECT_EQ(employee.State(), db::DatasetState::Browse);
  EXPECT_EQ(employee.FieldByName("CONFIRM_DUE_DATE").AsDate(), QDate(2020, 6, 30));
  EXPECT_EQ(errors, QStringList{"Employee# E001 FIELD : IC_CHECK_NO Invalid probation unit : Y"});
}

// ------------------------------------------------------------------------------------------------
// CheckNric

struct NricCase {
  QString nric;
  bool valid;
  // The expected outputs: the first eight characters, then a letter and a digit each written after
  // a dot.
  QString digits, letter, digit;
};

TEST(NricCheckTest, Cases) {
  // A valid NRIC needs an S or T prefix in either case and then seven digits. It fails when there
  // are too few digits, when a non-digit sits among them, or when the prefix is any other letter.
  const std::vector<NricCase> cases = {
      {"S1234567D", true, "S1234567", ".D", ".4"},
      {"S1234567A", true, "S1234567", ".D", ".4"},  // the written letter is not compared
      {"S1234567", true, "S1234567", ".D", ".4"},
      {"s1234567", true, "s1234567", ".D", ".4"},  // upper-cased for the test only
      {"T1234567", true, "T1234567", ".J", ".0"},  // a capital T adds 4
      {"t1234567", true, "t1234567", ".D", ".4"},  // a small t does not
      {"S0000006", true, "S0000006", ".Z", ".-"},
      {"T0000000", true, "T0000000", ".G", ".7"},
      {"S1234567XYZ", true, "S1234567", ".D", ".4"},  // nothing after the seventh digit is examined
      {"S123456", false, "", "", ""},
      {"S12345X7", false, "", "", ""},
      {"S123/4567", false, "", "", ""},
      {"F1234567", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const NricCase& c : cases) {
    SCOPED_TRACE(c.nric.toStdString());
    // The outputs are preset to "?" so that a failing call can be seen to leave them alone.
    QString digit = "?", letter = "?", digits = "?";
    EXPECT_EQ(CheckNric(c.nric, digit, letter, digits), c.valid);
    if (!c.valid) {
      EXPECT_EQ(letter, "?");  // left as it was
      continue;
    }
    EXPECT_EQ(digits, c.digits);
    EXPECT_EQ(letter, c.letter);
    EXPECT_EQ(digit, c.digit);
  }
}

TEST(AuditPickEmployeeTest, LeavesTheNumber) {
  QString empNo = "E001";
  // With no form given, the employee number is left unchanged.
  PickEmployee(nullptr, empNo);
  EXPECT_EQ(empNo, "E001");
}

}  // namespace
