// The import session: one unattended or manual import's connection, datasets, logs, file ledger,
// file set and state, and the import's steps that work on them. It needs no window: the import
// screen hands its controls' values to it, and a caller without a screen runs the import with it alone.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "import/session/FileList.h"
#include "import/session/ImportPass.h"
#include "import/session/ImportState.h"
#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh {

namespace files {
struct JudgedFile;
}
struct ImportedFileKey;
class ImportLogs;
class RowImporters;
class TemplateRows;
struct TemplateRow;

// What a screen over the session shows of its run; every call is optional (a session without a
// screen shows nothing).
class ImportSessionView {
 public:
  virtual ~ImportSessionView() = default;
  virtual void switchesLoaded(const ImportSwitches&) {}          // LoadSwitches: the screen's own part
  virtual void interfaceConfigured(const ImportSwitches&) {}     // ConfigureInterfaceTab: the Interface page
  virtual void databaseConnected(const QString& /*connectPath*/) {}  // the multi-database driver's
  virtual void databaseStarting(const QString& /*connectPath*/) {}   // the per-database import step
  virtual void fileSetFormed(const FileSetNames&) {}
  virtual void fileCounted(const QString& /*label*/, int /*count*/) {}
  // The run's messages and progress while it reads its files: the message area emptied, one
  // line added ("Insert Employee # E001"), a bar started over Maximum steps (0: the end is not
  // known beforehand), moved on one step, or moved to a place (a reader that knows how much of
  // its file it has read).
  virtual void messagesCleared() {}
  virtual void messageAdded(const QString& /*line*/) {}
  virtual void progressStarted(int /*maximum*/) {}
  virtual void progressStepped() {}
  virtual void progressMoved(int /*value*/) {}
};

// The calls above for those who may have no screen to tell.
inline void ClearRunMessages(ImportSessionView* view) {
  if (view) view->messagesCleared();
}
inline void AddRunMessage(ImportSessionView* view, const QString& line) {
  if (view) view->messageAdded(line);
}
inline void StartRunProgress(ImportSessionView* view, int maximum) {
  if (view) view->progressStarted(maximum);
}
inline void StepRunProgress(ImportSessionView* view) {
  if (view) view->progressStepped();
}
inline void MoveRunProgress(ImportSessionView* view, int value) {
  if (view) view->progressMoved(value);
}

class ImportSession {
 public:
  ImportSession();   // binds the datasets to DataModule1.AdsConnection1 and installs the record rules
  ~ImportSession();
  ImportSession(const ImportSession&) = delete;
  ImportSession& operator=(const ImportSession&) = delete;

  // The run's state, handed to the import's modules.
  ImportRunState State;
  ImportSessionView* View = nullptr;  // the screen over the session, if any
  FileListBox FileListBox1;           // the import folder's hub files (IMPORTFILES)
  FileListBox FileListBox2;           // the files of a set's other kinds
  // The template header check of the dispatcher runs only while this is set (the screen's
  // "Generate Import Template?" box, checked and shown).
  bool GenerateTemplate = false;
  // Set while the manual import runs: its error listings go to the screen's preview.
  bool PreviewListings = false;
  std::set<QString> KindsHidden;  // the kinds whose files the screen's Interface page hides

  // --- The unattended import over the databases of the settings file (UnattendedImport.cpp) ---
  // The user that the run's rows name (audit, error and salary-change rows): "SYSTEM" for the
  // stand-alone program, the host's user when the hosted menu starts the run.
  QString RunUser = QStringLiteral("SYSTEM");
  // The whole run: [SETTING] DBCONFIG chooses the driver. Returns false when a failure ended it
  // (RunFailed, FailureMessage); files that failed in a run that ended normally: FileFailed.
  bool RunUnattendedImport();
  void RunSingleDbImport();
  void RunMultiDbImport();
  // The import of the connected database with its loaded switches (btnImport's click).
  void btnImportClick();

  // Switches (the map in State.Switches stands for the screen's PSPARA table). LoadSwitches
  // rebuilds the database's settings from its switches alone.
  void LoadSwitches();
  void ConfigureInterfaceTab();
  QString ReadSwitch(const QString& key) const { return State.Switches.value(key); }

  // After the last database: the zip backup of the import folder, in the BACKUPDIR of the database
  // connected last; BackupImportFolders: that of the given import folders in the given BACKUPDIR.
  void BackupImportFiles(const QString& password);
  void BackupImportFolders(const QString& password, const QString& backupDir, const QStringList& importFolders);

  // Datasets, all on DataModule1.AdsConnection1, so they follow the database a driver connects.
  db::Table AdsTableEmp;       // EMPLOYEE by EMP_NO
  db::Table AdsTableEmpserv;   // EMPSERV by EMP_NO;USERID
  db::Table wwTablecost;       // COSTCTR by EMPCODE;PERIOD;COST_CENTRE
  db::Query AdsQueryHTRX;      // over P_HTRX
  db::Query AdsQueryHTRXAW;    // over P_DTRXAW
  db::Query AdsQueryDel_EmpALW;
  db::Query AdsQueryDel_Career;
  db::Query AdsQueryCareer;

