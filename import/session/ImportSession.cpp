// The import session's life: its datasets bound to the payroll connection and set up once, the
// switches of each database it is run on, and the system log that boxes of an unattended run go to.
#include "import/session/ImportSession.h"

#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/files/SafeFiles.h"

#include <algorithm>

namespace vh {

namespace {

const QString kConnection1 = QStringLiteral("DataModule1.AdsConnection1");

db::Connection& connection1() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  return DataModule1->AdsConnection1;
}

}  // namespace

QString FailureText(const std::exception& e) { return QString::fromUtf8(e.what()); }

ImportSession::ImportSession() {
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

  State.FlagField = QStringLiteral("PCB_CODE");
  State.EmpKind = QStringLiteral("EMPLOYEE");
  State.HasConfirmDueDate = false;
  State.HasLastPaymentDate = false;
  State.LogFilesToMail.clear();
  // Boxes that an unattended run records instead of showing go to the run's system log too.
  dialogs::setLogSink([this](const QString& line) { WriteSystemLogLine(line); });
}

ImportSession::~ImportSession() {
  dialogs::setLogSink({});
  if (State.SystemLogFile.isOpen()) State.SystemLogFile.close();
  State.LogFilesToMail.clear();
}

void ImportSession::WriteSystemLogLine(const QString& line) {
  if (!State.SystemLogFile.isOpen()) return;
  // A message may carry outside text (a file name, a failure's message): one line, escaped. The
  // failure being reported matters more than a failed write of it.
  files::WriteAll(State.SystemLogFile, (files::LogSafe(line) + QStringLiteral("\r\n")).toUtf8(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Switches

// Each database is run under its own switches alone: the settings they make are rebuilt from
// nothing here, so a switch of an earlier database (EMPMISC, a customer id, a career mode) never
// reaches a database that lacks it.
void ImportSession::LoadSwitches() {
  State.Switches.load(connection1());
  static_cast<DatabaseSettings&>(State) = DatabaseSettings{};
  ApplyLoadedSwitches(State.Switches, State);
  if (View) View->switchesLoaded(State.Switches);
}

void ImportSession::ConfigureInterfaceTab() {
  State.Switches.load(connection1());
  const ImportSwitches& sw = State.Switches;
  if (ApplyInterfaceSwitches(sw, State)) {
    if (sw.exists(QStringLiteral("ID1"))) State.Files.Employee = sw.value(QStringLiteral("ID1"));
    if (sw.exists(QStringLiteral("ID2"))) State.Files.Career = sw.value(QStringLiteral("ID2"));
    if (!connection1().IsDictionary()) {
      const QString password = Secrets::queryPassword();
      AdsQueryDel_EmpALW.setTablePassword(QStringLiteral("EMP_ALW"), password);
      AdsQueryDel_Career.setTablePassword(QStringLiteral("EMP_PROS"), password);
      AdsQueryCareer.setTablePassword(QStringLiteral("EMP_PROS"), password);
    }
  }
  // EMPMISC: the employee file alone; the log folder and query passwords are not taken here.
  if (View) View->interfaceConfigured(sw);
}

// ---------------------------------------------------------------------------------------------
// Datasets

// A reconnect closes what was open on the connection, as the database engine does.
void ImportSession::bindDataset(db::Dataset& ds) {
  ds.setConnectionName(kConnection1);
  if (std::find(screenDatasets_.begin(), screenDatasets_.end(), &ds) == screenDatasets_.end()) screenDatasets_.push_back(&ds);
}

// Before the connection moves to another database every dataset of the session lets go of the
// old one, so nothing is read from or written to the wrong database.
void ImportSession::CloseScreenDatasets() {
  for (db::Dataset* ds : screenDatasets_) ds->Close();
  if (DataModule1) DataModule1->AdsTablePara.Close();
}

}  // namespace vh
