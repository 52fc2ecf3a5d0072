// The audit-trail screen: controls laid out as the form has them, the report through its logic.
#include "menu/audit/FormAudit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ServerMod.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/grid/DateEdit.h"
#include "platform/grid/LookupList.h"
#include "platform/report/Preview.h"

namespace vh {

// The screen's global reference. The destructor clears it only while it still points to that
// object.
TFormAudit* FormAudit = nullptr;

namespace {

QComboBox* userList(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  // Typed text is never added to the list as a new item.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(20);
  // Typed ids are in capitals, as the user table keeps them.
  QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box, [box](const QString& text) {
    // setText moves the cursor to the end, so its position is saved and put back. This lets the
    // user keep typing in the middle. textEdited fires only for user edits, never for setText, so
    // this handler does not call itself again.
    const int at = box->lineEdit()->cursorPosition();
    box->lineEdit()->setText(text.toUpper());
    box->lineEdit()->setCursorPosition(at);
  });
  return box;
}

// An employee list that drops down a grid of number, name, hire and termination date.
QComboBox* employeeList(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(20);
  return box;
}

// There is one grid row per employee, in the order given. A termination date that is not valid
// becomes an empty cell.
void fillEmployees(QComboBox* box, const std::vector<AuditEmployee>& employees) {
  const QString f = QStringLiteral("dd/MM/yyyy");
  std::vector<QStringList> rows;
  rows.reserve(employees.size());
  for (const AuditEmployee& e : employees)
    rows.push_back({e.EMP_NO, e.EMP_NAME, e.HIRED_DATE.toString(f), e.TERMINATION_DATE.toString(f)});
  grid::SetLookupRows(box,
                      {{QStringLiteral("EMP_NO"), 12},
                       {QStringLiteral("EMP_NAME"), 40},
                       {QStringLiteral("HIRED_DATE"), 10},
                       {QStringLiteral("TERMINATION_DATE"), 10}},
                      rows);
}

QPushButton* searchButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(QStringLiteral("..."), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QStringLiteral("Search"));
  // Buttons in a QDialog are auto-default otherwise, so pressing Enter in the form could open a
  // search.
  button->setAutoDefault(false);
  // The width fits the "..." caption plus 16 pixels.
  button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
  return button;
}

QDateEdit* datePicker(QWidget* parent) { return new grid::DateEdit(parent); }

}  // namespace

// Members are built in the order they are declared, which matches this list. The two search
// buttons are not in the list; they are made in the body.
TFormAudit::TFormAudit(QWidget* parent)
    : QDialog(parent),
      wwDBDateTimePicker1(datePicker(this)),
      wwDBDateTimePicker2(datePicker(this)),
      wwDBLookupCombo1(userList(this)),
      wwDBLookupCombo2(userList(this)),
      wwDBLookupComboEmp1(employeeList(this)),
      wwDBLookupComboEmp2(employeeList(this)),
      BitBtnPreview(new QPushButton(QStringLiteral("&Preview"), this)) {
  // Each control is given its member's name as its object name.
  setObjectName(QStringLiteral("FormAudit"));
  setWindowTitle(QStringLiteral("Audit Trial"));
  wwDBDateTimePicker1->setObjectName(QStringLiteral("wwDBDateTimePicker1"));
  wwDBDateTimePicker2->setObjectName(QStringLiteral("wwDBDateTimePicker2"));
  wwDBLookupCombo1->setObjectName(QStringLiteral("wwDBLookupCombo1"));
  wwDBLookupCombo2->setObjectName(QStringLiteral("wwDBLookupCombo2"));
  wwDBLookupComboEmp1->setObjectName(QStringLiteral("wwDBLookupComboEmp1"));
  wwDBLookupComboEmp2->setObjectName(QStringLiteral("wwDBLookupComboEmp2"));
  BitBtnPreview->setObjectName(QStringLiteral("BitBtnPreview"));
  // The grid has three rows. Labels sit in columns 0 and 2, controls in columns 1 and 3.
  auto* grid = new QGridLayout;
  auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
  // Each employee list with its search dialog beside it.
  auto withSearch = [this](QComboBox* list, QPushButton* button) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(list, 1);
    line->addWidget(button);
    // The search opens over this dialog for the list beside the button.
    connect(button, &QPushButton::clicked, this, [this, list] { grid::SearchLookup(list, this); });
    return line;
  };
  btnSearchEmp1 = searchButton(this, "btnSearchEmp1");
  btnSearchEmp2 = searchButton(this, "btnSearchEmp2");
  grid->addWidget(label("From Employe#"), 0, 0);
  grid->addLayout(withSearch(wwDBLookupComboEmp1, btnSearchEmp1), 0, 1);
  grid->addWidget(label("To Employe#"), 0, 2);
  grid->addLayout(withSearch(wwDBLookupComboEmp2, btnSearchEmp2), 0, 3);
  grid->addWidget(label("From User ID"), 1, 0);
  grid->addWidget(wwDBLookupCombo1, 1, 1);
  grid->addWidget(label("To  User ID"), 1, 2);
  grid->addWidget(wwDBLookupCombo2, 1, 3);
  grid->addWidget(label("From Date"), 2, 0);
  grid->addWidget(wwDBDateTimePicker1, 2, 1);
  grid->addWidget(label("To Date"), 2, 2);
  grid->addWidget(wwDBDateTimePicker2, 2, 3);
  // Only the two control columns grow when the screen is widened.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtnPreview);
  // This layout is installed on the dialog and takes the grid, a stretch and the button row.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);
  resize(560, 140);
  connect(BitBtnPreview, &QPushButton::clicked, this, [this] {
    try {
      BitBtnPreviewClick();
    } catch (const std::exception& e) {
      // A database error is shown and the screen stays open for another try.
      dialogs::showMessage(QString::fromUtf8(e.what()), dialogs::Icon::Error);
    }
  });
}

