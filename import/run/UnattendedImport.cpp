// The unattended import over the databases of the settings file: one or two databases
// ([PATH] DATAPATH and DATAPATH2), or every company database listed in MCOMPANY_INTERFACE; after
// the last database the zip backups and the deletion of the hub files that are safe to go.
#include "import/session/ImportSession.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <memory>

#include "core/FormatSettings.h"
#include "core/ProgBar.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "import/run/HubFileDeletion.h"
#include "import/run/ImportedFiles.h"
#include "import/run/RunLogs.h"
#include "menu/MainMenu.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/files/OpenFile.h"
#include "platform/files/RunLock.h"
#include "platform/files/SafeFiles.h"

namespace vh {

namespace {

// The drivers' own main menu: created hidden for the run and released however the run ends.
struct MenuRelease {
  void operator()(TFormMainSr* menu) const { menu->Release(); }
};
using HiddenMenu = std::unique_ptr<TFormMainSr, MenuRelease>;

TDataModule1& dataModule() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  return *DataModule1;
}

// A company code names a folder and a file below DATAPATH; it must not lead anywhere else.
bool validCompanyCode(const QString& code) {
  return !code.isEmpty() && code != u"." && code != u".." && !code.contains(u'/') && !code.contains(u'\\');
}
void checkCompanyCode(const QString& code) {
  if (!validCompanyCode(code))
    throw db::DbError(QStringLiteral("Invalid company code \"%1\" in MCOMPANY_INTERFACE").arg(code));
}

// The company's database below DATAPATH.
QString CompanyDatabasePath(const QString& root, const QString& code) {
  return LocalPath(root) + QStringLiteral("/COMPANY/") + code + u'/' + code + QStringLiteral(".ADD");
}

}  // namespace

bool ImportSession::RunUnattendedImport() {
  // The run goes on to its end whatever is pressed on its progress window: a loop of it stopped
  // part-way (a file's rows, the leave hand-over, the career passes) would leave its database
  // half done while the run went on past it.
  UnstoppableWork unstoppable;
  journaledFiles_.clear();
  deletionsBegun_.reset();
  decryptedDeliveries_.reset();
  notedThisRun_.clear();
  State.HubFiles.clear();
  State.KeptFiles.clear();
  State.LogNamesOfRun.clear();
  State.SystemLogName.clear();
  listingDatabases_.clear();
  runDatabases_.clear();
  databasesRun_.clear();
  databasesSkipped_.clear();
  journalsLeft_.clear();
  moreDatabasesFollow_ = false;
  State.TidiedFolders.clear();
  State.Backups.clear();
  State.BackupDirOfDatabase.clear();
  runFailed_ = false;
  runLocked_ = false;
  noCompanyListed_ = false;
  filesListed_ = 0;
  failureMessage_.clear();
  bool ok = true;
  // One run at a time on a settings file (two scheduled runs that overlap would import the same
  // files twice): the lock is held until the run ends, and the kernel gives it back when the
  // process dies. A run that finds it taken touches nothing.
  files::RunLock lock;
  const QString settings = settingsFilePath();
  bool busy = false;
  QString lockError;
  if (files::KindOf(settings) != files::Kind::Missing && !lock.tryLock(settings, &busy, &lockError)) {
    if (busy) {
      runLocked_ = true;
      dialogs::showMessage(QStringLiteral("Another import run is in progress on ") + settings +
                               QStringLiteral(": this run did nothing."),
                           dialogs::Icon::Warning);
      return false;
    }
    // A run that cannot take the lock (a link or another account's file at its name, a folder it
    // may not write) cannot know that it runs alone: it touches nothing.
    HandleRunFailure(QStringLiteral("Cannot take the run lock: ") + files::LogSafe(lockError) +
                     QStringLiteral(": this run did nothing."));
    return false;
  }
  try {
    if (ReadSetting(QStringLiteral("SETTING"), QStringLiteral("DBCONFIG")) == u"MULTIDB")
      RunMultiDbImport();
    else
      RunSingleDbImport();
  } catch (const std::exception& e) {
    HandleRunFailure(FailureText(e));
    ok = false;
  } catch (...) {
    HandleRunFailure(QStringLiteral("Unknown failure"));
    ok = false;
  }
  moreDatabasesFollow_ = false;
  State.TidiedFolders.clear();  // a run that failed keeps their files for the next
  // The files the run kept, each once, now that no later step can delete them.
  WriteKeptFileNotes(State);
  return ok;
}