  // --- The import's table components (datasets block) ---
  // Writers of these tables go through these components so that the record rules of their
  // events hold for every writer. Opened by the per-database run; events set by the record rules.
  db::Table AdsTableCareer;    // EMP_PROS, or EMP_PROS_INTF while staging
  db::Table AdsTableEmpAllw;   // EMP_ALW, or EMP_ALW_INTF while staging
  db::Table AdsTableEmploymt;  // EMPLOYMT
  db::Table AdsTableEmpMISC;   // EMPMISC
  db::Table AdsTableEmpBank;   // EMP_BNK
  db::Table TableUserAudit;    // USERAUDIT
  db::Table AdsTableDefault;   // PS_DEFAULT by TABLENAME
  db::Table AdsTableCode;      // CODE
  db::Query AdsQueryCodeMap;   // PSMAPCODE lookups
  // (datasets block: further components of the screen go here)
  // Every dataset of the screen is bound to DataModule1.AdsConnection1 through this, so that it is
  // closed before the drivers move the connection to another database.
  void bindDataset(db::Dataset& ds);

  // --- Code mapping and record rules (CodeMapping.cpp, RecordRules.cpp) ---
  // (rules block: declarations of the code mapping and the record rules go here)
  // Code mapping through PSMAPCODE, held in memory from each open of AdsQueryCodeMap. By code or
  // description; ModeOrFileName "CODE"/"DESC" fixes it, any other text is the error row's file
  // name and the Current template row's MAPFIELD2 decides. Unmapped codes pass through, reported.
  QString MapCode(const QString& EmpNo, const QString& Category, const QString& Code, const QString& Spare,
                  const QString& ModeOrFileName);
  QString MapAllowanceCode(const QString& FileName, const QString& EmpNo, const QString& Category,
                           const QString& Code, const QString& Mode);
  void UpsertCode(const QString& Category, const QString& Code, const QString& Desc);  // not under UPDCODE
  void UpdateCode(const QString& Category, const QString& Code, const QString& Desc);  // adds a missing CODE row
  // Where the mapping and the record rules send their error rows; empty: WriteErrorLog.
  std::function<void(const QString& Msg, const QString& FileName, bool Force, const QString& Severity)> RuleErrorSink;
  void ReportRuleError(const QString& Msg, const QString& FileName, bool Force, const QString& Severity);
  // The record rules live in the events of the import's tables; the constructor installs them once.
  void InstallRecordRules();
  void ApplyDefaultRules(const QString& TableName, db::Dataset& DataSet);  // PS_DEFAULT rules of TableName
  void setNone(db::Dataset& DataSet);
  void AdsTableEmpBeforePost(db::Dataset& DataSet);
  void AdsTableCareerBeforePost(db::Dataset& DataSet);
  void AdsTableEmpAllwBeforePost(db::Dataset& DataSet);
  void AdsTableCareerNewRecord(db::Dataset& DataSet);
  void AdsTableEmploymtNewRecord(db::Dataset& DataSet);
  void AdsTableEmpAfterOpen(db::Dataset& DataSet);
  void AdsTableCareerAfterOpen(db::Dataset& DataSet);
  void AdsTableEmpservAfterOpen(db::Dataset& DataSet);
  QString ppLabel1GetText() const;  // heading of the error listings: COMPANY of PAYPARA1
 private:
  struct CodeMapsHolder;
  std::shared_ptr<CodeMapsHolder> codeMaps_;
  void InstallCodeMapping();
  const class CodeMapIndex& codeMapIndex();
  QString currentMapField2();
 public:

  // --- Employee row processing and record writer (EmployeeRows.cpp, EmployeeWriter.cpp, EmployeeCalendars.cpp) ---
  // (employee block: declarations of the employee import go here)
  void ApplyCareerCodesToEmployees();  // post-step of the four-file customer runner
  void SetupEmployeeCalendars();       // work calendars of the employee just written
  void InitEmployeeDatasets();         // called once by the constructor
  db::Table AdsTableBank;                  // PAY_BANK by BANK_ID;BANK_BRANCH
  db::Table wwTableEmpWeeklySetup;         // EMP_OTH by EMP_NO;YEAR
  db::Table wwTableGroup;                  // PGRP_TRX by PAY_GROUP;PERIOD
  db::Table wwTableEmpCalender;            // EMP_CLD, never opened: carries the calendar writes
  db::Table wwTablePH;                     // PUBLIC by FINPERIOD;DATE;STATE

