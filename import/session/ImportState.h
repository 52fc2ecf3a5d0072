// The state an import session carries between the import's modules: switch flags, file kinds,
// customer ids, the file set, counters and the row buffer, grouped by how long each lives.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/PgpDecrypt.h"
#include "import/session/EmployeeNumbers.h"
#include "import/session/HubFileLedger.h"
#include "import/session/SetHubFiles.h"
#include "import/session/Switches.h"
#include "platform/files/OpenFile.h"
#include "platform/zip/ZipArchive.h"

namespace vh {

// What each database's switches make of the run: rebuilt from nothing for every database a driver
// connects (LoadSwitches), so that no switch of one database reaches the next.
struct DatabaseSettings {
  QString EmpKind = QStringLiteral("EMPLOYEE");  // or "EMPMISC"
  QString VersionId;                // country version ("SG" unless switched)
  QString LogDir;                   // folder of the run's logs (INTERFAC/LOGDIR)
  QString AlwKind;                  // "EMP_ALW" or "EMP_ALW_INTF"
  QString CareerMode;               // career processing mode ("STD" unless switched)
  QString CustomerField;            // "TALVERNE" once switches are loaded
  QString ComId;                    // customer id of the import rules (trimmed COMPID/COMID)
  QString ComId2;                   // second customer value
  QString Division;                 // INTERFAC/DIVISION (manual import only)
  bool RemoveChar = false;
  bool IsLastPaymentDate = false;
  bool EmpAlwByDate = false;
  bool LogReport = false;
  bool UpdCode = false;
  bool WriteEmptyValues = true;
  bool IsFundLevyNone = false;
  bool NoUpdateFundLevy = false;
  QString FlagField = QStringLiteral("PCB_CODE");  // or "INTERFACE_FIELD"
  QString FunctionId;               // "MORRICK" once INTERFAC/FUNCTIONID has been present
  int SheetIndex = 0;               // sheet numbers of the code-master workbook
  int LastCodeSheet = 0;
  bool TransId = false;
  bool EmpAlwEndDate = false;
  bool RefSal = false;
  bool HeaderNotYes = false;        // the input files are read without a heading row
  // INTERFAC/IMPORT_YEAR of the database being run (empty when absent), read by the staging step.
  QString ImportYearSwitch;
};

// The files of one file set, one name per kind (empty: the set has no file of that kind). They stay
// from one set to the next where the set's forming leaves a kind alone, and start empty for
// every database.
struct FileSetNames {
  QString Employee;          // FilenameEmp: the employee file ("EMPLOYEE" or "EMPMISC" rows)
  QString Career;            // edtFilenameCareer
  QString FixedAllowance;    // edtFilenameFixAllow
  QString OneTimeAllowance;  // FilenamePAYALW
  QString Leave;             // FilenameEditLV
  QString LeaveFile;         // edtFilenameLVFILE: the second leave file, or the resignation file
  QString Family;            // FilenameFAMILY
  QString CarriedForward;    // edtFilenameBF
  QString Approval;          // FilenameLVAPPR
  QString AllowanceMaster;   // edtFilenameAllowanceMaster
  QString CodeMaster;        // edtFilenameCodeMaster
};

// The state of one unattended run, by lifetime: the run as a whole (ledger, log names, backup,
// mail list), the connected database's settings (DatabaseSettings, rebuilt per database), the
// current file set, and the reader's row (RowValues, the template rows, the employee row record).
struct ImportRunState : DatabaseSettings {
  FileSetNames Files;              // the current file set
  SetHubFiles SetFiles;             // its files, each opened once while the set is read
  std::map<QString, int> FileCounts;  // rows read of the set's files, by the Interface page's count label

  QStringList LogFilesToMail;       // PDF listings of the run to attach to the mail
  QString PgpStatus;                // status of the decryption step, for the run logs
  QString PgpSettingNote;           // a PGPTIMEOUT the step could not use, named in the run logs
  QList<PgpFileResult> PgpFailures; // the files the decryption step of this database failed on
  // The encrypted files the decryption step of this database decrypted, by the file (its device
  // and inode: PGPFILES and IMPORTDIR may spell its folder apart, through a link), each with the
  // file the tool was given and the bytes it read: the tidying moves away these alone, and only
  // while their names still name those files with those bytes.
  using EncryptedFileKey = std::pair<quint64, quint64>;
  static EncryptedFileKey DecryptedFileKey(const files::FileIdentity& file) { return {file.Device, file.Inode}; }
  std::map<EncryptedFileKey, files::JudgedFile> DecryptedFiles;
  // Where those files were (their folder as it really is, links resolved, and their names): a file
  // at one of these places that is not one of them was put there, or changed, since.
  std::set<QString> DecryptedPlaces;
  static QString PlaceOf(const QString& file) {
    const QFileInfo info(QString(file).replace(u'\\', u'/'));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + u'/' + info.fileName();
  }
  // Why the step left each other encrypted file it opened undecrypted (it failed, or its output's
  // name holds another file), by the file as above: the tidying keeps it, saying so.
  std::map<EncryptedFileKey, QString> EncryptedFilesNotDecrypted;
  // The encrypted files the step did not decrypt because every database of the run that takes
  // their output has imported it (the record of encrypted deliveries), by the file as above, each
  // with its bytes: the tidying moves these as it moves the files decrypted.
  std::map<EncryptedFileKey, files::JudgedFile> EncryptedFilesPassedOver;
  // The console tool decrypted this database's files, as it does: which it read is not known.
  bool DecryptedByConsoleTool = false;
  // What the step did besides decrypting, for the system log (an earlier output that gave way).
  QStringList DecryptionNotes;
  bool HasConfirmDueDate = false;   // the template being read has CONFIRM_DUE_DATE
  bool HasLastPaymentDate = false;  // ... LAST_PAYMENT_DATE
  QStringList RowValues;            // the 40-text scratch record of one data row
  int FileLoopId = 0;               // number of the current file set of the run
  QFile SystemLogFile;              // the "SYSTEMLOG_" log of the current database run
  QString PeriodText;               // the period YYYYMM as text
  QString ImportMode;               // "PSDATA" or "EXPORT"; never read

