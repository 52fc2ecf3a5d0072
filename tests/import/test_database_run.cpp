// The import of one database: the text logs line by line, file discovery and file sets, copies
// to the processed folder, the error listing, the decryption step and the failure's step number.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QThread>

#include <stdexcept>

#include "import/RunFixtures.h"
#include "tests/platform/db/OtherWriter.h"

using vhtest::ReadCall;
using vhtest::SwitchRows;

namespace {

const QString kStamp = "20240105 093015";
const QString kDashes = QString(96, '-');

class DatabaseRunTest : public vhtest::RunFixture {
 protected:
  QString systemLog() const { return path("logs/SYSTEMLOG_20240105093015.TXT"); }
  QString runLog() const { return path("logs/LOG_20240105 093015.TXT"); }
  QStringList logFiles() const { return QDir(path("logs")).entryList(QDir::Files, QDir::Name); }
  SwitchRows base() const { return {{"LOGDIR", path("logs")}, {"IMPORTDIR", path("in")}, {"MAIL_LOG", "NO"}}; }
  SwitchRows with(SwitchRows more) const {
    SwitchRows rows = base();
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
  }
  QStringList readFiles(const QString& kind) const {
    QStringList files;
    for (const ReadCall& c : reads)
      if (c.kind == kind && c.pass == vh::ImportPass::Validate) files << QFileInfo(c.file).fileName();
    return files;
  }
};

// Two file sets: the first with employee, career, leave (TXT, not read) and family files, the
// second with its employee file only. Both logs line by line, the copies, the LOG lines.
TEST_F(DatabaseRunTest, AWholeRunOverTwoFileSets) {
  QDir().mkpath(path("processed"));
  open(with({{"IMPORTFILES", "*_EEMaster_*.CSV"}, {"EMP_FILE_AUTO", "YES"}, {"CAREER_FILE_AUTO", "*_CPro_*.csv"},
             {"FAMILY_AUTO", "*_Family_*.CSV"}, {"LEAVE_AUTO", "*_Leave_*.TXT"}, {"PROCESSEDFOLDER", path("processed")},
             {"COMID", "AB12"}}));
  for (const char* name : {"AB12_EEMaster_20240105093000.CSV", "AB12_EEMaster_20240106093000.csv", "AB12_CPro_20240105.csv",
                           "AB12_Family_20240105.CSV", "AB12_Leave_20240105.TXT", "notes.doc"})
    writeFile(in(name));

  session->btnImportClick();

  EXPECT_EQ(lines(systemLog()), QStringList({"Start Auto program Datetime : " + kStamp,
                                             "FileListBox1.Directory : " + path("in"),
                                             "FileListBox1.mask : *_EEMaster_*.CSV",
                                             "PGP encrytion Status :  Datetime :" + kStamp,
                                             "Import File Count: 2",
                                             "",  // no mail
                                             "End Auto program Datetime : " + kStamp}));
  const QString emp1 = in("AB12_EEMaster_20240105093000.CSV"), emp2 = in("AB12_EEMaster_20240106093000.csv");
  const QString career = in("AB12_CPro_20240105.csv"), leave = in("AB12_Leave_20240105.TXT");
  const QString family = in("AB12_Family_20240105.CSV");
  EXPECT_EQ(lines(runLog()), QStringList({"Start Import routine. Datetime :" + kStamp,
                                          "Load Import Employee Filename : " + emp1,
                                          "Load Import Career Filename : " + career,
                                          "Load Import Leave Filename : " + leave,
                                          "Load Import Family Filename : " + family,
                                          "Uploaded Import Employee Filename : " + emp1 + " OK ",
                                          "Uploaded Import Career Filename : " + career + " OK ",
                                          "Uploaded Import Leave Filename : " + leave + " SKIPPED ",
                                          "Uploaded Import Family Filename : " + family + " OK ",
                                          kDashes,
                                          "Load Import Employee Filename : " + emp2,
                                          "Uploaded Import Employee Filename : " + emp2 + " OK ",
                                          kDashes,
                                          "Import data completed"}));
  EXPECT_EQ(logFiles(), QStringList({"LOG_20240105 093015.TXT", "SYSTEMLOG_20240105093015.TXT"}));

  EXPECT_EQ(readFiles("EMPLOYEE"), QStringList({QFileInfo(emp1).fileName(), QFileInfo(emp2).fileName()}));
  EXPECT_EQ(readFiles("EMP_PROS"), QStringList{"AB12_CPro_20240105.csv"});
  EXPECT_EQ(readFiles("FAMILY"), QStringList{"AB12_Family_20240105.CSV"});
  EXPECT_EQ(reads.size(), 8u);  // each file read in both passes
  EXPECT_EQ(session->State.FileLoopId, 2);
  EXPECT_EQ(QDir(path("processed")).entryList(QDir::Files, QDir::Name),
            QStringList({"AB12_CPro_20240105.csv", "AB12_EEMaster_20240105093000.CSV", "AB12_EEMaster_20240106093000.csv",
                         "AB12_Family_20240105.CSV", "AB12_Leave_20240105.TXT"}));
  EXPECT_FALSE(session->State.SystemLogFile.isOpen());

  const QStringList log = logRows();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.first(), "Import File Count: 2");
  EXPECT_EQ(log.count("DO DOPROCESSEMP"), 2);
  EXPECT_TRUE(log.contains("upload completed"));
  EXPECT_FALSE(log.contains("BEFORE EMAIL SEND"));
  EXPECT_EQ(log.last(), "DELETEFILES");
}

