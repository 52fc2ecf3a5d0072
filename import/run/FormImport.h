// The import screen `FormImport`: the stand-alone program's main window, whose one-shot timer
// runs the unattended import over the databases of the settings file and then closes it. The
// import itself is the session's; the screen shows it and hands its controls' values to it.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>

#include "import/session/ImportSession.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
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

class TFormImport : public QWidget, private ImportSessionView {
  Q_OBJECT
 public:
  explicit TFormImport(QWidget* parent = nullptr);  // runs FormCreate: arms the timer
  ~TFormImport() override;                          // runs FormDestroy

  // The message area keeps the run's latest lines, no more: a run of 50,000 employees adds a
  // line for each, and nobody scrolls back through them.
  static constexpr int kMessageLines = 500;
  // The run's messages and progress reach the screen at most this often (four times a second);
  // a screen that is not shown gets them when it is.
  static constexpr int kShowEveryMs = 250;

  // The import this screen shows and runs.
  ImportSession Session;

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
  QPlainTextEdit* Memo1 = nullptr;  // the run's messages ("Insert Employee # E001")
  QProgressBar* pbBar1 = nullptr;   // the rows of the file being read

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

  // Import File and Import Template pages.
  QLineEdit* FilenameEdit1 = nullptr;      // Import File page: one employee file
  QLabel* LabelM1 = nullptr;               // its row count
  QLineEdit* FilenameEdit3 = nullptr;      // Import Template page: the workbook
  QComboBox* wwDBComboBox1 = nullptr;      // shown kind names
  QPushButton* Button1 = nullptr;          // "IMPORT TEMPLATE"

  // The hosted menu's "Import Employee": the screen keeps the host's caption through the run, and
  // its button reads "IMPORT PROCESS" and starts the run at once (before the timer would).
  void ShowAsImportProcess(const QString& caption);

  // The unattended run (fires once, a second after creation).
  void Timer1Timer();
  // The import of the connected database with its loaded switches (btnImport's click).
  void btnImportClick();
  // Switches: the session's, then the screen's own part (title, pages, Interface page).
  void LoadSwitches();
  void ConfigureInterfaceTab();
  void ShowCareerControls(bool visible);
  bool GenerateTemplateChecked() const;

  void ButtonDownloadClick();    // the visible button's manual import of the file names on the screen
  void Button1Click();           // "IMPORT TEMPLATE" on the Import Template page

  // The file names of the Interface page as a file set, and a file set shown on it.
  FileSetNames FileSetOnScreen() const;
  void ShowFileSet(const FileSetNames& files);

  // Whether a failure ended the run, and its message (for the exit status of the program).
  bool RunFailed() const { return Session.RunFailed(); }
  bool FileFailed() const { return Session.FileFailed(); }
  bool RunLocked() const { return Session.RunLocked(); }
  bool NoCompanyListed() const { return Session.NoCompanyListed(); }
  const QString& FailureMessage() const { return Session.FailureMessage(); }

 signals:
  // A driver hands a database to the per-database import (after its switches let it run).
  void databaseRunning(const QString& connectPath);
  // The screen closed; for the main window this ends the program.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void buildScreen();
  void BuildManualImportPages();
  void showRunFailure();
  void noteShownKinds();

  // ImportSessionView
  void switchesLoaded(const ImportSwitches& sw) override;
  void interfaceConfigured(const ImportSwitches& sw) override;
  void databaseConnected(const QString& connectPath) override;
  void databaseStarting(const QString& connectPath) override;
  void fileSetFormed(const FileSetNames& files) override;
  void fileCounted(const QString& label, int count) override;
  void messagesCleared() override;
  void messageAdded(const QString& line) override;
  void progressStarted(int maximum) override;
  void progressStepped() override;
  void progressMoved(int value) override;
  // What the run told the screen since it was last shown goes onto it when someone can see it
  // and a quarter of a second has passed; the screen then repaints and its window system is
  // heard. A screen nobody sees only keeps the latest lines.
  void runProgressChanged();
  void showRunProgress();
  bool seen() const;

  bool importProcess_ = false;  // the button starts the unattended run (ShowAsImportProcess)
  bool running_ = false;        // a run works: the screen cannot be closed under it
  QString hostCaption_;         // kept through the run when the hosted menu set it

  // The run's messages and progress not yet on the screen.
  std::deque<QString> pendingLines_;  // the latest kMessageLines lines
  bool clearPending_ = false;         // the message area is to be emptied first
  int barMaximum_ = 0, barValue_ = 0;
  bool barPending_ = false;
  QElapsedTimer lastShown_;
  QTimer catchUp_;  // shows what is still pending once the screen's events are handled again
};

// The import screen of the stand-alone program; nullptr when there is none.
extern TFormImport* FormImport;

}  // namespace vh