  // --- Employee record companions and the family import (EmployeeCompanions.cpp, FamilyImport.cpp) ---
  // (companions block: declarations of the companions and the family import go here)
  db::Table wwTableCoPayGrpWeeklySetup;  // PGRP_HDR by PAY_GROUP;YEAR (also read by the employee rows)
  db::Table adstb1lLCareer;              // EMP_PROS by EMP_CODE;PAY_EFFECTIVE_DATE;ID, for GetCareerValue
  db::Table AdsTableSETUP;               // SETUP by EMPID;EMPCOM: self-service accounts
  db::Table adstblESETUP;                // E_SETUP0 by CATEGORY;PARAM: the company-switch right
  db::Table AdsTableFamily;              // FAMILY by EMP_CODE;IC_PASSPORT_NUM
  db::Query AdsQueryPayBank;             // PAY_BANK rows of one BANK_ID
  db::Query AdsQueryEmpLookup;           // one EMPLOYEE row by EMP_NO (employee checks)
  void InitCompanionsDatasets();         // called once by the constructor
  void AssignSelfHelpFund(db::Dataset& Employee, bool IsNew);
  void CopyPayGroupSettings();
  void WriteBankAccount(const QString& EmpNo, const QString& BankId, const QString& BankBranch,
                        const QString& BankAcNo, const QString& Percent);
  void WriteBankPayment(const QString& PaymentType, const QString& Form, const QString& EmpNo,
                        const QString& BankId, const QString& BankBranch, const QString& BankAcNo,
                        const QString& Percent, const QString& Amount);
  void CopyCodesToLatestCareer();
  QString GetCareerValue(const QString& EmpNo, const QString& FieldName);
  void WriteCostCentreRows();
  void RefreshCostCentreRows();
  void WriteSelfServiceAccount(const QString& EmpNo, const QString& Company, const QString& SwitchRight,
                               const QString& CreateFlag);
  bool EmployeeExists(const QString& EmpNo);  // leaves AdsQueryEmpLookup on the employee
  // The refusal of a row of an employee not on file: "Unable to locate Employee# " + EmpNo and
  // where the reader stands in its file.
  QString UnableToLocateEmployeeText(const QString& EmpNo) const;
  // The validation pass's test: on file, or in the current set's employee file (which the import
  // pass files first).
  bool EmployeeOnFileOrInSet(const QString& EmpNo);
  QString FileSetKey() const;  // the current file set: database, set number and employee file
  bool IsBankKnown(const QString& BankId);
  bool CheckBankCode(const QString& EmpNo, const QString& BankId, const QString& FieldName);
  void SetEmployeeBankToCheque(const QString& EmpNo);
  void WriteCostCentreRow(const QString& EmpNo, const QString& Period, const QString& CostCentre,
                          const QString& Department);
  void DeleteCostCentreRows(const QString& EmpNo, const std::function<bool(const QString&)>& Selected);
  void WriteSelfServiceSetup(const QString& EmpNo, const QString& Company);
  bool WriteSwitchRight(const QString& EmpNo, const QString& SwitchRight);

  // --- Career import, post-processing and staging (CareerImport.cpp, CareerPostProcessing.cpp,
  //     CareerStaging.cpp, BankFileImport.cpp) ---
  // What the career importers (import/kinds/CareerImport.h) share with the post-processing.
  bool LocateCareerRow(const QString& EmpCode, const QString& Code, const QDate& Date);
  void CompleteCareerRow(struct CareerRowWork& Row);
  Currency GetOldSalary(const QString& EmpCode, const QDate& Date);
  bool CheckEmployeeExists(const QString& FileName, const QString& EmpNo);
  // The post-processing after each file set: only the employees that carry a mark are visited,
  // each in one unit of work (his career rows, salary chain and employee post together).
  void CareerFromEmployeeChange();
  void RecalcSalaryChain();
  void FillJoiningCodes();
  // True when it leaves the career table standing on the employee's latest career row.
  bool CopyCareerCodesToEmployee();
  void RepopulateCareer(const QString& EmpNo);
  void RememberCareerCodes();
  void FillNoneCareerCodes();
  void NormaliseNricAndFund();
  // The salary-change record (EMPSERV) of the employee the employee table stands on, from his
  // latest career row (made when Create, else only brought up to date); and, once a set's career
  // rows are final, those of the employees the set's employee and career files touched
  // (State.SalaryChangeDue), each in its own unit of work. LatestCareerRow: the rowid of his
  // latest career row by pay order where the career table already stands on it (a step that read
  // his rows left it there), which is then not looked up again.
  void WriteSalaryChangeRecord(bool Create, qint64 LatestCareerRow = 0);
  void RefreshSalaryChangeRecords();
  // The staging step: per staged employee, the staged rows completed, his EMP_PROS rows replaced
  // and his employee change step, in one unit of work.
  void ChainStagedSalaries(const QString& EmpCode);
  void CompleteStagedRows(const QString& EmpCode);
  void DeleteCareerRows(const QString& EmpCode, const QString& Switch);
  void CopyRecordByName(db::Dataset& Source, db::Dataset& Target);
  void InitCareerDatasets();              // called once by the constructor
  db::Query adsqryCustomSQL;              // the old salary of a new career row
  // The file name of the career rows' error rows (the career slot's file).
  QString CareerFileName() const;
 private:
  void postEmployeeChange(const QString& EmpNo, bool Staged);
  void auditRecordChanges(const std::vector<QVariant>& Stored);
  void staleCareerDatasets();
  void careerPassword(db::Query& Query);
  bool stageEmployee(const QString& EmpCode, const QString& ComId);
 public:

  // --- What the importers of import/kinds share (LeaveRecordsImport.cpp) ---
  // Copies the template values into Target's same-named columns, except the named keys.
  void CopyTemplateValues(const QString& Key1, const QString& Key2, const QString& Key3, const QString& Key4,
                          db::Dataset& Target, const QString& Key5 = QString());

  // --- Import logs, template rows and the text reader (ImportLogs.cpp, TemplateRows.cpp, TextReader.cpp) ---
  // (reader block: declarations of the logs, template rows and text reader go here)
  // The readers take the file as its set opened it (File); without one they open the name. A text
  // file is decoded in the Encoding its set judged on the bytes it holds the read to; without one
  // the reader judges the file itself.
  int ReadTextFile(const QString& Kind, ImportPass Pass, const QString& FileName, const files::OpenFile* File = nullptr,
                   const TextEncoding* Encoding = nullptr);
  void WriteLogLine(const QString& Text);
  void WriteErrorLog(const QString& Msg, const QString& FileName, bool Force, const QString& Severity);
  int CountFileSetErrors();
  void ClearLogReport();
  int ErrorLogRowCount();  // the run user's ERRORLOG rows (LOGFILE's record count)
  bool PrintErrorListing(const QString& pdfPath, QString* error);  // ppReport1
  void OpenLogDatasets();  // LOG and the run user's ERRORLOG rows emptied, LOGFILE opened on the run user
  void FlushLogLines();    // writes the LOG lines still held back (the logs write them in batches)
  bool WriteLogHeader(const QString& TemplateId, const QString& FileName, int Total, int Failed);
  bool AddLogDetail(const QString& TemplateId, const QString& Error, const QString& Company, const QString& EmpNo,
                    const QString& AlternateId, const QString& EmpName);
  void PrintKindListing(const QString& LogDir, const QString& TemplateId, const QString& BaseName);
  // The logs' writers and datasets (LOGFILE, ERRORLOGHD, ...), made on first use; making them
  // also installs AdsTableEmp's post-error event (AdsTableEmpPostError).
  std::shared_ptr<class ImportLogs> logs_;
  ImportLogs& Logs();
  db::PostErrorAction AdsTableEmpPostError(db::Dataset& DataSet, const db::DbError& E);
  // The per-field check, the customer row rule and the reset of the employee row record.
  QString CheckFieldValue(ImportPass Pass, const QString& Value);
  bool KeepRowForCustomer(const QString& ComId, const QString& FieldName, const QString& Value, const QString& Marker);
  void ResetRowRecord();
  // Where the readers hand each row; the screen's importers unless a hook is set (the benchmark).
  RowImporters* RowHook = nullptr;