TEST_F(DatabaseRunTest, WithoutLogdirTheRunFailsAtStepZeroAndWritesNoLog) {
  open({{"IMPORTDIR", path("in")}});
  writeFile(in("a_EEMaster_1.txt"));
  try {
    session->btnImportClick();
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Undefined LOGDIR parameter! Line 0");
  }
  EXPECT_TRUE(logFiles().isEmpty());
}

TEST_F(DatabaseRunTest, AnEmptyImportFolderEndsAfterTheFileCount) {
  open(with({{"IMPORTFILES", "*.CSV"}}));
  session->btnImportClick();

  EXPECT_EQ(lines(systemLog()), QStringList({"Start Auto program Datetime : " + kStamp,
                                             "FileListBox1.Directory : " + path("in"), "FileListBox1.mask : *.CSV",
                                             "PGP encrytion Status :  Datetime :" + kStamp, "Import File Count: 0"}));
  EXPECT_EQ(logFiles(), QStringList{"SYSTEMLOG_20240105093015.TXT"});
  EXPECT_EQ(logRows(), QStringList({"Import File Count: 0", "DELETEFILES"}));
  EXPECT_TRUE(reads.empty());
}

// A mistyped or missing import folder is not an empty one: the run ends there, logged.
TEST_F(DatabaseRunTest, AMissingImportFolderEndsTheRun) {
  open({{"LOGDIR", path("logs")}, {"IMPORTDIR", path("nowhere")}, {"IMPORTFILES", "*.CSV"}});
  try {
    session->btnImportClick();
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              "Import folder does not exist : " + path("nowhere") + " (INTERFAC/IMPORTDIR) Line 4462");
  }
  EXPECT_TRUE(reads.empty());
}

TEST_F(DatabaseRunTest, TheLargestOfTheCountsMakesTheSetsAndLaterSetsLackTheMissingFiles) {
  open(with({{"IMPORTFILES", "E*.CSV"}, {"CAREER_FILE_AUTO", "C*.CSV"}, {"EMP_FILE_AUTO", ""}}));
  for (const char* name : {"E1.CSV", "E2.CSV", "E3.CSV", "C1.CSV", "C2.CSV"}) writeFile(in(name));
  session->btnImportClick();

  EXPECT_EQ(readFiles("EMPLOYEE"), QStringList({"E1.CSV", "E2.CSV", "E3.CSV"}));
  EXPECT_EQ(readFiles("EMP_PROS"), QStringList({"C1.CSV", "C2.CSV"}));
  EXPECT_EQ(lines(runLog()).count(kDashes), 3);
  EXPECT_EQ(session->State.Files.Career, "");  // the third set has no career file
}

