// The import of one connected payroll database (the hidden button btnImport's click): log table,
// decryption, text logs, file discovery, file sets through the dispatcher, copies and listing.
#include "import/session/ImportSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <vector>

#include "core/GlobalFunctions.h"
#include "core/PgpDecrypt.h"
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "core/StringRoutines.h"
#include "import/run/EncryptedDeliveries.h"
#include "import/run/FileSetDispatcher.h"
#include "import/run/HubFileDeletion.h"
#include "import/run/ImportedFiles.h"
#include "import/run/RunLogs.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

namespace vh {

namespace {

const QString kSeparatorLine = QString(96, u'-');

TDataModule1& dataModule() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  return *DataModule1;
}

QString withoutQuotes(const QString& s) { return QString(s).remove(u'"'); }

// Why a file the decryption step failed on failed, as the ledger and the "kept:" lines say it.
QString DecryptionFailure(const PgpFileResult& r) {
  return QStringLiteral("decryption failed, exit code ") + QString::number(r.exitCode) +
         (r.reason.isEmpty() ? QString() : QStringLiteral(": ") + r.reason);
}

// The switches whose masks take a database's hub files into its file sets.
constexpr const char* kSetMaskSwitches[] = {"IMPORTFILES", "CAREER_FILE_AUTO", "FIXED_ALLOWANCE_AUTO", "ONETIME_ALLOW_AUTO",
                                            "LEAVE_AUTO", "FAMILY_AUTO", "LEAVE_AUTO2", "BF_AUTO", "ALLOWANCE_MASTER_AUTO",
                                            "CODE_MASTER_AUTO"};

}  // namespace

// ---------------------------------------------------------------------------------------------

void ImportSession::btnImportClick() {
  UnstoppableWork unstoppable;  // as the whole run: each database's run goes on to its end
  State.Files = {};          // a database's file sets are its own
  State.ForgetDatabaseRun();
  importedThisRun_.clear();
  alreadyImportedFiles_.clear();
  alreadyImportedRead_.clear();
  alreadyImportedNames_.clear();
  beingDeletedFiles_.clear();
  sentAgainNames_.clear();
  encryptedFilesPutBack_.clear();
  // The switches say which steps the run takes; a table or column that one of them needs and the
  // database lacks ends the run here, before any file is decrypted or read and any row written.
  ConfigureInterfaceTab();  // also reads the switch table afresh
  // The journal is the run's own table: one made by an earlier version is brought up to date
  // before the check, which then finds it whole.
  EnsureImportedFileJournal(DataModule1->AdsConnection1);
  EnsureEncryptedFileRecord(DataModule1->AdsConnection1);
  CheckImportSchema();
  OpenLogDatasets();  // "delete from LOG", the LOG query reopened
  State.LogFilesToMail.clear();
  // Every file set of this database run prints its error listing to this one name; the file lists
  // never change the process's folder, so the dispatcher writes it into the import folder.
  State.ReportOutputFile = FileSetErrorListingName(RunClock());

  const ImportSwitches& sw = State.Switches;
  QString prefix;
  State.ComId2.clear();
  if (sw.exists(QStringLiteral("COMID"))) prefix = sw.value(QStringLiteral("COMID"));
  if (sw.exists(QStringLiteral("COMPID"))) State.ComId2 = sw.value(QStringLiteral("COMPID"));

  DecryptInputFiles();
  RunImportForDatabase(prefix);
}

