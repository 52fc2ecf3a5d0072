// The setup screens' windows: controls laid out, handlers passed to the logic, refusals shown.
#include "menu/setup/SetupForms.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ServerMod.h"
#include "menu/setup/Categories.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/report/Preview.h"

namespace vh::setup {

TFormParameter* FormParameter = nullptr;
TFormTemplate* FormTemplate = nullptr;
TFormSetup* FormSetup = nullptr;

db::Connection& MenuConnection() {
  // Throws when there is no data module or it is not connected. The screens' default constructors
  // call this, so they throw as well.
  if (!DataModule1 || !DataModule1->AdsConnection1.IsConnected()) throw db::DbError(QStringLiteral("No payroll database is connected."));
  return DataModule1->AdsConnection1;
}

SetupForm::SetupForm(QWidget* parent) : QDialog(parent) {
  wwDBGrid1 = new grid::DatasetGrid(this);
  BitBtnClose = new QPushButton(QStringLiteral("&Close"), this);
  BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
  wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
  connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
}

void SetupForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // shown_ makes FormShow run only on the first showing, not each time the dialog is shown again.
  if (shown_) return;
  shown_ = true;
  try {
    // A failure is only reported, and the screen stays open with whatever rows were loaded.
    FormShow();
  } catch (const std::exception& e) {
    const auto* db = dynamic_cast<const db::DbError*>(&e);
    dialogs::showMessage(db ? db->message() : QString::fromLocal8Bit(e.what()), dialogs::Icon::Error);
  }
  if (wwDBGrid1->model() && wwDBGrid1->model()->rowCount() > 0) wwDBGrid1->setCurrentIndex(wwDBGrid1->model()->index(0, 0));
  wwDBGrid1->setFocus();
}

void SetupForm::closeEvent(QCloseEvent* event) {
  // reject() decides the close: if CloseQuery refused, the dialog is still visible and the close
  // event is ignored.
  reject();
  if (isVisible())
    event->ignore();
  else
    event->accept();
}

void SetupForm::reject() {
  // Escape and the window's close button close the screen the same way as its Close button.
  wwDBGrid1->commitEditor();
  if (CloseQuery()) QDialog::reject();
}

// ---------------------------------------------------------------------------------------------

TFormParameter::TFormParameter(db::Connection& connection, QWidget* parent) : SetupForm(parent), Logic(connection) {
  setObjectName(QStringLiteral("FormParameter"));
  setWindowTitle(QStringLiteral("Parameters Setup"));
  wwDBGrid1->setDatasetModel(&Logic.AdsQuery1);
  // The first two columns, KEY and DESC, stay in view while the rest scroll.
  wwDBGrid1->setFrozenColumns(2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wwDBGrid1, 1);
  layout->addLayout(buttons);
  resize(980, 520);
}

void TFormParameter::FormShow() { Logic.FormShow(); }
bool TFormParameter::CloseQuery() { return Logic.FormClose(); }

// ---------------------------------------------------------------------------------------------

TFormTemplate::TFormTemplate(db::Connection& connection, QWidget* parent) : SetupForm(parent), Logic(connection) {
  setObjectName(QStringLiteral("FormTemplate"));
  setWindowTitle(QStringLiteral("Template Field Setup"));
  wwDBGrid1->setDatasetModel(&Logic.AdsQuery1);
  wwDBGrid1->setTitleLines(3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wwDBGrid1, 1);
  layout->addLayout(buttons);
  resize(1000, 600);
}

void TFormTemplate::FormShow() { Logic.FormShow(); }
bool TFormTemplate::CloseQuery() { return Logic.FormCloseQuery(); }

// ---------------------------------------------------------------------------------------------

TFormSetup::TFormSetup() : TFormSetup(MenuConnection(), DataModule1->HostPayYear()) {}

