// The import screen's creation, its one-shot timer and the two unattended drivers: one or two
// databases from the settings file, or every company database listed in MCOMPANY_INTERFACE.
#include "import/run/FormImport.h"

#include <QDebug>

#include <algorithm>

#include "core/FormatSettings.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "import/run/HubFileDeletion.h"
#include "menu/MainMenu.h"
#include "platform/db/Database.h"
#include "platform/dialogs/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace vh {

TFormImport* FormImport = nullptr;

namespace {

const QString kConnection1 = QStringLiteral("DataModule1.AdsConnection1");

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
void checkCompanyCode(const QString& code) {
  if (code.isEmpty() || code == u"." || code == u".." || code.contains(u'/') || code.contains(u'\\'))
    throw db::DbError(QStringLiteral("Invalid company code \"%1\" in MCOMPANY_INTERFACE").arg(code));
}

}  // namespace

QString FailureText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// ---------------------------------------------------------------------------------------------
// Creation and closing

TFormImport::TFormImport(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormImport"));
  buildScreen();
  for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&AdsTableEmp, &AdsTableEmpserv, &wwTablecost, &AdsQueryHTRX,
                                                             &AdsQueryHTRXAW, &AdsQueryDel_EmpALW, &AdsQueryDel_Career,
                                                             &AdsQueryCareer})
    bindDataset(*ds);
  AdsTableEmp.TableName = QStringLiteral("EMPLOYEE.ADT");
  AdsTableEmp.setIndexFieldNames(QStringLiteral("EMP_NO"));
  AdsTableEmpserv.TableName = QStringLiteral("EMPSERV.ADT");
  AdsTableEmpserv.setIndexFieldNames(QStringLiteral("EMP_NO;USERID"));
  wwTablecost.TableName = QStringLiteral("COSTCTR.ADT");
  wwTablecost.setIndexFieldNames(QStringLiteral("EMPCODE;PERIOD;COST_CENTRE"));
  for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&AdsTableCareer, &AdsTableEmpAllw, &AdsTableEmploymt,
                                                             &AdsTableEmpMISC, &AdsTableEmpBank, &TableUserAudit,
                                                             &AdsTableDefault, &AdsTableCode, &AdsQueryCodeMap})
    bindDataset(*ds);
  AdsTableCareer.TableName = QStringLiteral("EMP_PROS.ADT");
  AdsTableEmpAllw.TableName = QStringLiteral("EMP_ALW.ADT");
  AdsTableEmpAllw.setIndexFieldNames(QStringLiteral("EMP_NO;ALLOW_CODE;START_MTH;START_YEAR"));
  AdsTableEmploymt.TableName = QStringLiteral("EMPLOYMT.ADT");
  AdsTableEmpMISC.TableName = QStringLiteral("EMPMISC.ADT");
  AdsTableEmpBank.TableName = QStringLiteral("EMP_BNK.ADT");
  TableUserAudit.TableName = QStringLiteral("USERAUDIT.ADT");
  AdsTableDefault.TableName = QStringLiteral("PS_DEFAULT.ADT");
  AdsTableDefault.setIndexFieldNames(QStringLiteral("TABLENAME"));
  AdsTableCode.TableName = QStringLiteral("CODE.ADT");
  AdsTableCode.setIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
  InstallRecordRules();

  InitEmployeeDatasets();
  InitCompanionsDatasets();
  InitCareerDatasets();
  Timer1.setSingleShot(true);
  Timer1.setInterval(1000);
  connect(&Timer1, &QTimer::timeout, this, &TFormImport::Timer1Timer);
  FormCreate();
}

TFormImport::~TFormImport() {
  FormDestroy();
  if (FormImport == this) FormImport = nullptr;
}

void TFormImport::FormCreate() {
  State.FlagField = QStringLiteral("PCB_CODE");
  // Optimistic record locking is the dataset layer's only mode, so the screen sets nothing here.
  State.EmpKind = QStringLiteral("EMPLOYEE");
  State.HasConfirmDueDate = false;
  State.HasLastPaymentDate = false;
  Timer1.start();
  State.LogFilesToMail.clear();
  // Boxes that an unattended run records instead of showing go to the run's system log too.
  dialogs::setLogSink([this](const QString& line) { WriteSystemLogLine(line); });
}

void TFormImport::FormDestroy() {
  dialogs::setLogSink({});
  if (State.SystemLogFile.isOpen()) State.SystemLogFile.close();
  State.LogFilesToMail.clear();
}

void TFormImport::closeEvent(QCloseEvent* event) {
  event->accept();  // closing is always allowed
  emit closed();
}