  // --- Per-database run and file-set dispatcher (DatabaseRun.cpp, FileSetDispatcher.cpp) ---
  // (run block: declarations of the per-database run and the dispatcher go here)
  void RunImportForDatabase(const QString& Prefix);
  void DecryptInputFiles();                    // the console tool, or PGPFILES through PGPSETUP
  int PgpDecryptDeadlineSeconds() const;
  void ReportPgpFailures();                    // logs, error rows and the ledger for PgpFailures
  int CountMaskFiles(const QString& Mask);     // FileListBox2 takes the mask
  QString GetNthFile(const QString& Mask, int Index);  // full name, empty when fewer files match
  int CountFileSets();
  void FormFileSet(int Index, const QString& Prefix);  // fills the file-name boxes of set Index
  void ImportFileSet();                        // run log lines around ProcessFileSet
  // Before anything is read, written or deleted: every table and column that a step of this
  // database's run reads or writes exists; a missing one is a RunFailure naming it.
  void CheckImportSchema();
  // The tables the run of the connected database touches, as its switches configure it.
  QStringList TablesOfRun();
  // The hidden work files that a killed run left where this run writes are removed and logged:
  // of the processed copies, only those of the names the masks below give.
  void RemoveLeftoverWorkFiles(const QString& Prefix);
  // The hub files a deletion of a stopped run left aside under their work names (files::
  // RemoveJudgedFile): one this database imported (its journal entry stands for its name, bytes
  // and inode) is deleted as that run would have, by the steps of its deletion (files::
  // DeleteFileAside); another goes back under its name when this database's masks list it and the
  // name is free, to be read as any file there (the entries that stood for it following it); the
  // rest stay, noted.
  void FinishStoppedDeletions(const QString& Prefix, db::Connection& Connection);
  // The names of the encrypted files it put back in the import folder, after this database run's
  // decryption: the tidying keeps them for the next run to decrypt.
  std::set<QString> encryptedFilesPutBack_;
  // A database of the run that listed an import folder, with the masks its sets take files by.
  struct ListingDatabase {
    QString Name;    // its connect path
    QString Folder;  // the import folder it listed
    QStringList Masks;
    QString CareerFile;  // the one ID2 names
  };
  // The masks by which this database's file sets take their files (IMPORTFILES or the default
  // employee mask, the kinds' masks, the sibling masks): a file's processed copy has the name of a
  // file one of them lists, or of the career file that ID2 names.
  QStringList HubFileMasks(const QString& Prefix) const;
  // The same masks under another database's switches, import folder and prefix.
  static QStringList HubFileMasksOf(const ImportSwitches& sw, const QString& importFolder, const QString& Prefix);
  // --- The record of encrypted deliveries (DecryptedDeliveries.cpp, EncryptedDeliveries.h) ---
  // The decryption step's questions to the record: an encrypted file whose output this database and
  // every other database of the run that takes it imported is not decrypted again; the step's own
  // earlier output that each of them has read gives way to a newer delivery; a work file the step
  // makes under a name is recorded before a decrypted byte goes into it.
  PgpOptions EncryptedDeliveryOptions(const QString& OutputFolder);
  // After the step: what it decrypted (made or found) goes into the record; a file passed over
  // stays for the tidying, named while it stays; an output whose bytes this database imported
  // already (decrypted again for another database) goes as already imported.
  void RecordDecryptions(const QString& OutputFolder, const QList<PgpFileResult>& Results);
  // Those outputs join the files already imported (FindAlreadyImportedFiles).
  void PassDecryptedOutputsAlreadyImported();
  // Once the sets are read: how this database read each output decrypted in this run.
  void NoteDecryptedOutputsRead();
  // A database run that reads no file set still moves the encrypted files passed over.
  void MoveEncryptedFilesPassedOver();
  // Before the step decrypts: the entries of encrypted files no longer in the folder the step
  // lists (`Names` there, and the files a stopped deletion left aside, which are not gone) end.
  void NoteEncryptedFilesGoneFrom(const QString& Folder, const QStringList& Names);
  // The run moved or deleted these very encrypted files (each path with the file and bytes judged):
  // their entries end in every database of the run; one that cannot take it now is named in the
  // system log, and a later run of it finds them gone.
  void NoteEncryptedFilesMovedByRun(const std::vector<std::pair<QString, files::JudgedFile>>& Files);
  // The work files a killed decryption left under a name it recorded: removed, and logged.
  void RemoveDecryptionWorkFiles();
  // Whether a database of the run (its connect path) takes the file at `Path` into its sets, as its
  // own switches say (a database skipped by AUTO takes none); one that cannot be asked does.
  bool DatabaseTakesFile(const QString& Database, const QString& Path);
  // What the run knows of encrypted deliveries across its databases: the outputs decrypted by any
  // of them, each with the encrypted file it came from, and each database's masks as its switches
  // give them. Made by the first database run that decrypts; null until then.
  struct DecryptedDeliveriesOfRun;
  std::shared_ptr<DecryptedDeliveriesOfRun> decryptedDeliveries_;
  DecryptedDeliveriesOfRun& DecryptedDeliveries();
  // The outputs of this database run whose bytes this database imported already, opened.
  std::map<QString, SetHubFile> decryptedAlreadyImported_;
  // The career file that ID2 names, one name however it is spelt (blanks and wildcard characters
  // are part of it); empty without ID2.
  QString CareerFileOfId2() const;
  void HoldBackSetAfterFailedEmployeeFile();   // the set's files about employees stay for the next run
  QStringList FilesHeldBackAfterFailedEmployeeFile() const;
  QString FileOutcome(const QString& fileName) const;  // " OK ", " SKIPPED " or " FAILED "
  void OpenImporterDatasets();
  void CopyProcessedFiles();
  // The copy of a hub file in `folder`, written from the file as the run opened it (`opened`: its
  // open file and fingerprint), never from its name; without it, from the file at the name now.
  void CopyProcessedFile(const QString& source, const QString& folder, const SetHubFile* opened);
  // Files whose rows this database already holds, left in the import folder by a run stopped
  // before it deleted them: they form no set, so that the sets pair the files still to be read as
  // a run never stopped would have; each counts as read, is copied and goes with the deletion.
  // A file put at the name of such a file since (the hub sent it again, the same bytes or others)
  // is a later delivery: whatever its kind, it forms no set of the stopped delivery either, and is
  // read after those sets, in sets of its own, as a run over a folder holding only such files would
  // form them (none, when no employee file is among them); the entry of the file it replaced is
  // closed when the run is over.
  // A file another database of the run read, whose deletion that run had begun when it was stopped
  // (its journal entry, noted as being deleted, stands for the very file at its name: name, bytes,
  // inode and change time), is not this database's to import: a database turned on since would
  // otherwise import what the stopped deletion had not reached yet, a delivery without the files
  // already deleted. It counts as read as a file already imported does, and this database's
  // journal gets no entry for it.
  void FindAlreadyImportedFiles();
  void LeaveOutFilesOfOtherSets(FileListBox& list) const;  // of the delivery's sets, or the later delivery's
  void ImportFileSets(int Sets, const QString& Prefix);
  void ImportFilesSentAgain(const QString& Prefix);
  void PassAlreadyImportedFiles();
  void RefuseOddEntries(const QString& importDir);
  void SortImportFiles();
  QString ImportFolder() const;                // FileListBox1's folder (the working folder at first)
  QDateTime RunClock() const;                  // Clock, or the current time
  void ProcessFileSet();
  // A file of the set that is no longer the file its set opened fails the whole set: the reason
  // goes to the error log and the ledger, and a RunFailure ends the set.
  [[noreturn]] void FailSetOfChangedFile(const QString& FileName, const QString& Why);
  // With the set's open file and the digests its set took of it, every piece the reader reads is
  // held to them.
  int ReadWorkbookFile(const QString& Kind, ImportPass Pass, const QString& FileName, const files::OpenFile* File = nullptr,
                       std::shared_ptr<files::PieceDigests> Pieces = {});
  // Steps the run and the dispatcher call where they belong.
  void CreateRulesEngine();
  void ReleaseRulesEngine();
  bool CheckFileHeadings();
  bool CheckFileName(const QString& Key, const QString& FileName);
  int ReadCustomerAllowanceCsv(const QString& Kind, ImportPass Pass, const QString& FileName,
                               const files::OpenFile* File = nullptr, const TextEncoding* Encoding = nullptr);
  void RebuildAllowanceReportColumns();
  void CleanCareerImportYear();
  void ReplaceFromStaging(const QString& KeyField, const QString& Source, const QString& Target);
  void DoLeaveENT();
  // The customers' own file-set runners (selected by the customer field or the
  // function id, never by the shipped settings) and the four-file runner's import-year roll.
  void RunFourFileSet(bool Quiet);
  void RunBankFileSet();
  void RollImportYear();
  void ApplyCareerStaging();
  void PostProcessStaged();
  void PostProcessEmployees();
  db::Table AdsTablePGPSETUP;                  // PGPSETUP, first row: tool folder, key, pass phrase, output
  // Seams for tests: the run's clock (current time when empty), the folder in which "pgputility"
  // is looked for (the executable's when empty), and a reader that takes the place of the text,
  // workbook and customer readers (Reader is "TEXT", "WORKBOOK" or "CUSTOMER").
  std::function<QDateTime()> Clock;
  QString ProgramFolder;
  std::function<int(const QString& Reader, const QString& Kind, ImportPass Pass, const QString& FileName)> ReaderHook;