TEST_F(DatabaseRunTest, EmployeeSkipLeavesTheEmployeeFileOutOfTheSets) {
  open(with({{"CAREER_FILE_AUTO", "C*.CSV"}, {"EMP_FILE_AUTO", ""}, {"EMPLOYEE", "SKIP"}}));
  writeFile(in("C1.CSV"));
  writeFile(in("_EEMaster_1.txt"));  // the default pattern with no COMID prefix
  session->btnImportClick();
  EXPECT_TRUE(readFiles("EMPLOYEE").isEmpty());
  EXPECT_EQ(readFiles("EMP_PROS"), QStringList{"C1.CSV"});
}

TEST_F(DatabaseRunTest, WithoutTheThreeMasksNoFileSetIsFormed) {
  open(with({{"COMID", "AB12"}}));
  writeFile(in("AB12_EEMaster_20240105093000.txt"));
  session->btnImportClick();

  EXPECT_EQ(lines(systemLog()).at(2), "FileListBox1.mask : " + path("in") + "/AB12_EEMaster_*.txt");
  EXPECT_EQ(lines(systemLog()).at(4), "Import File Count: 1");
  EXPECT_EQ(lines(runLog()), QStringList({"Start Import routine. Datetime :" + kStamp, "Import data completed"}));
  EXPECT_TRUE(reads.empty());
}

// Sibling files named after the employee file's day, for a four-character prefix and for "C14".
TEST_F(DatabaseRunTest, SiblingFilesCarryTheEmployeeFilesDay) {
  struct Case {
    QString prefix, employee, career;
  };
  for (const Case& c : {Case{"AB12", "AB12_EEMaster_20240105093000.txt", "AB12_CPro_20240105120000.TXT"},
                        Case{"C14", "C14_EEMaster_20240105093000.txt", "C14_CPro_20240105120000.txt"}}) {
    SCOPED_TRACE(c.prefix.toStdString());
    QDir(path("in")).removeRecursively();
    QDir(path("logs")).removeRecursively();
    QDir(path("processed")).removeRecursively();
    session.reset();
    reads.clear();
    open(with({{"COMID", c.prefix}, {"CAREER_FILE_AUTO", c.prefix + "_CPro_*.TXT"},
               {"PROCESSEDFOLDER", path("processed")}}));
    QDir().mkpath(path("processed"));
    writeFile(in(c.employee));
    writeFile(in(c.career));
    writeFile(in(c.prefix + "_Leave_20240104.TXT"));  // another day: not this set's
    session->btnImportClick();

    EXPECT_EQ(session->State.Files.Employee, in(c.employee));
    EXPECT_EQ(session->State.Files.Career, in(c.career));
    EXPECT_EQ(session->State.Files.FixedAllowance, "");
    EXPECT_EQ(session->State.Files.Leave, "");
    // Text files with the extension TXT: logged and copied, but no reader takes them.
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(lines(runLog()).mid(1, 4),
              QStringList({"Load Import Employee Filename : " + in(c.employee),
                           "Load Import Career Filename : " + in(c.career),
                           "Uploaded Import Employee Filename : " + in(c.employee) + " SKIPPED ",
                           "Uploaded Import Career Filename : " + in(c.career) + " SKIPPED "}));
    EXPECT_EQ(QDir(path("processed")).entryList(QDir::Files).size(), 2);
  }
}

TEST_F(DatabaseRunTest, ErrorRowsArePrintedPerFileSetAndAtTheEnd) {
  open(with({{"IMPORTFILES", "*.CSV"}}));
  writeFile(in("E1.CSV"));
  onRead = [this](const ReadCall& c) {
    if (c.pass == vh::ImportPass::Validate) session->WriteErrorLog("Employee#1 Invalid Date value : 31/02/2024", c.file, true, "ERROR");
    return 1;
  };
  session->btnImportClick();

  const QString listing = path("logs/ERRORLOG_20240105 093015.PDF");
  EXPECT_EQ(lines(runLog()).last(), "Log file created. Filename : " + listing);
  EXPECT_TRUE(QFileInfo(listing).size() > 0);
  EXPECT_EQ(session->State.ReportOutputFile, listing);  // the one the mail attaches
  EXPECT_TRUE(QFileInfo::exists(in("ERRORLOG_05012024093015.PDF")));  // the file set's listing
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE USERID='SYSTEM' AND DOCUMENT_LOOP=1"), 1);
}

