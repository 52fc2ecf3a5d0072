// The import of one connected payroll database (the hidden button btnImport's click): log table,
// decryption, text logs, file discovery, file sets through the dispatcher, copies and listing.
#include "import/FormImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>

#include "core/GlobalFunctions.h"
#include "core/PgpDecrypt.h"
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "core/StringRoutines.h"
#include "import/FileSetDispatcher.h"
#include "import/RunLogs.h"

namespace vh {

namespace {

const QString kSeparatorLine = QString(96, u'-');

TDataModule1& dataModule() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  return *DataModule1;
}

QString withoutQuotes(const QString& s) { return QString(s).remove(u'"'); }

}  // namespace

// ---------------------------------------------------------------------------------------------

void TFormImport::btnImportClick() {
  OpenLogDatasets();  // "delete from LOG", the LOG query reopened
  State.LogFilesToMail.clear();
  // Every file set of this database run prints its error listing to this one name; the file lists
  // never change the process's folder, so the dispatcher writes it into the import folder.
  State.ReportOutputFile = FileSetErrorListingName(RunClock());
  ConfigureInterfaceTab();  // also reads the switch table afresh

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
void TFormImport::DecryptInputFiles() {
  const QString programFolder = ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolder;
  const QString tool = QDir(programFolder).filePath(QStringLiteral("pgputility/ConsoleAppPGPTool.exe"));
  if (QFileInfo(tool).isFile()) {
    const int code = RunProcess(tool, {QString()}, QFileInfo(tool).path(), true);
    State.PgpStatus = tool + QStringLiteral(" Status : ") + QString::number(code);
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
  const QString passPhrase = AdsTablePGPSETUP.FieldByName(QStringLiteral("PassPhrase")).AsString();
  const QString outputTo = AdsTablePGPSETUP.FieldByName(QStringLiteral("outputTo")).AsString();
  AdsTablePGPSETUP.Close();

  const QString mask = LocalPath(sw.value(QStringLiteral("PGPFILES")));
  // The step lists the encrypted files through FileListBox1, which keeps their folder.
  QString pgpFolder;
  ListMaskFiles(mask, &pgpFolder);
  FileListBox1.setDirectory(pgpFolder);
  QString status;
  DecryptPgpFiles(mask, LocalPath(exePath), keyId, passPhrase, LocalPath(outputTo), status);
  State.PgpStatus = exePath + QStringLiteral(" Status : ") + status;
}

// ---------------------------------------------------------------------------------------------

void TFormImport::RunImportForDatabase(const QString& Prefix) {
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
    step = 4460;
    AppendLogLine(State.SystemLogFile, QStringLiteral("Start Auto program Datetime : ") + LogTimeStamp(RunClock()));

    step = 4462;
    if (sw.exists(QStringLiteral("IMPORTDIR"))) {
      const QString importDir = sw.value(QStringLiteral("IMPORTDIR"));
      FileListBox1.setDirectory(importDir);
      FileListBox2.setDirectory(importDir);
      AppendLogLine(State.SystemLogFile, QStringLiteral("FileListBox1.Directory : ") + importDir);
    }
    const QString mask = sw.exists(QStringLiteral("IMPORTFILES"))
                             ? sw.value(QStringLiteral("IMPORTFILES"))
                             : ImportFolder() + u'/' + Prefix + QStringLiteral("_EEMaster_*.txt");
    FileListBox1.setMask(mask);
    AppendLogLine(State.SystemLogFile, QStringLiteral("FileListBox1.mask : ") + mask);
    if (sw.isYes(QStringLiteral("SORT_IMPORTFILE"))) {
      SortImportFiles();
      FileListBox2.setDirectory(FileListBox1.Directory());
    }
    AppendLogLine(State.SystemLogFile, QStringLiteral("PGP encrytion Status : ") + State.PgpStatus +
                                           QStringLiteral(" Datetime :") + LogTimeStamp(RunClock()));
    const QString countLine = QStringLiteral("Import File Count: ") + QString::number(FileListBox1.Count());
    AppendLogLine(State.SystemLogFile, countLine);
    WriteLogLine(countLine);

    if (FileListBox1.Count() > 0) {
      const QString runLogName = RunLogFileName(logDir, RunClock());
      step = 4466;
      State.RunLogName = runLogName;
      step = 4470;
      CreateTextLog(State.RunLogFile, runLogName);
      if (sw.exists(QStringLiteral("PGPFILES")))
        AppendLogLine(State.RunLogFile, QStringLiteral("PGP encrytion Status : ") + State.PgpStatus +
                                            QStringLiteral(" Datetime :") + LogTimeStamp(RunClock()));
      step = 4471;
      AppendLogLine(State.RunLogFile, QStringLiteral("Start Import routine. Datetime :") + LogTimeStamp(RunClock()));

      step = 4474;
      const int sets = CountFileSets();
      State.FileLoopId = 0;
      for (int i = 0; i < sets; ++i) {
        FormFileSet(i, Prefix);
        ImportFileSet();
        CopyProcessedFiles();
        AppendLogLine(State.RunLogFile, kSeparatorLine);
      }

      WriteLogLine(QStringLiteral("upload completed"));
      TidyImportFolder();

      State.ReportOutputFile = RunErrorListingName(logDir, RunClock());
      if (ErrorLogRowCount() > 0) {
        QString error;
        if (!PrintErrorListing(State.ReportOutputFile, &error)) throw RunFailure(error);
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
      AppendLogLine(State.SystemLogFile, mailResult);
      step = 4541;
      AppendLogLine(State.SystemLogFile, QStringLiteral("End Auto program Datetime : ") + LogTimeStamp(RunClock()));
      step = 4545;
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
// what became of each. Its rows are written in one transaction; a failure keeps what the set
// wrote before it (the failure then ends the run).
void TFormImport::ImportFileSet() {
  const QList<std::pair<QLineEdit*, QString>> logged = {
      {FilenameEmp, QStringLiteral("Employee")}, {edtFilenameCareer, QStringLiteral("Career")},
      {edtFilenameFixAllow, QStringLiteral("Allowance")}, {FilenamePAYALW, QStringLiteral("Onetime")},
      {FilenameEditLV, QStringLiteral("Leave")}, {FilenameFAMILY, QStringLiteral("Family")}};
  for (const auto& [edit, what] : logged)
    if (!edit->text().isEmpty())
      AppendLogLine(State.RunLogFile, QStringLiteral("Load Import ") + what + QStringLiteral(" Filename : ") + edit->text());

  State.FileOutcomes.clear();
  db::Connection& connection = dataModule().AdsConnection1;
  connection.beginTransaction();
  try {
    ProcessFileSet();
  } catch (...) {
    connection.commit();
    throw;
  }
  connection.commit();

  for (const auto& [edit, what] : logged)
    if (!edit->text().isEmpty())
      AppendLogLine(State.RunLogFile, QStringLiteral("Uploaded Import ") + what + QStringLiteral(" Filename : ") +
                                          edit->text() + FileOutcome(edit->text()));
}

QString TFormImport::FileOutcome(const QString& fileName) const {
  const auto it = State.FileOutcomes.find(withoutQuotes(fileName));
  return it == State.FileOutcomes.end() ? kFileSkipped : it->second;
}

// The datasets the importers use, on the database just connected.
void TFormImport::OpenImporterDatasets() {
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

QString TFormImport::ImportFolder() const {
  return FileListBox1.Directory().isEmpty() ? QDir::currentPath() : FileListBox1.Directory();
}

QDateTime TFormImport::RunClock() const { return Clock ? Clock() : QDateTime::currentDateTime(); }

int TFormImport::CountMaskFiles(const QString& Mask) {
  FileListBox2.setMask(Mask);
  return FileListBox2.Count();
}

QString TFormImport::GetNthFile(const QString& Mask, int Index) {
  FileListBox2.setMask(Mask);
  return Index < FileListBox2.Count() ? FileListBox2.FullName(Index) : QString();
}

// As many sets as the largest of the employee, fixed-allowance and career file counts; the
// employee files of the default pattern alone form none.
int TFormImport::CountFileSets() {
  const ImportSwitches& sw = State.Switches;
  int sets = 0;
  for (const char* key : {"IMPORTFILES", "FIXED_ALLOWANCE_AUTO", "CAREER_FILE_AUTO"}) {
    const QString k = QString::fromLatin1(key);
    if (sw.exists(k)) sets = std::max(sets, CountMaskFiles(sw.value(k)));
  }
  return sets;
}

void TFormImport::FormFileSet(int Index, const QString& Prefix) {
  const ImportSwitches& sw = State.Switches;
  FilenameEmp->setText(FileListBox1.Count() > Index ? FileListBox1.FullName(Index) : QString());
  ++State.FileLoopId;

  if (sw.exists(QStringLiteral("EMP_FILE")) || sw.exists(QStringLiteral("EMP_FILE_PELLAW"))) {
    // Each set holds only its employee file; the other boxes keep what they hold.
  } else if (sw.exists(QStringLiteral("EMP_FILE_AUTO"))) {
    if (sw.is(QStringLiteral("EMPLOYEE"), QStringLiteral("SKIP"))) FilenameEmp->clear();
    const QList<std::pair<const char*, QLineEdit*>> masks = {
        {"CAREER_FILE_AUTO", edtFilenameCareer}, {"FIXED_ALLOWANCE_AUTO", edtFilenameFixAllow},
        {"ONETIME_ALLOW_AUTO", FilenamePAYALW},  {"LEAVE_AUTO", FilenameEditLV},
        {"FAMILY_AUTO", FilenameFAMILY},         {"LEAVE_AUTO2", edtFilenameLVFILE},
        {"BF_AUTO", BfRow.Edit},                 {"ALLOWANCE_MASTER_AUTO", AllowanceMasterRow.Edit},
        {"CODE_MASTER_AUTO", CodeMasterRow.Edit}};
    for (const auto& [key, edit] : masks) {
      const QString k = QString::fromLatin1(key);
      if (sw.exists(k)) edit->setText(GetNthFile(sw.value(k), Index));
    }
  } else {
    // Sibling files carry the employee file's day: PREFIX_EEMaster_YYYYMMDDHHNNSS.txt (a "C14"
    // prefix is three characters long, any other four).
    const QString name = QFileInfo(FilenameEmp->text()).fileName();
    const QString stamp = name.startsWith(QStringLiteral("C14")) ? MidStr(name, 14, 14) : MidStr(name, 15, 14);
    const QString day = stamp.left(8);
    const QString folder = ImportFolder() + u'/' + Prefix;
    edtFilenameCareer->setText(GetNthFile(folder + QStringLiteral("_CPro_") + day + QStringLiteral("*.TXT"), Index));
    edtFilenameFixAllow->setText(GetNthFile(folder + QStringLiteral("_Allowance_") + day + QStringLiteral("*.TXT"), Index));
    FilenameEditLV->setText(GetNthFile(folder + QStringLiteral("_Leave_") + day + QStringLiteral("*.TXT"), Index));
    for (QLineEdit* edit : {FilenameEmp, edtFilenameCareer, edtFilenameFixAllow, FilenameEditLV})
      if (!QFileInfo(edit->text()).isFile()) edit->clear();
  }

  for (QLineEdit* edit : {edtFilenameCareer, edtFilenameFixAllow, FilenameEditLV}) edit->setText(withoutQuotes(edit->text()));
}

// The list's names in ascending order without regard to letter case.
void TFormImport::SortImportFiles() {
  QStringList names = FileListBox1.Items();
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  FileListBox1.setItems(names);
}

// Copies of the set's files go to PROCESSEDFOLDER; a failed copy is an error row and the run goes on.
void TFormImport::CopyProcessedFiles() {
  const ImportSwitches& sw = State.Switches;
  if (!sw.exists(QStringLiteral("PROCESSEDFOLDER"))) return;
  const QString folder = LocalPath(sw.value(QStringLiteral("PROCESSEDFOLDER")));
  for (QLineEdit* edit : {FilenameEmp, edtFilenameCareer, edtFilenameFixAllow, FilenamePAYALW, FilenameEditLV,
                          FilenameFAMILY, edtFilenameLVFILE, BfRow.Edit, AllowanceMasterRow.Edit, CodeMasterRow.Edit}) {
    const QString source = edit->text();
    if (source.isEmpty() || !QFileInfo(source).isFile()) continue;
    const QString target = folder + u'/' + QFileInfo(source).fileName();
    if (!CopyFileByStream(source, target))
      WriteErrorLog(QStringLiteral("Copy File fail ") + target, target, false, QStringLiteral("ERROR"));
  }
}

// ---------------------------------------------------------------------------------------------
// Steps built later


}  // namespace vh
