// The example laid out in its three layouts (one database, two seeded alike, every company), the
// program run on it, and its databases read back row by row, for tests that compare a run with a
// run never stopped.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/zip/ZipArchive.h"
#include "tests/app/ProgramRunTest.h"

namespace vhtest {

class DatabasesAlikeTest : public ProgramRunTest {
 protected:
  const QString fixtures = QStringLiteral(VH_SOURCE_DIR) + "/tests/app/fixtures";

  // The one-or-two-database example with its second database seeded as its first.
  QString layOutTwo() {
    const QString run = newRunFolder();
    EXPECT_TRUE(vhtest::layOutExample(examples, run));
    for (const char* db : {"data/PAYROLL1", "data/PAYROLL2"}) makedb(run, db, {"seed-payroll1.sql", "seed-leave-year.sql"});
    QFile::copy(exe, run + "/velkor-hub");
    return run;
  }
  // The example as it is: its first database skipped (AUTO "NO"), the second run.
  QString layOutOne() {
    const QString run = newRunFolder();
    EXPECT_TRUE(vhtest::layOutExample(examples, run));
    makedb(run, "data/PAYROLL1", {"seed-payroll1.sql", "seed-leave-year.sql"});
    makedb(run, "data/PAYROLL2", {"seed-payroll2.sql"});
    QFile::copy(exe, run + "/velkor-hub");
    return run;
  }
  // The multi-database example, laid out as scripts/run-example --multidb does.
  QString layOutMulti() {
    const QString run = newRunFolder();
    EXPECT_TRUE(vhtest::layOutMultiDbExample(examples, run));
    QFile::copy(exe, run + "/velkor-hub");
    return run;
  }
  // The program's exit code (-1 when it was killed), with VH_TEST_STOP_AT set to stopAt.
  int runProgram(const QString& run, const QString& stopAt = QString()) {
    QProcessEnvironment env = environmentOf(run);
    if (!stopAt.isEmpty()) env.insert("VH_TEST_STOP_AT", stopAt);
    return vhtest::runTool(exe, {}, env, &lastOutput);
  }
  QString lastOutput;
  // The environment the program runs in, with what a test adds to it.
  QProcessEnvironment environmentOf(const QString& run) const {
    QProcessEnvironment env = vhtest::programEnvironment(run);
    env.insert(addedEnvironment);
    return env;
  }
  QProcessEnvironment addedEnvironment;

  static QString changeTime(const QString& path) {
    struct stat st {};
    if (::stat(path.toUtf8().constData(), &st) != 0) return {};
    return QString("%1.%2").arg(st.st_ctim.tv_sec).arg(st.st_ctim.tv_nsec);
  }
  // The hub writes a file at its name, over the file there if there is one: that file is then
  // another delivery, which its change time tells (written again until the clock has moved on).
  static void writeAgain(const QString& path, const QByteArray& bytes) {
    const QString before = changeTime(path);
    do {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(bytes), bytes.size());
    } while (!before.isEmpty() && changeTime(path) == before);
  }

  QStringList importFolder(const QString& run) const {
    return QDir(run + "/import").entryList({"*.CSV", "*.TXT", "*.XLS", "*.XLSX"}, QDir::Files, QDir::Name);
  }
  static QString database(const QString& run, const QString& db) {
    return db.startsWith("data/") ? run + "/" + db + "/payroll.sqlite" : run + "/multi/COMPANY/" + db + "/" + db + ".ADD";
  }