TEST_F(DatabaseRunTest, ARunWithoutErrorRowsPrintsNoListing) {
  open(with({{"IMPORTFILES", "*.CSV"}}));
  writeFile(in("E1.CSV"));
  // Rows of an earlier run of the same user are gone before this run looks.
  db().execSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('SYSTEM', 'old')");
  session->btnImportClick();
  EXPECT_EQ(lines(runLog()).last(), "Import data completed");
  EXPECT_EQ(logFiles().filter(".PDF").size(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG"), 0);
}

TEST_F(DatabaseRunTest, MailLogDecidesWhetherTheMailStepRuns) {
  for (const bool mail : {false, true}) {
    SCOPED_TRACE(mail);
    session.reset();
    QDir(path("logs")).removeRecursively();
    SwitchRows rows = {{"LOGDIR", path("logs")}, {"IMPORTDIR", path("in")}, {"IMPORTFILES", "*.CSV"}};
    if (!mail) rows.push_back({"MAIL_LOG", "NO"});
    open(rows);
    writeFile(in("E1.CSV"));
    session->btnImportClick();
    const QStringList sys = lines(systemLog());
    ASSERT_GE(sys.size(), 2);
    EXPECT_EQ(sys.at(sys.size() - 2), "");  // the mail's result: nothing was sent
    EXPECT_EQ(sys.last(), "End Auto program Datetime : " + kStamp);
    EXPECT_EQ(logRows().contains("BEFORE EMAIL SEND"), mail);
    EXPECT_EQ(logRows().contains("AFTER EMAIL SEND"), mail);
  }
}

// A failure inside a file set carries the step number; the rows that the run wrote before it
// stay, and so do the copies of the sets already done.
// A failure inside a set takes back what that set wrote (sets committed before it stay), names the
// step, and keeps the set's files: nothing of the failed set is copied, and the run deletes nothing.
TEST_F(DatabaseRunTest, AFailureInAFileSetRollsBackThatSetAndNamesTheStep) {
  QDir().mkpath(path("processed"));
  open(with({{"IMPORTFILES", "*.CSV"}, {"PROCESSEDFOLDER", path("processed")}}));
  writeFile(in("E1.CSV"));
  writeFile(in("E2.CSV"));
  onRead = [this](const ReadCall& c) {
    if (c.pass == vh::ImportPass::Import) db().execSql("INSERT INTO FAMILY (EMP_CODE, NAME) VALUES (:F, 'x')", {{"F", QFileInfo(c.file).baseName()}});
    if (c.file.endsWith("E2.CSV") && c.pass == vh::ImportPass::Import) throw std::runtime_error("Cannot read the file");
    return 1;
  };
  try {
    session->btnImportClick();
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot read the file Line 4474");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM FAMILY"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E1'"), 1);
  EXPECT_FALSE(db().inTransaction());
  EXPECT_EQ(QDir(path("processed")).entryList(QDir::Files), QStringList{"E1.CSV"});
  EXPECT_TRUE(QFileInfo::exists(in("E1.CSV")));
  EXPECT_TRUE(QFileInfo::exists(in("E2.CSV")));
  EXPECT_FALSE(session->State.RunLogFile.isOpen());
  EXPECT_TRUE(lines(runLog()).contains("Load Import Employee Filename : " + in("E2.CSV")));
}

// Before its first row the run checks the tables and columns that its templates and importers
// write: a missing one ends the run with a message naming it, before anything is read or written.
// A template field that the schema does not give its table either is a name the import handles
// itself: it passes, as DEPT_DESC of the employee template does.
TEST_F(DatabaseRunTest, AMissingTableOrColumnEndsTheRunBeforeTheFirstRow) {
  struct Case {
    const char* name;
    std::vector<QString> sql;  // what damages the database (after the template rows)
    const char* message;       // what the failure names; empty: the run goes through
  };
  const QString templates =
      "INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, DATABASE) VALUES "
      "('EMPLOYEE', 1, 'EMP_NO', 'A', 'EMPLOYEE'), ('EMPLOYEE', 2, 'RACE_CODE', 'A', 'EMPLOYEE'), "
      "('EMPLOYEE', 3, 'DEPT_DESC', 'A', 'EMPLOYEE'), ('FAMILY', 1, 'EMP_CODE', 'A', 'FAMILY')";
  const Case cases[] = {
      {"sound", {}, ""},
      {"template column", {"ALTER TABLE EMPLOYEE DROP COLUMN RACE_CODE"},
       "Column RACE_CODE of table EMPLOYEE does not exist in the payroll database"},
      {"written column", {"ALTER TABLE EMPLOYMT DROP COLUMN TENURE_SERV"},
       "Column TENURE_SERV of table EMPLOYMT does not exist in the payroll database"},
      {"written table", {"DROP TABLE FAMILY"}, "Table FAMILY does not exist in the payroll database"},
      {"template table", {"INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, DATABASE) VALUES ('EMPLOYEE', 4, 'X', 'A', 'EMPLOYEES')"},
       "Table EMPLOYEES does not exist in the payroll database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reads.clear();
    open(with({{"IMPORTFILES", "*EE*.CSV"}, {"EMP_FILE_AUTO", ""}, {"FAMILY_AUTO", "*FAM*.CSV"}}));
    writeFile(in("EE1.CSV"));
    writeFile(in("FAM1.CSV"));
    db().execSql(templates);
    for (const QString& sql : c.sql) db().execSql(sql);
    onRead = [this](const ReadCall& r) {
      if (r.pass == vh::ImportPass::Import) db().execSql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE) VALUES ('X', :F)", {{"F", QFileInfo(r.file).fileName()}});
      return 1;
    };
    if (QString(c.message).isEmpty()) {
      EXPECT_NO_THROW(session->btnImportClick());
      EXPECT_EQ(count("SELECT COUNT(*) FROM PSMAPCODE WHERE CATEGORY = 'X'"), 2);
    } else {
      try {
        session->btnImportClick();
        ADD_FAILURE() << "no failure";
      } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.message)) << e.what();
      }
      EXPECT_TRUE(reads.empty());
      EXPECT_EQ(count("SELECT COUNT(*) FROM PSMAPCODE WHERE CATEGORY = 'X'"), 0);
      EXPECT_TRUE(QFileInfo::exists(in("EE1.CSV")));
    }
    QFile::remove(in("EE1.CSV"));
    QFile::remove(in("FAM1.CSV"));
  }
}

