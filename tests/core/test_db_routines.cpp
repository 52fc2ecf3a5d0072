// Query runner, field and index probes and CUSTOM settings on a fresh payroll database.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/Cipher.h"
#include "core/DbRoutines.h"
#include "platform/dialogs/Dialogs.h"

using namespace vh;

// Each test gets a fresh payroll database. Dialogs are unattended and the record is cleared, so
// error messages are captured for checking instead of being shown.
class DbRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    db::createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    dialogs::setMode(dialogs::Mode::Unattended);
    dialogs::clearRecorded();
  }
  QTemporaryDir dir;
  db::Connection conn;
};

TEST_F(DbRoutines, RunSqlReportsErrorsWithTheSql) {
  db::Query q(&conn);
  // Mode 0 opens a query that returns rows, and mode 1 executes a statement.
  EXPECT_TRUE(RunSql(q, "SELECT * FROM PSPARA", 0));
  EXPECT_TRUE(q.Active());
  EXPECT_TRUE(RunSql(q, "DELETE FROM PSPARA", 1));
  EXPECT_FALSE(RunSql(q, "SELECT * FROM NOSUCHTABLE", 0));
  // The failed query records one message, ending with the SQL that failed.
  ASSERT_EQ(dialogs::recorded().size(), 1);
  EXPECT_TRUE(dialogs::recorded().front().endsWith(" SQL : SELECT * FROM NOSUCHTABLE"));
  EXPECT_FALSE(RunSql(q, "SELECT 1", 2) && q.Active());  // any other mode neither opens nor executes
}

TEST_F(DbRoutines, FieldAndIndexProbes) {
  // A ".ADT" suffix on the table name and a field name in lower case still find the field.
  EXPECT_TRUE(FieldExists(conn, "EMPLOYEE.ADT", "emp_no", true));
  EXPECT_FALSE(FieldExists(conn, "EMPLOYEE", "NO_SUCH_FIELD", false));
  // An unknown table raises DbError rather than returning false.
  EXPECT_THROW(FieldExists(conn, "NOSUCH", "X", false), db::DbError);
  db::Table t(&conn, "EMPLOYEE");
  t.Open();
  t.AdsEnableEncryption("other");  // a table under another password: the probe's password fails
  EXPECT_THROW(FieldExists(conn, "EMPLOYEE", "EMP_NO", true), db::DbError);
  db::Table imp(&conn, "IMPORT");
  ASSERT_FALSE(imp.IndexNames().isEmpty());
  QString name = imp.IndexNames().front();
  EXPECT_TRUE(HasIndexName(name, imp));
  // Index names are matched with their letter case, so the same name in the other case is not
  // found.
  EXPECT_FALSE(HasIndexName(name.toLower() == name ? name.toUpper() : name.toLower(), imp));
}

TEST_F(DbRoutines, ReadCustomSetting) {
  conn.execSql("INSERT INTO CUSTOM (PROGRAM, MODULE, PARAMETER, PARAMETER_VALUE) VALUES ('X', 'LEAVE', 'CUTOFF', '15')");
  db::Query q(&conn);
  EXPECT_EQ(ReadCustomSetting(q, "LEAVE", "CUTOFF"), "15");
  EXPECT_EQ(ReadCustomSetting(q, "LEAVE", "NONE"), "");
  // The query used for reading is left closed afterwards.
  EXPECT_FALSE(q.Active());
}