// The console tool beside the executable takes precedence; otherwise GnuPG decrypts the files of
// PGPFILES with the settings of PGPSETUP's first row. Without either the status stays as it was.
// Every file that fails is kept in PgpFailures: the run names it in its logs, gives it an error
// row and ends with exit status 2; the other files go on.
void ImportSession::DecryptInputFiles() {
  State.PgpFailures.clear();
  State.PgpSettingNote.clear();
  State.DecryptedFiles.clear();
  State.DecryptedPlaces.clear();
  State.EncryptedFilesNotDecrypted.clear();
  State.DecryptedByConsoleTool = false;
  State.EncryptedFilesPassedOver.clear();
  State.DecryptionNotes.clear();
  decryptedAlreadyImported_.clear();
  const QString programFolder = ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolder;
  const QString tool = QDir(programFolder).filePath(QStringLiteral("pgputility/ConsoleAppPGPTool.exe"));
  if (QFileInfo(tool).isFile()) {
    State.DecryptedByConsoleTool = true;
    const int code = RunProcess(tool, {QString()}, QFileInfo(tool).path(), true);
    State.PgpStatus = tool + QStringLiteral(" Status : ") + QString::number(code);
    if (code != 0) {
      PgpFileResult failed;
      failed.inputFile = tool;
      failed.exitCode = code;
      failed.status = QString::number(code);
      State.PgpFailures << failed;
    }
    return;
  }
  const ImportSwitches& sw = State.Switches;
  if (!sw.exists(QStringLiteral("PGPFILES"))) return;

  bindDataset(AdsTablePGPSETUP);
  AdsTablePGPSETUP.Close();
  AdsTablePGPSETUP.TableName = QStringLiteral("PGPSETUP");
  AdsTablePGPSETUP.Open();
  AdsTablePGPSETUP.First();
  const QString exePath = AdsTablePGPSETUP.FieldByName(QStringLiteral("PGPExePath")).AsString();
  const QString keyId = AdsTablePGPSETUP.FieldByName(QStringLiteral("clientPublicKeyId")).AsString();
  // The pass phrase goes to the tool whole, blanks at its ends included: a dataset gives text
  // without trailing blanks, so it is read from the table's first row as stored.
  const QString passPhrase =
      dataModule().AdsConnection1.scalar(QStringLiteral("SELECT \"PassPhrase\" FROM \"PGPSETUP\" ORDER BY ROWID LIMIT 1")).toString();
  const QString outputTo = AdsTablePGPSETUP.FieldByName(QStringLiteral("outputTo")).AsString();
  AdsTablePGPSETUP.Close();

  const QString mask = LocalPath(sw.value(QStringLiteral("PGPFILES")));
  // The step lists the encrypted files through FileListBox1, which keeps their folder.
  QString pgpFolder;
  const QStringList pgpFiles = ListMaskFiles(mask, &pgpFolder);
  FileListBox1.setDirectory(pgpFolder);
  // An entry of the record stands for its encrypted file while the file is there: whether or not
  // any is listed now, the entries of those gone end before anything is decided on them.
  NoteEncryptedFilesGoneFrom(pgpFolder, pgpFiles);
  PgpOptions options = EncryptedDeliveryOptions(LocalPath(outputTo));
  options.decryptDeadlineMs = PgpDecryptDeadlineSeconds() * 1000;
  // A deadline given but unusable is named where the administrator looks, not passed over.
  const QString timeoutSetting = ReadSetting(QStringLiteral("SETTING"), QStringLiteral("PGPTIMEOUT")).trimmed();
  bool timeoutIsNumber = false;
  if (!timeoutSetting.isEmpty() && (timeoutSetting.toInt(&timeoutIsNumber) <= 0 || !timeoutIsNumber))
    State.PgpSettingNote = QStringLiteral("Setting SETTING/PGPTIMEOUT '") + timeoutSetting +
                           QStringLiteral("' is not a positive whole number of seconds; each decryption may take 120 seconds");
  options.decrypting = [] {
    TestStopPoint("decrypting");
    TestPausePoint("decrypting");
  };
  options.decrypted = [] {
    TestStopPoint("decrypted");
    TestPausePoint("decrypted");
  };
  // A file at an output's name is never written over: decrypted again (a run stopped before its
  // tidying left the encrypted file) into its very bytes, it is that file's output and stays the
  // file it is, which a database that imported it knows by its inode; with other bytes it is
  // another delivery, read as any file there, and the encrypted file waits for a run that finds the
  // name free. Nothing is lost, so that is no failure. (The step's own earlier output that every
  // database has read gives way, and an encrypted file already imported is not decrypted again:
  // EncryptedDeliveryOptions.)
  QString status;
  const QList<PgpFileResult> results =
      DecryptPgpFiles(mask, LocalPath(exePath), keyId, passPhrase, LocalPath(outputTo), status, options);
  RecordDecryptions(LocalPath(outputTo), results);
  int failed = 0;
  for (const PgpFileResult& r : results) {
    const auto file = ImportRunState::DecryptedFileKey(r.input.Identity);
    if (!r.passedOver.isEmpty()) {
      continue;  // RecordDecryptions
    } else if (!r.ok()) {
      ++failed;
      State.PgpFailures << r;
      if (r.input.Identity.valid())
        State.EncryptedFilesNotDecrypted[file] = QStringLiteral("failed: ") + DecryptionFailure(r);
    } else if (r.outputTaken) {
      State.EncryptedFilesNotDecrypted[file] =
          QStringLiteral("not decrypted: its output's name ") + r.outputFile +
          QStringLiteral(" holds another file, read as any file there; a run that finds the name free decrypts it");
    } else if (r.input.valid()) {
      State.DecryptedFiles[file] = r.input;
      State.DecryptedPlaces.insert(ImportRunState::PlaceOf(r.inputFile));
    }
  }
  // The status names the failures: the last file's "0" must not hide an earlier file's failure.
  if (failed > 0)
    status = QStringLiteral("%1 of %2 files failed (first: %3)").arg(failed).arg(results.size()).arg(State.PgpFailures.first().status);
  State.PgpStatus = exePath + QStringLiteral(" Status : ") + status;
}

// The deadline of each file's decryption, in seconds: [SETTING] PGPTIMEOUT of the settings file,
// 120 when it is absent or not a positive number. The pause after each file does not count.
int ImportSession::PgpDecryptDeadlineSeconds() const {
  bool ok = false;
  const int seconds = ReadSetting(QStringLiteral("SETTING"), QStringLiteral("PGPTIMEOUT")).trimmed().toInt(&ok);
  return ok && seconds > 0 ? seconds : 120;
}

// Each file the decryption step failed on: a line in the system log and the run log with its exit
// code and the tool's own reason, a forced error row, and a failed file in the run's ledger (exit
// status 2).
void ImportSession::ReportPgpFailures() {
  for (const PgpFileResult& r : State.PgpFailures) {
    QString line = QStringLiteral("PGP decryption failed : ") + r.inputFile + QStringLiteral(" Exit code : ") +
                   QString::number(r.exitCode) + QStringLiteral(" Status : ") + r.status;
    if (!r.reason.isEmpty() && r.reason != r.status) line += QStringLiteral(" Reason : ") + r.reason;
    AppendLogLine(State.SystemLogFile, line);
    AppendLogLine(State.RunLogFile, line);
    WriteErrorLog(line, r.inputFile, true, QStringLiteral("ERROR"));
    State.HubFiles.recordFailure(r.inputFile, DecryptionFailure(r));
  }
}

// ---------------------------------------------------------------------------------------------