void TFormImport::WriteSystemLogLine(const QString& line) {
  if (!State.SystemLogFile.isOpen()) return;
  State.SystemLogFile.write((line + QStringLiteral("\r\n")).toUtf8());
  State.SystemLogFile.flush();
}

// ---------------------------------------------------------------------------------------------
// The timer: the whole unattended run

void TFormImport::Timer1Timer() {
  ButtonDownload->hide();
  Timer1.stop();
  State.HubFiles.clear();
  State.LogNamesOfRun.clear();
  try {
    if (ReadSetting(QStringLiteral("SETTING"), QStringLiteral("DBCONFIG")) == u"MULTIDB")
      RunMultiDbImport();
    else
      RunSingleDbImport();
  } catch (const std::exception& e) {
    HandleRunFailure(FailureText(e));
    return;
  } catch (...) {
    HandleRunFailure(QStringLiteral("Unknown failure"));
    return;
  }
  close();
}

// A failure ends the run where it happened: no further database, backup or deletion. Someone at
// the screen sees the message and the screen stays open; an unattended run must not wait for
// anyone, so the message goes to the log and stderr and the screen closes (the program then
// ends with a failure status).
void TFormImport::HandleRunFailure(const QString& failure) {
  const QString message = NameDatabaseLock(failure);
  runFailed_ = true;
  failureMessage_ = message;
  dialogs::showMessage(message, dialogs::Icon::Error);
  if (State.SystemLogFile.isOpen()) State.SystemLogFile.close();
  if (!dialogs::isInteractive()) close();
}

// Another program holding the payroll database locked makes a statement fail with whatever the
// statement was doing ("Parameter count mismatch"); the failure then says that the database is
// locked. The probe asks for the write lock without waiting, and gives it back at once.
QString TFormImport::NameDatabaseLock(const QString& failure) {
  if (failure.contains(QStringLiteral("database is locked"))) return failure;
  try {
    if (!DataModule1 || !DataModule1->AdsConnection1.IsConnected()) return failure;
    db::Database& d = DataModule1->AdsConnection1.database();
    if (d.transactionDepth() > 0) return failure;
    auto run = [&d](const QString& sql, QString* error = nullptr) {
      QSqlQuery& q = d.statement(sql);
      const bool ok = q.exec();
      if (!ok && error) *error = q.lastError().text();
      q.finish();
      return ok;
    };
    run(QStringLiteral("PRAGMA busy_timeout = 0"));
    QString error;
    const bool writable = run(QStringLiteral("BEGIN IMMEDIATE"), &error);
    if (writable) run(QStringLiteral("ROLLBACK"));
    run(QStringLiteral("PRAGMA busy_timeout = 10000"));
    if (!writable && error.contains(QStringLiteral("locked")))
      return QStringLiteral("database is locked : ") + DataModule1->AdsConnection1.ConnectPath + QStringLiteral(" (") + failure +
             u')';
  } catch (const std::exception&) {
    // The failure being reported matters more than the probe.
  }
  return failure;
}

void TFormImport::SetRunPeriodAndUser() {
  TDataModule1& dm = dataModule();
  dm.SetHostPeriod(QDate::currentDate().toString(QStringLiteral("yyyyMM")).toInt());
  dm.SetHostUserId(RunUser);
}

// ---------------------------------------------------------------------------------------------
// One or two databases: [PATH] DATAPATH and DATAPATH2

void TFormImport::RunSingleDbImport() {
  const QString paths[2] = {ReadSetting(QStringLiteral("PATH"), QStringLiteral("DATAPATH")),
                            ReadSetting(QStringLiteral("PATH"), QStringLiteral("DATAPATH2"))};
  SetRunPeriodAndUser();
  db::Connection& connection = dataModule().AdsConnection1;
  bool ran = false;
  for (int pass = 0; pass < 2; ++pass) {
    const QString& path = paths[pass];
    if (pass == 1 && path.isEmpty()) break;
    CloseScreenDatasets();
    connection.disconnect();
    connection.ConnectPath = LocalPath(path);
    try {
      connection.connect();
    } catch (const std::exception& e) {
      // The pass goes on: the switch loading that follows fails on the unconnected database.
      dialogs::showMessage(FailureText(e) + QStringLiteral(" PATH ") + path, dialogs::Icon::Error);
    }
    LoadSwitches();
    if (SkippedByAuto(State.Switches)) {
      qInfo().noquote() << QStringLiteral("Database skipped (INTERFAC/AUTO is not YES) : ") + path;
      ran = false;
      continue;
    }
    ran = true;
    PrepareSingleDatabase();
    HiddenMenu menu(new TFormMainSr());
    PerDatabaseImportStep();
  }
  // Backup and deletion follow only when the last database looked at was run.
  if (!ran) return;
  BackupImportFiles(QString());
  const ImportSwitches& sw = State.Switches;
  if (sw.exists(QStringLiteral("IMPORTDIR"))) {
    QString mask = QStringLiteral("*.CSV *.TXT *.XLS *.XLSX");
    if (sw.exists(QStringLiteral("FILTERS_EXT"))) mask = sw.value(QStringLiteral("FILTERS_EXT"));
    DeleteImportedFiles(mask, true);
  }
}

