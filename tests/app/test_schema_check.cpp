// The schema check of the unattended run: it covers every table and column that the run reads or
// writes, so that a damaged database ends the run before anything is read, written or deleted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/ServerMod.h"
#include "import/run/FormImport.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/ProgramRun.h"

namespace {

const QString kExamples = QStringLiteral(VH_SOURCE_DIR) + "/examples";

class SchemaCheckRun : public ::testing::Test {
 public:
  QTemporaryDir tmp;
  QString run;

  void SetUp() override {
    if (!QFile::exists(vhtest::exeDir() + "velkor-hub-makedb")) GTEST_SKIP() << "program not built";
    run = tmp.path();
    ASSERT_TRUE(vhtest::layOutExample(kExamples, run));
    makedb("data/PAYROLL1", {"seed-payroll1.sql", "seed-leave-year.sql"});
    makedb("data/PAYROLL2", {"seed-payroll2.sql"});
  }
  void makedb(const QString& db, const QStringList& seeds) {
    QStringList args = {"--param", "RUN_DIR=" + run, run + "/" + db};
    for (const QString& s : seeds) args << kExamples + "/" + s;
    QString output;
    ASSERT_EQ(vhtest::runTool(vhtest::exeDir() + "velkor-hub-makedb", args, vhtest::programEnvironment(run), &output), 0)
        << output.toStdString();
  }
};

// The tables and columns each statement reads or writes, as the engine itself resolves them while
// it prepares the statement on a handle of this test's own.
std::map<QString, std::set<QString>> tablesTouchedBy(const QString& databaseFile, const QSet<QString>& statements) {
  std::map<QString, std::set<QString>> touched;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(databaseFile.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << databaseFile.toStdString();
    return touched;
  }
  sqlite3_set_authorizer(
      h,
      [](void* out, int action, const char* a, const char* b, const char*, const char*) {
        auto& seen = *static_cast<std::map<QString, std::set<QString>>*>(out);
        if (!a || QByteArray(a).startsWith("sqlite_")) return SQLITE_OK;
        if (action == SQLITE_READ || action == SQLITE_UPDATE) seen[QString::fromUtf8(a).toUpper()].insert(QString::fromUtf8(b ? b : "").toUpper());
        if (action == SQLITE_INSERT || action == SQLITE_DELETE) seen[QString::fromUtf8(a).toUpper()];
        return SQLITE_OK;
      },
      &touched);
  for (const QString& sql : statements) {
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), -1, &st, nullptr) != SQLITE_OK)
      ADD_FAILURE() << sqlite3_errmsg(h) << ": " << text.constData();
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return touched;
}

// The tables the run checks for the example's imported database, from a session that has loaded
// its switches.
QStringList checkedTables(const QString& database) {
  vh::DataModule1 = new vh::TDataModule1();
  QStringList tables;
  {
    vh::TFormImport form;
    form.Timer1.stop();
    vh::DataModule1->AdsConnection1.ConnectPath = database;
    vh::DataModule1->AdsConnection1.connect();
    form.Session.ConfigureInterfaceTab();
    tables = form.Session.TablesOfRun();
    vh::db::Connection& c = vh::DataModule1->AdsConnection1;
    vh::db::Query targets(&c, "SELECT DISTINCT UPPER(DATABASE) FROM IMPORT WHERE TRIM(COALESCE(DATABASE, '')) <> ''");
    targets.Open();
    for (targets.First(); !targets.Eof(); targets.Next())
      if (!tables.contains(targets.FieldAt(0).AsString())) tables << "TEMPLATE " + targets.FieldAt(0).AsString();
  }
  delete vh::DataModule1;
  vh::DataModule1 = nullptr;
  return tables;
}

// Every statement the example run executes on its payroll database is traced, and every table it
// touches must be one that the check covers for that run (or one its templates name, which the
// check covers row by row), so that a new writer cannot be left out of the check.
TEST_F(SchemaCheckRun, EveryTableTheExampleRunTouchesIsChecked) {
  const QString database = run + "/data/PAYROLL1";
  QStringList checked = checkedTables(database);
  for (QString& t : checked) t.remove("TEMPLATE ");
  ASSERT_TRUE(checked.contains("EMP_CLD") && checked.contains("EMPLIEU")) << checked.join(' ').toStdString();

  vh::db::Connection watcher;  // shares the run's handle on the file
  watcher.ConnectPath = database;
  watcher.connect();
  QSet<QString> statements;
  watcher.traceStatements([&](const QString& sql) { statements.insert(sql); });
  vh::setSettingsFolder(run);
  vh::DataModule1 = new vh::TDataModule1();
  {
    auto form = std::make_unique<vh::TFormImport>();
    form->Timer1.stop();
    form->Timer1Timer();
    EXPECT_FALSE(form->RunFailed()) << form->FailureMessage().toStdString();
  }
  delete vh::DataModule1;
  vh::DataModule1 = nullptr;
  vh::setSettingsFolder(QString());
  watcher.traceStatements({});
  ASSERT_GT(statements.size(), 50);

  const auto touched = tablesTouchedBy(database + "/payroll.sqlite", statements);
  EXPECT_TRUE(touched.count("EMP_CLD") && touched.count("EMPLIEU") && touched.count("IMPORTED_FILE"));
  for (const auto& [table, columns] : touched) {
    if (table.startsWith("_VH_")) continue;  // the dataset layer's own records
    if (table.startsWith("PRAGMA_")) continue;  // the engine's own catalogue, read to probe the schema
    EXPECT_TRUE(checked.contains(table)) << table.toStdString() << " is touched by the run but not checked";
    const std::optional<QStringList> schema = vh::db::schemaColumns(table);
    ASSERT_TRUE(schema.has_value()) << table.toStdString();
    for (const QString& column : columns)
      EXPECT_TRUE(column.isEmpty() || column == "ROWID" || schema->contains(column, Qt::CaseInsensitive)) << table.toStdString() << "." << column.toStdString();
  }
}