void ImportSession::RunImportForDatabase(const QString& Prefix) {
  CreateRulesEngine();
  try {
    if (!AdsTableDefault.Active()) AdsTableDefault.Open();
  } catch (const std::exception&) {
    // The default-value rules are optional: a database without them imports all the same.
  }

  int step = 0;  // how far the run got, for the failure message
  try {
    const ImportSwitches& sw = State.Switches;
    if (!sw.exists(QStringLiteral("LOGDIR"))) throw RunFailure(QStringLiteral("Undefined LOGDIR parameter!"));
    const QString logDir = sw.value(QStringLiteral("LOGDIR"));
    const bool mailLog = !sw.is(QStringLiteral("MAIL_LOG"), QStringLiteral("NO"));

    State.RunLogName.clear();
    State.HeaderNotYes = true;
    State.RowValues.resize(40);  // entries already there keep their text
    TDataModule1& dm = dataModule();
    State.PeriodText = QString::number(dm.HostPeriod());

    // The run user's error rows of an earlier run go; LOGFILE then collects this run's.
    dm.AdsConnection1.execSql(QStringLiteral("DELETE FROM ERRORLOG WHERE USERID=:USERID"),
                              {{QStringLiteral("USERID"), dm.HostUserId()}});
    OpenLogDatasets();
    OpenImporterDatasets();

    // The system log: one per database run, also when there is nothing to import.
    step = 4455;
    State.SystemLogName = SystemLogFileName(logDir, RunClock());
    step = 4458;
    CreateTextLog(State.SystemLogFile, State.SystemLogName);
    State.LogNamesOfRun << State.SystemLogName;
    step = 4460;
    AppendLogLine(State.SystemLogFile, QStringLiteral("Start Auto program Datetime : ") + LogTimeStamp(RunClock()));
    RemoveLeftoverWorkFiles(Prefix);

    step = 4462;
    if (sw.exists(QStringLiteral("IMPORTDIR"))) {
      const QString importDir = sw.value(QStringLiteral("IMPORTDIR"));
      // A mistyped or unmounted folder is not an empty one: nothing could be imported.
      if (!QFileInfo(LocalPath(importDir)).isDir())
        throw RunFailure(QStringLiteral("Import folder does not exist : ") + importDir + QStringLiteral(" (INTERFAC/IMPORTDIR)"));
      FileListBox1.setDirectory(importDir);
      FileListBox2.setDirectory(importDir);
      AppendLogLine(State.SystemLogFile, QStringLiteral("FileListBox1.Directory : ") + importDir);
      RefuseOddEntries(LocalPath(importDir));
      // Before any file is read, every run (also one with nothing to import) closes the entries of
      // the files that are gone: a run stopped after it deleted a file and before it closed the
      // file's entry must not make the next delivery of that name and those bytes pass unread.
      EnsureImportedFileJournal(dm.AdsConnection1);
      // A file a stopped deletion left aside is not gone: it is deleted, or back, before then.
      FinishStoppedDeletions(Prefix, dm.AdsConnection1);
      CloseEntriesMissingFrom(dm.AdsConnection1, LocalPath(importDir));
    }
    const QString mask = sw.exists(QStringLiteral("IMPORTFILES"))
                             ? sw.value(QStringLiteral("IMPORTFILES"))
                             : ImportFolder() + u'/' + Prefix + QStringLiteral("_EEMaster_*.txt");
    FileListBox1.setMask(mask);
    AppendLogLine(State.SystemLogFile, QStringLiteral("FileListBox1.mask : ") + mask);
    listingDatabases_.push_back({dm.AdsConnection1.ConnectPath, ImportFolder(), HubFileMasks(Prefix), CareerFileOfId2()});
    State.BackupDirOfDatabase[dm.AdsConnection1.ConnectPath] = sw.value(QStringLiteral("BACKUPDIR"));
    if (sw.isYes(QStringLiteral("SORT_IMPORTFILE"))) {
      SortImportFiles();
      FileListBox2.setDirectory(FileListBox1.Directory());
    }
    AppendLogLine(State.SystemLogFile, QStringLiteral("PGP encrytion Status : ") + State.PgpStatus +
                                           QStringLiteral(" Datetime :") + LogTimeStamp(RunClock()));
    if (!State.PgpSettingNote.isEmpty()) AppendLogLine(State.SystemLogFile, State.PgpSettingNote);
    for (const QString& note : State.DecryptionNotes) AppendLogLine(State.SystemLogFile, note);
    const QString countLine = QStringLiteral("Import File Count: ") + QString::number(FileListBox1.Count());
    filesListed_ += FileListBox1.Count();
    AppendLogLine(State.SystemLogFile, countLine);
    WriteLogLine(countLine);

    // The files whose rows a stopped run already stored are found whether or not an employee file
    // is still listed: a run stopped late in its deletion has deleted the employee files and left
    // the rest of their sets, which must go as read, not stay unread with their entries standing.
    FindAlreadyImportedFiles();
    PassDecryptedOutputsAlreadyImported();
    // A run whose decryption failed has a run log and error rows even when nothing was decrypted.
    if (FileListBox1.Count() > 0 || !State.PgpFailures.isEmpty() || !alreadyImportedFiles_.isEmpty()) {
      const QString runLogName = RunLogFileName(logDir, RunClock());
      step = 4466;
      State.RunLogName = runLogName;
      step = 4470;
      CreateTextLog(State.RunLogFile, runLogName);
      State.LogNamesOfRun << runLogName;
      if (sw.exists(QStringLiteral("PGPFILES")))
        AppendLogLine(State.RunLogFile, QStringLiteral("PGP encrytion Status : ") + State.PgpStatus +
                                            QStringLiteral(" Datetime :") + LogTimeStamp(RunClock()));
      if (!State.PgpSettingNote.isEmpty()) AppendLogLine(State.RunLogFile, State.PgpSettingNote);
      ReportPgpFailures();
      step = 4471;
      AppendLogLine(State.RunLogFile, QStringLiteral("Start Import routine. Datetime :") + LogTimeStamp(RunClock()));

      step = 4474;
      LeaveOutFilesOfOtherSets(FileListBox1);
      // Files already imported, or sent again, form no set of the delivery: with no employee file
      // of its own left, the delivery has no set left to read (a file of another kind that stays
      // is read as a run over the folder without those files would: not at all).
      const bool employeeFilesListed = FileListBox1.Count() > 0;
      const int sets = employeeFilesListed || !State.PgpFailures.isEmpty() ? CountFileSets() : 0;
      // The sets go on from those of the stopped run whose files stand, numbered as one run.
      State.FileLoopId = alreadyImportedSets_;
      ImportFileSets(sets, Prefix);
      ImportFilesSentAgain(Prefix);
      PassAlreadyImportedFiles();

      WriteLogLine(QStringLiteral("upload completed"));
      NoteDecryptedOutputsRead();
      TidyImportFolder();

      // A listing cannot be appended to: one whose name an earlier database of this run took in the
      // same second takes the next free second instead, in the same name format.
      QDateTime listingTime = RunClock();
      State.ReportOutputFile = RunErrorListingName(logDir, listingTime);
      while (State.LogNamesOfRun.contains(State.ReportOutputFile)) {
        listingTime = listingTime.addSecs(1);
        State.ReportOutputFile = RunErrorListingName(logDir, listingTime);
      }
      if (ErrorLogRowCount() > 0) {
        QString error;
        if (!PrintErrorListing(State.ReportOutputFile, &error)) throw RunFailure(error);
        State.LogNamesOfRun << State.ReportOutputFile;
        AppendLogLine(State.RunLogFile, QStringLiteral("Log file created. Filename : ") + State.ReportOutputFile);
      } else {
        AppendLogLine(State.RunLogFile, QStringLiteral("Import data completed"));
      }

      CloseProgress();
      step = 4534;
      State.RunLogFile.close();

      step = 4536;
      QString mailResult;
      if (mailLog) {
        WriteLogLine(QStringLiteral("BEFORE EMAIL SEND"));
        MailRunLogs(State.RunLogName, mailResult);
        WriteLogLine(QStringLiteral("AFTER EMAIL SEND"));
      }
      step = 4539;
      AppendLogLine(State.SystemLogFile, mailResult, true);
      step = 4541;
      AppendLogLine(State.SystemLogFile, QStringLiteral("End Auto program Datetime : ") + LogTimeStamp(RunClock()));
      step = 4545;
    } else {
      MoveEncryptedFilesPassedOver();
      NameEncryptedFilesLeft();
    }
  } catch (const std::exception& e) {
    // The run log and the rule engine go now; the system log stays open so that the driver's
    // failure handling can write the message into it before it closes it.
    if (State.RunLogFile.isOpen()) State.RunLogFile.close();
    ReleaseRulesEngine();
    try {
      FlushLogLines();
    } catch (const std::exception&) {
      // The failure being reported matters more than the progress lines held back.
    }
    throw RunFailure(FailureText(e) + QStringLiteral(" Line ") + QString::number(step));
  }

  WriteLogLine(QStringLiteral("DELETEFILES"));
  FlushLogLines();  // LOG holds the whole run when it ends
  State.SystemLogFile.close();
  ReleaseRulesEngine();
}