// The single-database run's own datasets: the salary-change table and history queries carry the
// import's table password on free tables, and the flag column is the database's own.
void TFormImport::PrepareSingleDatabase() {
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

void TFormImport::RunMultiDbImport() {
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

  db::Connection& connection = dm.AdsConnection1;
  for (dm.adstblMCOMPANY.First(); !dm.adstblMCOMPANY.Eof(); dm.adstblMCOMPANY.Next()) {
    const QString code = dm.adstblMCOMPANY.FieldByName(QStringLiteral("COMPANY_CODE")).AsString();
    checkCompanyCode(code);
    CloseScreenDatasets();
    connection.disconnect();
    connection.ConnectPath = LocalPath(root) + QStringLiteral("/COMPANY/") + code + u'/' + code + QStringLiteral(".ADD");
    connection.connect();
    lblDBNAME->setText(QStringLiteral("Processing database : ") + connection.ConnectPath);
    LoadSwitches();
    if (SkippedByAuto(State.Switches)) {
      qInfo().noquote() << QStringLiteral("Database skipped (INTERFAC/AUTO is not YES) : ") + connection.ConnectPath;
      continue;
    }
    PerDatabaseImportStep();
  }

  // With the switches of the last company in the table, whether it was run or skipped.
  BackupImportFiles(QString());
  if (State.Switches.exists(QStringLiteral("IMPORTDIR"))) {
    FileListBox2.setDirectory(State.Switches.value(QStringLiteral("IMPORTDIR")));
    DeleteImportedFiles(QStringLiteral("*.CSV *.TXT *.XLS"), false);
  }
}

// ---------------------------------------------------------------------------------------------

void TFormImport::PerDatabaseImportStep() {
  State.ImportMode = QStringLiteral("PSDATA");
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
  setWindowTitle(QStringLiteral("EMPLOYEE INDOUND INTERFACE PROCESS FOR THE PERIOD ") +
                 QString::number(dataModule().HostPeriod()));
  ButtonDownload->setText(QStringLiteral("&IMPORT PROCESS"));
  emit databaseRunning(dataModule().AdsConnection1.ConnectPath);
  // Called directly rather than through the hidden button's signal, so that a failure of the
  // database's import reaches the driver.
  btnImportClick();
}

// Deletes the files of the import folder that match the mask, each only when the deletion gate
// (MayDeleteHubFile: read " OK " by this run, copied and backed up where the switches keep copies
// and backups) lets it go; every other file stays and the system log names it. The
// single-database driver sleeps PAUSE milliseconds before each file and then lets pending events
// through.
void TFormImport::DeleteImportedFiles(const QString& mask, bool pauseBeforeEach) {
  const ImportSwitches& sw = State.Switches;
  const QString folder = sw.value(QStringLiteral("IMPORTDIR"));
  // An empty folder would leave the list on the program's working folder and delete files there.
  if (folder.isEmpty()) return;
  FileListBox1.setDirectory(folder);
  FileListBox1.setMask(mask);
  for (int i = 0; i < FileListBox1.Count(); ++i) {
    if (pauseBeforeEach) {
      if (sw.exists(QStringLiteral("PAUSE"))) {
        const int ms = StrToInt(sw.value(QStringLiteral("PAUSE")));
        if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
      }
      QCoreApplication::processEvents();
    }
    const QString file = FileListBox1.FullName(i);
    QString reason;
    if (!MayDeleteHubFile(State, file, &reason)) {
      NoteKeptFile(State, file, reason);
    } else if (!QFile::remove(file)) {
      NoteKeptFile(State, file, QStringLiteral("cannot be deleted"));
    }
  }
}

// A reconnect closes what was open on the connection, as the database engine does.
void TFormImport::bindDataset(db::Dataset& ds) {
  ds.setConnectionName(kConnection1);
  if (std::find(screenDatasets_.begin(), screenDatasets_.end(), &ds) == screenDatasets_.end()) screenDatasets_.push_back(&ds);
}

// Before the connection moves to another database every dataset of the screen lets go of the
// old one, so nothing is read from or written to the wrong database.
void TFormImport::CloseScreenDatasets() {
  for (db::Dataset* ds : screenDatasets_) ds->Close();
  if (DataModule1) DataModule1->AdsTablePara.Close();
}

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
  page->addStretch(1);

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
      HandleRunFailure(FailureText(e));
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