  // --- Backup, mail and housekeeping (FormImportBackup.cpp, MailRunLogs.cpp, Housekeeping.cpp) ---
  // The run's logs mailed through the "AUTO" profile of EMAILPROFILE; ResultText for the system log.
  void MailRunLogs(const QString& RunLogFileName, QString& ResultText);
  void TidyImportFolder();
  bool TidyingFolders(QString& Pattern, QString& Target, QString& ImportDir) const;
  // A file of the folder listed by the mask is deleted only when the gate (when given) lets it go,
  // and then only while its name still names the file the gate judged (whose identity the gate
  // gives); the others are named in the system log.
  using DeletionGate = std::function<bool(const QString& File, QString* Reason, files::JudgedFile* Judged)>;
  // The files of the folder that the masks list, each judged by the gate before any is deleted
  // (DeleteJudgedHubFiles).
  void DeleteFilesOfMasks(const QString& Folder, const QStringList& Masks, const DeletionGate& MayDelete);
  // A hub file a deletion lists, and whether the gate let it go, with the file it judged.
  struct HubFileToDelete {
    QString Path;
    bool Judged = false;
    files::JudgedFile File;
  };
  // Each file FileListBox1 lists, judged by the gate, added to `Into`; one the gate keeps is named
  // in the system log with why.
  void JudgeListedFiles(const DeletionGate& MayDelete, std::vector<HubFileToDelete>& Into);
  // Deletes each judged file in order (DeleteJudgedHubFile), once every file is judged and the
  // journal of each database of the run that stands for one of them has noted, in one write before
  // the first file moves, that their deletion has begun: a run stopped part way leaves the files it
  // had not reached known as being deleted, so that no other database of the run imports them. A
  // file the deletion keeps, judged or not, that a database of the run read loses that note in
  // every journal that may hold it (DatabasesNoting); the entries of one it put back under its name
  // take its identity there, in every database of the run. BeforeEach runs before each listed
  // file, judged or not (the PAUSE setting's pause), AfterEachDeleted after each file deleted.
  void DeleteJudgedHubFiles(const std::vector<HubFileToDelete>& Files, const std::function<void()>& BeforeEach = {},
                            const std::function<void(const HubFileToDelete&)>& AfterEachDeleted = {});
  // The gate of the hub files (MayDeleteHubFile) on this run's state.
  DeletionGate HubFileGate();
  // The encrypted files of the folder listed by the mask that this database run decrypted (or
  // passed over as imported already), moved to Target: copied from the file the decryption read and
  // deleted once the copy holds its bytes. With OnlyPassedOver, only those passed over.
  void MoveEncryptedFiles(const QString& Folder, const QString& Mask, const QString& Target, bool OnlyPassedOver = false);
  // Why an encrypted file of the import folder stays; empty when the tidying may move it (`open`
  // then holds the file opened at its name, `decrypted` the file and bytes the decryption read).
  QString WhyEncryptedFileStays(const QString& File, const QString& Name, std::shared_ptr<files::OpenFile>& Open,
                                files::JudgedFile& Decrypted);
  // Each encrypted file the tidying would have looked at, named with why it stays, by a database
  // run that read no file set (and so does not tidy).
  void NameEncryptedFilesLeft();

