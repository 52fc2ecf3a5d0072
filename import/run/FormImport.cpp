// The import screen's creation, its one-shot timer that runs the session's unattended import,
// and its controls, which show the session's run and hand their values to it.
#include "import/run/FormImport.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "platform/dialogs/Dialogs.h"

namespace vh {

TFormImport* FormImport = nullptr;

// ---------------------------------------------------------------------------------------------
// Creation and closing

TFormImport::TFormImport(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormImport"));
  buildScreen();
  Session.View = this;
  Timer1.setSingleShot(true);
  Timer1.setInterval(1000);
  connect(&Timer1, &QTimer::timeout, this, &TFormImport::Timer1Timer);
  catchUp_.setSingleShot(true);
  connect(&catchUp_, &QTimer::timeout, this, [this] {
    if (seen()) showRunProgress();
  });
  FormCreate();
}

TFormImport::~TFormImport() {
  FormDestroy();
  Session.View = nullptr;
  if (FormImport == this) FormImport = nullptr;
}

// The session set its own fields when it was made; the screen arms its timer.
void TFormImport::FormCreate() { Timer1.start(); }

void TFormImport::FormDestroy() {}

// A run that works cannot be left half done by closing its screen; otherwise closing is allowed.
void TFormImport::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  event->accept();
  emit closed();
}

void TFormImport::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  showRunProgress();
}

void TFormImport::ShowAsImportProcess(const QString& caption) {
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
  hostCaption_ = caption;
  setWindowTitle(caption);
  ButtonDownload->setText(QStringLiteral("&IMPORT PROCESS"));
  importProcess_ = true;
}

// ---------------------------------------------------------------------------------------------
// The timer: the whole unattended run

void TFormImport::Timer1Timer() {
  ButtonDownload->hide();
  Timer1.stop();
  bool ok = false;
  {
    running_ = true;
    struct Done {
      bool& running;
      ~Done() { running = false; }
    } done{running_};
    // One progress window through the run's phases (each file kind, each employee's leave).
    ProgressHold hold;
    ok = Session.RunUnattendedImport();
  }
  // A run refused because another holds the lock did nothing: its message was shown, and an
  // empty screen without a button would be left to close by hand.
  // From the menu, a run that found nothing to import says so: the screen would otherwise
  // open and close again at once without a word.
  if (ok && importProcess_ && Session.FilesListed() == 0)
    dialogs::showMessage(QStringLiteral("Import File Count: 0\nNothing was imported: the import folder holds no file to import."),
                         dialogs::Icon::Information);
  if (ok || Session.RunLocked()) {
    close();
    return;
  }
  showRunFailure();
}

// Someone at the screen sees a failure's message and the screen stays open; an unattended run
// must not wait for anyone, so the screen closes (the program then ends with a failure status).
void TFormImport::showRunFailure() {
  if (!dialogs::isInteractive()) close();
}

void TFormImport::btnImportClick() { Session.btnImportClick(); }

void TFormImport::databaseConnected(const QString& connectPath) {
  lblDBNAME->setText(QStringLiteral("Processing database : ") + connectPath);
}

void TFormImport::databaseStarting(const QString& connectPath) {
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
  // The run sets the current month as its period; the hosted menu's caption names the host's.
  if (hostCaption_.isEmpty())
    setWindowTitle(QStringLiteral("EMPLOYEE INDOUND INTERFACE PROCESS FOR THE PERIOD ") +
                   QString::number(DataModule1 ? DataModule1->HostPeriod() : 0));
  ButtonDownload->setText(QStringLiteral("&IMPORT PROCESS"));
  emit databaseRunning(connectPath);
}

// ---------------------------------------------------------------------------------------------
// The Interface page's file names

FileSetNames TFormImport::FileSetOnScreen() const {
  FileSetNames f;
  f.Employee = FilenameEmp->text();
  f.Career = edtFilenameCareer->text();
  f.FixedAllowance = edtFilenameFixAllow->text();
  f.OneTimeAllowance = FilenamePAYALW->text();
  f.Leave = FilenameEditLV->text();
  f.LeaveFile = edtFilenameLVFILE->text();
  f.Family = FilenameFAMILY->text();
  f.CarriedForward = BfRow.Edit->text();
  f.Approval = LvApprRow.Edit->text();
  f.AllowanceMaster = AllowanceMasterRow.Edit->text();
  f.CodeMaster = CodeMasterRow.Edit->text();
  return f;
}