  // --- rules block: state of the code mapping and record rules ---
  QStringList ReportedDefaultRules;  // PS_DEFAULT rules already reported as skipped in this run

  // --- employee block: state of the employee import (the employee row record) ---
  // The employee row record: values of the current employee-type row kept for the writer and its
  // companions, by template field name (NAME1, EMAIL, BANK_ID, CROSS_DATABASE, IS_EPF_OLD, ...).
  // The first bank's BANK_ID1, BANK_BRANCH_CODE1 and BANK_AC_NO1 are kept as BANK_ID,
  // BANK_BRANCH_CODE and BANK_AC_NO; SESN_GIVEN is "T" when the row had a SESN column.
  struct EmployeeRowRecord {
    std::map<QString, QString> Texts;
    qint64 BaseWage = 0;            // BASE_WAGE as a fixed-point value with four decimals
    QString text(const QString& field) const {
      auto it = Texts.find(field);
      return it == Texts.end() ? QString() : it->second;
    }
    void setText(const QString& field, const QString& value) { Texts[field] = value; }
    void clear() { Texts.clear(); BaseWage = 0; }
  };
  EmployeeRowRecord EmpRecord;      // emptied per row by ResetRowRecord
  bool NewEmployee = false;         // the import pass appended the row's employee (cleared by the calendars)
  // Employee numbers of the current file set's employee file, met in its validation pass: the
  // set's leave and balance files may name them before the import pass files them.
  QString SetEmployeesKey;          // the set they belong to (database, set number, employee file)
  EmployeeNumbers SetEmployees;

  // --- career block: state of the career import, post-processing and staging ---
  // Set while the post-processing posts the employee record that clears his marks: that post must
  // not mark him again (INTERFAC/UPDATEC would otherwise leave every employee marked "L").
  bool ClearingMarks = false;
  // The career codes of the row before, carried forward by the repopulation (by column name).
  std::map<QString, QString> RememberedCareerCodes;
  // Employees the current file set's employee files wrote, whose salary-change records are made
  // again from their latest career rows once the set's career file and post-processing are done.
  EmployeeNumbers SalaryChangeDue;

  // --- leave block: leave applications met in the current file set's leave files (both leave
  // slots), to refuse a second row of one application.
  QString LeaveSeenFile;
  std::set<QString> LeaveSeenRows;

  // --- companions block: state of the companions and the family import ---

  // --- allowance block: state of the allowance importers ---
  // Employees with a staged allowance row refused, by file set: their stored rows are not replaced.
  std::map<QString, int> AlwStagingRefused;

  // --- reader block: state of the logs, template rows and text reader ---
  QString CurrentLine;              // the line being read
  int LineNo = 0;                   // its number in the file, from 1 (a full int: it never wraps)
  int ReadPosition = 0;             // fields stored so far from the line
  QString RowEmpNo;                 // employee number of the line
  QString RowCompany;               // "COMPANY" or "COMPANY_CODE" of the line
  QString RowDivision;              // "DIVISION_CODE" of the line
  QString RowEmailAccount;          // "EMAIL_AC_NO" of the line
  QString RowStudentId;             // "STUDENT_ID" of the line
  QString RowFileName;              // file name of the per-field checks' rows (customer runner only)
  // The file a reader is reading and where its current row is (" LINE : n" of a text file,
  // " ROW : n" of a sheet): every error row written while a reader is on a row names them, and a
  // reader empties both when it leaves its file (ReadingScope), so later rows name neither.
  QString ReadingFile;
  QString ReadingPlace;
  int TotalRecords = 0;             // log report: lines counted and lines with an error row
  int FailedRecords = 0;
  int RowFailed = 0;                // 1 once an error row was posted for the current line
  QString LogKind;                  // the kind whose log report is being built
  QString LogCompany;               // employee of the last error row posted while LogReport is set
  QString LogEmpName;
  QString LogAltId;
  int SwitchTableTag = 0;           // the switch table's Tag: 1 after the manual import found "TORNVAL"
  std::shared_ptr<class TemplateRows> wwTableImport;  // the template rows: the import's row buffer
  // The run's validation-rule engine (created per database run) and, by workbook, kind and sheet,
  // the rows its validation pass found invalid: the import pass stores nothing of them.
  std::shared_ptr<class TRULES_UTIL> RulesUtil;
  std::map<QString, std::set<int>> WorkbookRowsRefused;
  // By workbook, kind and sheet: the file's identity when its validation pass read the sheet to its
  // end without fault. The import pass reads a sheet in one pass and stores rows as it goes, so it
  // relies on this that no damage waits further down.
  std::map<QString, files::FileIdentity> WorkbookSheetsReadWhole;

