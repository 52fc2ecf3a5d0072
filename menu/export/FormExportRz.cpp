// The export screen's controls and their wiring; the exports themselves live in LeaveExport and
// PayrollFile and run without a window.
#include "menu/export/FormExportRz.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/grid/DateEdit.h"

namespace vh {

// Points at the screen while the menu shows it; the destructor clears it only when it still names
// this instance.
TFormEXPORT_RZ* FormEXPORT_RZ = nullptr;

namespace {

// Sets the widget's object name and hands back the same pointer, so a widget can be created, named
// and stored in one expression.
template <typename W>
W* named(W* w, const char* name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

// Dates as dd/mm/yyyy; a two-digit year is read from 1950 on.
QDateEdit* datePicker(const char* name) { return named(new grid::DateEdit, name); }

}  // namespace

// Lays out three grid rows: the file name and its browse button across columns 1 to 3, then both
// date pickers with their labels, then the Export and Close buttons pushed right by a stretch.
// Close is wired to reject(), so during an export it cancels the export instead of closing at
// once.
TFormEXPORT_RZ::TFormEXPORT_RZ(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormEXPORT_RZ"));
  auto* grid = new QGridLayout(this);
  Label13 = named(new QLabel(QStringLiteral("Export File")), "Label13");
  edtFilename = named(new QLineEdit, "edtFilename");
  edtFilename->setMinimumWidth(320);
  edtFilenameBrowse = named(new QToolButton, "edtFilenameBrowse");
  edtFilenameBrowse->setText(QStringLiteral("..."));
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(edtFilename);
  fileRow->addWidget(edtFilenameBrowse);
  lbl2 = named(new QLabel(QStringLiteral("Start Date")), "lbl2");
  wwDBDateTimePicker1 = datePicker("wwDBDateTimePicker1");
  lbl1 = named(new QLabel(QStringLiteral("End Date")), "lbl1");
  wwDBDateTimePicker2 = datePicker("wwDBDateTimePicker2");
  ButtonDownload = named(new QPushButton(QStringLiteral("Export ")), "ButtonDownload");
  BitBtn1 = named(new QPushButton(QStringLiteral("Close")), "BitBtn1");
  grid->addWidget(Label13, 0, 0);
  grid->addLayout(fileRow, 0, 1, 1, 3);
  grid->addWidget(lbl2, 1, 0);
  grid->addWidget(wwDBDateTimePicker1, 1, 1);
  grid->addWidget(lbl1, 1, 2);
  grid->addWidget(wwDBDateTimePicker2, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonDownload);
  buttons->addWidget(BitBtn1);
  grid->addLayout(buttons, 2, 0, 1, 4);
  connect(edtFilenameBrowse, &QToolButton::clicked, this, [this] { browse(); });
  connect(ButtonDownload, &QPushButton::clicked, this, [this] { ButtonDownloadClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

TFormEXPORT_RZ::~TFormEXPORT_RZ() {
  // Clearing only on a match means destroying some other instance leaves the registered screen in
  // place.
  if (FormEXPORT_RZ == this) FormEXPORT_RZ = nullptr;
}

// Hiding is one-way: no branch shows the pickers again, so a screen once prepared with
// hideDatePickers keeps them hidden. An empty fileName leaves the edit's current text untouched.
void TFormEXPORT_RZ::Prepare(int tag, const QString& caption, bool hideDatePickers, const std::optional<QString>& fileName) {
  Tag = tag;
  setWindowTitle(caption);
  if (hideDatePickers)
    for (QWidget* w : {static_cast<QWidget*>(wwDBDateTimePicker1), static_cast<QWidget*>(wwDBDateTimePicker2),
                       static_cast<QWidget*>(lbl1), static_cast<QWidget*>(lbl2)})
      w->hide();
  if (fileName) edtFilename->setText(*fileName);
}

void TFormEXPORT_RZ::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a program-driven show resets both dates to today; a spontaneous show from the window
  // system, such as restoring a minimised window, keeps the dates the user picked.
  if (!event->spontaneous()) FormShow();
}

void TFormEXPORT_RZ::FormShow() {
  wwDBDateTimePicker1->setDate(QDate::currentDate());
  wwDBDateTimePicker2->setDate(QDate::currentDate());
}

TFormEXPORT_RZ::BrowseChoice TFormEXPORT_RZ::browseChoice() const {
  // Every Tag other than 100 gets the three text formats, with CSV as the default suffix.
  if (Tag != 100) return {{QStringLiteral("CSV (*.CSV)"), QStringLiteral("XLS (*.XLS)"), QStringLiteral("TXT (*.TXT)")}, QStringLiteral("CSV")};
  // The export is saved in its template's format, so a name of the other format is refused.
  const QString xlsx = QStringLiteral("XLSX workbook (*.XLSX *.xlsx)"), xls = QStringLiteral("Excel 97 workbook (*.XLS *.xls)");
  // With no data module the suffix is empty, so both workbook filters are offered with XLSX as the
  // default. For example, a template named leave.xls gives the suffix XLS, so only the Excel 97
  // filter is offered, with the default suffix XLS.
  const QString suffix = DataModule1 ? QFileInfo(menu::LeaveExportTemplate(DataModule1->AdsConnection1)).suffix().toUpper() : QString();
  if (suffix == QLatin1String("XLSX")) return {{xlsx}, QStringLiteral("XLSX")};
  if (suffix == QLatin1String("XLS")) return {{xls}, QStringLiteral("XLS")};
  return {{xlsx, xls}, QStringLiteral("XLSX")};
}

void TFormEXPORT_RZ::browse() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const BrowseChoice choice = browseChoice();
  dialog.setNameFilters(choice.Filters);
  dialog.setDefaultSuffix(choice.DefaultSuffix);
  // Opens the dialog at the name already typed.
  if (!edtFilename->text().isEmpty()) dialog.selectFile(edtFilename->text());
  // The edit changes only when the dialog is accepted with a file chosen; cancelling keeps the old
  // name.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) edtFilename->setText(dialog.selectedFiles().front());
}

std::optional<menu::ExportResult> TFormEXPORT_RZ::ButtonDownloadClick() {
  // Any other Tag returns before the data-module check, so it shows no message.
  if (Tag != 99 && Tag != 100) return std::nullopt;
  if (!DataModule1) {
    dialogs::showMessage(QStringLiteral("No payroll database is open; nothing was exported."), dialogs::Icon::Error);
    return menu::ExportResult::Failed;
  }
  // Guards against a second run starting while one is still going, for instance from a click
  // handled while the progress window runs events.
  if (running_) return std::nullopt;
  if (!grid::ReadDateBoxes(*this)) return std::nullopt;
  TDataModule1& dm = *DataModule1;
  ButtonDownload->setEnabled(false);
  // The browse dialog reads the database, which a running query holds.
  edtFilenameBrowse->setEnabled(false);
  running_ = true;
  closeRequested_ = false;
  // The destructor runs on every way out, exceptions included. It re-enables the buttons and
  // clears running_ before honouring a pending close, so the reject() it calls then closes the
  // dialog instead of only recording the request.
  struct Done {
    TFormEXPORT_RZ* f;
    ~Done() {
      f->ButtonDownload->setEnabled(true);
      f->edtFilenameBrowse->setEnabled(true);
      f->running_ = false;
      // A close asked for during the run takes effect now that the export has stopped.
      if (f->closeRequested_) f->reject();
    }
  } done{this};
  // One progress window from the click to the export's end, whatever phases the export runs.
  ProgressHold hold;
  menu::ExportProgress progress = menu::ExportProgress::Window();
  // The wrappers call the window's own step first and then report false once a close has been
  // requested. An export therefore stops at its next step even when the progress window's Cancel
  // was never pressed.
  progress.Step = [this, step = progress.Step] { return step() && !closeRequested_; };
  progress.LastStep = [this, last = progress.LastStep] { return last() && !closeRequested_; };
  if (Tag == 99) {
    menu::PayrollFile file(dm.AdsConnection1, progress);
    const menu::ExportResult r = file.ExportPayrollFile({edtFilename->text(), dm.HostPeriod(), dm.HostEmpFilter()});
    // Puts the name held by the payroll file back into the edit after the run.
    edtFilename->setText(file.FileName);
    return r;
  }
  menu::LeaveExport leave(dm.AdsConnection1, progress);
  // Only the leave export reads the date pickers; the payroll branch above never uses them.
  return leave.ExportLeaveWorkbook({wwDBDateTimePicker1->date(), wwDBDateTimePicker2->date(), edtFilename->text(), dm.HostPayYear(),
                                    dm.HostPayMonth(), dm.HostEmpFilter()});
}

void TFormEXPORT_RZ::reject() {
  // While an export runs, reject() only records the request and returns; Done closes the dialog
  // once the export has stopped.
  if (running_) {
    // The export's Cancel, asked for: its progress window asks no more.
    closeRequested_ = true;
    if (FormMsg) FormMsg->CancelRequested = true;
    return;
  }
  QDialog::reject();
}

}  // namespace vh