// A copy of the example's databases as the makers left them, put back before each case.
struct Snapshot {
  QMap<QString, QByteArray> files;
  void take(const QString& root) {
    for (const char* db : {"PAYROLL1", "PAYROLL2"})
      for (const QString& name : QDir(root + "/data/" + db).entryList(QDir::Files)) {
        QFile f(root + "/data/" + db + "/" + name);
        f.open(QIODevice::ReadOnly);
        files[QString(db) + "/" + name] = f.readAll();
      }
  }
  void restore(const QString& root) const {
    for (const char* db : {"PAYROLL1", "PAYROLL2"})
      for (const QString& name : QDir(root + "/data/" + db).entryList(QDir::Files)) QFile::remove(root + "/data/" + db + "/" + name);
    for (auto it = files.begin(); it != files.end(); ++it) {
      QFile f(root + "/data/" + it.key());
      f.open(QIODevice::WriteOnly);
      f.write(it.value());
    }
  }
};

// Statements on the database file through a connection of this test's own.
void onDatabase(const QString& file, const std::function<void(QSqlDatabase&)>& work) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "schema-check");
    db.setDatabaseName(file);
    ASSERT_TRUE(db.open());
    work(db);
  }
  QSqlDatabase::removeDatabase("schema-check");
}

// Every row of a database, in order, as text.
QStringList dump(const QString& file) {
  QStringList out;
  onDatabase(file, [&](QSqlDatabase& db) {
    QSqlQuery tables(db);
    tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    QStringList names;
    while (tables.next()) names << tables.value(0).toString();
    for (const QString& t : names) {
      // The dataset layer's record of the table passwords the driver names before the run: salted
      // afresh on every connection, it holds no payroll data.
      if (t == "_VH_ENCRYPTION") continue;
      QSqlQuery q(db);
      q.exec("SELECT * FROM \"" + t + "\" ORDER BY ROWID");
      while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
        out << t + ": " + cells.join('|');
      }
    }
  });
  return out;
}

// Each table the run checks dropped in turn (tables), or a column of each (columns): the program
// ends with exit status 1 naming what is missing, and nothing is read, written or deleted: no row
// changes, no log, copy or backup is made, every hub file stays.
class MissingSchemaPart : public SchemaCheckRun, public ::testing::WithParamInterface<bool> {};