// A failure ends the run where it happened: no further database, backup or deletion. Someone at
// the screen sees the message; an unattended run must not wait for anyone, so the message goes to
// the log and stderr (the program then ends with a failure status).
void ImportSession::HandleRunFailure(const QString& failure) {
  const QString message = NameDatabaseLock(failure);
  runFailed_ = true;
  failureMessage_ = message;
  dialogs::showMessage(message, dialogs::Icon::Error);
  if (State.SystemLogFile.isOpen()) State.SystemLogFile.close();
}

// Another program holding the payroll database locked past the busy timeout is named so by the
// dataset layer wherever a statement meets it; a failure that met it some other way, saying only
// what its own step was doing, is named so here while the lock is still held. The probe asks for
// the write lock without waiting, and gives it back at once.
QString ImportSession::NameDatabaseLock(const QString& failure) {
  if (db::namesLockByAnotherProgram(failure)) return failure;
  try {
    if (!DataModule1 || !DataModule1->AdsConnection1.IsConnected()) return failure;
    db::Connection& c = DataModule1->AdsConnection1;
    if (c.transactionDepth() > 0) return failure;
    if (!c.writeLockFree()) return db::lockedByAnotherProgram(db::databaseFileFor(c.ConnectPath), failure);
  } catch (const std::exception&) {
    // The failure being reported matters more than the probe.
  }
  return failure;
}

void ImportSession::SetRunPeriodAndUser() {
  TDataModule1& dm = dataModule();
  dm.SetHostPeriod(QDate::currentDate().toString(QStringLiteral("yyyyMM")).toInt());
  dm.SetHostUserId(RunUser);
}

// ---------------------------------------------------------------------------------------------
// One or two databases: [PATH] DATAPATH and DATAPATH2

void ImportSession::RunSingleDbImport() { RunLoggingStops(&ImportSession::RunSingleDatabases); }

void ImportSession::RunSingleDatabases(QString& database) {
  const QString paths[2] = {ReadSetting(QStringLiteral("PATH"), QStringLiteral("DATAPATH")),
                            ReadSetting(QStringLiteral("PATH"), QStringLiteral("DATAPATH2"))};
  SetRunPeriodAndUser();
  db::Connection& connection = dataModule().AdsConnection1;
  for (const QString& path : paths)
    if (!path.isEmpty()) runDatabases_ << LocalPath(path);
  bool ran = false;
  for (int pass = 0; pass < 2; ++pass) {
    const QString& path = paths[pass];
    if (pass == 1 && path.isEmpty()) break;
    CloseScreenDatasets();
    connection.disconnect();
    connection.ConnectPath = LocalPath(path);
    database = connection.ConnectPath;
    try {
      connection.connect();
    } catch (const std::exception& e) {
      // The pass goes on: the switch loading that follows fails on the unconnected database. A
      // database another program holds locked ends the run here instead, so that the failure
      // names the lock and not the connection it left unmade.
      if (db::namesLockByAnotherProgram(FailureText(e))) throw;
      dialogs::showMessage(FailureText(e) + QStringLiteral(" PATH ") + path, dialogs::Icon::Error);
    }
    LoadSwitches();
    if (SkippedByAuto(State.Switches)) {
      qInfo().noquote() << QStringLiteral("Database skipped (INTERFAC/AUTO is not YES) : ") + path;
      databasesSkipped_.insert(connection.ConnectPath);
      ran = false;
      continue;
    }
    databasesRun_.insert(connection.ConnectPath);
    ran = true;
    PrepareSingleDatabase();
    HiddenMenu menu(new TFormMainSr());
    moreDatabasesFollow_ = pass == 0 && !paths[1].isEmpty();
    PerDatabaseImportStep();
    moreDatabasesFollow_ = false;
  }
  database.clear();
  // Backup and deletion follow only when the last database looked at was run; the hub files that
  // a database's tidying left for after the last are judged all the same, by that database's own
  // settings, once the backups they need are made.
  if (!ran) {
    if (State.TidiedFolders.empty()) return;
    BackupForDeletions(false, QString());
    DeleteHubFilesLeftByTidying();
    CloseJournalOfGoneFiles();
    return;
  }
  const ImportSwitches& sw = State.Switches;
  const QString importDir = sw.exists(QStringLiteral("IMPORTDIR")) ? sw.value(QStringLiteral("IMPORTDIR")) : QString();
  BackupForDeletions(true, importDir);
  if (sw.exists(QStringLiteral("IMPORTDIR"))) {
    QString mask = QStringLiteral("*.CSV *.TXT *.XLS *.XLSX");
    if (sw.exists(QStringLiteral("FILTERS_EXT"))) mask = sw.value(QStringLiteral("FILTERS_EXT"));
    DeleteImportedFiles(mask, true);
  }
  DeleteHubFilesLeftByTidying();
  TestStopPoint("after-deletion");
  CloseJournalOfGoneFiles();
}