// Another program committing to the payroll database every 20 ms: every set's transaction waits
// its turn, and the run imports every set.
TEST_F(DatabaseRunTest, AProgramCommittingEvery20msNeverFailsTheRun) {
  open(with({{"IMPORTFILES", "*.CSV"}}));
  for (int i = 1; i <= 12; ++i) writeFile(in(QString("E%1.CSV").arg(i, 2, 10, QChar('0'))));
  db().execSql("CREATE TABLE OTHER_PROGRAM (N INTEGER)");
  onRead = [this](const ReadCall& c) {
    // Each set reads before it writes, and the other program commits in between now and then.
    const int before = count("SELECT COUNT(*) FROM FAMILY");
    QThread::msleep(5);
    if (c.pass == vh::ImportPass::Import)
      db().execSql("INSERT INTO FAMILY (EMP_CODE, NAME) VALUES (:F, :N)",
                   {{"F", QFileInfo(c.file).baseName()}, {"N", QString::number(before)}});
    return 1;
  };
  vhtest::OtherWriter other(vh::db::databaseFileFor(db().ConnectPath), "INSERT INTO OTHER_PROGRAM (N) VALUES (1)", 2, 20, 400);
  ASSERT_TRUE(other.started());
  EXPECT_NO_THROW(session->btnImportClick());
  EXPECT_EQ(count("SELECT COUNT(*) FROM FAMILY"), 12);
}

// Bad input: an empty file is read (no rows), a file that is named but missing fails, and the run
// goes on to its end.
TEST_F(DatabaseRunTest, EmptyAndMissingFilesAreReportedAndTheRunGoesOn) {
  open(with({{"IMPORTFILES", "*.CSV"}, {"EMP_FILE", "YES"}, {"ID2", path("in/gone.CSV")}}));
  writeFile(in("E1.CSV"), "");
  onRead = [](const ReadCall&) { return 0; };
  EXPECT_NO_THROW(session->btnImportClick());
  const QStringList log = lines(runLog());
  EXPECT_TRUE(log.contains("Uploaded Import Employee Filename : " + in("E1.CSV") + " OK "));
  EXPECT_TRUE(log.contains("Uploaded Import Career Filename : " + path("in/gone.CSV") + " FAILED "));
  // The file that is gone has an error row of its own, and the run a failed file (exit status 2).
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'File not found or unreadable : %gone.CSV%'"), 1);
  EXPECT_TRUE(session->FileFailed());
}