  // --- Manual import, template builder and file checks (ManualImport.cpp, TemplateBuilder.cpp) ---
  // The manual import (the screen's own button) on the connected database, without logs, backup,
  // copies, mail or deletions: the file set in State.Files (the Interface page), or one employee
  // file (the Import File page), whose count of rows read it returns (-1: no file was read).
  enum class ManualPage { ImportFile, Interface, Other };
  int RunManualImport(ManualPage Page, const QString& EmployeeFile);
  // Rebuilds the template rows of Kind from the heading row of FileName; ShowOk "Y" confirms.
  // Returns false when the file could not be read (the old rows are then kept).
  // With File, the heading row is read from that open file (the set's), never by the name.
  bool BuildImportTemplate(const QString& ShowOk, const QString& Kind, const QString& FileName,
                           const files::OpenFile* File = nullptr);
  bool HeadingRowUnread(const QString& Kind, const QString& FileName, const QString& Why);  // its error row; false
  void ImportEmailFile(const QString& FileName);  // the customer e-mail update import
  // The customer runners' error listing: in the manual import previewed on the screen; in the
  // unattended run, or with nobody to see a preview, written as a PDF file in the log folder.
  void ShowManualErrorListing();
  // The heading row (row 1 of the first sheet, columns A on, cell texts) of a workbook; false with
  // a reason when it cannot be read. Empty: the workbook layer reads it; tests may set their own.
  std::function<bool(const QString& FileName, QStringList& Headings, QString* Error)> ReadWorkbookHeadings;

  // Whether a failure ended the run, and its message (for the exit status of the program).
  bool RunFailed() const { return runFailed_; }
  // Whether a file failed (decryption, read, copy) in a run that otherwise ended normally.
  bool FileFailed() const { return State.HubFiles.anyFileFailed(); }
  // Whether the run did nothing because another run on the same settings file holds the lock.
  bool RunLocked() const { return runLocked_; }
  // Whether the multi-database run found no company listed in MCOMPANY_INTERFACE.
  bool NoCompanyListed() const { return noCompanyListed_; }
  // The hub files that the run's databases listed for import, together ("Import File Count: ").
  int FilesListed() const { return filesListed_; }
  // Whether the deletion after the last database may remove this hub file, and why not.
  const QString& FailureMessage() const { return failureMessage_; }

  // A failure that ended the run: recorded for the exit status and shown (or logged unattended).
  void HandleRunFailure(const QString& failure);