// The single-database run's own datasets: the salary-change table and history queries carry the
// import's table password on free tables, and the flag column is the database's own.
void ImportSession::PrepareSingleDatabase() {
  db::Connection& connection = dataModule().AdsConnection1;
  if (!AdsTableEmpserv.Active()) AdsTableEmpserv.Open();
  if (!connection.IsDictionary()) {
    const QString password = Secrets::queryPassword();
    AdsTableEmpserv.AdsEnableEncryption(password);
    for (const char* table : {"EMPSERV", "p_htrx", "employee"})
      AdsQueryHTRX.setTablePassword(QString::fromLatin1(table), password);
    AdsQueryHTRXAW.setTablePassword(QStringLiteral("P_DTRXAW"), password);
  }
  State.FlagField = QStringLiteral("PCB_CODE");
  AdsTableEmp.Close();
  AdsTableEmp.Open();
  if (AdsTableEmp.HasField(QStringLiteral("INTERFACE_FIELD"))) State.FlagField = QStringLiteral("INTERFACE_FIELD");
  wwTablecost.Close();
  wwTablecost.Open();
}

// ---------------------------------------------------------------------------------------------
// Every company database: MCOMPANY_INTERFACE in DATAPATH, databases in DATAPATH/COMPANY/<code>/

void ImportSession::RunMultiDbImport() { RunLoggingStops(&ImportSession::RunCompanyDatabases); }

// A stop between two databases, before the first or after the last (a database missing or locked,
// a company code refused, the backup or the deletion failing) comes while no database's system log
// is open: why it stopped goes into the system log of the database run last, or into a log of the
// run's own beside the settings file (LogStopOfRun), and to stderr as any failure. A stop at a
// database before its own log was open names that database in the line: the log is another
// database's, or the run's own (a missing LOGDIR would read as that database's).
void ImportSession::RunLoggingStops(void (ImportSession::*databases)(QString& database)) {
  QString database;  // the database being run, while one is
  try {
    (this->*databases)(database);
  } catch (const std::exception& e) {
    if (State.SystemLogFile.isOpen()) throw;  // the database's run writes it into its own log
    const QString message = NameDatabaseLock(FailureText(e));
    LogStopOfRun(database.isEmpty() ? message : QStringLiteral("Run stopped at ") + database + QStringLiteral(" : ") + message);
    throw RunFailure(message);
  }
}

