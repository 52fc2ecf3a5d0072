// The import screen `FormImport`: the stand-alone program's main window, whose one-shot timer
// runs the unattended import over the databases of the settings file and then closes it.
#pragma once

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

#include "import/FormImportFileList.h"
#include "import/FormImportState.h"
#include "platform/db/Db.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace vh {

// One file kind on the Interface page: its file-name edit and the labels shown and hidden with it.
struct FileKindRow {
  QLineEdit* Edit = nullptr;
  QList<QLabel*> Labels;
  QString DefaultExt;   // default extension of the file edit ("TXT", "XLS")
  int FilterIndex = 1;  // 1 all, 2 XLS, 3 TXT

  void setShown(bool shown);
  bool shown() const;
};

class TFormImport : public QWidget {
  Q_OBJECT
 public:
  explicit TFormImport(QWidget* parent = nullptr);  // runs FormCreate: arms the timer
  ~TFormImport() override;                          // runs FormDestroy

  // The run's state, handed to the import's modules.
  ImportRunState State;

  // Components.
  QTimer Timer1;
  QPushButton* btnImport = nullptr;       // hidden; its click runs one database's import
  QPushButton* ButtonDownload = nullptr;  // manual import
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;           // "Import File "
  QWidget* TabSheet2 = nullptr;           // "Export File"
  QWidget* tsHalvane = nullptr;           // "Interface"
  QWidget* TabSheet3 = nullptr;           // "Import Template"
  QLabel* lblDBNAME = nullptr;
  FileListBox FileListBox1;
  FileListBox FileListBox2;

  // Interface page, by file kind.
  FileKindRow EmpRow;              // FilenameEmp, Label13, Label19, lblHalvane1
  FileKindRow CareerRow;           // edtFilenameCareer, Label14, Label20, LabelHalvane2
  FileKindRow FixAllowRow;         // edtFilenameFixAllow, Label15, LabelHalvane3, Label21
  FileKindRow LeaveRow;            // FilenameEditLV, lbl1, lbl2, LabelHalvane4
  FileKindRow FamilyRow;           // FilenameFAMILY, lblFAMILY, lblFAMILY_1, lblFAMILY_COUNT
  FileKindRow BfRow;               // edtFilenameBF, lblBF, lblBF_1, lblbfCOUNT
  FileKindRow LvFileRow;           // edtFilenameLVFILE, lblLVFILE, lblLV2, lblLV2COUNT
  FileKindRow PayAlwRow;           // FilenamePAYALW, lblPAYALW, lblOneTime, lblOneTime1
  FileKindRow LvApprRow;           // FilenameLVAPPR, lblApproval
  FileKindRow AllowanceMasterRow;  // edtFilenameAllowanceMaster, lblALLOWANCE, ...
  FileKindRow CodeMasterRow;       // edtFilenameCodeMaster, lblCode, lblCODE_1, lblCODEECOUNT
  QLineEdit* FilenameEmp = nullptr;
  QLineEdit* edtFilenameCareer = nullptr;
  QLineEdit* edtFilenameFixAllow = nullptr;
  QLineEdit* FilenamePAYALW = nullptr;
  QLineEdit* FilenameEditLV = nullptr;
  QLineEdit* FilenameFAMILY = nullptr;
  QLineEdit* edtFilenameLVFILE = nullptr;
  QLabel* lblLVFILE = nullptr;
  QLabel* lblLV2 = nullptr;
  QCheckBox* chkGenerate_Template = nullptr;  // "Generate Import Template?"

  // Datasets, all on DataModule1.AdsConnection1, so they follow the database a driver connects.
  db::Table AdsTableEmp;       // EMPLOYEE by EMP_NO
  db::Table AdsTableEmpserv;   // EMPSERV by EMP_NO;USERID
  db::Table wwTablecost;       // COSTCTR by EMPCODE;PERIOD;COST_CENTRE
  db::Query AdsQueryHTRX;      // over P_HTRX
  db::Query AdsQueryHTRXAW;    // over P_DTRXAW
  db::Query AdsQueryDel_EmpALW;
  db::Query AdsQueryDel_Career;
  db::Query AdsQueryCareer;

  // The unattended run (fires once, a second after creation).
  void Timer1Timer();
  void RunSingleDbImport();
  void RunMultiDbImport();
  // The import of the connected database with its loaded switches (btnImport's click).
  void btnImportClick();

  // Switches (the map in State.Switches stands for the screen's PSPARA table).
  void LoadSwitches();
  void ConfigureInterfaceTab();
  void ShowCareerControls(bool visible);
  QString ReadSwitch(const QString& key) const { return State.Switches.value(key); }
  // The template header check of the dispatcher runs only while this is true.
  bool GenerateTemplateChecked() const;

  // After the last database: the zip backup of the import folder.
  void BackupImportFiles(const QString& password);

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

  // --- Employee row processing and record writer (EmployeeRows.cpp, EmployeeWriter.cpp, EmployeeCalendars.cpp) ---
  // (employee block: declarations of the employee import go here)

  // --- Employee record companions and the family import (EmployeeCompanions.cpp, FamilyImport.cpp) ---
  // (companions block: declarations of the companions and the family import go here)

  // --- Import logs, template rows and the text reader (ImportLogs.cpp, TemplateRows.cpp, TextReader.cpp) ---
  // (reader block: declarations of the logs, template rows and text reader go here)
  int ReadTextFile(const QString& Kind, const QString& Pass, const QString& FileName);
  void WriteLogLine(const QString& Text);
  void WriteErrorLog(const QString& Msg, const QString& FileName, bool Force, const QString& Severity);
  int CountFileSetErrors();
  void ClearLogReport();
  int ErrorLogRowCount();  // the run user's ERRORLOG rows (LOGFILE's record count)
  bool PrintErrorListing(const QString& pdfPath, QString* error);  // ppReport1
  void OpenLogDatasets();  // LOG cleared and reopened, LOGFILE opened on the run user

  // --- Per-database run and file-set dispatcher (DatabaseRun.cpp, FileSetDispatcher.cpp) ---
  // (run block: declarations of the per-database run and the dispatcher go here)

  // Whether a failure ended the run, and its message (for the exit status of the program).
  bool RunFailed() const { return runFailed_; }
  const QString& FailureMessage() const { return failureMessage_; }

 signals:
  // A driver hands a database to the per-database import (after its switches let it run).
  void databaseRunning(const QString& connectPath);
  // The screen closed; for the main window this ends the program.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void buildScreen();
  void SetRunPeriodAndUser();
  void PrepareSingleDatabase();
  void PerDatabaseImportStep();
  void DeleteImportedFiles(const QString& mask, bool pauseBeforeEach);
  void CloseScreenDatasets();
  void HandleRunFailure(const QString& message);
  void WriteSystemLogLine(const QString& line);

  std::vector<db::Dataset*> screenDatasets_;
  bool runFailed_ = false;
  QString failureMessage_;
};

// The import screen of the stand-alone program; nullptr when there is none.
extern TFormImport* FormImport;

// The text of a failure as the program shows it.
QString FailureText(const std::exception& e);

}  // namespace vh