void TFormImport::ShowFileSet(const FileSetNames& f) {
  FilenameEmp->setText(f.Employee);
  edtFilenameCareer->setText(f.Career);
  edtFilenameFixAllow->setText(f.FixedAllowance);
  FilenamePAYALW->setText(f.OneTimeAllowance);
  FilenameEditLV->setText(f.Leave);
  edtFilenameLVFILE->setText(f.LeaveFile);
  FilenameFAMILY->setText(f.Family);
  BfRow.Edit->setText(f.CarriedForward);
  LvApprRow.Edit->setText(f.Approval);
  AllowanceMasterRow.Edit->setText(f.AllowanceMaster);
  CodeMasterRow.Edit->setText(f.CodeMaster);
}

void TFormImport::fileSetFormed(const FileSetNames& files) { ShowFileSet(files); }

// A count label the Interface page has no row for is made hidden, so every count has a home.
void TFormImport::fileCounted(const QString& name, int count) {
  auto* label = findChild<QLabel*>(name);
  if (!label) {
    label = new QLabel(tsHalvane);
    label->setObjectName(name);
    label->hide();
  }
  label->setText(QString::number(count));
}

// ---------------------------------------------------------------------------------------------
// The run's messages and progress

void TFormImport::messagesCleared() {
  pendingLines_.clear();
  clearPending_ = true;
  runProgressChanged();
}

void TFormImport::messageAdded(const QString& line) {
  pendingLines_.push_back(line);
  if (pendingLines_.size() > size_t(kMessageLines)) pendingLines_.pop_front();
  runProgressChanged();
}

void TFormImport::progressStarted(int maximum) {
  barMaximum_ = std::max(0, maximum);
  barValue_ = 0;
  barPending_ = true;
  runProgressChanged();
}

void TFormImport::progressStepped() {
  if (barMaximum_ <= 0 || barValue_ >= barMaximum_) return;  // a busy bar has no steps to show
  ++barValue_;
  barPending_ = true;
  runProgressChanged();
}

void TFormImport::progressMoved(int value) {
  if (barMaximum_ <= 0) return;  // a busy bar has no position to show
  barValue_ = std::clamp(value, 0, barMaximum_);
  barPending_ = true;
  runProgressChanged();
}

void TFormImport::runProgressChanged() {
  if (!seen()) return;
  if (lastShown_.isValid() && lastShown_.elapsed() < kShowEveryMs) {
    if (!catchUp_.isActive()) catchUp_.start(int(std::max<qint64>(1, kShowEveryMs - lastShown_.elapsed())));
    return;
  }
  showRunProgress();
  QCoreApplication::processEvents();
}

void TFormImport::showRunProgress() {
  catchUp_.stop();
  lastShown_.restart();
  if (clearPending_) {
    Memo1->clear();
    clearPending_ = false;
  }
  if (!pendingLines_.empty()) {
    QStringList lines;
    lines.reserve(qsizetype(pendingLines_.size()));
    for (QString& line : pendingLines_) lines << std::move(line);
    pendingLines_.clear();
    Memo1->appendPlainText(lines.join(u'\n'));
  }
  if (barPending_) {
    pbBar1->setRange(0, barMaximum_);
    pbBar1->setValue(barValue_);
    barPending_ = false;
  }
}

// The stand-alone program without a display never shows its screen, nor does the history import.
bool TFormImport::seen() const { return isVisible() && !isMinimized(); }

// ---------------------------------------------------------------------------------------------
// The screen's controls

