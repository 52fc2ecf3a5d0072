// The connection holder: user and password of its connections; the database comes from the caller.
#include "leave/batch/FormCompany.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include "core/Cipher.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::leave {

TFormCompany* FormCompany = nullptr;

TFormCompany::TFormCompany(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormCompany"));
  EditPeriod = new QLineEdit(this);
  EditPeriod->setObjectName(QStringLiteral("EditPeriod"));
  // EditPeriod exists before this call because buildTransferScreen puts it into the form's "Leave
  // Period" row.
  buildTransferScreen();
  // Sets only the user and password. The path comes later, from PointAt or from
  // OpenTransferSettings.
  FormCreate();
}

TFormCompany::~TFormCompany() {
  // TRF is closed before its connection, AdsConnection2, is dropped.
  TableTRF.Close();
  // Datasets bound by name reconnect to nothing once the holder is gone.
  AdsConnection1.disconnect();
  PAYROLL.disconnect();
  AdsConnection2.disconnect();
}

void TFormCompany::FormCreate() {
  // All three connections get the same user and password.
  for (db::Connection* c : {&AdsConnection1, &PAYROLL, &AdsConnection2}) {
    c->Password = DatabasePassword();
    c->Username = Secrets::dbUser();
  }
}

void TFormCompany::PointAt(const QString& connectPath) {
  for (db::Connection* c : {&AdsConnection1, &AdsConnection2, &PAYROLL}) {
    // Disconnecting first makes the next dataset open connect to the new path rather than the old
    // one.
    c->disconnect();
    c->ConnectPath = connectPath;
  }
}

namespace {
// A folder box: the text and a browse button.
QLineEdit* folderBox(QWidget* parent, QFormLayout* form, const QString& label, const QString& name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  auto* browse = new QToolButton(parent);
  browse->setText(QStringLiteral("..."));
  QObject::connect(browse, &QToolButton::clicked, edit, [edit] {
    // The dialog starts at the box's current folder. A cancelled dialog returns an empty string,
    // so the box keeps its text.
    const QString dir = QFileDialog::getExistingDirectory(edit, QString(), edit->text());
    if (!dir.isEmpty()) edit->setText(dir);
  });
  auto* row = new QHBoxLayout;
  row->addWidget(edit);
  row->addWidget(browse);
  form->addRow(label, row);
  return edit;
}
}  // namespace