// One file set: its files are named in the run log, handed to the dispatcher and reported with
// what became of each. Its rows are written in one transaction: a failure takes back everything
// the set wrote (sets committed before it stay) and then ends the run, which keeps its files.
// When the set's employee file failed, the set's files about employees stay for the next run,
// which reads them with that file again.
void ImportSession::ImportFileSet() {
  const FileSetNames& files = State.Files;
  // Every file of the set is named, of every kind: the six of the employee's set first, then the
  // second leave file, approvals, carried-forward balances and the masters.
  const QList<std::pair<const QString*, QString>> logged = {
      {&files.Employee, QStringLiteral("Employee")}, {&files.Career, QStringLiteral("Career")},
      {&files.FixedAllowance, QStringLiteral("Allowance")}, {&files.OneTimeAllowance, QStringLiteral("Onetime")},
      {&files.Leave, QStringLiteral("Leave")}, {&files.Family, QStringLiteral("Family")},
      {&files.LeaveFile, QStringLiteral("Leave 2")}, {&files.Approval, QStringLiteral("Leave Approval")},
      {&files.CarriedForward, QStringLiteral("Leave C/F Balance")},
      {&files.AllowanceMaster, QStringLiteral("Allowance Master")}, {&files.CodeMaster, QStringLiteral("Code Master")}};
  for (const auto& [name, what] : logged)
    if (!name->isEmpty())
      AppendLogLine(State.RunLogFile, QStringLiteral("Load Import ") + what + QStringLiteral(" Filename : ") + *name);

  State.FileOutcomes.clear();
  // Each file of the set is opened here, once: its journal key, both passes' readers and the
  // checks before the commit all take that open file.
  SetHubFiles::Scope openFiles(State.SetFiles);
  db::Connection& connection = dataModule().AdsConnection1;
  FileSetNames& set = State.Files;
  const QList<QString*> slotNames = {&set.Employee,        &set.Career,       &set.FixedAllowance,
                                     &set.OneTimeAllowance, &set.Leave,        &set.Family,
                                     &set.LeaveFile,        &set.Approval,     &set.CarriedForward,
                                     &set.AllowanceMaster,  &set.CodeMaster};
  // A file whose rows a committed set of an earlier run holds (that run was stopped before it
  // deleted it) is not imported again: it counts as read, and is copied, backed up and deleted.
  std::vector<std::pair<QString*, QString>> alreadyImported;
  std::map<QString, ImportedFileKey> keys;
  for (QString* slot : slotNames) {
    const QString name = withoutQuotes(*slot);
    if (name.isEmpty() || keys.count(name)) continue;
    const SetHubFile& file = State.SetFiles.open(name);
    keys[name] = file.File && file.Read.valid() ? ImportedFileKeyOf(*file.File, file.Read.Sha256) : ImportedFileKey{};
  }
  for (QString* slot : slotNames) {
    const QString name = withoutQuotes(*slot);
    const ImportedFileKey& key = keys[name];
    if (name.isEmpty() || importedThisRun_.count({key.Name, key.Hash}) || !WasImported(connection, key)) continue;
    AppendLogLine(State.RunLogFile, QStringLiteral("Already imported, not imported again : ") + name);
    WriteLogLine(QStringLiteral("Already imported, not imported again : ") + name);
    // The file goes as read: its copy, backup and deletion are held to the bytes found imported.
    State.HubFiles.recordRead(name, State.SetFiles.open(name).Read);  // what it held when the set opened it
    alreadyImported.emplace_back(slot, *slot);
    slot->clear();
  }
  const bool anyToImport = std::any_of(slotNames.begin(), slotNames.end(), [](const QString* n) { return !n->isEmpty(); });

  connection.beginTransaction();
  QStringList journaled;
  try {
    if (anyToImport) ProcessFileSet();
    // What the set stores came from its open files: each must still be the file at its name, as
    // it was opened, when the set commits.
    if (const auto [changed, why] = State.SetFiles.firstChanged(); !changed.isEmpty()) FailSetOfChangedFile(changed, why);
    // The files read whole go into the journal with the set's rows; the files kept for the next
    // run are read again then, so they are not.
    const QStringList heldBack = FilesHeldBackAfterFailedEmployeeFile();
    for (QString* slot : slotNames) {
      const QString name = withoutQuotes(*slot);
      if (name.isEmpty() || FileOutcome(name) != kFileRead || heldBack.contains(name) ||
          importedThisRun_.count({keys[name].Name, keys[name].Hash}))
        continue;
      RecordImported(connection, keys[name], State.FileLoopId);
      journaled << name;
    }
    TestStopPoint("before-commit");
    connection.commit();
    TestStopPoint("after-commit");
    for (QString* slot : slotNames) {
      const QString name = withoutQuotes(*slot);
      if (name.isEmpty() || FileOutcome(name) != kFileRead) continue;
      State.HubFiles.recordReadFor(name, connection.ConnectPath);
      if (keys[name].valid()) importedThisRun_.insert({keys[name].Name, keys[name].Hash});
    }
  } catch (...) {
    // Whatever nested units the failure left open go with the set's own.
    try {
      while (connection.inTransaction()) connection.rollback();
    } catch (const std::exception&) {
      // The failure that ended the set is the one to report; the engine ends the transaction.
    }
    for (auto& [slot, name] : alreadyImported) *slot = name;
    for (const QString* name : slotNames)
      if (!name->isEmpty()) State.HubFiles.recordFailure(withoutQuotes(*name), QStringLiteral("its file set failed"));
    throw;
  }
  for (auto& [slot, name] : alreadyImported) {
    *slot = name;
    State.FileOutcomes[withoutQuotes(name)] = kFileRead;
    State.HubFiles.recordOutcome(withoutQuotes(name), kFileRead);
    State.HubFiles.recordReadFor(withoutQuotes(name), connection.ConnectPath);
    journaled << withoutQuotes(name);
  }
  journaledFiles_[connection.ConnectPath] << journaled;

  for (const auto& [name, what] : logged)
    if (!name->isEmpty())
      AppendLogLine(State.RunLogFile, QStringLiteral("Uploaded Import ") + what + QStringLiteral(" Filename : ") + *name +
                                          FileOutcome(*name));
  HoldBackSetAfterFailedEmployeeFile();
}