 private:
  void SetRunPeriodAndUser();
  void PrepareSingleDatabase();
  void PerDatabaseImportStep();
  void DeleteImportedFiles(const QString& mask, bool pauseBeforeEach);
  // A driver's databases, with the database being run named in `database` while one is; a stop that
  // no database's open system log takes is logged by RunLoggingStops.
  void RunLoggingStops(void (ImportSession::*databases)(QString& database));
  void RunSingleDatabases(QString& database);
  void RunCompanyDatabases(QString& company);
  void LogStopOfRun(const QString& message);
  // After the last database, before anything is deleted: the zip backups that the deletions need.
  void BackupForDeletions(bool lastDatabasesBackup, const QString& deletionFolder);
  // Every database of the run that listed an import folder, with the masks its sets take files
  // by: in a folder that databases share, a file goes only when each database whose masks list
  // it has read it (NoteDatabasesListingFiles puts that into the ledger before a deletion).
  std::vector<ListingDatabase> listingDatabases_;
  // The connect paths of every database the driver runs, skipped or not, in its order: a work file
  // that one of them imported is left to it by the others (FinishStoppedDeletions), and a file
  // whose deletion one of them had begun is imported by none of the others (FindAlreadyImportedFiles).
  QStringList runDatabases_;
  // The journal of a database of the run (its connect path): through the run's connection when it
  // is connected there, or a connection of its own.
  void WithJournalOf(const QString& Database, const std::function<void(db::Connection&)>& Use);
  // What a deletion notes (NoteDeletion) in the journal of a database of the run, as WithJournalOf.
  // A database the run skips never fails the run: when its journal cannot take the note (another
  // program holds the database locked past the wait), the journal is left as it was for a later
  // run, and the system log says so, naming the database, why and `What`; it is not asked again
  // during the run.
  void NoteInJournalOf(const QString& Database, const QString& What, const std::function<void(db::Connection&)>& Use);
  // Whether the driver skips this database in this run (INTERFAC/AUTO): known once the driver has
  // come to it, asked of the database itself before then.
  bool SkippedByThisRun(const QString& Database);
  std::set<QString> databasesRun_, databasesSkipped_;
  std::map<QString, QString> journalsLeft_;  // databases skipped whose journals could not be written, with why
  // The databases of the run whose journals stand for a file of this name (journaledFiles_).
  QStringList DatabasesJournaling(const QString& File) const;
  // Those, and every database of the run whose journal may note the deletion of a file of this name
  // as begun: noted by this run (notedThisRun_), or when the run began (deletionsBegun_), such as
  // one whose file another database counted as being deleted.
  QStringList DatabasesNoting(const QString& File);
  std::map<QString, std::set<QString>> notedThisRun_;  // the names noted as being deleted, by database
  // The databases of the run (runDatabases_), and the one connected.
  QStringList DatabasesOfRun() const;
  // The journal entries whose files a deletion had begun to delete, in the journal of each database
  // of the run (FilesBeingDeleted), read once for the run, before the first database reads a file;
  // null until then. A deletion during the run (the encrypted files' move after a database run)
  // takes each file it notes or takes the note back, unless the run is stopped there: a later
  // database of the run meets none of its notes on a file still at its name.
  std::shared_ptr<const std::map<QString, std::vector<ImportedFileKey>>> deletionsBegun_;
  // Those of the databases other than `Except`.
  std::vector<ImportedFileKey> FilesOthersBeganDeleting(const QString& Except);
  void NoteDatabasesListingFiles();
  // Set by a driver while databases follow the one being run: the tidying of a database run then
  // leaves the hub files of its import folder (a later database may list them and has not said so
  // yet) to the deletion after the last database, which knows every database's listing.
  bool moreDatabasesFollow_ = false;
  // After the last database: the hub files of the folders that databases tidied (State.TidiedFolders),
  // each judged by the settings of the databases that tidied its folder.
  void DeleteHubFilesLeftByTidying();
  void CloseScreenDatasets();
  QString NameDatabaseLock(const QString& failure);
  void WriteSystemLogLine(const QString& line);

  std::vector<db::Dataset*> screenDatasets_;
  bool runFailed_ = false;
  bool runLocked_ = false;
  int filesListed_ = 0;
  bool noCompanyListed_ = false;
  QString failureMessage_;
  // The files the current database run has imported (name and content hash): a file set may name
  // one again (a box that keeps its file), and it is read again as before; only a file an earlier
  // run imported is passed over.
  std::set<std::pair<QString, QString>> importedThisRun_;
  // The hub files (full paths) whose journal entries stand in each database of the run (by its
  // connect path): when the run has deleted them, or finds them gone or replaced (a file sent
  // again), the entries are closed.
  std::map<QString, QStringList> journaledFiles_;
  void CloseJournalOfGoneFiles();
  // The files of the import folder (full paths, and their names) that the connected database
  // already holds the rows of, found before its file sets are formed.
  QStringList alreadyImportedFiles_;
  std::map<QString, SetHubFile> alreadyImportedRead_;  // each as it was opened when it was found
  std::set<QString> alreadyImportedNames_;
  // Those of them another database of the run was deleting (this database never imported them).
  std::set<QString> beingDeletedFiles_;
  int alreadyImportedSets_ = 0;  // the highest set number of their standing journal entries
  // The names of the files found at the name of an already imported file without being that file,
  // and whether the sets being formed are theirs (after those of the stopped delivery).
  std::set<QString> sentAgainNames_;
  bool formingSetsSentAgain_ = false;
};

// The text of a failure as the program shows it.
QString FailureText(const std::exception& e);

}  // namespace vh