void ImportSession::RunCompanyDatabases(QString& company) {
  const QString root = ReadSetting(QStringLiteral("PATH"), QStringLiteral("DATAPATH"));
  HiddenMenu menu(new TFormMainSr());
  SetRunPeriodAndUser();
  TDataModule1& dm = dataModule();

  dm.adstblMCOMPANY.Close();
  dm.AdsConnection2.disconnect();
  dm.AdsConnection2.ConnectPath = LocalPath(root);
  dm.AdsConnection2.connect();
  dm.adstblMCOMPANY.TableName = QStringLiteral("MCOMPANY_INTERFACE");
  dm.adstblMCOMPANY.setIndexFieldNames(QString());
  dm.adstblMCOMPANY.Open();
  // Nothing to import is not a clean run: a company list emptied by mistake would otherwise go
  // unnoticed run after run.
  dm.adstblMCOMPANY.First();
  if (dm.adstblMCOMPANY.Eof()) {
    noCompanyListed_ = true;
    const QString message = QStringLiteral("No company is listed in MCOMPANY_INTERFACE of ") + root +
                            QStringLiteral(": no company database was imported.");
    LogStopOfRun(message);
    dialogs::showMessage(message, dialogs::Icon::Error);
    return;
  }

  db::Connection& connection = dm.AdsConnection1;
  const int companies = dm.adstblMCOMPANY.RecordCount();
  for (dm.adstblMCOMPANY.First(); !dm.adstblMCOMPANY.Eof(); dm.adstblMCOMPANY.Next())
    if (const QString code = dm.adstblMCOMPANY.FieldByName(QStringLiteral("COMPANY_CODE")).AsString(); validCompanyCode(code))
      runDatabases_ << CompanyDatabasePath(root, code);
  int row = 0;
  for (dm.adstblMCOMPANY.First(); !dm.adstblMCOMPANY.Eof(); dm.adstblMCOMPANY.Next()) {
    ++row;
    company.clear();
    const QString code = dm.adstblMCOMPANY.FieldByName(QStringLiteral("COMPANY_CODE")).AsString();
    checkCompanyCode(code);
    CloseScreenDatasets();
    connection.disconnect();
    connection.ConnectPath = CompanyDatabasePath(root, code);
    company = connection.ConnectPath;
    connection.connect();
    if (View) View->databaseConnected(connection.ConnectPath);
    LoadSwitches();
    if (SkippedByAuto(State.Switches)) {
      qInfo().noquote() << QStringLiteral("Database skipped (INTERFAC/AUTO is not YES) : ") + connection.ConnectPath;
      databasesSkipped_.insert(connection.ConnectPath);
      continue;
    }
    databasesRun_.insert(connection.ConnectPath);
    moreDatabasesFollow_ = row < companies;
    PerDatabaseImportStep();
    moreDatabasesFollow_ = false;
  }
  company.clear();

  // With the switches of the last company in the table, whether it was run or skipped.
  BackupForDeletions(true, State.Switches.exists(QStringLiteral("IMPORTDIR")) ? State.Switches.value(QStringLiteral("IMPORTDIR")) : QString());
  if (State.Switches.exists(QStringLiteral("IMPORTDIR"))) {
    FileListBox2.setDirectory(State.Switches.value(QStringLiteral("IMPORTDIR")));
    // The workbooks it imported go too: one left behind would form a set of a later run.
    DeleteImportedFiles(QStringLiteral("*.CSV *.TXT *.XLS *.XLSX"), false);
  }
  DeleteHubFilesLeftByTidying();
  TestStopPoint("after-deletion");
  CloseJournalOfGoneFiles();
}

// One line for the run's system log (one a database run holds open takes it): the log of the
// database run last; or, when no database has been run or its log cannot take the line (its LOGDIR does not
// exist, a link or a FIFO at its name), a system log of the run's own in the settings file's folder
// (the only folder the run knows without a database's LOGDIR). Later lines of the run follow it there.
void ImportSession::LogStopOfRun(const QString& message) {
  if (!State.SystemLogName.isEmpty() && AppendSystemLogLine(State, message)) return;
  State.SystemLogName = SystemLogFileName(settingsFolder(), RunClock());
  State.LogNamesOfRun << State.SystemLogName;
  AppendSystemLogLine(State, QStringLiteral("Start Auto program Datetime : ") + LogTimeStamp(RunClock()));
  AppendSystemLogLine(State, message);
}

// After the last database, before anything is deleted, the zip backups that the deletions hold
// their files to, each made once: the last database's, as the drivers make it (with
// lastDatabasesBackup: its BACKUPDIR, the import folder of the last database whose run listed its
// files, an empty archive included), and the backup in the BACKUPDIR of every database whose hub files a deletion may take:
// each database that read a hub file " OK " in the folder the deletion lists (deletionFolder, the
// last database's IMPORTDIR) or in a folder that a tidying takes, and each database that tidied.
// Each is made with that database's own settings (its BACKUPDIR, its import folder); databases
// with one backup folder share its archive. A backup that fails ends the run: nothing is deleted.
void ImportSession::BackupForDeletions(bool lastDatabasesBackup, const QString& deletionFolder) {
  QStringList listed;  // the folders (FolderKey) whose files a deletion judges
  if (!deletionFolder.isEmpty()) listed << FolderKey(deletionFolder);
  for (const ImportRunState::TidiedFolder& t : State.TidiedFolders) listed << FolderKey(t.Folder);

  struct Backup {
    QString Key;
    QString BackupDir;
    QStringList Folders, FolderKeys;
  };
  std::vector<Backup> backups;
  const auto add = [&](const QString& backupDir, const QString& folder) {
    if (backupDir.isEmpty()) return;
    const QString key = FolderKey(backupDir);
    auto b = std::find_if(backups.begin(), backups.end(), [&](const Backup& x) { return x.Key == key; });
    if (b == backups.end()) b = backups.insert(backups.end(), {key, backupDir, {}, {}});
    if (folder.isEmpty() || b->FolderKeys.contains(FolderKey(folder))) return;
    b->FolderKeys << FolderKey(folder);
    b->Folders << folder;
  };
  // The import folder of the last database whose run reached its file list; where none did (every
  // company skipped), the archive holds nothing: the file list's folder is then the process's own.
  if (lastDatabasesBackup) add(ReadSwitch(QStringLiteral("BACKUPDIR")), listingDatabases_.empty() ? QString() : ImportFolder());
  for (const ListingDatabase& d : listingDatabases_)
    if (listed.contains(FolderKey(d.Folder)) && State.HubFiles.anyReadFor(d.Name)) add(State.BackupDirOfDatabase[d.Name], d.Folder);
  for (const ImportRunState::TidiedFolder& t : State.TidiedFolders) add(t.Switches.value(QStringLiteral("BACKUPDIR")), t.Folder);
  for (const Backup& b : backups) BackupImportFolders(QString(), b.BackupDir, b.Folders);
}