// A set whose employee file failed: its rows of employees not yet on file were refused, so the
// files about them are kept and the next run reads them again with the employee file. The masters
// are about no employee and go their own way.
void ImportSession::HoldBackSetAfterFailedEmployeeFile() {
  for (const QString& file : FilesHeldBackAfterFailedEmployeeFile()) {
    State.HubFiles.holdBack(file, QStringLiteral("its set's employee file failed"));
    AppendLogLine(State.RunLogFile, QStringLiteral("Kept for the next run : ") + file +
                                        QStringLiteral(" (its set's employee file failed)"));
  }
}

QStringList ImportSession::FilesHeldBackAfterFailedEmployeeFile() const {
  const FileSetNames& files = State.Files;
  QStringList held;
  if (files.Employee.isEmpty() || FileOutcome(files.Employee) != kFileFailed) return held;
  const QString employeeFile = withoutQuotes(files.Employee);
  for (const QString* name : {&files.Career, &files.FixedAllowance, &files.OneTimeAllowance, &files.Leave, &files.Family,
                              &files.LeaveFile, &files.Approval, &files.CarriedForward}) {
    const QString file = withoutQuotes(*name);
    if (!file.isEmpty() && file != employeeFile) held << file;
  }
  return held;
}

// Every database of the run closes the entries of its journaled files that are gone now (the
// deletion has run). A database that cannot be reached fails the run: its entries would make the
// next delivery of those files pass unread.
void ImportSession::CloseJournalOfGoneFiles() {
  for (const auto& [path, files] : journaledFiles_) WithJournalOf(path, [&](db::Connection& c) { CloseEntriesOfGoneFiles(c, files); });
  journaledFiles_.clear();
}

void ImportSession::WithJournalOf(const QString& Database, const std::function<void(db::Connection&)>& Use) {
  db::Connection& current = dataModule().AdsConnection1;
  if (current.IsConnected() && current.ConnectPath == Database) {
    Use(current);
    return;
  }
  db::Connection other;
  other.ConnectPath = Database;
  other.connect();
  Use(other);
  other.disconnect();
}

QStringList ImportSession::DatabasesJournaling(const QString& File) const {
  const QString name = QFileInfo(File).fileName();
  QStringList databases;
  for (const auto& [database, files] : journaledFiles_)
    if (std::any_of(files.begin(), files.end(), [&](const QString& f) { return QFileInfo(f).fileName() == name; }))
      databases << database;
  return databases;
}

std::vector<ImportedFileKey> ImportSession::FilesOthersBeganDeleting(const QString& Except) {
  if (!deletionsBegun_) {
    auto begun = std::make_shared<std::map<QString, std::vector<ImportedFileKey>>>();
    for (const QString& database : runDatabases_) {
      try {
        WithJournalOf(database, [&](db::Connection& c) { (*begun)[database] = FilesBeingDeleted(c); });
      } catch (const std::exception&) {
        // A database that cannot be opened ends the run when its turn comes; until then it has
        // begun no deletion that this run knows of.
      }
    }
    deletionsBegun_ = begun;
  }
  std::vector<ImportedFileKey> files;
  for (const auto& [database, entries] : *deletionsBegun_)
    if (database != Except) files.insert(files.end(), entries.begin(), entries.end());
  return files;
}

QString ImportSession::FileOutcome(const QString& fileName) const {
  const auto it = State.FileOutcomes.find(withoutQuotes(fileName));
  return it == State.FileOutcomes.end() ? kFileSkipped : it->second;
}

// The datasets the importers use, on the database just connected.
void ImportSession::OpenImporterDatasets() {
  for (db::Table* t : {&AdsTableEmpserv, &AdsTableEmpAllw, &TableUserAudit}) {
    t->Close();
    t->Open();
  }
  if (!AdsQueryCodeMap.sqlText().isEmpty()) {
    AdsQueryCodeMap.Close();
    AdsQueryCodeMap.Open();
  }
  for (db::Table* t : {&dataModule().AdsTablePara, &wwTablecost, &AdsTableBank, &AdsTableCode, &wwTableCoPayGrpWeeklySetup,
                       &wwTableEmpWeeklySetup, &wwTableGroup, &wwTablePH, &AdsTableEmpMISC,
                       &AdsTableEmploymt, &AdsTableEmpBank, &AdsTableCareer, &AdsTableEmp})
    if (!t->Active()) t->Open();
}

