// Two databases seeded alike and fed the same hub files in one run end alike, table by table, in
// the one-or-two-database run and in the multi-database run; a run killed between or after its
// databases and run again ends as a run never stopped. The multi-database run deletes the
// workbooks it imported, so a later delivery forms its sets from its own files alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/zip/ZipArchive.h"
#include "tests/app/LayoutsTest.h"

namespace {

using vhtest::DatabasesAlikeTest;
using vhtest::LayoutsTest;
using vhtest::layoutAndShard;

// The second database reads the same files as the first: it ends with the same rows, error rows
// included, leave applications and days above all. So it does where the run moves encrypted files
// and keeps no zip backup: the tidying after the first database leaves the hub files of the shared
// folder to the deletion after the last one.
TEST_F(DatabasesAlikeTest, TwoDatabasesSeededAlikeEndAlike) {
  const struct {
    const char* what;
    bool multi;
    const char* first;
    const char* second;
    bool encryptedWithoutBackup;
  } cases[] = {{"one-or-two-database run", false, "data/PAYROLL2", "data/PAYROLL1", false},
               {"multi-database run", true, "ALPHA", "BETA", false},
               {"one-or-two-database run, encrypted files moved, no zip backup", false, "data/PAYROLL2", "data/PAYROLL1", true},
               {"multi-database run, encrypted files moved, no zip backup", true, "ALPHA", "BETA", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString run = c.multi ? layOutMulti() : layOutTwo();
    if (c.encryptedWithoutBackup)
      for (const char* db : {c.first, c.second}) moveEncryptedFilesWithoutBackup(run, db);
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    const QStringList first = rows(run, c.first, true), second = rows(run, c.second, true);
    ASSERT_GT(first.size(), 100);
    EXPECT_EQ(scalar(run, c.second, "SELECT COUNT(*) FROM EMPLEAVE").toInt(), 11);
    expectSameRows(second, first);
    EXPECT_EQ(scalar(run, c.second, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%duplicate of an earlier row%'").toInt(), 0);
    EXPECT_EQ(importFolder(run), QStringList{"AB12_Leave_20240105093000.TXT"});
  }
}

// Two databases share the import folder, in each combination of a zip backup folder (BACKUPDIR)
// for the first and for the last, the first moving encrypted files (PGPFILES, so its tidying takes
// the folder's hub files), and the last run or skipped (AUTO): every hub file the run deletes is
// found, byte for byte, in an archive of the backup folder of each database that read it or tidied
// its folder, and of the last database, whose own backup the drivers make as before; none is kept
// once its backups could be made. Databases with one backup folder share one archive; a backup that
// fails keeps every file and ends the run with status 1. The one-or-two-database run whose last
// database is skipped deletes only what a tidying takes, and makes no backup otherwise.
class SharedFolderBackupsTest : public DatabasesAlikeTest, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(SharedFolderBackupsTest, EveryHubFileDeletedIsInTheBackupOfEachDatabaseThatReadOrTidiedIt) {
  const bool multi = std::string(std::get<0>(GetParam())) == "multi";
  const bool lastRuns = std::get<1>(GetParam());
  enum class FirstBackup { None, Own, SharedWithTheLast, Missing };
  struct Case {
    FirstBackup first;
    bool lastBackup;
    bool firstTidies;
  };
  std::vector<Case> cases;
  for (const FirstBackup first : {FirstBackup::None, FirstBackup::Own})
    for (const bool lastBackup : {false, true})
      for (const bool firstTidies : {false, true}) cases.push_back({first, lastBackup, firstTidies});
  cases.push_back({FirstBackup::SharedWithTheLast, true, true});
  cases.push_back({FirstBackup::Missing, false, true});

  const QStringList hub = QDir(examples + "/hub").entryList(QDir::Files, QDir::Name);
  const QString unread = "AB12_Leave_20240105093000.TXT";
  for (const Case& c : cases) {
    const std::string what = std::string("first backup ") + "-OSM"[static_cast<int>(c.first)] + (c.lastBackup ? ", last backup" : "") +
                             (c.firstTidies ? ", first tidies" : "");
    SCOPED_TRACE(what);
    const QString run = multi ? layOutMulti() : layOutTwo();
    const QString first = multi ? "ALPHA" : "data/PAYROLL2", last = multi ? "BETA" : "data/PAYROLL1";
    const QString firstFolder = run + (c.first == FirstBackup::SharedWithTheLast ? "/backup-shared" : "/backup-first");
    const QString lastFolder = run + (c.first == FirstBackup::SharedWithTheLast ? "/backup-shared" : "/backup-last");
    for (const QString& folder : {firstFolder, lastFolder}) QDir().mkpath(folder);
    const auto setBackup = [&](const QString& db, const QString& folder) {
      scalar(run, db, "DELETE FROM PSPARA WHERE CODE = 'INTERFAC' AND \"KEY\" = 'BACKUPDIR'");
      if (!folder.isEmpty())
        scalar(run, db, "INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', 'BACKUPDIR', 'Zip backups', '" +
                            folder + "')");
    };
    setBackup(first, c.first == FirstBackup::None ? QString() : c.first == FirstBackup::Missing ? run + "/no-such-folder" : firstFolder);
    setBackup(last, c.lastBackup ? lastFolder : QString());
    if (c.firstTidies)
      scalar(run, first, "INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', 'PGPFILES', 'Encrypted files', '" +
                             run + "/import/*.PGP')");
    if (!lastRuns) scalar(run, last, "UPDATE PSPARA SET PARAMETER = 'NO' WHERE CODE = 'INTERFAC' AND \"KEY\" = 'AUTO'");

    const int status = runProgram(run);
    ASSERT_GT(scalar(run, first, "SELECT COUNT(*) FROM EMPLOYEE").toInt(), 0) << lastOutput.toStdString();
    if (c.first == FirstBackup::Missing) {
      EXPECT_EQ(status, 1) << lastOutput.toStdString();
      EXPECT_TRUE(lastOutput.contains("OnError event:  ZipFile ")) << lastOutput.toStdString();
      EXPECT_EQ(importFolder(run).join(' ').toStdString(), hub.join(' ').toStdString());
      continue;
    }
    EXPECT_EQ(status, 0) << lastOutput.toStdString();
    // The multi-database run deletes after its last company, run or skipped; the other only after a
    // last database that was run. A tidying takes its folder's files either way.
    const bool deletes = multi || lastRuns || c.firstTidies;
    EXPECT_EQ(importFolder(run).join(' ').toStdString(), (deletes ? unread : hub.join(' ')).toStdString()) << lastOutput.toStdString();

    QStringList needed;  // the backup folders that must hold every file deleted
    if (c.first != FirstBackup::None) needed << firstFolder;
    if (c.lastBackup && (multi || lastRuns) && !needed.contains(lastFolder)) needed << lastFolder;
    if (!deletes) needed.clear();
    QStringList deleted = hub;
    deleted.removeAll(unread);
    for (const QString& folder : QStringList{firstFolder, lastFolder}) {
      if (needed.contains(folder)) expectOneArchiveHolding(folder, deleted);
      else EXPECT_TRUE(QDir(folder).entryList({"BACKUP_*.ZIP"}, QDir::Files).isEmpty()) << folder.toStdString();
    }
  }
}

// One database that moves encrypted files and keeps zip backups, deleting only TXT files
// (FILTERS_EXT): the decrypted files its tidying keeps until the backup is made go once it holds them.
TEST_F(DatabasesAlikeTest, FilesTheTidyingKeptForTheBackupGoOnceItHoldsThem) {
  const QString run = layOutOne();
  for (const auto& [key, value] : {std::pair<QString, QString>{"PGPFILES", run + "/import/*.PGP"}, {"FILTERS_EXT", "*.TXT"}})
    scalar(run, "data/PAYROLL1", "INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', '" + key + "', '', '" + value + "')");
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_EQ(importFolder(run).join(' ').toStdString(), "AB12_Leave_20240105093000.TXT") << lastOutput.toStdString();
  QStringList deleted = QDir(examples + "/hub").entryList(QDir::Files, QDir::Name);
  deleted.removeAll("AB12_Leave_20240105093000.TXT");
  expectOneArchiveHolding(run + "/backup", deleted);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SharedFolderBackupsTest,
                         ::testing::Combine(::testing::Values("two", "multi"), ::testing::Bool()), [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "Databases_Last" + (std::get<1>(info.param) ? "Run" : "Skipped");
                         });

// Killed at the end of the first company's sets, in the second's, or while deleting the files, and
// run again: each company ends with the rows of a run never stopped, and the import folder too.
// Every file the killed run read and kept is read again or named with its reason, never left
// unread with its journal entry open.
TEST_F(DatabasesAlikeTest, AMultiDatabaseRunKilledAndRunAgainEndsAsAWholeRun) {
  const QString whole = layOutMulti();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  const QStringList wantAlpha = rows(whole, "ALPHA", false), wantBeta = rows(whole, "BETA", false);
  const QStringList keptWhole = importFolder(whole);
  ASSERT_GT(scalar(whole, "BETA", "SELECT COUNT(*) FROM FAMILY").toInt(), 0);

  for (const char* stopAt : {"after-commit:4", "before-commit:5", "after-commit:5", "after-commit:8", "during-deletion:1",
                             "during-deletion:3", "during-deletion:6"}) {
    SCOPED_TRACE(stopAt);
    const QString run = layOutMulti();
    ASSERT_EQ(runProgram(run, stopAt), -1);  // killed where it was told
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectSameRows(rows(run, "ALPHA", false), wantAlpha);
    expectSameRows(rows(run, "BETA", false), wantBeta);
    EXPECT_EQ(importFolder(run), keptWhole);
    EXPECT_FALSE(lastOutput.contains(unreadHubFile)) << lastOutput.toStdString();
    for (const char* db : {"ALPHA", "BETA"})
      EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE CLOSED_AT IS NULL").toInt(), 0) << db;
  }
}

// The same in the one-or-two-database run, killed between its databases or while deleting.
TEST_F(DatabasesAlikeTest, ATwoDatabaseRunKilledAndRunAgainEndsAsAWholeRun) {
  const QString whole = layOutTwo();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  const QStringList want1 = rows(whole, "data/PAYROLL1", false), want2 = rows(whole, "data/PAYROLL2", false);
  const QStringList keptWhole = importFolder(whole);

  for (const char* stopAt : {"after-commit:4", "before-commit:6", "during-deletion:2", "during-deletion:7"}) {
    SCOPED_TRACE(stopAt);
    const QString run = layOutTwo();
    ASSERT_EQ(runProgram(run, stopAt), -1);
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectSameRows(rows(run, "data/PAYROLL1", false), want1);
    expectSameRows(rows(run, "data/PAYROLL2", false), want2);
    EXPECT_EQ(importFolder(run), keptWhole);
    EXPECT_FALSE(lastOutput.contains(unreadHubFile)) << lastOutput.toStdString();
  }
}

// After a delivery with an employee workbook, the hub sends two new employees in a workbook of a
// later day with the family file of one of them: both companies take the child.
TEST_F(DatabasesAlikeTest, ANewEmployeeAfterAnEarlierWorkbookGetsHisFamilyInEveryCompany) {
  const QString run = layOutMulti();
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  // The workbooks the run imported went with the other files.
  EXPECT_TRUE(importFolder(run).filter(QRegularExpression("\\.XLSX?$")).isEmpty()) << importFolder(run).join(' ').toStdString();

  ASSERT_TRUE(QFile::copy(fixtures + "/new_employee_e010.xlsx", run + "/import/AB12_EEMaster_20240109093000.XLSX"));
  ASSERT_TRUE(QFile::copy(fixtures + "/new_employee_e010_family.CSV", run + "/import/AB12_Family_20240109093000.CSV"));
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  for (const char* db : {"ALPHA", "BETA"}) {
    SCOPED_TRACE(db);
    EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO IN ('E010', 'E011')").toInt(), 2);
    EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E010' AND NAME = 'Lim Xin Yi'").toInt(), 1);
    EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%E010%'").toInt(), 0)
        << scalar(run, db, "SELECT group_concat(MSG, ' // ') FROM ERRORLOG").toString().toStdString();
  }
  EXPECT_EQ(importFolder(run), QStringList{"AB12_Leave_20240105093000.TXT"});
}

// Two companies share the import folder, BETA taking only the first day's files into its sets
// while its family mask lists every family file: the family files of the later days, which ALPHA
// read and BETA did not, stay with their reason; the files that BETA's masks do not list go. So
// too where the run moves encrypted files and keeps no zip backup.
TEST_F(DatabasesAlikeTest, ASharedImportFolderKeepsAFileThatACompanyListingItDidNotRead) {
  for (const bool encryptedWithoutBackup : {false, true}) {
    SCOPED_TRACE(encryptedWithoutBackup ? "encrypted files moved, no zip backup" : "as laid out");
    const QString run = layOutMulti();
    if (encryptedWithoutBackup)
      for (const char* db : {"ALPHA", "BETA"}) moveEncryptedFilesWithoutBackup(run, db);
    for (const auto& [key, mask] : {std::pair<QString, QString>{"IMPORTFILES", run + "/import/*_EEMaster_20240105*.CSV"},
                                    {"CAREER_FILE_AUTO", "*_CPro_20240105*.CSV"},
                                    {"FIXED_ALLOWANCE_AUTO", "*_Allowance_20240105*.CSV"}})
      scalar(run, "BETA", "UPDATE PSPARA SET PARAMETER = '" + mask + "' WHERE CODE = 'INTERFAC' AND \"KEY\" = '" + key + "'");
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();

    const QStringList unreadByBeta = {"AB12_Family_20240106093000.CSV", "AB12_Family_20240107093000.XLS"};
    EXPECT_EQ(importFolder(run).join(' ').toStdString(), (unreadByBeta + QStringList{"AB12_Leave_20240105093000.TXT"}).join(' ').toStdString());
    for (const QString& name : unreadByBeta)
      EXPECT_TRUE(lastOutput.contains("kept: " + run + "/import/" + name + " (listed by the masks of " + database(run, "BETA") +
                                      ", which did not read it)"))
          << lastOutput.toStdString();
    EXPECT_GT(scalar(run, "ALPHA", "SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E004'").toInt(), 0);
    EXPECT_EQ(scalar(run, "BETA", "SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E004'").toInt(), 0);
    EXPECT_EQ(scalar(run, "BETA", "SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME LIKE 'AB12_Family_2024010%'").toInt(), 1);
  }
}


// A run stopped at each point of its deletion (after each file it deleted, and after the last one
// before the journal is closed) and run again: the files the stopped run left, of sets whose
// employee files it had already deleted too, go as read ("Already imported, not imported
// again"), their journal entries closed, and every database ends with the rows of a run never
// stopped.
class StopsInTheDeletionTest : public LayoutsTest {};

TEST_P(StopsInTheDeletionTest, ARunStoppedAtAnyPointOfItsDeletionIsFinishedByTheNext) {
  const QString whole = layOut();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  std::map<QString, QStringList> want;
  for (const QString& db : databases()) want[db] = rows(whole, db, false);
  const QStringList keptWhole = importFolder(whole);
  const int deleted = QDir(examples + "/hub").entryList(QDir::Files).size() - keptWhole.size();
  ASSERT_GT(deleted, 10);

  QStringList stops;
  for (int n = 1; n <= deleted; ++n) stops << QString("during-deletion:%1").arg(n);
  stops << "after-deletion";
  for (const QString& stopAt : thisShard(stops)) {
    SCOPED_TRACE(stopAt.toStdString());
    const QString run = layOut();
    ASSERT_EQ(runProgram(run, stopAt), -1);  // killed where it was told
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectEndedAsARunNeverStopped(run, want, keptWhole);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, StopsInTheDeletionTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// A run stopped between two of its file sets, then the hub writes the first delivery's employee
// file again over the one still in the import folder (the same bytes, or corrected ones), then the
// run again: the rest of the delivery is imported in the sets the stopped run formed, never paired
// with the file sent again, and the file sent again is imported after them, as a run over it alone
// would. A database that had imported the first set ends as a run never stopped followed by a run
// over the file sent again; one that the stopped run had not reached sees a single delivery and
// ends as a run never stopped over it.
class AFileSentAgainAfterAStopTest : public LayoutsTest {
 protected:
  const QString employees = "AB12_EEMaster_20240105093000.CSV";

  QByteArray sentBytes(bool corrected) const {
    QFile f(examples + "/hub/" + employees);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    if (corrected) bytes.replace("31/02/2024", "29/02/2024");  // E003's impossible hire date
    return bytes;
  }
  // The hub writes the file at its name, over the file there if there is one.
  void sendAgain(const QString& run, const QByteArray& bytes) { writeAgain(run + "/import/" + employees, bytes); }
  // The set number of the journal entries of the file sent again is masked: a run over it alone
  // numbers its set 1, the run again numbers it on from the sets it finished.
  QStringList rowsBut(const QString& run, const QString& db) {
    QStringList r = rows(run, db, false);
    const QRegularExpression setNumber("^(IMPORTED_FILE: " + QRegularExpression::escape(employees) + " \\| \\w+ \\| )\\d+");
    r.replaceInStrings(setNumber, "\\1SET");
    return r;
  }
};

TEST_P(AFileSentAgainAfterAStopTest, TheRestOfItsDeliveryPairsAsTheStoppedRunPairedIt) {
  const QString whole = layOut();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  const QStringList keptWhole = importFolder(whole);
  int sets = 0;
  for (const QString& db : databases()) sets += scalar(whole, db, "SELECT MAX(FILE_SET) FROM IMPORTED_FILE").toInt();
  ASSERT_GE(sets, 4);

  // What a database holds after a run never stopped over the delivery as that database met it
  // (the file as it was, or as sent again), and after a run never stopped followed by a run over
  // the file sent again; by the bytes sent again and whether the database had met the first ones.
  std::map<std::pair<bool, bool>, std::map<QString, QStringList>> wanted;
  for (const QString& db : databases()) wanted[{false, false}][db] = rowsBut(whole, db);
  const auto want = [&](bool corrected, bool sentAfterItsImport) -> const std::map<QString, QStringList>& {
    std::map<QString, QStringList>& rowsOf = wanted[{corrected, sentAfterItsImport}];
    if (!rowsOf.empty()) return rowsOf;
    const QString reference = corrected || !sentAfterItsImport ? layOut() : whole;
    if (sentAfterItsImport && corrected) {
      EXPECT_EQ(runProgram(reference), 0) << lastOutput.toStdString();
    }
    sendAgain(reference, sentBytes(corrected));
    EXPECT_EQ(runProgram(reference), 0) << lastOutput.toStdString();
    EXPECT_EQ(importFolder(reference), keptWhole);
    for (const QString& db : databases()) rowsOf[db] = rowsBut(reference, db);
    return rowsOf;
  };

  // Every point between two sets (and after the last one, before the deletion), and the points
  // where the hub's report saw rows lost, there also with corrected bytes sent again.
  struct Case {
    QString stopAt;
    bool corrected;
  };
  QList<Case> cases;
  for (int n = 1; n <= sets; ++n) cases << Case{QString("after-commit:%1").arg(n), false};
  for (const QString stopAt : {"before-commit:2", "before-commit:6", "after-commit:5"})
    if (stopAt.section(':', 1).toInt() <= sets)
      for (const bool corrected : {false, true})
        if (std::none_of(cases.begin(), cases.end(), [&](const Case& c) { return c.stopAt == stopAt && c.corrected == corrected; }))
          cases << Case{stopAt, corrected};

  for (const Case& c : thisShard(cases)) {
    SCOPED_TRACE((c.stopAt + (c.corrected ? ", corrected bytes sent again" : ", the same bytes sent again")).toStdString());
    const QString run = layOut();
    ASSERT_EQ(runProgram(run, c.stopAt), -1);  // killed where it was told
    std::map<QString, bool> importedFirstSet;
    for (const QString& db : databases())
      importedFirstSet[db] = scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = '" + employees + "'").toInt() > 0;
    sendAgain(run, sentBytes(c.corrected));
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    for (const QString& db : databases()) {
      SCOPED_TRACE((db + (importedFirstSet[db] ? " (had imported the first set)" : " (not reached)")).toStdString());
      expectSameRows(rowsBut(run, db), want(c.corrected, importedFirstSet[db]).at(db));
      EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE CLOSED_AT IS NULL").toInt(), 0);
      EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%not existed%' AND MSG NOT LIKE '%E009%'").toInt(), 0);
    }
    EXPECT_EQ(importFolder(run), keptWhole);
    EXPECT_FALSE(lastOutput.contains(unreadHubFile)) << lastOutput.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFileSentAgainAfterAStopTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

}  // namespace