  // Every row of a payroll database, sorted, without what is a run's own or the company's own:
  // time stamps, the run's folder, the database's own path and the company's name. withLogs keeps
  // the error rows and their report (the progress lines of LOG always go).
  QStringList rows(const QString& run, const QString& db, bool withLogs) {
    QStringList out;
    const QString name = QString("rows%1").arg(++runs);
    {
      QSqlDatabase sql = QSqlDatabase::addDatabase("QSQLITE", name);
      sql.setDatabaseName(database(run, db));
      EXPECT_TRUE(sql.open()) << database(run, db).toStdString();
      QSqlQuery tables(sql);
      tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
      QStringList names;
      while (tables.next()) names << tables.value(0).toString();
      static const QRegularExpression stamp("\\d{4}-\\d\\d-\\d\\d[ T]\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?"),
          clock("\\b\\d\\d:\\d\\d:\\d\\d\\b"), company("\\b(Alpha|Beta|Example) Company( Two)?\\b");
      for (const QString& t : names) {
        QStringList skipped = {"LOG", "_VH_ENCRYPTION"};
        if (!withLogs) skipped << "ERRORLOG" << "ERRORLOGHD" << "ERRORLOGDETAIL";
        if (skipped.contains(t.toUpper())) continue;
        QSqlQuery q(sql);
        // A journal entry's file identity (device, inode, change time) is the copy's own; the record of
        // encrypted deliveries holds each encryption's own bytes, and the history of the deliveries.
        if (t.toUpper() == "ENCRYPTED_FILE" || t.toUpper() == "DECRYPTION_WORK_FILE") continue;
        q.exec(t.toUpper() == "IMPORTED_FILE" ? "SELECT FILE_NAME, CONTENT_HASH, FILE_SET, IMPORTED_AT, CLOSED_AT FROM IMPORTED_FILE"
                                              : "SELECT * FROM \"" + t + "\"");
        while (q.next()) {
          QStringList cells;
          for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
          QString row = t + ": " + cells.join(" | ");
          row.replace(database(run, db).section('/', 0, -2), "DB").replace(run, "RUN");
          out << row.replace(stamp, "TS").replace(clock, "TIME").replace(company, "COMPANY");
        }
      }
    }
    QSqlDatabase::removeDatabase(name);
    out.sort();
    return out;
  }
  // The first column of every row a query gives.
  QVariantList columnOf(const QString& run, const QString& db, const QString& query) {
    QVariantList values;
    const QString name = QString("sql%1").arg(++runs);
    {
      QSqlDatabase sql = QSqlDatabase::addDatabase("QSQLITE", name);
      sql.setDatabaseName(database(run, db));
      EXPECT_TRUE(sql.open());
      QSqlQuery q(sql);
      EXPECT_TRUE(q.exec(query)) << query.toStdString();
      while (q.next()) values << q.value(0);
    }
    QSqlDatabase::removeDatabase(name);
    return values;
  }
  QVariant scalar(const QString& run, const QString& db, const QString& query) { return columnOf(run, db, query).value(0); }

  // A hub file of a kind the run reads, kept unread (the leave text file no reader takes aside).
  const QRegularExpression unreadHubFile{"kept: \\S+\\.(CSV|XLS|XLSX) \\(not read by this run\\)"};

  // The run moves the encrypted files of the import folder (PGPFILES) and keeps no zip backup:
  // the tidying after each database run then deletes hub files, where a zip backup would hold
  // them back until after the last database.
  void moveEncryptedFilesWithoutBackup(const QString& run, const QString& db) {
    scalar(run, db, "DELETE FROM PSPARA WHERE CODE = 'INTERFAC' AND \"KEY\" = 'BACKUPDIR'");
    scalar(run, db, "INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', 'PGPFILES', 'Encrypted files', '" +
                        run + "/import/*.PGP')");
  }

  // The backup folder holds one archive, and it holds each named hub file with the hub's bytes.
  void expectOneArchiveHolding(const QString& folder, const QStringList& names) {
    const QStringList zips = QDir(folder).entryList({"BACKUP_*.ZIP"}, QDir::Files);
    ASSERT_EQ(zips.size(), 1) << folder.toStdString();
    for (const QString& name : names) {
      QFile original(examples + "/hub/" + name);
      ASSERT_TRUE(original.open(QIODevice::ReadOnly));
      QByteArray zipped;
      EXPECT_TRUE(vh::zip::ReadEntry(folder + "/" + zips.first(), name, &zipped)) << (folder + " " + name).toStdString();
      EXPECT_EQ(zipped, original.readAll()) << (folder + " " + name).toStdString();
    }
  }

  // The journal of a database as an earlier version left it: without the columns it lacked
  // (FILE_SIZE and FILE_MODIFIED), each entry holding the identity that version recorded.
  void makeJournalOfAnEarlierVersion(const QString& run, const QString& db) {
    for (const char* column : {"FILE_SIZE", "FILE_MODIFIED"})
      if (scalar(run, db, QString("SELECT COUNT(*) FROM pragma_table_info('IMPORTED_FILE') WHERE name = '%1'").arg(column)).toInt() > 0)
        scalar(run, db, QString("ALTER TABLE IMPORTED_FILE DROP COLUMN %1").arg(column));
  }

  static void expectSameRows(const QStringList& got, const QStringList& want) {
    EXPECT_EQ(got.size(), want.size());
    for (const QString& r : want)
      if (!got.contains(r)) ADD_FAILURE() << "missing: " << r.toStdString();
    for (const QString& r : got)
      if (!want.contains(r)) ADD_FAILURE() << "extra: " << r.toStdString();
  }
};