// ---------------------------------------------------------------------------------------------
// File discovery

QString ImportSession::ImportFolder() const {
  return FileListBox1.Directory().isEmpty() ? QDir::currentPath() : FileListBox1.Directory();
}

QDateTime ImportSession::RunClock() const { return Clock ? Clock() : QDateTime::currentDateTime(); }

int ImportSession::CountMaskFiles(const QString& Mask) {
  FileListBox2.setMask(Mask);
  LeaveOutFilesOfOtherSets(FileListBox2);
  return FileListBox2.Count();
}

QString ImportSession::GetNthFile(const QString& Mask, int Index) {
  FileListBox2.setMask(Mask);
  LeaveOutFilesOfOtherSets(FileListBox2);
  return Index < FileListBox2.Count() ? FileListBox2.FullName(Index) : QString();
}

void ImportSession::ImportFileSets(int Sets, const QString& Prefix) {
  for (int i = 0; i < Sets; ++i) {
    FormFileSet(i, Prefix);
    // The set's files stay open until they are copied: each copy is of the file that was read.
    SetHubFiles::Scope openFiles(State.SetFiles);
    ImportFileSet();
    CopyProcessedFiles();
    AppendLogLine(State.RunLogFile, kSeparatorLine);
  }
}

// The files the hub sent again at the names of files already imported, after a run stopped before
// it deleted them, came after the whole delivery: they are imported after its sets, as a run over a
// folder holding only them forms its sets (numbered on from this run's), so that the database ends
// as a run never stopped followed by a run over what was sent again.
void ImportSession::ImportFilesSentAgain(const QString& Prefix) {
  if (sentAgainNames_.empty()) return;
  formingSetsSentAgain_ = true;
  FileListBox1.Update();
  if (State.Switches.isYes(QStringLiteral("SORT_IMPORTFILE"))) SortImportFiles();
  LeaveOutFilesOfOtherSets(FileListBox1);
  ImportFileSets(FileListBox1.Count() > 0 || !State.PgpFailures.isEmpty() ? CountFileSets() : 0, Prefix);
  formingSetsSentAgain_ = false;
  sentAgainNames_.clear();
}

// As many sets as the largest of the employee, fixed-allowance and career file counts; the
// employee files of the default pattern alone form none.
int ImportSession::CountFileSets() {
  const ImportSwitches& sw = State.Switches;
  int sets = 0;
  for (const char* key : {"IMPORTFILES", "FIXED_ALLOWANCE_AUTO", "CAREER_FILE_AUTO"}) {
    const QString k = QString::fromLatin1(key);
    if (sw.exists(k)) sets = std::max(sets, CountMaskFiles(sw.value(k)));
  }
  return sets;
}

void ImportSession::FormFileSet(int Index, const QString& Prefix) {
  const ImportSwitches& sw = State.Switches;
  FileSetNames& files = State.Files;
  files.Employee = FileListBox1.Count() > Index ? FileListBox1.FullName(Index) : QString();
  ++State.FileLoopId;

  if (sw.exists(QStringLiteral("EMP_FILE")) || sw.exists(QStringLiteral("EMP_FILE_PELLAW"))) {
    // Each set holds only its employee file; the other boxes keep what they hold.
  } else if (sw.exists(QStringLiteral("EMP_FILE_AUTO"))) {
    if (sw.is(QStringLiteral("EMPLOYEE"), QStringLiteral("SKIP"))) files.Employee.clear();
    const QList<std::pair<const char*, QString*>> masks = {
        {"CAREER_FILE_AUTO", &files.Career},     {"FIXED_ALLOWANCE_AUTO", &files.FixedAllowance},
        {"ONETIME_ALLOW_AUTO", &files.OneTimeAllowance}, {"LEAVE_AUTO", &files.Leave},
        {"FAMILY_AUTO", &files.Family},          {"LEAVE_AUTO2", &files.LeaveFile},
        {"BF_AUTO", &files.CarriedForward},      {"ALLOWANCE_MASTER_AUTO", &files.AllowanceMaster},
        {"CODE_MASTER_AUTO", &files.CodeMaster}};
    for (const auto& [key, name] : masks) {
      const QString k = QString::fromLatin1(key);
      if (sw.exists(k)) *name = GetNthFile(sw.value(k), Index);
    }
  } else {
    // Sibling files carry the employee file's day: PREFIX_EEMaster_YYYYMMDDHHNNSS.txt (a "C14"
    // prefix is three characters long, any other four).
    const QString name = QFileInfo(files.Employee).fileName();
    const QString stamp = name.startsWith(QStringLiteral("C14")) ? MidStr(name, 14, 14) : MidStr(name, 15, 14);
    const QString day = stamp.left(8);
    const QString folder = ImportFolder() + u'/' + Prefix;
    files.Career = GetNthFile(folder + QStringLiteral("_CPro_") + day + QStringLiteral("*.TXT"), Index);
    files.FixedAllowance = GetNthFile(folder + QStringLiteral("_Allowance_") + day + QStringLiteral("*.TXT"), Index);
    files.Leave = GetNthFile(folder + QStringLiteral("_Leave_") + day + QStringLiteral("*.TXT"), Index);
    // A link or a name that is not UTF-8 stays in its set, to be refused there, never skipped.
    for (QString* name : {&files.Employee, &files.Career, &files.FixedAllowance, &files.Leave}) {
      const files::Kind kind = files::KindOf(*name);
      if (kind == files::Kind::Missing || kind == files::Kind::Directory) name->clear();
    }
  }

  for (QString* name : {&files.Career, &files.FixedAllowance, &files.Leave}) *name = withoutQuotes(*name);
  if (View) View->fileSetFormed(files);
}