void TFormCompany::buildTransferScreen() {
  setWindowTitle(QStringLiteral("Transfer Database  Program  Ver 9.76 29/10/2019"));
  auto* form = new QFormLayout(this);
  DirectoryEditLeave = folderBox(this, form, QStringLiteral("Leave Directory"), QStringLiteral("DirectoryEditLeave"));
  DirectoryEditPayroll = folderBox(this, form, QStringLiteral("Payroll Directory"), QStringLiteral("DirectoryEditPayroll"));
  form->addRow(QStringLiteral("Leave Period"), EditPeriod);
  wwDBComboBox1 = new QComboBox(this);
  wwDBComboBox1->setObjectName(QStringLiteral("wwDBComboBox1"));
  wwDBComboBox1->addItems({QStringLiteral("CLAIM RECORD"), QStringLiteral("EMPLOYEE RECORD"), QStringLiteral("ALL")});
  wwDBComboBox1->setCurrentText(QStringLiteral("ALL"));
  form->addRow(QStringLiteral("Option"), wwDBComboBox1);
  DBCheckBox1 = new QCheckBox(QStringLiteral("Update Leave Database?"), this);
  DBCheckBox2 = new QCheckBox(QStringLiteral("Update Password?"), this);
  DBCheckBox3 = new QCheckBox(QStringLiteral("Update Supervisor?"), this);
  // Ties each box to its TRF field. The field names are string literals, so the pointer captured
  // by each toggled handler stays valid after this array is gone.
  const std::pair<QCheckBox*, const char*> boxes[] = {{DBCheckBox1, "OPTION1"}, {DBCheckBox2, "OPTION2"}, {DBCheckBox3, "OPTION3"}};
  for (auto [box, field] : boxes) {
    form->addRow(box);
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) { setOption(field, on); });
  }
  DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
  DBCheckBox2->setObjectName(QStringLiteral("DBCheckBox2"));
  DBCheckBox3->setObjectName(QStringLiteral("DBCheckBox3"));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  // Filled only by the transfer's Status callback.
  Edit1->setReadOnly(true);
  form->addRow(Edit1);
  BitBtn2 = new QPushButton(QStringLiteral("&Transfer"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  form->addRow(BitBtn2);
  Timer1 = new QTimer(this);
  // Never started in this file, and Timer1Timer only stops it.
  Timer1->setInterval(5000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Bound here, but OpenTransferSettings may repoint AdsConnection2 before TRF opens.
  TableTRF.setConnection(&AdsConnection2);
  TableTRF.TableName = QStringLiteral("TRF");
}

void TFormCompany::OpenTransferSettings() {
  const QString companies = ReadSetting(QStringLiteral("TRANSFER"), QStringLiteral("COMPANYPATH"));
  // Repoints only when a path is set and differs from the current one. TRF is closed first because
  // it reads through this connection.
  if (!companies.isEmpty() && AdsConnection2.ConnectPath != companies) {
    TableTRF.Close();
    AdsConnection2.disconnect();
    AdsConnection2.ConnectPath = companies;
  }
  if (!AdsConnection2.IsConnected()) AdsConnection2.connect();
  TableTRF.Open();
  TableTRF.First();
  const std::pair<QCheckBox*, const char*> boxes[] = {{DBCheckBox1, "OPTION1"}, {DBCheckBox2, "OPTION2"}, {DBCheckBox3, "OPTION3"}};
  for (auto [box, field] : boxes) {
    // An empty TRF leaves every box unticked, and only the exact value "T" ticks a box.
    const bool on = !TableTRF.IsEmpty() && TableTRF.FieldByName(QLatin1String(field)).AsString() == QLatin1String("T");
    // Without this block, setChecked would fire toggled, and setOption would put TRF into edit or
    // append just because the screen was shown.
    const QSignalBlocker block(box);
    box->setChecked(on);
  }
}

// The check boxes are bound to the TRF row: a tick edits it, the close handler posts it.
void TFormCompany::setOption(const char* field, bool ticked) {
  // Before TRF is open, a tick is not recorded.
  if (!TableTRF.Active()) return;
  // Only from Browse does a tick start a change: Append on an empty table, Edit otherwise. Later
  // ticks add to the same pending row, which the close handler posts.
  if (TableTRF.State() == db::DatasetState::Browse) {
    if (TableTRF.IsEmpty())
      TableTRF.Append();
    else
      TableTRF.Edit();
  }
  TableTRF.FieldByName(QLatin1String(field)).SetAsString(ticked ? QStringLiteral("T") : QStringLiteral("F"));
}

TransferOutcome TFormCompany::BitBtn2Click() {
  TransferRequest r;
  r.SelfServicePath = DirectoryEditLeave->text();
  r.PayrollPath = DirectoryEditPayroll->text();
  r.Period = EditPeriod->text();
  r.Option = wwDBComboBox1->currentText();
  r.UpdateSelfService = DBCheckBox1->isChecked();
  r.UpdatePasswords = DBCheckBox2->isChecked();
  r.UpdateSupervisor = DBCheckBox3->isChecked();
  // The transfer lives only for this call, on this holder's connections.
  TDatabaseTransfer transfer(*this);
  transfer.Status = [this](const QString& text) { Edit1->setText(text); };
  // Closing mid-transfer runs closeEvent, so FormClose saves the two folders before the supervisor
  // step.
  transfer.CloseScreen = [this] { close(); };
  try {
    return transfer.Transfer(r);
  } catch (const std::exception& e) {
    TransferOutcome out;
    out.Messages << QString::fromUtf8(e.what());
    dialogs::showMessage(out.Messages.last(), dialogs::Icon::Error);
    return out;
  }
}

void TFormCompany::FormClose() {
  // With TRF closed, the folders are not saved.
  if (TableTRF.Active()) SaveTransferFolders(TableTRF, DirectoryEditLeave->text(), DirectoryEditPayroll->text());
}

void TFormCompany::Timer1Timer() { Timer1->stop(); }

void TFormCompany::showEvent(QShowEvent* event) {
  // Only shows made by the program reread the TRF settings; shows from the window system skip it.
  if (!event->spontaneous()) {
    try {
      OpenTransferSettings();
    } catch (const std::exception& e) {
      // A failure to open the settings is shown, but the screen still appears.
      dialogs::showMessage(QString::fromUtf8(e.what()), dialogs::Icon::Error);
    }
  }
  QWidget::showEvent(event);
}

void TFormCompany::closeEvent(QCloseEvent* event) {
  try {
    FormClose();
  } catch (const std::exception& e) {
    dialogs::showMessage(QString::fromUtf8(e.what()), dialogs::Icon::Error);
  }
  // The base handler runs even after an error, so the close still goes ahead.
  QWidget::closeEvent(event);
}

}  // namespace vh::leave
