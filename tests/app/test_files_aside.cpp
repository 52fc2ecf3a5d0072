// A hub file the deletion has moved aside (".<name>.XXXXXX.deleting") is still the file imported,
// through the program on the example in its layouts: its journal entry stands while it lies aside,
// whatever is at its name, and goes on standing for it once it is put back under its name; the
// finishing of a deletion a stopped run left takes the steps of the run's own deletion (its times
// looked at once more after its bytes are hashed); a delivery put at its name meanwhile is named;
// and a file a deletion keeps loses the note of its deletion begun, so a database turned on since
// imports it as it would a file never listed.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/SafeFiles.h"
#include "tests/app/LayoutsTest.h"
#include "tests/support/SharedMapping.h"

namespace {

using vhtest::LayoutsTest;
using vhtest::layoutAndShard;
using vhtest::DatabaseLocked;
using vhtest::PausedProgram;

const QString kEmployees = "AB12_EEMaster_20240105093000.CSV";

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The employee file as the hub corrects it: E001's wage, the same number of bytes.
QByteArray corrected(const QString& examples) {
  QByteArray bytes = bytesOf(examples + "/hub/" + kEmployees);
  EXPECT_TRUE(bytes.contains("Finance,5200.00"));
  return bytes.replace("Finance,5200.00", "Finance,5999.00");
}

// The work names under which the run holds files aside in the import folder.
QStringList filesAside(const QString& run) {
  return QDir(run + "/import").entryList({"*.deleting"}, QDir::Files | QDir::Hidden | QDir::System);
}

// The file aside that stands for `name`; empty when there is none.
QString asideOf(const QString& run, const QString& name) {
  for (const QString& work : filesAside(run))
    if (vh::files::NameOfDeletionWork(work) == name) return run + "/import/" + work;
  return {};
}

// A file's modification time set far back, as a sync agent or a careless tool would: its times,
// and so its change time, move; its bytes stay.
void touch(const QString& path) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8().constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

// The hub puts a file at its name, never writing into the file there.
void deliver(const QString& path, const QByteArray& bytes) {
  const QString part = QFileInfo(path).path() + "/.delivery";
  QFile f(part);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
  f.close();
  ASSERT_EQ(::rename(part.toUtf8().constData(), path.toUtf8().constData()), 0);
}

// Until `happened` says the awaited event came (a guard of two minutes against one that never does).
bool waitFor(const std::function<bool()>& happened) {
  QDeadlineTimer guard(120000);
  while (!happened()) {
    if (guard.hasExpired()) return false;
    QThread::msleep(5);
  }
  return true;
}

// The set number of the employee file's journal entries is masked: a run again numbers a file sent
// again on from the sets it found, where a run over it alone numbers its set 1.
QStringList maskSetNumbers(QStringList rows) {
  rows.replaceInStrings(QRegularExpression("^(IMPORTED_FILE: " + QRegularExpression::escape(kEmployees) + " \\| \\w+ \\| )\\d+"), "\\1SET");
  return rows;
}

class FilesAsideTest : public LayoutsTest {
 protected:
  // The rows of each database after a run never stopped, and after it a run over the corrected
  // employee file delivered alone.
  std::map<QString, QStringList> neverStopped, thenCorrected;
  QStringList keptWhole;
  void makeReferences(bool withCorrection) {
    const QString whole = layOut();
    ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
    keptWhole = importFolder(whole);
    for (const QString& db : databases()) neverStopped[db] = maskSetNumbers(rows(whole, db, false));
    if (!withCorrection) return;
    deliver(whole + "/import/" + kEmployees, corrected(examples));
    ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
    ASSERT_EQ(importFolder(whole), keptWhole);
    for (const QString& db : databases()) {
      thenCorrected[db] = maskSetNumbers(rows(whole, db, false));
      ASSERT_EQ(scalar(whole, db, "SELECT BASE_WAGE FROM EMPLOYEE WHERE EMP_NO = 'E001'").toDouble(), 5999.0) << db.toStdString();
    }
  }
  // The program held at each file its deletion moves aside until `name` is aside: `whileAside` is
  // then done with the work name, and the program either goes on to its end (its output in
  // lastOutput, its exit code returned) or is killed there (-1).
  int runUntilAside(const QString& run, const QString& name, const std::function<void(const QString& aside)>& whileAside,
                    bool killThere) {
    QStringList points;
    for (int n = 1; n <= 40; ++n) points << QString("moved-aside:%1").arg(n);
    PausedProgram program(run, points.join(','), QString(), environmentOf(run));
    bool found = false;
    while (program.waitForPause()) {
      if (!found && !asideOf(run, name).isEmpty()) {
        found = true;
        whileAside(asideOf(run, name));
        if (killThere) return -1;  // the program is killed as it is let go
      }
      program.goOn();
    }
    EXPECT_TRUE(found) << name.toStdString() << " was never moved aside";
    return program.finish(&lastOutput);
  }
  // The next run of `run`, which finishes the deletion a stopped run left with the file `aside`,
  // held once it has hashed that file: `change` is then done to it, and the run goes on to its end
  // (its output in lastOutput, its exit code returned; -1 when it never held there).
  int finishHeldAfterItsHash(const QString& run, const QString& aside, const std::function<void()>& change) {
    PausedProgram program(run, "hashed-aside:1", QString(), environmentOf(run));
    if (!program.waitForPause()) return -1;
    EXPECT_TRUE(QFile::exists(aside)) << "the run did not hold the file it finishes deleting";
    change();
    program.goOn();
    return program.finish(&lastOutput);
  }
  void expectRows(const QString& run, const std::map<QString, QStringList>& want) {
    for (const QString& db : databases()) {
      SCOPED_TRACE(db.toStdString());
      expectSameRows(maskSetNumbers(rows(run, db, false)), want.at(db));
      EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE CLOSED_AT IS NULL").toInt(), 0);
    }
    EXPECT_EQ(importFolder(run), keptWhole);
    EXPECT_EQ(filesAside(run), QStringList());
  }
};

// ---------------------------------------------------------------------------------------------
// While the deletion holds the employee file aside, its times are touched, a corrected delivery is
// put at its name, or both. A file whose times moved goes back under its name, where it is still
// the file imported: the next run lets it go as read. One that cannot go back (the delivery is at
// its name) stays aside, its journal entry standing: the next run deletes it as the file imported
// and reads the correction, and the run after it has nothing left to read. The delivery is named
// by the run that left it ("kept: ... a delivery came to its name ..."). Each database ends as a
// run never stopped followed, where a correction came, by a run over the correction alone.
class AFileHeldAsideTest : public FilesAsideTest {
 protected:
  struct Case {
    const char* what;
    bool touched, correction;
  };
  static QList<Case> cases() {
    return {{"its times touched, and a correction put at its name", true, true},
            {"a correction put at its name", false, true},
            {"its times touched", true, false}};
  }
};

TEST_P(AFileHeldAsideTest, IsTheFileImportedUntilItIsGone) {
  for (const Case& c : thisShard(cases())) {
    SCOPED_TRACE(c.what);
    makeReferences(c.correction);
    const QString run = layOut();
    const QString name = run + "/import/" + kEmployees;
    const int status = runUntilAside(
        run, kEmployees,
        [&](const QString& aside) {
          if (c.touched) touch(aside);
          if (c.correction) deliver(name, corrected(examples));
        },
        false);
    EXPECT_EQ(status, 0) << lastOutput.toStdString();
    const QString aside = asideOf(run, kEmployees);
    EXPECT_EQ(aside.isEmpty(), !(c.touched && c.correction)) << aside.toStdString();
    if (!aside.isEmpty()) EXPECT_TRUE(lastOutput.contains("kept: " + aside + " (cannot be deleted: it changed")) << lastOutput.toStdString();
    if (c.correction) {
      EXPECT_EQ(bytesOf(name), corrected(examples));
      EXPECT_TRUE(lastOutput.contains("kept: " + name +
                                      " (a delivery came to its name while the file imported was being deleted; a later run reads it)"))
          << lastOutput.toStdString();
    } else {
      EXPECT_EQ(bytesOf(name), bytesOf(examples + "/hub/" + kEmployees));
      EXPECT_TRUE(lastOutput.contains("kept: " + name + " (cannot be deleted: it changed")) << lastOutput.toStdString();
    }
    for (int again = 0; again < 2; ++again) ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectRows(run, c.correction ? thenCorrected : neverStopped);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFileHeldAsideTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// A run stopped while the employee file was aside; the next run finishes that deletion, held once
// it has hashed the file aside. Bytes written then into what it hashed (the hub's correction, also
// through a shared mapping made before that run, into a page the mapping had written already), or
// the file's times touched, keep it: it is not deleted but goes back under its name. With other
// bytes it is read as a file sent again (the database ends as a run never stopped followed by a run
// over the correction); with its own bytes it is still the file imported, and goes as read.
class FinishingAStoppedDeletionTest : public FilesAsideTest {
 protected:
  enum How { Written, WrittenThroughAMapping, Touched };
  struct Case {
    const char* what;
    How how;
  };
  static QList<Case> cases() {
    return {{"bytes written into what it hashed", Written},
            {"bytes written through a shared mapping into what it hashed", WrittenThroughAMapping},
            {"its times touched", Touched}};
  }
};

TEST_P(FinishingAStoppedDeletionTest, LooksAtTheFileOnceMoreAfterItsHash) {
  for (const Case& c : thisShard(cases())) {
    SCOPED_TRACE(c.what);
    const bool written = c.how != Touched;
    makeReferences(written);
    const QString run = layOut();
    ASSERT_EQ(runUntilAside(run, kEmployees, [](const QString&) {}, true), -1);
    const QString aside = asideOf(run, kEmployees);
    ASSERT_FALSE(aside.isEmpty());
    std::unique_ptr<vhtest::SharedMapping> mapping;
    if (c.how == WrittenThroughAMapping) {
      // Where the file system moves no time for a write through a mapping (tmpfs), no look can see it.
      if (!vhtest::MappedWritesMoveTimes(run)) GTEST_SKIP() << "writes through a mapping move no times under " << run.toStdString();
      mapping = std::make_unique<vhtest::SharedMapping>(aside);
      ASSERT_TRUE(mapping->valid());
    }
    ASSERT_EQ(finishHeldAfterItsHash(run, aside,
                                     [&] {
                                       if (c.how == Touched) return touch(aside);
                                       const QByteArray bytes = corrected(examples);
                                       if (c.how == WrittenThroughAMapping) return mapping->write(bytes);
                                       const int fd = ::open(aside.toUtf8().constData(), O_WRONLY);
                                       ASSERT_GE(fd, 0);
                                       ASSERT_EQ(::pwrite(fd, bytes.constData(), bytes.size(), 0), bytes.size());
                                       ::close(fd);
                                     }),
              0)
        << lastOutput.toStdString();
    mapping.reset();
    QByteArray logs;
    for (const QString& log : QDir(run + "/logs").entryList({"SYSTEMLOG_*"}, QDir::Files)) logs += bytesOf(run + "/logs/" + log);
    const QString name = run + "/import/" + kEmployees;
    EXPECT_FALSE(logs.contains(("Deletion begun by an earlier run finished : " + name).toUtf8())) << logs.toStdString();
    EXPECT_TRUE(logs.contains(("Put back under its name, where an earlier deletion had moved it aside : " + name).toUtf8()))
        << logs.toStdString();
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectRows(run, written ? thenCorrected : neverStopped);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FinishingAStoppedDeletionTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// Two databases share the import folder, the first skipped (AUTO "NO"). A run is stopped once its
// deletion has noted every file it judged as being deleted, before it moved one. The next run keeps
// the employee file: its copy to the processed folder fails (with the first database still off, or
// turned on, when it counts the files as being deleted), or another process holds it while the last
// database is skipped (the note is in a journal whose database does not run). The file kept loses
// the note: with both databases on, the first imports it as a file never listed, as it does a file
// kept by a run never stopped.
class AFileKeptAfterTheNotesTest : public FilesAsideTest {
 protected:
  // The employee file held by another process (a shared flock) while `run` runs.
  int runHoldingTheEmployeeFile(const QString& run) {
    const int fd = ::open((run + "/import/" + kEmployees).toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_SH), 0);
    const int status = runProgram(run);
    ::close(fd);
    return status;
  }
  struct Case {
    const char* what;
    bool firstOn, lastOn, copyFails;
  };
  static QList<Case> cases() {
    return {{"its copy failed, the first database still off", false, true, true},
            {"its copy failed, the first database counting it as being deleted", true, true, true},
            {"held by another process, the last database skipped", true, false, false}};
  }
};

TEST_P(AFileKeptAfterTheNotesTest, ReachesADatabaseTurnedOnSince) {
  // With the last database skipped, a deletion follows only where every company is run in turn.
  QList<Case> mine;
  for (const Case& c : thisShard(cases()))
    if (c.lastOn || std::get<0>(GetParam()) != std::string("two")) mine << c;
  if (mine.isEmpty()) GTEST_SKIP() << "no deletion follows a last database skipped";
  // A run never stopped that keeps the employee file, then both databases on.
  const QString whole = layOut();
  turn(whole, first(), "NO");
  EXPECT_EQ(runHoldingTheEmployeeFile(whole), 0) << lastOutput.toStdString();
  ASSERT_TRUE(importFolder(whole).contains(kEmployees));
  turn(whole, first(), "YES");
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  ASSERT_GT(scalar(whole, first(), "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO = 'E001'").toInt(), 0);
  keptWhole = importFolder(whole);
  std::map<QString, QStringList> want;
  for (const QString& db : databases()) want[db] = maskSetNumbers(rows(whole, db, false));

  for (const Case& c : mine) {
    SCOPED_TRACE(c.what);
    const QString run = layOut();
    turn(run, first(), "NO");
    {
      PausedProgram program(run, "before-deletion:1", QString(), environmentOf(run));
      ASSERT_TRUE(program.waitForPause());
      ASSERT_GT(scalar(run, last(), "SELECT COUNT(*) FROM IMPORTED_FILE WHERE DELETING_AT IS NOT NULL").toInt(), 0);
    }  // killed there
    ASSERT_EQ(filesAside(run), QStringList());
    const QString copy = run + "/processed/" + kEmployees;
    turn(run, first(), c.firstOn ? "YES" : "NO");
    turn(run, last(), c.lastOn ? "YES" : "NO");
    if (c.copyFails) {
      ASSERT_TRUE(QFile::remove(copy));
      ASSERT_TRUE(QDir().mkpath(copy));  // a folder at the copy's name: the copy cannot be written
      runProgram(run);
      ASSERT_TRUE(QDir(copy).removeRecursively());
    } else {
      EXPECT_EQ(runHoldingTheEmployeeFile(run), 0) << lastOutput.toStdString();
    }
    ASSERT_TRUE(lastOutput.contains("kept: " + run + "/import/" + kEmployees)) << lastOutput.toStdString();
    turn(run, first(), "YES");
    turn(run, last(), "YES");
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectRows(run, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFileKeptAfterTheNotesTest,
                         ::testing::Combine(::testing::Values("two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// The deletion keeps the employee file (an agent changes its mode once its bytes are hashed aside)
// and puts it back under its name; then, before the journals are told, the run is killed, or a
// database of the run is locked past the engine's wait (the run ends with status 1). The file is
// the file imported all the same (its inode, size, modification time and bytes; only its change
// time moved): the next run lets it go as read, and every database ends as a run never stopped.
class AFilePutBackTest : public FilesAsideTest {
 protected:
  struct Case {
    const char* what;
    bool killed;
  };
  static QList<Case> cases() { return {{"the run killed", true}, {"a database of the run locked", false}}; }
};

TEST_P(AFilePutBackTest, IsTheFileImportedWhateverCameBetweenItsReturnAndTheJournals) {
  for (const Case& c : thisShard(cases())) {
    SCOPED_TRACE(c.what);
    makeReferences(false);
    const QString run = layOut();
    const QString name = run + "/import/" + kEmployees;
    QStringList points;
    for (int n = 1; n <= 40; ++n) points << QString("hashed-aside:%1").arg(n);
    std::vector<std::unique_ptr<DatabaseLocked>> locks;
    {
      PausedProgram program(run, points.join(','), QString(), environmentOf(run));
      bool found = false;
      while (program.waitForPause()) {
        if (const QString aside = asideOf(run, kEmployees); !found && !aside.isEmpty()) {
          found = true;
          ASSERT_EQ(::chmod(aside.toUtf8().constData(), 0640), 0);
          for (const QString& db : databases()) {
            locks.push_back(std::make_unique<DatabaseLocked>(database(run, db)));
            ASSERT_TRUE(locks.back()->locked()) << db.toStdString();
          }
          program.goOn();
          if (c.killed) {
            // Back under its name, the run waits for the journals: it is killed there.
            ASSERT_TRUE(waitFor([&] { return QFile::exists(name); }));
            program.killHere();
            break;
          }
          continue;
        }
        program.goOn();
      }
      ASSERT_TRUE(found) << "the employee file was never hashed aside";
      if (!c.killed) {
        EXPECT_EQ(program.finish(&lastOutput), 1) << lastOutput.toStdString();
        EXPECT_TRUE(lastOutput.contains("database is locked")) << lastOutput.toStdString();
      }
    }
    locks.clear();
    ASSERT_EQ(bytesOf(name), bytesOf(examples + "/hub/" + kEmployees));
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectRows(run, neverStopped);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFilePutBackTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 2)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// A journal as an earlier version left it: its deletion held the employee file aside (the file's
// times touched, a correction put at its name), and that version closed the file's entry while it
// lay aside, then read the correction, or had not read it yet. Brought up to date, the journal's
// closed entry of that very file (its inode and bytes, a modification time not after the change
// time the entry recorded) is its import: the file aside is deleted as the file imported, never
// put back and imported over the correction. Each database ends as a run never stopped followed by
// a run over the correction alone.
class AnEntryClosedWhileItsFileLayAsideTest : public FilesAsideTest {
 protected:
  struct Case {
    const char* what;
    bool correctionRead;
  };
  static QList<Case> cases() {
    return {{"the correction read by that version", true}, {"the correction not read yet", false}};
  }
};

TEST_P(AnEntryClosedWhileItsFileLayAsideTest, CountsAsTheImportOfTheFileAside) {
  for (const Case& c : thisShard(cases())) {
    SCOPED_TRACE(c.what);
    makeReferences(true);
    const QString run = layOut();
    const QString name = run + "/import/" + kEmployees;
    ASSERT_EQ(runUntilAside(
                  run, kEmployees,
                  [&](const QString& aside) {
                    touch(aside);
                    deliver(name, corrected(examples));
                  },
                  false),
              0)
        << lastOutput.toStdString();
    const QString aside = asideOf(run, kEmployees);
    ASSERT_FALSE(aside.isEmpty());
    if (c.correctionRead) {
      // That version saw neither the file aside nor its entry standing for it.
      const QString away = run + "/not-in-sight";
      ASSERT_EQ(::rename(aside.toUtf8().constData(), away.toUtf8().constData()), 0);
      ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
      ASSERT_FALSE(QFile::exists(name));
      ASSERT_EQ(::rename(away.toUtf8().constData(), aside.toUtf8().constData()), 0);
    }
    for (const QString& db : databases()) {
      scalar(run, db, "UPDATE IMPORTED_FILE SET CLOSED_AT = '2024-01-08 09:30:00' WHERE FILE_NAME = '" + kEmployees +
                          "' AND CLOSED_AT IS NULL");
      makeJournalOfAnEarlierVersion(run, db);
    }
    for (int again = 0; again < 2; ++again) ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectRows(run, thenCorrected);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AnEntryClosedWhileItsFileLayAsideTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 2)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// A database the run skips (AUTO "NO": in the one-database layout the example's own; in the others
// the first, or the last, which the run has not come to when its journal is asked; each had imported
// the delivery in a run stopped while the employee file lay aside) is locked by another program
// through the next run. That run finishes the stopped deletion, and the employee file, its mode
// changed once hashed, goes back under its name: the skipped database's journal, which stands for
// it, cannot be told. The run ends with status 0, naming the journal left for a later run, and the
// lock, in its system log; with every database on, the next run ends as a run never stopped.
class ASkippedDatabaseLockedThroughTheRunTest : public FilesAsideTest {
 protected:
  bool oneDatabase() const { return std::get<0>(GetParam()) == std::string("one"); }
  QStringList skipped() const { return oneDatabase() ? QStringList{"data/PAYROLL2"} : QStringList{first(), last()}; }
};

TEST_P(ASkippedDatabaseLockedThroughTheRunTest, NeverFailsTheRun) {
  makeReferences(false);
  for (const QString& skipped : skipped()) {
    SCOPED_TRACE(skipped.toStdString());
    const QString run = layOut();
    ASSERT_EQ(runUntilAside(run, kEmployees, [](const QString&) {}, true), -1);
    const QString aside = asideOf(run, kEmployees);
    ASSERT_FALSE(aside.isEmpty());
    if (!oneDatabase()) turn(run, skipped, "NO");
    {
      DatabaseLocked lock(database(run, skipped));
      ASSERT_TRUE(lock.locked());
      EXPECT_EQ(finishHeldAfterItsHash(run, aside, [&] { ASSERT_EQ(::chmod(aside.toUtf8().constData(), 0640), 0); }), 0)
          << lastOutput.toStdString();
    }
    if (!oneDatabase()) {
      QByteArray logs;
      for (const QString& log : QDir(run + "/logs").entryList({"SYSTEMLOG_*"}, QDir::Files)) logs += bytesOf(run + "/logs/" + log);
      EXPECT_TRUE(logs.contains(", which this run skips, not written (")) << logs.toStdString();
      // Not written because another program holds it locked, which the line says with its path.
      EXPECT_TRUE(logs.contains(("database is locked by another program: " + database(run, skipped)).toUtf8())) << logs.toStdString();
      turn(run, skipped, "YES");
    }
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectRows(run, neverStopped);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ASkippedDatabaseLockedThroughTheRunTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Values(0)), layoutAndShard);

}  // namespace