// The masks that FormFileSet takes a set's files by, under the same switches: the employee
// files', the kinds' (EMP_FILE_AUTO) and the siblings' (without any of the three EMP_FILE
// switches). The career file that ID2 names is a name, not a mask: CareerFileOfId2.
QStringList ImportSession::HubFileMasks(const QString& Prefix) const { return HubFileMasksOf(State.Switches, ImportFolder(), Prefix); }

QStringList ImportSession::HubFileMasksOf(const ImportSwitches& sw, const QString& importFolder, const QString& Prefix) {
  QStringList masks;
  for (const char* key : kSetMaskSwitches)
    if (const QString k = QString::fromLatin1(key); sw.exists(k)) masks << sw.value(k);
  if (!sw.exists(QStringLiteral("IMPORTFILES"))) masks << importFolder + u'/' + Prefix + QStringLiteral("_EEMaster_*.txt");
  if (!sw.exists(QStringLiteral("EMP_FILE")) && !sw.exists(QStringLiteral("EMP_FILE_PELLAW")) && !sw.exists(QStringLiteral("EMP_FILE_AUTO")))
    for (const char* kind : {"_CPro_", "_Allowance_", "_Leave_"}) masks << Prefix + QString::fromLatin1(kind) + QStringLiteral("*.TXT");
  return masks;
}

QString ImportSession::CareerFileOfId2() const { return withoutQuotes(State.Switches.value(QStringLiteral("ID2"))); }

// The list's names in ascending order without regard to letter case.
void ImportSession::SortImportFiles() {
  QStringList names = FileListBox1.Items();
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  FileListBox1.setItems(names);
}

// Copies of the set's files go to PROCESSEDFOLDER; a failed copy is an error row, the file stays
// in the import folder (the ledger keeps it from the deletion) and the run goes on. A copy counts
// only once it has been read back with the bytes that were imported (for a file no reader read,
// with the bytes its set opened). A file changed since it was read is not copied (the copy is held
// to those bytes as it is written): its copy would not be what was imported. A file refused as a
// link, not a regular file or not UTF-8 by name is never copied; a link at the copy's name is
// refused, never written through.
void ImportSession::CopyProcessedFiles() {
  const ImportSwitches& sw = State.Switches;
  if (!sw.exists(QStringLiteral("PROCESSEDFOLDER"))) return;
  const QString folder = LocalPath(sw.value(QStringLiteral("PROCESSEDFOLDER")));
  const FileSetNames& f = State.Files;
  for (const QString* name : {&f.Employee, &f.Career, &f.FixedAllowance, &f.OneTimeAllowance, &f.Leave, &f.Family,
                              &f.LeaveFile, &f.CarriedForward, &f.AllowanceMaster, &f.CodeMaster})
    CopyProcessedFile(withoutQuotes(*name), folder, State.SetFiles.find(withoutQuotes(*name)));
}

void ImportSession::CopyProcessedFile(const QString& source, const QString& folder, const SetHubFile* opened) {
  if (source.isEmpty() || !files::RefusalReason(source).isEmpty()) return;
  const QString target = folder + u'/' + QFileInfo(source).fileName();
  TestPausePoint("before-copy");
  // The copy is of the file the run opened and read, through that open file: whatever its name
  // names by now (a delivery renamed over it) is never what the processed folder gets. Its bytes
  // are held, as they are copied, to those the run read (or, of a file no reader read, to those
  // its set opened), and the copy counts only once it is read back with them.
  std::shared_ptr<files::OpenFile> file = opened ? opened->File : nullptr;
  QByteArray read = opened && opened->Read.valid() ? opened->Read.Sha256 : QByteArray();
  if (const HubFileRecord* r = State.HubFiles.find(source); read.isEmpty() && r && r->Read.valid()) read = r->Read.Sha256;
  QString error;
  if (!file) file = files::OpenFile::open(source, &error);
  if (file && read.isEmpty()) read = file->sha256(&error);
  bool otherBytes = false;
  bool verified = file && !read.isEmpty() && files::CopyOpenFile(*file, target, read, &error, &otherBytes);
  if (otherBytes) {
    State.HubFiles.recordFailure(source, kChangedSinceRead);
    const QString line = QStringLiteral("File changed since it was read; not copied : ") + source;
    WriteErrorLog(line, source, true, QStringLiteral("ERROR"));
    AppendLogLine(State.RunLogFile, line);
    return;
  }
  if (verified) {
    const HubFileFingerprint copy = FingerprintOf(target);
    verified = copy.valid() && copy.Sha256 == read && State.HubFiles.holdsReadBytes(source, read);
  }
  State.HubFiles.recordCopy(source, verified);
  if (!verified) {
    WriteErrorLog(QStringLiteral("Copy File fail ") + target, target, true, QStringLiteral("ERROR"));
    AppendLogLine(State.RunLogFile, QStringLiteral("Copy File fail ") + target + (error.isEmpty() ? QString() : QStringLiteral(" : ") + error));
  }
}