// ---------------------------------------------------------------------------------------------

void ImportSession::PerDatabaseImportStep() {
  State.ImportMode = QStringLiteral("PSDATA");
  if (View) View->databaseStarting(dataModule().AdsConnection1.ConnectPath);
  btnImportClick();
}

// Deletes the files of the import folder that match the mask, each only when the deletion gate
// (MayDeleteHubFile: read " OK " by this run, copied and backed up where the switches keep copies
// and backups) lets it go; every other file stays and the system log names it. Every file is
// judged before the first is deleted (DeleteJudgedHubFiles). The single-database driver sleeps
// PAUSE milliseconds before each file's deletion and then lets pending events through.
void ImportSession::DeleteImportedFiles(const QString& mask, bool pauseBeforeEach) {
  const ImportSwitches& sw = State.Switches;
  const QString folder = sw.value(QStringLiteral("IMPORTDIR"));
  // An empty folder would leave the list on the program's working folder and delete files there.
  if (folder.isEmpty()) return;
  NoteDatabasesListingFiles();
  FileListBox1.setDirectory(folder);
  FileListBox1.setMask(mask);
  // A PAUSE that is not a whole number ends the run; it is found before any file is deleted.
  int pauseMs = 0;
  if (pauseBeforeEach && sw.exists(QStringLiteral("PAUSE")) && FileListBox1.Count() > 0) {
    const QString text = sw.value(QStringLiteral("PAUSE"));
    if (!TryStrToInt(text, pauseMs))
      throw RunFailure(QStringLiteral("Setting INTERFAC/PAUSE '") + text +
                       QStringLiteral("' is not a whole number of milliseconds; no file was deleted"));
  }
  std::vector<HubFileToDelete> listed;
  JudgeListedFiles(HubFileGate(), listed);
  const auto pause = [&] {
    if (pauseMs > 0) QThread::msleep(static_cast<unsigned long>(pauseMs));
    QCoreApplication::processEvents();
  };
  DeleteJudgedHubFiles(listed, pauseBeforeEach ? std::function<void()>(pause) : std::function<void()>(),
                       [](const HubFileToDelete&) { TestStopPoint("during-deletion"); });
}

void ImportSession::DeleteJudgedHubFiles(const std::vector<HubFileToDelete>& Files, const std::function<void()>& BeforeEach,
                                         const std::function<void(const HubFileToDelete&)>& AfterEachDeleted) {
  // One write per database before the first file moves: the deletion of each judged file has
  // begun, and each file a database of the run read that the gate keeps is no longer being deleted
  // (a stopped deletion may have noted it): it stays, a file of the folder as any other.
  std::map<QString, std::vector<ImportedFileKey>> begun;  // by database
  std::map<QString, std::vector<KeptHubFile>> kept;
  for (const HubFileToDelete& file : Files) {
    if (file.Judged) {
      for (const QString& database : DatabasesJournaling(file.Path)) {
        begun[database].push_back(ImportedFileKeyOf(file.Path, file.File));
        notedThisRun_[database].insert(QFileInfo(file.Path).fileName());
      }
    } else if (!DatabasesJournaling(file.Path).isEmpty()) {
      // Its bytes are not read again: the note is of this very file at its name (its identity).
      const KeptHubFile stays{IdentityKeyOf(file.Path), {}};
      for (const QString& database : DatabasesNoting(file.Path)) kept[database].push_back(stays);
    }
  }
  QStringList databases;
  for (const auto& [database, keys] : begun) databases << database;
  for (const auto& [database, files] : kept)
    if (!databases.contains(database)) databases << database;
  for (const QString& database : databases) {
    QStringList what;
    for (const ImportedFileKey& key : begun[database]) what << QStringLiteral("deletion begun: ") + key.Name;
    for (const KeptHubFile& file : kept[database]) what << QStringLiteral("kept: ") + file.Entry.Name;
    NoteInJournalOf(database, what.join(QStringLiteral(", ")),
                    [&](db::Connection& c) { NoteDeletion(c, begun[database], kept[database]); });
  }

  for (const HubFileToDelete& file : Files) {
    if (BeforeEach) BeforeEach();
    if (!file.Judged) continue;
    // Only the file judged goes: one put at its name, or changed, since then stays for the next run.
    TestPausePoint("before-deletion");
    files::FileIdentity putBack;
    if (DeleteJudgedHubFile(State, file.Path, file.File, &putBack)) {
      if (AfterEachDeleted) AfterEachDeleted(file);
      continue;
    }
    // A file kept loses its note; one put back under its name is still the file imported, for
    // every database of the run whose entry stood for it (also one that did not read it this run):
    // its entries take its times there, should they have been touched while it was aside.
    const KeptHubFile stays{ImportedFileKeyOf(file.Path, file.File), putBack};
    for (const QString& database : putBack.valid() ? DatabasesOfRun() : DatabasesNoting(file.Path))
      NoteInJournalOf(database, (putBack.valid() ? QStringLiteral("put back under its name: ") : QStringLiteral("kept: ")) + file.Path,
                      [&](db::Connection& c) { NoteDeletion(c, {}, {stays}); });
  }
}