// Another program holding a payroll database locked while this lives: its writes (an exclusive
// transaction open: the run's writes there wait the engine's busy time out and fail; its reads go
// on), or the whole file (in the engine's exclusive locking mode as well: even the run's reads wait
// and fail).
class DatabaseLocked {
 public:
  enum Kind { Writes, Whole };
  explicit DatabaseLocked(const QString& file, Kind kind = Writes) : name_(QString("locked%1").arg(++count())) {
    QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", name_);
    holder.setDatabaseName(file);
    locked_ = holder.open() && (kind == Writes || QSqlQuery(holder).exec("PRAGMA locking_mode = EXCLUSIVE")) &&
              QSqlQuery(holder).exec("BEGIN EXCLUSIVE");
    // The whole file is taken at the transaction's first read.
    QSqlQuery read(holder);
    if (locked_ && kind == Whole) locked_ = read.exec("SELECT count(*) FROM sqlite_master") && read.next();
  }
  ~DatabaseLocked() {
    {
      QSqlDatabase holder = QSqlDatabase::database(name_, false);
      QSqlQuery(holder).exec("ROLLBACK");
      holder.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }
  DatabaseLocked(const DatabaseLocked&) = delete;
  DatabaseLocked& operator=(const DatabaseLocked&) = delete;
  bool locked() const { return locked_; }

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  QString name_;
  bool locked_ = false;
};

// A sync or scanning agent holding hub files (each under a shared flock) while this lives.
class FilesHeld {
 public:
  FilesHeld(const QString& folder, const QStringList& names) {
    for (const QString& name : names) {
      const int fd = ::open((folder + "/" + name).toUtf8().constData(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, LOCK_SH) != 0) held_ = false;
      if (fd >= 0) fds_.push_back(fd);
    }
  }
  ~FilesHeld() {
    for (const int fd : fds_) ::close(fd);
  }
  FilesHeld(const FilesHeld&) = delete;
  FilesHeld& operator=(const FilesHeld&) = delete;
  bool held() const { return held_; }

 private:
  std::vector<int> fds_;
  bool held_ = true;
};

// A test over the three layouts ("one": the example as it is, "two": both databases seeded alike,
// "multi"), each layout's cases dealt into three shards (every third case), each its own test.
class LayoutsTest : public DatabasesAlikeTest, public ::testing::WithParamInterface<std::tuple<const char*, int>> {
 protected:
  static constexpr int kShards = 3;
  QString layOut() {
    const QString layout = std::get<0>(GetParam());
    return layout == "one" ? layOutOne() : layout == "two" ? layOutTwo() : layOutMulti();
  }
  QStringList databases() const {
    const QString layout = std::get<0>(GetParam());
    if (layout == "one") return {"data/PAYROLL1"};
    if (layout == "two") return {"data/PAYROLL1", "data/PAYROLL2"};
    return {"ALPHA", "BETA"};
  }
  // Of the two databases that share the import folder ("two" and "multi"), the one run first and
  // the one run last.
  QString first() const { return std::get<0>(GetParam()) == std::string("two") ? "data/PAYROLL2" : "ALPHA"; }
  QString last() const { return std::get<0>(GetParam()) == std::string("two") ? "data/PAYROLL1" : "BETA"; }
  // A database turned on or off for the runs that follow (its AUTO switch "YES" or "NO").
  void turn(const QString& run, const QString& db, const char* onOrOff) {
    scalar(run, db, QString("UPDATE PSPARA SET PARAMETER = '%1' WHERE CODE = 'INTERFAC' AND \"KEY\" = 'AUTO'").arg(onOrOff));
  }
  template <typename Case>
  QList<Case> thisShard(const QList<Case>& cases) const {
    QList<Case> shard;
    for (int i = std::get<1>(GetParam()); i < cases.size(); i += kShards) shard << cases.at(i);
    return shard;
  }
  // The run ended as a run never stopped: each database with its rows (`want`), no journal entry
  // open, the import folder holding what it held (`keptWhole`), no hub file kept unread.
  void expectEndedAsARunNeverStopped(const QString& run, const std::map<QString, QStringList>& want, const QStringList& keptWhole) {
    for (const QString& db : databases()) {
      SCOPED_TRACE(db.toStdString());
      expectSameRows(rows(run, db, false), want.at(db));
      EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE CLOSED_AT IS NULL").toInt(), 0);
    }
    EXPECT_EQ(importFolder(run), keptWhole);
    EXPECT_FALSE(lastOutput.contains(unreadHubFile)) << lastOutput.toStdString();
  }
};

inline std::string layoutAndShard(const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
  return std::string(std::get<0>(info.param)) + "Database_Shard" + std::to_string(std::get<1>(info.param));
}

}  // namespace vhtest