// The files of the masks that form this database's sets whose rows a committed set of an earlier
// run holds (its journal entry stands: the file was not deleted since). A set formed with one of
// them would pair the other masks' files with the wrong ones, and a file of a later delivery could
// be read before the employee file it needs. A file at such a name that is not the file imported
// (the hub wrote it again, with the same bytes or others) came after the delivery whose sets the
// stopped run began: whatever its kind and whatever follows it, it is held back from that
// delivery's sets and read after them, in sets of its own, as a run over a folder holding only the
// files sent again would read them; the entry of the file it replaced is closed once the run is
// over, as the deletion of that file would have closed it. A file whose deletion another database
// of the run had begun (the very file its journal entry, noted as being deleted, stands for) goes
// with the files already imported: the stopped deletion had judged it, and had it not been stopped
// it would be gone.
void ImportSession::FindAlreadyImportedFiles() {
  alreadyImportedFiles_.clear();
  alreadyImportedRead_.clear();
  alreadyImportedNames_.clear();
  beingDeletedFiles_.clear();
  sentAgainNames_.clear();
  alreadyImportedSets_ = 0;
  const ImportSwitches& sw = State.Switches;
  db::Connection& connection = dataModule().AdsConnection1;
  // Only a file whose name has a standing entry, here or among the files another database was
  // deleting, can have been imported or be being deleted: no other is hashed.
  const std::set<QString> standing = StandingFileNames(connection);
  const std::vector<ImportedFileKey> beingDeleted = FilesOthersBeganDeleting(connection.ConnectPath);
  std::set<QString> deleting;
  for (const ImportedFileKey& entry : beingDeleted) deleting.insert(entry.Name);
  if (standing.empty() && deleting.empty()) return;
  const auto named = [](const std::set<QString>& names, const QString& name) {
    QString trimmed = name;  // the journal's text is stored without trailing blanks
    while (trimmed.endsWith(u' ')) trimmed.chop(1);
    return names.count(name) || names.count(trimmed);
  };
  FileListBox list;
  list.setDirectory(FileListBox1.Directory());
  for (const char* key : kSetMaskSwitches) {
    const QString k = QString::fromLatin1(key);
    if (!sw.exists(k)) continue;
    list.setMask(sw.value(k));
    for (int i = 0; i < list.Count(); ++i) {
      const QString file = list.FullName(i);
      const QString& name = list.Items().at(i);
      if (alreadyImportedNames_.count(name) || sentAgainNames_.count(name) || !(named(standing, name) || named(deleting, name)) ||
          !files::RefusalReason(file).isEmpty())
        continue;
      // The file is opened once: the key the journal is asked with and the fingerprint that its
      // copy, backup and deletion are later held to are of the same bytes.
      SetHubFile found;
      found.File = files::OpenFile::open(file, nullptr);
      if (!found.File) continue;
      found.Read = FingerprintOf(*found.File);
      if (!found.Read.valid()) continue;
      const ImportedFileKey fileKey = ImportedFileKeyOf(*found.File, found.Read.Sha256);
      alreadyImportedSets_ = std::max(alreadyImportedSets_, StandingFileSet(connection, fileKey));
      const bool imported = WasImported(connection, fileKey);
      const bool beingDeletedElsewhere =
          !imported && std::any_of(beingDeleted.begin(), beingDeleted.end(), [&](const ImportedFileKey& e) { return EntryStandsFor(e, fileKey); });
      if (!imported && !beingDeletedElsewhere) {
        if (!named(standing, name)) continue;
        sentAgainNames_.insert(name);
        // The file imported is gone from its name: its entry is closed when the run is over (or,
        // while it lies aside under a deletion's work name, once a run has deleted it there).
        journaledFiles_[connection.ConnectPath] << file;
        continue;
      }
      if (beingDeletedElsewhere) beingDeletedFiles_.insert(file);
      alreadyImportedFiles_ << file;
      alreadyImportedRead_[file] = found;
      alreadyImportedNames_.insert(name);
    }
  }
}

// While the sets of the stopped delivery are formed, neither the files already imported nor those
// sent again are listed; while the sets of the files sent again are formed, only they are.
void ImportSession::LeaveOutFilesOfOtherSets(FileListBox& list) const {
  if (alreadyImportedNames_.empty() && sentAgainNames_.empty()) return;
  QStringList kept;
  for (const QString& name : list.Items()) {
    const bool sentAgain = sentAgainNames_.count(name) > 0;
    if (formingSetsSentAgain_ ? sentAgain : !sentAgain && !alreadyImportedNames_.count(name)) kept << name;
  }
  if (kept.size() != list.Count()) list.setItems(kept);
}

// Each file found already imported counts as read by this database, as a set that named it would
// have had it: named in the run log, copied, and its entry closed once the deletion has taken it.
// So does a file whose deletion another database's run had begun, which this database never
// imported: the deletion takes it, and no entry of this journal is made for it.
void ImportSession::PassAlreadyImportedFiles() {
  if (alreadyImportedFiles_.isEmpty()) return;
  const ImportSwitches& sw = State.Switches;
  const QString folder = sw.exists(QStringLiteral("PROCESSEDFOLDER")) ? LocalPath(sw.value(QStringLiteral("PROCESSEDFOLDER"))) : QString();
  for (const QString& file : alreadyImportedFiles_) {
    const QString line = (beingDeletedFiles_.count(file) ? QStringLiteral("Deletion begun by an earlier run, not imported : ")
                                                         : QStringLiteral("Already imported, not imported again : ")) +
                         file;
    AppendLogLine(State.RunLogFile, line);
    WriteLogLine(line);
    // Held to the bytes found imported: a delivery put at the name since is neither copied nor
    // backed up nor deleted, but kept for a later run.
    const SetHubFile& found = alreadyImportedRead_[file];
    State.HubFiles.recordRead(file, found.Read);
    State.HubFiles.recordOutcome(file, kFileRead);
    State.HubFiles.recordReadFor(file, dataModule().AdsConnection1.ConnectPath);
    if (!folder.isEmpty()) CopyProcessedFile(file, folder, &found);
  }
  journaledFiles_[dataModule().AdsConnection1.ConnectPath] << alreadyImportedFiles_;
  AppendLogLine(State.RunLogFile, kSeparatorLine);
  alreadyImportedFiles_.clear();
  alreadyImportedRead_.clear();
  alreadyImportedNames_.clear();
  beingDeletedFiles_.clear();
}

// Links, files with a second name (which may be the database's own file) and anything else that
// is neither a file nor a folder in the import folder are hub files the run refuses: never read,
// copied or deleted; each is named in the system log and fails the run's ledger (exit status 2).
void ImportSession::RefuseOddEntries(const QString& importDir) {
  for (const files::Entry& e : files::ListFolder(importDir)) {
    if (e.kind == files::Kind::Directory || e.kind == files::Kind::Missing) continue;
    const QString path = QDir(importDir).filePath(e.name);
    const QString reason = files::RefusalReason(path);
    if (e.kind == files::Kind::Regular && (reason.isEmpty() || reason.startsWith(QStringLiteral("file name")))) continue;
    State.HubFiles.recordFailure(path, reason);
    AppendLogLine(State.SystemLogFile, QStringLiteral("refused: ") + path + QStringLiteral(" (") + reason + u')');
  }
}

}  // namespace vh