  // --- run block: state of the per-database run and the dispatcher ---
  // ppReport1's output file: per file set a bare name, printed into the import folder; at the
  // end of the run the listing in the log folder (the one the mail attaches).
  QString ReportOutputFile;
  QString SystemLogName;            // the "SYSTEMLOG_" file of the current database run
  QString RunLogName;               // the "LOG_" file; empty while the run has none
  QFile RunLogFile;
  // What became of each file of the current file set (" OK ", " SKIPPED ", " FAILED "), by the
  // name the dispatcher handed on; the run log's "Uploaded" lines carry it.
  std::map<QString, QString> FileOutcomes;
  // Set by a reader that could not take its file, or took only part of it (empty, not text, not
  // a workbook, reading stopped above data...), through RefuseFile: the dispatcher then records
  // the file " FAILED " in the run log and the run's ledger, with the reason, so it is kept.
  bool ReaderRefusedFile = false;
  QString ReaderRefusal;
  void RefuseFile(const QString& reason) {
    ReaderRefusedFile = true;
    if (ReaderRefusal.isEmpty()) ReaderRefusal = reason;
  }
  // The SHA-256 of the bytes a reader that reads its file as it goes took its rows from, once it
  // read the file to its end (empty otherwise): the dispatcher holds it against the fingerprint
  // taken when the set opened the file, so a file that changed under the reader fails its set.
  QByteArray ReaderSha256;
  // Every hub file of the whole run (all databases): outcome, copy, backup. The deletion after the
  // last database asks it which files may go; the exit status asks it whether a file failed.
  HubFileLedger HubFiles;
  // The log and listing names this run has written: a later database of the same second appends
  // to its text logs instead of replacing them.
  QStringList LogNamesOfRun;

  ImportSwitches Switches;          // the switches of the database connected last

  // --- housekeeping block: state of the backup, the mail and the tidying ---
  // The zip backups of the driver's run, once made, by backup folder (FolderKey): which files each
  // holds verified (read back and compared). Deletions of hub files ask them through MayDeleteHubFile.
  std::map<QString, zip::ArchiveResult> Backups;
  // The BACKUPDIR of each database of the run that listed its import folder, by connect path (empty:
  // none): a hub file that a database read goes only once a backup of this run in that folder holds it.
  std::map<QString, QString> BackupDirOfDatabase;
  // An import folder whose hub files (*.CSV, *.XLS, *.XLSX) a database's tidying deletes, with that
  // database's switches: the files are judged by them once the last database has run (its zip
  // backup, its processed copies), and a file of that folder goes only once its backup holds it.
  struct TidiedFolder {
    QString Folder;  // IMPORTDIR as the switch gives it
    ImportSwitches Switches;
  };
  std::vector<TidiedFolder> TidiedFolders;
  // The hub files the run's deletions kept, with the reason; named in the system log at the end.
  std::map<QString, QString> KeptFiles;

  // What the readers and importers remember of one file set's files while reading them (rows and
  // employees met, rows refused): forgotten when a set starts, so that no set, and no database
  // reading the same files after another, takes its rows for ones already met.
  void ForgetFileSet() {
    LeaveSeenFile.clear();
    LeaveSeenRows.clear();
    SetEmployeesKey.clear();
    SetEmployees.clear();
    AlwStagingRefused.clear();
    WorkbookRowsRefused.clear();
    SalaryChangeDue.clear();
  }
  // ... and of one database's run as well: each database's run starts from what it alone holds.
  void ForgetDatabaseRun() {
    ForgetFileSet();
    FileLoopId = 0;
    FileCounts.clear();
    FileOutcomes.clear();
    ReportedDefaultRules.clear();
    RememberedCareerCodes.clear();
    ClearingMarks = false;
    NewEmployee = false;
    EmpRecord.clear();
  }
};

// Held by a reader for as long as it reads one file: names the file and, on leaving by any path,
// forgets it and its place.
class ReadingScope {
 public:
  ReadingScope(ImportRunState& state, const QString& fileName) : state_(state) {
    state_.ReadingFile = fileName;
    state_.ReadingPlace.clear();
  }
  ~ReadingScope() {
    state_.ReadingFile.clear();
    state_.ReadingPlace.clear();
  }
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

 private:
  ImportRunState& state_;
};

}  // namespace vh