TEST_F(DatabaseRunTest, SortImportFileRebuildsTheListInNameOrder) {
  open(with({{"IMPORTFILES", "*.CSV"}, {"SORT_IMPORTFILE", "YES"}}));
  for (const char* name : {"b.CSV", "A.csv", "c.CSV"}) writeFile(in(name));
  session->btnImportClick();
  EXPECT_EQ(readFiles("EMPLOYEE"), QStringList({"A.csv", "b.CSV", "c.CSV"}));
}

// The console tool beside the program runs in its own folder and only its exit code is logged.
TEST_F(DatabaseRunTest, TheConsoleDecryptionToolIsRunWhenPresent) {
  open(with({{"IMPORTFILES", "*.CSV"}, {"PGPFILES", path("pgp/*.pgp")}}));
  QDir().mkpath(path("prog/pgputility"));
  const QString tool = path("prog/pgputility/ConsoleAppPGPTool.exe");
  writeFile(tool, "#!/bin/sh\npwd > ran.txt\nexit 3\n");
  QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  writeFile(in("E1.CSV"));
  session->btnImportClick();

  EXPECT_EQ(session->State.PgpStatus, tool + " Status : 3");
  QFile ran(path("prog/pgputility/ran.txt"));  // the tool ran in its own folder
  ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(ran.readAll()).trimmed(), path("prog/pgputility"));
  EXPECT_EQ(lines(systemLog()).at(3), "PGP encrytion Status : " + tool + " Status : 3 Datetime :" + kStamp);
  EXPECT_EQ(lines(runLog()).first(), "PGP encrytion Status : " + tool + " Status : 3 Datetime :" + kStamp);
}

// Without the console tool, PGPFILES is decrypted with PGPSETUP's first row; the pass phrase
// appears in no log.
TEST_F(DatabaseRunTest, PgpFilesAreDecryptedWithThePgpSetupRow) {
  open(with({{"IMPORTFILES", "*.CSV"}, {"PGPFILES", path("pgp/*.pgp")}}));
  QDir().mkpath(path("pgp"));
  db().execSql("INSERT INTO PGPSETUP (PGPExePath, clientPublicKeyId, PassPhrase, outputTo) VALUES (:P, 'KEY1', 's3cret phrase', :O)",
               {{"P", path("gpgtool")}, {"O", path("in")}});
  writeFile(in("E1.CSV"));
  session->btnImportClick();

  EXPECT_EQ(session->State.PgpStatus, path("gpgtool") + " Status : ERROR 101. No PGP files exists!");
  const QString all = (lines(systemLog()) + lines(runLog())).join('\n');
  EXPECT_TRUE(all.contains("Status : ERROR 101. No PGP files exists!"));
  EXPECT_FALSE(all.contains("s3cret"));
}