void ImportSession::NoteInJournalOf(const QString& Database, const QString& What, const std::function<void(db::Connection&)>& Use) {
  QString why;
  if (const auto left = journalsLeft_.find(Database); left != journalsLeft_.end()) {
    why = left->second;
  } else {
    try {
      WithJournalOf(Database, Use);
      return;
    } catch (const std::exception& e) {
      if (!SkippedByThisRun(Database)) throw;
      why = FailureText(e);
      journalsLeft_[Database] = why;
    }
  }
  const QString line = QStringLiteral("Journal of the database ") + Database + QStringLiteral(", which this run skips, not written (") +
                       why + QStringLiteral("); left for a later run: ") + What;
  qInfo().noquote() << files::LogSafe(line);
  LogStopOfRun(line);
}

bool ImportSession::SkippedByThisRun(const QString& Database) {
  if (databasesRun_.count(Database)) return false;
  if (databasesSkipped_.count(Database)) return true;
  // Not come to yet: its own switches say whether it runs.
  try {
    db::Connection other;
    other.ConnectPath = Database;
    other.connect();
    ImportSwitches switches;
    switches.load(other);
    other.disconnect();
    return SkippedByAuto(switches);
  } catch (const std::exception&) {
    return false;  // a database that cannot be asked fails the run when the driver comes to it
  }
}

QStringList ImportSession::DatabasesNoting(const QString& File) {
  const QString name = QFileInfo(File).fileName();
  QStringList databases = DatabasesJournaling(File);
  const auto add = [&](const QString& database) {
    if (!databases.contains(database)) databases << database;
  };
  for (const auto& [database, names] : notedThisRun_)
    if (names.count(name)) add(database);
  FilesOthersBeganDeleting(QString());  // the notes the run's databases held when it began
  for (const auto& [database, entries] : *deletionsBegun_)
    if (std::any_of(entries.begin(), entries.end(), [&](const ImportedFileKey& e) { return e.Name == name; })) add(database);
  return databases;
}

QStringList ImportSession::DatabasesOfRun() const {
  QStringList databases = runDatabases_;
  if (DataModule1 && DataModule1->AdsConnection1.IsConnected() && !databases.contains(DataModule1->AdsConnection1.ConnectPath))
    databases << DataModule1->AdsConnection1.ConnectPath;
  return databases;
}

// Which databases of the run list each file of their import folders by their sets' masks, as the
// folders are now: a file that arrived after a database's run is listed by it all the same.
void ImportSession::NoteDatabasesListingFiles() {
  FileListBox list;
  for (const ListingDatabase& database : listingDatabases_) {
    list.setDirectory(database.Folder);
    for (const QString& mask : database.Masks) {
      list.setMask(mask);
      for (int i = 0; i < list.Count(); ++i) State.HubFiles.recordListedFor(list.FullName(i), database.Name);
    }
    if (!database.CareerFile.isEmpty()) State.HubFiles.recordListedFor(database.CareerFile, database.Name);
  }
}

}  // namespace vh