void TFormImport::buildScreen() {
  setWindowTitle(QStringLiteral("DRAVEL VERSION 1.01 13/10/2020"));
  auto* layout = new QVBoxLayout(this);

  auto* dbGroup = new QGroupBox(QStringLiteral("Database Information"), this);
  auto* dbLayout = new QVBoxLayout(dbGroup);
  lblDBNAME = new QLabel(dbGroup);
  lblDBNAME->setObjectName(QStringLiteral("lblDBNAME"));
  lblDBNAME->setTextFormat(Qt::PlainText);
  dbLayout->addWidget(lblDBNAME);
  layout->addWidget(dbGroup);

  PageControl1 = new QTabWidget(this);
  TabSheet1 = new QWidget(PageControl1);
  TabSheet2 = new QWidget(PageControl1);
  tsHalvane = new QWidget(PageControl1);
  TabSheet3 = new QWidget(PageControl1);
  PageControl1->addTab(TabSheet1, QStringLiteral("Import File "));
  PageControl1->addTab(TabSheet2, QStringLiteral("Export File"));
  PageControl1->addTab(tsHalvane, QStringLiteral("Interface"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Import Template"));
  layout->addWidget(PageControl1);

  auto* page = new QVBoxLayout(tsHalvane);
  auto row = [&](FileKindRow& r, const QString& editName, const QStringList& labels) {
    r.Edit = new QLineEdit(tsHalvane);
    r.Edit->setObjectName(editName);
    auto* line = new QHBoxLayout;
    for (const QString& name : labels) {
      auto* label = new QLabel(tsHalvane);
      label->setObjectName(name);
      label->setTextFormat(Qt::PlainText);
      r.Labels << label;
      line->addWidget(label);
    }
    line->addWidget(r.Edit, 1);
    page->addLayout(line);
    return r.Edit;
  };
  FilenameEmp = row(EmpRow, QStringLiteral("FilenameEmp"), {"Label13", "Label19", "lblHalvane1"});
  EmpRow.Labels.at(0)->setText(QStringLiteral("Employee File"));
  edtFilenameCareer = row(CareerRow, QStringLiteral("edtFilenameCareer"), {"Label14", "Label20", "LabelHalvane2"});
  CareerRow.Labels.at(0)->setText(QStringLiteral("Career File"));
  edtFilenameFixAllow = row(FixAllowRow, QStringLiteral("edtFilenameFixAllow"), {"Label15", "LabelHalvane3", "Label21"});
  FixAllowRow.Labels.at(0)->setText(QStringLiteral("Fixed Allowance File"));
  FilenameEditLV = row(LeaveRow, QStringLiteral("FilenameEditLV"), {"lbl1", "lbl2", "LabelHalvane4"});
  LeaveRow.Labels.at(0)->setText(QStringLiteral("Leave File"));
  FilenameFAMILY = row(FamilyRow, QStringLiteral("FilenameFAMILY"), {"lblFAMILY", "lblFAMILY_1", "lblFAMILY_COUNT"});
  FamilyRow.Labels.at(0)->setText(QStringLiteral("Family File"));
  row(BfRow, QStringLiteral("edtFilenameBF"), {"lblBF", "lblBF_1", "lblbfCOUNT"});
  BfRow.Labels.at(0)->setText(QStringLiteral("Leave B/F File"));
  edtFilenameLVFILE = row(LvFileRow, QStringLiteral("edtFilenameLVFILE"), {"lblLVFILE", "lblLV2", "lblLV2COUNT"});
  lblLVFILE = LvFileRow.Labels.at(0);
  lblLV2 = LvFileRow.Labels.at(1);
  lblLVFILE->setText(QStringLiteral("Leave File"));
  FilenamePAYALW = row(PayAlwRow, QStringLiteral("FilenamePAYALW"), {"lblPAYALW", "lblOneTime", "lblOneTime1"});
  PayAlwRow.Labels.at(0)->setText(QStringLiteral("One Time Allowance File"));
  row(LvApprRow, QStringLiteral("FilenameLVAPPR"), {"lblApproval"});
  LvApprRow.Labels.at(0)->setText(QStringLiteral("Leave Approval"));
  row(AllowanceMasterRow, QStringLiteral("edtFilenameAllowanceMaster"),
      {"lblALLOWANCE", "lblALLOWANCE_1", "lblALLOWANCECOUNT"});
  AllowanceMasterRow.Labels.at(0)->setText(QStringLiteral("Allowance Master File"));
  row(CodeMasterRow, QStringLiteral("edtFilenameCodeMaster"), {"lblCode", "lblCODE_1", "lblCODEECOUNT"});
  CodeMasterRow.Labels.at(0)->setText(QStringLiteral("Code Master File"));
  chkGenerate_Template = new QCheckBox(QStringLiteral("Generate Import Template?"), tsHalvane);
  chkGenerate_Template->setObjectName(QStringLiteral("chkGenerate_Template"));
  page->addWidget(chkGenerate_Template);
  connect(chkGenerate_Template, &QCheckBox::toggled, this, [this] { Session.GenerateTemplate = GenerateTemplateChecked(); });
  page->addStretch(1);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setMaximumBlockCount(kMessageLines);
  Memo1->setMaximumHeight(fontMetrics().lineSpacing() * 8);
  layout->addWidget(Memo1);
  pbBar1 = new QProgressBar(this);
  pbBar1->setObjectName(QStringLiteral("pbBar1"));
  pbBar1->setValue(0);
  layout->addWidget(pbBar1);

  auto* buttons = new QHBoxLayout;
  ButtonDownload = new QPushButton(QStringLiteral("&Import Employee"), this);
  ButtonDownload->setObjectName(QStringLiteral("ButtonDownload"));
  btnImport = new QPushButton(QStringLiteral("btnImport"), this);
  btnImport->setObjectName(QStringLiteral("btnImport"));
  btnImport->hide();
  connect(btnImport, &QPushButton::clicked, this, [this] {
    try {
      btnImportClick();
    } catch (const std::exception& e) {
      Session.HandleRunFailure(FailureText(e));
      showRunFailure();
    }
  });
  buttons->addStretch(1);
  buttons->addWidget(ButtonDownload);
  buttons->addWidget(btnImport);
  layout->addLayout(buttons);
  BuildManualImportPages();
  resize(640, 520);
}

}  // namespace vh