TFormAudit::~TFormAudit() {
  // This clears the global only if no other screen has taken it over since.
  if (FormAudit == this) FormAudit = nullptr;
}

void TFormAudit::showEvent(QShowEvent* event) {
  // shown_ makes FormShow run only on the first show, so hiding and showing the screen again keeps
  // the user's choices.
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  try {
    FormShow();
  } catch (const std::exception& e) {
    dialogs::showMessage(QString::fromUtf8(e.what()), dialogs::Icon::Error);
  }
}

void TFormAudit::FormShow() {
  const AuditChoices choices = LoadAuditChoices(DataModule1->AdsConnection1);
  // Both user lists get the same ids. Each is cleared first, so no items are doubled.
  for (QComboBox* box : {wwDBLookupCombo1, wwDBLookupCombo2}) {
    box->clear();
    box->addItems(choices.UserIds);
  }
  fillEmployees(wwDBLookupComboEmp1, choices.Employees);
  fillEmployees(wwDBLookupComboEmp2, choices.Employees);
  const AuditSelection s = DefaultAuditSelection(choices, QDate::currentDate());
  // Each box on the row of its text, so that its list drops down and its search opens there.
  grid::SetLookupText(wwDBLookupComboEmp1, s.EmpFrom);
  grid::SetLookupText(wwDBLookupComboEmp2, s.EmpTo);
  grid::SetLookupText(wwDBLookupCombo1, s.UserFrom);
  grid::SetLookupText(wwDBLookupCombo2, s.UserTo);
  wwDBDateTimePicker1->setDate(s.DateFrom);
  wwDBDateTimePicker2->setDate(s.DateTo);
}

// currentText is read, so text typed into a list reaches the query as typed, even if it matches no
// list entry.
AuditSelection TFormAudit::Selection() const {
  AuditSelection s;
  s.EmpFrom = wwDBLookupComboEmp1->currentText();
  s.EmpTo = wwDBLookupComboEmp2->currentText();
  s.UserFrom = wwDBLookupCombo1->currentText();
  s.UserTo = wwDBLookupCombo2->currentText();
  s.DateFrom = wwDBDateTimePicker1->date();
  s.DateTo = wwDBDateTimePicker2->date();
  return s;
}

void TFormAudit::BitBtnPreviewClick() {
  // ReadDateBoxes returning false stops the preview before any query runs.
  if (!grid::ReadDateBoxes(*this)) return;
  const AuditSelection s = Selection();
  // The query is open while the preview is shown and closed with it.
  AuditTrailRows rows(DataModule1->AdsConnection1, s);
  const report::Report r = AuditTrailReport(s, DataModule1->HostHeading(), QDateTime::currentDateTime());
  report::ShowPreview(r, rows, {QStringLiteral("Audit Trial Report"), 0.8, true}, this);
}

}  // namespace vh