TEST_P(MissingSchemaPart, EndsTheRunBeforeAnythingIsTouched) {
  const bool columns = GetParam();
  const QString program = vhtest::exeDir() + "velkor-hub";
  if (!QFile::exists(program)) GTEST_SKIP() << "program not built";
  const QString database = run + "/data/PAYROLL1", file = database + "/payroll.sqlite";
  Snapshot pristine;
  pristine.take(run);
  const QStringList hub = QDir(run + "/import").entryList(QDir::Files, QDir::Name);
  struct Case {
    QString damage, names;
  };
  std::vector<Case> cases;
  for (const QString& entry : checkedTables(database)) {
    const QString table = QString(entry).remove("TEMPLATE ");
    // The run makes its journal and its record of encrypted deliveries itself, and adds what an
    // earlier version's lacks, before the check.
    if (QStringList{"IMPORTED_FILE", "ENCRYPTED_FILE", "DECRYPTION_WORK_FILE"}.contains(table)) continue;
    // The default-value rules are optional: a database without them imports all the same. The
    // switch table, and the tables the driver opens before the run, fail as they open, naming it.
    if (table == "PSPARA") cases.push_back({"DROP TABLE \"" + table + "\"", "no such table: PSPARA"});
    else if (QStringList{"EMPLOYEE", "EMPSERV", "COSTCTR"}.contains(table))
      cases.push_back({"DROP TABLE \"" + table + "\"", "Table " + table + ".ADT does not exist"});
    else if (table != "PS_DEFAULT")
      cases.push_back({"DROP TABLE \"" + table + "\"", "Table " + table + " does not exist"});
    if (entry.startsWith("TEMPLATE ")) continue;
    // The last column that the engine lets go (one in no index).
    const QStringList columns = vh::db::schemaColumns(table).value_or(QStringList());
    for (int i = columns.size() - 1; i > 0; --i) {
      const QString column = columns[i];
      if (QStringList{"ERRORLOG.FILENAME", "ERRORLOG.DOCUMENT_LOOP", "EMPLOYEE.INTERFACE_FIELD", "IMPORT.VALIDATION_RULE",
                      "IMPORT.FORMAT", "IMPORT.FUNCTION_NAME", "IMPORT.SUB_GROUP", "IMPORT.STATUS"}
              .contains(table + "." + column.toUpper()))
        continue;  // used only where the table has it
      bool droppable = false;
      onDatabase(file, [&](QSqlDatabase& db) {
        QSqlQuery probe(db);
        droppable = probe.exec("SAVEPOINT probe") && probe.exec("ALTER TABLE \"" + table + "\" DROP COLUMN \"" + column + "\"");
        probe.exec("ROLLBACK TO probe");
        probe.exec("RELEASE probe");
      });
      if (!droppable) continue;
      cases.push_back({"ALTER TABLE \"" + table + "\" DROP COLUMN \"" + column + "\"", "Column " + column + " of table " + table + " does not exist"});
      break;
    }
  }
  std::erase_if(cases, [&](const Case& c) { return c.damage.startsWith("ALTER") != columns; });
  ASSERT_GT(cases.size(), 25u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage.toStdString());
    pristine.restore(run);
    onDatabase(file, [&](QSqlDatabase& db) { ASSERT_TRUE(QSqlQuery(db).exec(c.damage)) << c.damage.toStdString(); });
    const std::string before = dump(file).join('\n').toStdString();
    QString output;
    EXPECT_EQ(vhtest::runTool(program, {}, vhtest::programEnvironment(run), &output), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(c.names)) << output.toStdString();
    EXPECT_EQ(dump(file).join('\n').toStdString(), before);
    EXPECT_EQ(QDir(run + "/import").entryList(QDir::Files, QDir::Name), hub);
    for (const char* folder : {"logs", "processed", "backup"})
      EXPECT_EQ(QDir(run + "/" + folder).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "") << folder;
  }
}

// A journal made by an earlier version, without the column that closes its entries, is brought up
// to date by the run instead of failing the check: its entries stand, and the run goes on.
TEST_F(SchemaCheckRun, AnEarlierVersionsJournalIsBroughtUpToDate) {
  const QString program = vhtest::exeDir() + "velkor-hub";
  if (!QFile::exists(program)) GTEST_SKIP() << "program not built";
  const QString file = run + "/data/PAYROLL1/payroll.sqlite";
  onDatabase(file, [&](QSqlDatabase& db) {
    ASSERT_TRUE(QSqlQuery(db).exec("ALTER TABLE IMPORTED_FILE DROP COLUMN CLOSED_AT"));
    ASSERT_TRUE(QSqlQuery(db).exec("INSERT INTO IMPORTED_FILE (FILE_NAME, CONTENT_HASH, FILE_SET) VALUES ('OLD.CSV', 'abc', 1)"));
  });
  QString output;
  EXPECT_EQ(vhtest::runTool(program, {}, vhtest::programEnvironment(run), &output), 0) << output.toStdString();
  onDatabase(file, [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = 'OLD.CSV'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM IMPORTED_FILE WHERE CLOSED_AT IS NOT NULL"));
    ASSERT_TRUE(q.next());
    EXPECT_GT(q.value(0).toInt(), 0);  // the run's own deleted files close their entries
  });
}

// The tables the run makes itself where a database lacks them (one an earlier version made) are
// made as a fresh database has them: the same columns and the same indexes.
TEST_F(SchemaCheckRun, TheTablesTheRunMakesItselfAreMadeAsAFreshDatabaseHasThem) {
  const QString program = vhtest::exeDir() + "velkor-hub";
  if (!QFile::exists(program)) GTEST_SKIP() << "program not built";
  const QString file = run + "/data/PAYROLL1/payroll.sqlite";
  const QStringList tables = {"IMPORTED_FILE", "ENCRYPTED_FILE", "DECRYPTION_WORK_FILE"};
  const auto made = [&] {
    QStringList sql;
    onDatabase(file, [&](QSqlDatabase& db) {
      QSqlQuery q(db);
      for (const QString& table : tables) {
        ASSERT_TRUE(q.exec("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = '" + table + "' ORDER BY type, name"));
        while (q.next()) sql << q.value(0).toString() + " " + q.value(1).toString() + ": " + q.value(2).toString();
      }
    });
    return sql;
  };
  const QStringList fresh = made();
  ASSERT_EQ(fresh.size(), 6) << fresh.join('\n').toStdString();  // three tables, three indexes
  onDatabase(file, [&](QSqlDatabase& db) {
    for (const QString& table : tables) ASSERT_TRUE(QSqlQuery(db).exec("DROP TABLE " + table));
  });
  QString output;
  EXPECT_EQ(vhtest::runTool(program, {}, vhtest::programEnvironment(run), &output), 0) << output.toStdString();
  EXPECT_EQ(made(), fresh);
}

INSTANTIATE_TEST_SUITE_P(SchemaCheck, MissingSchemaPart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "columns" : "tables"; });

}  // namespace