TFormSetup::TFormSetup(db::Connection& connection, int payYear, QWidget* parent) : SetupForm(parent), Logic(connection, payYear) {
  setObjectName(QStringLiteral("FormSetup"));
  setWindowTitle(QStringLiteral("Code Mapping Setup"));
  wwDBComboBox1 = new QComboBox(this);
  wwDBComboBox1->setObjectName(QStringLiteral("wwDBComboBox1"));
  // The combo keeps the order of MappingCategories(), so a combo index is also the CategoryIndex
  // handed to Logic.
  for (const grid::LookupItem& item : MappingCategories()) wwDBComboBox1->addItem(item.text, item.value);
  wwDBComboBox1->setMaxVisibleItems(20);
  wwDBComboBox2 = new QComboBox(this);
  wwDBComboBox2->setObjectName(QStringLiteral("wwDBComboBox2"));
  wwDBComboBox2->addItems(CodeMappingSetup::SortKeys());
  // The combo starts on QZCODE, matching Logic.SortIndex.
  wwDBComboBox2->setCurrentIndex(1);
  BitBtn2 = new QPushButton(QStringLiteral("&Report"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  wwDBGrid1->setDatasetModel(&Logic.AdsQueryCode);
  // The filter sees the grid's keys first, so F4 can be taken before the grid handles it.
  wwDBGrid1->installEventFilter(this);

  // activated fires on a user's choice, including the same item chosen again, which reruns the
  // fill. The setCurrentIndex calls here do not fire it.
  connect(wwDBComboBox1, qOverload<int>(&QComboBox::activated), this, &TFormSetup::wwDBComboBox1CloseUp);
  connect(wwDBComboBox2, qOverload<int>(&QComboBox::activated), this, &TFormSetup::wwDBComboBox2Change);
  connect(BitBtn2, &QPushButton::clicked, this, &TFormSetup::BitBtn2Click);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Selection"), this));
  top->addWidget(wwDBComboBox1, 2);
  top->addSpacing(16);
  top->addWidget(new QLabel(QStringLiteral("Sort keys"), this));
  top->addWidget(wwDBComboBox2, 1);
  top->addStretch(3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(wwDBGrid1, 1);
  layout->addLayout(buttons);
  resize(1000, 600);
}

void TFormSetup::FormShow() {
  wwDBComboBox1->setCurrentIndex(Logic.CategoryIndex);
  Logic.FormShow();
  // Logic.FormShow resets SortIndex to 1, and the sort combo is set afterwards to match.
  wwDBComboBox2->setCurrentIndex(Logic.SortIndex);
}

bool TFormSetup::CloseQuery() { return Logic.FormCloseQuery(); }

void TFormSetup::wwDBComboBox1CloseUp(int index) {
  wwDBGrid1->commitEditor();
  const bool ok = Logic.wwDBComboBox1CloseUp(index);
  // The combos follow Logic. When closeQuery refused, they return to the previous category; after
  // a failed fill, the new category stays selected.
  wwDBComboBox1->setCurrentIndex(Logic.CategoryIndex);
  wwDBComboBox2->setCurrentIndex(Logic.SortIndex);
  if (!ok) dialogs::showMessage(Logic.lastError(), dialogs::Icon::Error);
  if (Logic.AdsQueryCode.rowCount() > 0) wwDBGrid1->setCurrentIndex(Logic.AdsQueryCode.index(0, 0));
}

void TFormSetup::wwDBComboBox2Change(int index) {
  wwDBGrid1->commitEditor();
  Logic.wwDBComboBox2Change(index);
  wwDBComboBox2->setCurrentIndex(Logic.SortIndex);
}

void TFormSetup::BitBtn2Click() {
  wwDBGrid1->commitEditor();
  // The cell editor's text reaches the row before the report reads the table.
  const report::Report report = Logic.CodeMappingReport();
  report::ShowPreview(report, {report.documentTitle}, this);
}

bool TFormSetup::eventFilter(QObject* watched, QEvent* event) {
  // F4 is consumed even with no current cell, so the grid never handles it.
  if (watched == wwDBGrid1 && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
    const QModelIndex at = wwDBGrid1->currentIndex();
    if (at.isValid()) {
      wwDBGrid1->commitEditor();
      // After a delete, the same row number stays selected, or the last row when the deleted row
      // was last. For example, deleting row 4 of 5 leaves 4 rows, and row 3 is selected.
      if (Logic.DeleteRecord(at.row()) && Logic.AdsQueryCode.rowCount() > 0)
        wwDBGrid1->setCurrentIndex(Logic.AdsQueryCode.index(std::min(at.row(), Logic.AdsQueryCode.rowCount() - 1), at.column()));
    }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vh::setup