// A file that fails to decrypt is named in both logs with its exit code, gets an error row and
// fails the run's exit status; the other files go on. The pass phrase reaches the tool whole.
// Each decryption has its own deadline: a hung tool is stopped at it and the next file is run.
TEST_F(DatabaseRunTest, PgpFailuresAreVisibleAndEachDecryptionHasADeadline) {
  QDir().mkpath(path("pgp"));
  QDir().mkpath(path("gpgtool"));
  const QString tool = path("gpgtool/gpg");
  writeFile(tool,
            "#!/bin/sh\n"
            "while [ $# -gt 0 ]; do case \"$1\" in --output) out=\"$2\"; shift;; esac; shift; done\n"
            "IFS= read -r phrase\n"
            "printf '%s|' \"$phrase\" >> \"$(dirname \"$0\")/phrase.txt\"\n"
            "in=$(cat)\n"  // the encrypted file follows the pass phrase on its standard input
            "case \"$in\" in *bad*) exit 2;; *hang*) exec sleep 30;; esac\n"
            "[ \"$out\" = - ] || exec > \"$out\"\n"  // "-": its standard output, the run's work file
            "printf 'EMP_NO\\r\\nE1\\r\\n'\n");
  QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  auto setUp = [&](const QStringList& pgpFiles) {
    open(with({{"IMPORTFILES", "*.CSV"}, {"PGPFILES", path("pgp/*.pgp")}}));
    db().execSql("INSERT INTO PGPSETUP (PGPExePath, PassPhrase, outputTo) VALUES (:P, 's3cret phrase  ', :O)",
                 {{"P", path("gpgtool")}, {"O", path("in")}});
    for (const QString& f : QDir(path("pgp")).entryList(QDir::Files)) QFile::remove(path("pgp/" + f));
    for (const QString& f : pgpFiles) writeFile(path("pgp/" + f), f.toUtf8());
  };

  setUp({"a.pgp", "b-bad.pgp"});
  session->btnImportClick();
  EXPECT_EQ(session->State.PgpStatus, path("gpgtool") + " Status : 1 of 2 files failed (first: 2)");
  const QString failed = "PGP decryption failed : " + path("pgp/b-bad.pgp") + " Exit code : 2 Status : 2";
  EXPECT_TRUE(lines(systemLog()).contains(failed));
  EXPECT_TRUE(lines(runLog()).contains(failed));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%b-bad.pgp Exit code : 2%'"), 1);
  EXPECT_EQ(readFiles("EMPLOYEE"), QStringList{"a.CSV"});  // the good file went on
  EXPECT_TRUE(session->FileFailed());
  QFile phrase(path("gpgtool/phrase.txt"));
  ASSERT_TRUE(phrase.open(QIODevice::ReadOnly));
  EXPECT_EQ(phrase.readAll(), "s3cret phrase  |s3cret phrase  |");

  // One second for each decryption: the hung tool is stopped, the next file is decrypted.
  QFile ini(path("KORVO.Ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[SETTING]\nPGPTIMEOUT=1\n");
  ini.close();
  setUp({"c-hang.pgp", "d.pgp"});
  reads.clear();
  QElapsedTimer timer;
  timer.start();
  session->btnImportClick();
  EXPECT_LT(timer.elapsed(), 15000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%c-hang.pgp Exit code : -1 Status : %did not end within%'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%d.pgp%'"), 0);
  EXPECT_TRUE(readFiles("EMPLOYEE").contains("d.CSV"));
  EXPECT_TRUE(session->FileFailed());

  // A deadline that is no number is named in the logs, and the default deadline holds.
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[SETTING]\nPGPTIMEOUT=two\n");
  ini.close();
  setUp({"e.pgp"});
  reads.clear();
  session->btnImportClick();
  const QString named = "Setting SETTING/PGPTIMEOUT 'two' is not a positive whole number of seconds; each decryption may take 120 seconds";
  EXPECT_TRUE(lines(systemLog()).contains(named)) << lines(systemLog()).join("\n").toStdString();
  EXPECT_TRUE(lines(runLog()).contains(named));
  EXPECT_TRUE(readFiles("EMPLOYEE").contains("e.CSV"));
}

TEST_F(DatabaseRunTest, WithoutToolOrPgpFilesTheStatusOfThePreviousDatabaseStays) {
  open(with({{"IMPORTFILES", "*.CSV"}}));
  session->State.PgpStatus = "earlier Status : 0";
  session->btnImportClick();
  EXPECT_EQ(lines(systemLog()).at(3), "PGP encrytion Status : earlier Status : 0 Datetime :" + kStamp);
}

TEST_F(DatabaseRunTest, ThePrefixAndComId2ComeFromTheRawSwitches) {
  open(with({{"COMID", " AB12"}, {"COMPID", " P9"}}));
  session->btnImportClick();
  EXPECT_EQ(session->State.ComId2, " P9");
  EXPECT_EQ(lines(systemLog()).at(2), "FileListBox1.mask : " + path("in") + "/ AB12_EEMaster_*.txt");
  EXPECT_EQ(session->State.RowValues.size(), 40);
  EXPECT_EQ(session->State.PeriodText, "202401");
  EXPECT_TRUE(session->State.HeaderNotYes);
}

}  // namespace
