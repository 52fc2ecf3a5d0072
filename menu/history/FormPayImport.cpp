// The payroll-history import screen: controls as the form has them, the run in TDataModule2.
#include "menu/history/FormPayImport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ServerMod.h"
#include "menu/history/HistoryErrorListing.h"
#include "menu/history/PayrollHistory.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/report/Preview.h"

namespace vh {

// Cleared by the destructor only when it points at that instance.
TFormPayImport* FormPayImport = nullptr;

namespace {

QCheckBox* option(const char* text, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  box->setLayoutDirection(Qt::RightToLeft);  // the text left of the box
  return box;
}

// The first four digits of the host period, e.g. 202405 gives "2024"; used for the caption and for
// the run's PayYear.
QString payYear() { return QString::number(DataModule1->HostPeriod()).left(4); }

}  // namespace

TFormPayImport::TFormPayImport(QWidget* parent)
    : QDialog(parent),
      Label21(new QLabel(QStringLiteral("Directory"), this)),
      edtFILENAME(new QLineEdit(QStringLiteral("C:\\TEMP\\DB"), this)),
      SpeedButton1(new QToolButton(this)),
      chkGross(option("Calculate Gross Wage?", this)),
      CheckNett(option("Calculate Nett Wage?", this)),
      ButtonDownload(new QPushButton(QStringLiteral("&Import Payroll"), this)),
      BitBtn1(new QPushButton(QStringLiteral("&Close"), this)) {
  setObjectName(QStringLiteral("FormPayImport"));
  setWindowTitle(QStringLiteral("Import Payroll"));
  Label21->setObjectName(QStringLiteral("Label21"));
  edtFILENAME->setObjectName(QStringLiteral("edtFILENAME"));
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  chkGross->setObjectName(QStringLiteral("chkGross"));
  CheckNett->setObjectName(QStringLiteral("CheckNett"));
  ButtonDownload->setObjectName(QStringLiteral("ButtonDownload"));
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  SpeedButton1->setText(QStringLiteral("..."));
  auto* folder = new QHBoxLayout;
  folder->addWidget(Label21);
  folder->addWidget(edtFILENAME, 1);
  folder->addWidget(SpeedButton1);
  auto* options = new QHBoxLayout;
  options->addWidget(chkGross);
  options->addWidget(CheckNett);
  options->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonDownload);
  buttons->addWidget(BitBtn1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(folder);
  layout->addLayout(options);
  layout->addStretch();
  layout->addLayout(buttons);
  resize(460, 140);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(ButtonDownload, &QPushButton::clicked, this, [this] { ButtonDownloadClick(); });
  // Close goes through reject, which is ignored while a run is going on.
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

TFormPayImport::~TFormPayImport() {
  if (FormPayImport == this) FormPayImport = nullptr;
}

// Runs on each show, after the base class, so the caption set in the constructor is replaced by
// the year.
void TFormPayImport::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// The caption shows the payroll year alone.
void TFormPayImport::FormShow() { setWindowTitle(payYear()); }

void TFormPayImport::SpeedButton1Click() {
  const QString file = QFileDialog::getOpenFileName(this, QString(), edtFILENAME->text(), QStringLiteral("Workbooks (*.xls *.XLS *.xlsx *.XLSX);;All files (*)"));
  // Only the chosen file's directory is kept, since the field names a folder and not a workbook.
  if (!file.isEmpty()) edtFILENAME->setText(QFileInfo(file).absolutePath());
}

void TFormPayImport::ButtonDownloadClick() {
  // Guards against a second click while a run is going on; the buttons are disabled for the same
  // reason.
  if (running_) return;
  running_ = true;
  ButtonDownload->setEnabled(false);
  BitBtn1->setEnabled(false);
  // The destructor re-enables the buttons on every way out of this method, including an exception
  // the catch below does not take.
  struct Done {
    TFormPayImport* f;
    ~Done() {
      f->running_ = false;
      f->ButtonDownload->setEnabled(true);
      f->BitBtn1->setEnabled(true);
    }
  } done{this};
  // No import screen is created here: its timer would start the unattended import over the
  // databases of the settings file in the middle of this run.
  try {
    TDataModule2 module(DataModule1->AdsConnection1);
    module.ImportFolder = edtFILENAME->text();
    module.PayYear = payYear();
    module.UserId = DataModule1->HostUserId();
    module.CalculateGross = chkGross->isChecked();
    module.CalculateNett = CheckNett->isChecked();
    const HistoryRunOutcome outcome = module.ImportPayrollHistory();
    // The error listing is previewed only when rows failed, before the summary message.
    if (outcome.ErrorRows > 0) {
      HistoryErrorRows rows(DataModule1->AdsConnection1, module.UserId);
      report::ShowPreview(HistoryErrorListing(QDateTime::currentDateTime()), rows, {QStringLiteral("ERROR LISTING"), 1.0, true}, this);
    }
    // The information icon only when the folder existed, at least one workbook was read, none
    // failed or was passed over, and the run was not cancelled.
    const bool whole = !outcome.FolderMissing && outcome.Workbooks > 0 && outcome.FailedWorkbooks == 0 && outcome.PassedOver == 0 &&
                       !outcome.Cancelled;
    dialogs::showMessage(HistoryRunMessage(outcome), whole ? dialogs::Icon::Information : dialogs::Icon::Warning);
  } catch (const std::exception& e) {
    dialogs::showMessage(QString::fromUtf8(e.what()), dialogs::Icon::Error);
  }
  // Cleared before accept, so the dialog closes after each run that returns or throws a
  // std::exception.
  running_ = false;
  accept();
}

// While a run is going on, Escape, the window's close button and Close all do nothing.
void TFormPayImport::reject() {
  if (!running_) QDialog::reject();
}

}  // namespace vh
