// The entitlement maintenance screen's controls and their wiring; what the handlers do lives in
// EntitlementMaintenance.
#include "leave/screens/FormEntileScreen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/FormatSettings.h"
#include "platform/grid/LookupList.h"

namespace vh::leave {

namespace {

// Sets the Qt object name on a freshly created widget and hands the same pointer back, so each
// control can be created, named and stored in one expression; the names are the same as the member
// names.
template <typename W>
W* named(W* w, const char* name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

// Used for boxes that only show values from the view; the user can select and copy the text but
// not type into it.
QLineEdit* readOnlyBox(const char* name) {
  auto* e = named(new QLineEdit, name);
  e->setReadOnly(true);
  return e;
}

// Formats a day count through FormatFloat with the "0.00" pattern after converting it to double.
// For example, a Currency of 12.5 days is shown as "12.50".
QString days(vh::Currency v) { return FormatFloat(QStringLiteral("0.00"), v.toDouble()); }
// An invalid date, such as an employee with no termination date, becomes an empty cell rather than
// text in the employee list columns.
QString shownDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

}  // namespace

// Logic is built from the engine before build() runs, and the widget pointers stay unset until
// then. Nothing may call Refresh or a handler between these two steps.
TFormEntileScreen::TFormEntileScreen(TFormEntile& engine, QWidget* parent) : QDialog(parent), Logic(engine) {
  setObjectName(QStringLiteral("FormEntile"));
  build();
}

TFormEntileScreen::~TFormEntileScreen() = default;

// Stacks five panels top to bottom: employee, details, headings, entitlement, ledger grid, and
// then the button row. Every widget ends up parented to the dialog through its layout, so Qt
// deletes them with the dialog. The signal wiring comes last, once every control exists.
void TFormEntileScreen::build() {
  auto* root = new QVBoxLayout(this);

  Panel4 = named(new QFrame, "Panel4");
  auto* empRow = new QHBoxLayout(Panel4);
  wwDBLookupCombo1 = named(new QComboBox, "wwDBLookupCombo1");
  wwDBLookupCombo2 = named(new QComboBox, "wwDBLookupCombo2");
  // Both employee lists are editable so a number or name can be typed. NoInsert keeps typed text
  // from being added to the list as a new entry.
  for (QComboBox* c : {wwDBLookupCombo1, wwDBLookupCombo2}) {
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
  }
  btn1 = named(new QPushButton(QStringLiteral("...")), "btn1");
  empRow->addWidget(new QLabel(QStringLiteral("Employee#")));
  empRow->addWidget(wwDBLookupCombo1);
  empRow->addWidget(new QLabel(QStringLiteral("Name")));
  empRow->addWidget(wwDBLookupCombo2, 1);
  empRow->addWidget(btn1);
  root->addWidget(Panel4);

  pnl1 = named(new QFrame, "pnl1");
  auto* details = new QGridLayout(pnl1);
  edtDEPT = readOnlyBox("edtDEPT");
  lblScheme = named(new QLabel(QStringLiteral("Job Grade")), "lblScheme");
  wwDBEdit4 = readOnlyBox("wwDBEdit4");
  wwDBEdit1 = readOnlyBox("wwDBEdit1");
  wwDBEdit5 = readOnlyBox("wwDBEdit5");
  lblService = named(new QLabel, "lblService");
  details->addWidget(new QLabel(QStringLiteral("Department")), 0, 0);
  details->addWidget(edtDEPT, 0, 1);
  details->addWidget(lblScheme, 0, 2);
  details->addWidget(wwDBEdit4, 0, 3);
  details->addWidget(new QLabel(QStringLiteral("Terminated Date")), 1, 0);
  details->addWidget(wwDBEdit1, 1, 1);
  Label5 = named(new QLabel(QStringLiteral("Hired Date")), "Label5");
  details->addWidget(Label5, 1, 2);
  details->addWidget(wwDBEdit5, 1, 3);
  details->addWidget(lblService, 2, 0, 1, 4);
  root->addWidget(pnl1);

  Panel7 = named(new QFrame, "Panel7");
  auto* headings = new QHBoxLayout(Panel7);
  Panel2 = named(new QLabel(QStringLiteral("Leave Entitlement Breakdown")), "Panel2");
  Panel1 = named(new QLabel(QStringLiteral("Current Period : ")), "Panel1");
  DBCheckBox1 = named(new QCheckBox(QStringLiteral("Overwrite Entitlement?")), "DBCheckBox1");
  DBCheckBox1->setToolTip(QStringLiteral("Option with Checked flag will disable the system to calculate the entitlement!"));
  headings->addWidget(Panel2, 1);
  headings->addWidget(Panel1);
  headings->addWidget(DBCheckBox1);
  root->addWidget(Panel7);

  Panel5 = named(new QFrame, "Panel5");
  auto* ent = new QGridLayout(Panel5);
  wwDBLookupCombo4 = named(new QComboBox, "wwDBLookupCombo4");
  wwDBLookupCombo4->setEditable(true);
  wwDBLookupCombo4->setInsertPolicy(QComboBox::NoInsert);
  wwDBEditDESC = readOnlyBox("wwDBEditDESC");
  PanelAllocate = named(new QLabel(QStringLiteral("N.A")), "PanelAllocate");
  wwDBEdit8 = readOnlyBox("wwDBEdit8");
  wwDBEdit6 = named(new QLineEdit, "wwDBEdit6");
  // Full accepts up to four digits and up to two decimals with no sign, e.g. "1234.56" but not
  // "12345". BF below also allows a leading minus, with up to three whole digits. Forfeit has no
  // validator.
  wwDBEdit6->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}(\\.\\d{0,2})?")), wwDBEdit6));
  wwDBEdit7 = named(new QLineEdit, "wwDBEdit7");
  wwDBEdit7->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,3}(\\.\\d{0,2})?")), wwDBEdit7));
  wwDBEditForfeit = named(new QLineEdit, "wwDBEditForfeit");
  edtYTD = readOnlyBox("edtYTD");
  edtTotal = readOnlyBox("edtTotal");
  edtTaken = readOnlyBox("edtTaken");
  edtBalance = readOnlyBox("edtBalance");
  LabelEARN = named(new QLabel(QStringLiteral("Accum\nEarned")), "LabelEARN");
  wwDBEditSICK = readOnlyBox("wwDBEditSICK");
  // The earned-days caption and box are built and placed after the last column but stay hidden;
  // Refresh never fills them.
  LabelEARN->hide();
  wwDBEditSICK->hide();
  // Each call puts the caption in row 0 and the control in row 1 of the next column. The order of
  // the add calls therefore fixes the column order: Code is column 0 and Balance column 10.
  int col = 0;
  auto add = [&](const QString& caption, QWidget* w) {
    ent->addWidget(new QLabel(caption), 0, col);
    ent->addWidget(w, 1, col++);
  };
  add(QStringLiteral("Code"), wwDBLookupCombo4);
  add(QStringLiteral("Description"), wwDBEditDESC);
  add(QStringLiteral("Full"), PanelAllocate);
  add(QStringLiteral("Adjustment"), wwDBEdit8);
  add(QStringLiteral("Cur, Year\nEntitlement"), wwDBEdit6);
  add(QStringLiteral("BF"), wwDBEdit7);
  add(QStringLiteral("Forfeit"), wwDBEditForfeit);
  add(QStringLiteral("YTD\nEntitlement"), edtYTD);
  add(QStringLiteral("Total\nEntitlement"), edtTotal);
  add(QStringLiteral("Taken"), edtTaken);
  add(QStringLiteral("Balance"), edtBalance);
  ent->addWidget(LabelEARN, 0, col);
  ent->addWidget(wwDBEditSICK, 1, col);
  root->addWidget(Panel5);

  Panel6 = named(new QFrame, "Panel6");
  auto* grid = new QVBoxLayout(Panel6);
  // The seven header titles must stay in the same order as the cells array Refresh writes into
  // each row.
  wwDBGrid2 = named(new QTableWidget(0, 7), "wwDBGrid2");
  wwDBGrid2->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("BF/Adjust"),
                                        QStringLiteral("Current Entitlement"), QStringLiteral("YTD Entitlement"),
                                        QStringLiteral("Total"), QStringLiteral("Taken"), QStringLiteral("Balance")});
  // The grid is display only: ledger values change through the entitlement boxes and the Logic
  // handlers, never by typing in cells.
  wwDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  wwDBGrid2->verticalHeader()->hide();
  grid->addWidget(wwDBGrid2);
  root->addWidget(Panel6, 1);

  Panel3 = named(new QFrame, "Panel3");
  auto* buttons = new QHBoxLayout(Panel3);
  // autoDefault is turned off so that a focused button does not become the dialog's default button
  // and get clicked when Enter is pressed.
  auto button = [&](const QString& caption, const char* name) {
    auto* b = named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  BitBtnFirst = button(QStringLiteral("|<"), "BitBtnFirst");
  BitBtnPrev = button(QStringLiteral("<"), "BitBtnPrev");
  BitBtnNext = button(QStringLiteral(">"), "BitBtnNext");
  BitBtnLast = button(QStringLiteral(">|"), "BitBtnLast");
  buttons->addStretch(1);
  BitBtn2 = button(QStringLiteral("Check Entitlement"), "BitBtn2");
  BitBtn3 = button(QStringLiteral("&ReCalculate"), "BitBtn3");
  Savebitbtn = button(QStringLiteral("&Save"), "Savebitbtn");
  DELETEbitbtn = button(QStringLiteral("&Remove"), "DELETEbitbtn");
  CancelBitBtn = button(QStringLiteral("&Cancel"), "CancelBitBtn");
  // The UAT button is created hidden and has no connection.
  UAT = button(QStringLiteral("UAT"), "UAT");
  UAT->hide();
  root->addWidget(Panel3);

  // The filter lets the screen see focus entering either employee list; eventFilter turns that
  // into EmployeeEnter.
  wwDBLookupCombo1->installEventFilter(this);
  wwDBLookupCombo2->installEventFilter(this);
  // activated fires only on a user pick from the list, not on the setCurrentIndex calls in
  // Refresh. A pick runs CloseUp, while Enter in the typed text runs Exit.
  connect(wwDBLookupCombo1, &QComboBox::activated, this, &TFormEntileScreen::wwDBLookupCombo1CloseUp);
  connect(wwDBLookupCombo2, &QComboBox::activated, this, &TFormEntileScreen::wwDBLookupCombo2CloseUp);
  connect(wwDBLookupCombo1->lineEdit(), &QLineEdit::returnPressed, this, &TFormEntileScreen::wwDBLookupCombo1Exit);
  connect(wwDBLookupCombo2->lineEdit(), &QLineEdit::returnPressed, this, &TFormEntileScreen::wwDBLookupCombo2Exit);
  connect(wwDBLookupCombo4, &QComboBox::activated, this, &TFormEntileScreen::wwDBLookupCombo4CloseUp);
  connect(wwDBLookupCombo4->lineEdit(), &QLineEdit::returnPressed, this, &TFormEntileScreen::wwDBLookupCombo4Exit);
  // editingFinished fires on Enter or when the box loses focus, so a typed value reaches Logic
  // once the user leaves the box.
  connect(wwDBEdit6, &QLineEdit::editingFinished, this, &TFormEntileScreen::wwDBEdit6Exit);
  connect(wwDBEdit7, &QLineEdit::editingFinished, this, &TFormEntileScreen::wwDBEdit7Exit);
  connect(wwDBEditForfeit, &QLineEdit::editingFinished, this, &TFormEntileScreen::wwDBEditForfeitExit);
  connect(DBCheckBox1, &QCheckBox::clicked, this, &TFormEntileScreen::DBCheckBox1Click);
  connect(BitBtnFirst, &QPushButton::clicked, this, &TFormEntileScreen::BitBtnFirstClick);
  connect(BitBtnPrev, &QPushButton::clicked, this, &TFormEntileScreen::BitBtnPrevClick);
  connect(BitBtnNext, &QPushButton::clicked, this, &TFormEntileScreen::BitBtnNextClick);
  connect(BitBtnLast, &QPushButton::clicked, this, &TFormEntileScreen::BitBtnLastClick);
  connect(CancelBitBtn, &QPushButton::clicked, this, &TFormEntileScreen::CancelBitBtnClick);
  connect(DELETEbitbtn, &QPushButton::clicked, this, &TFormEntileScreen::DELETEbitbtnClick);
  connect(Savebitbtn, &QPushButton::clicked, this, &TFormEntileScreen::SavebitbtnClick);
  connect(BitBtn3, &QPushButton::clicked, this, &TFormEntileScreen::BitBtn3Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TFormEntileScreen::BitBtn2Click);
  connect(btn1, &QPushButton::clicked, this, &TFormEntileScreen::btn1Click);
}

// One-way copy of Logic.View into the controls, run after every handler so the screen always
// matches what the logic last produced.
void TFormEntileScreen::Refresh() {
  const EntitlementView& v = Logic.View;
  setWindowTitle(v.Caption);
  Panel1->setText(v.PeriodCaption);
  {
    // The blockers keep the programmatic index and text changes from firing any combo handler.
    // When the text is not in the list, findText gives -1, the selection is cleared, and
    // setEditText still shows the text.
    const QSignalBlocker b1(wwDBLookupCombo1), b2(wwDBLookupCombo2), b4(wwDBLookupCombo4);
    wwDBLookupCombo1->setCurrentIndex(wwDBLookupCombo1->findText(v.EmpNo));
    wwDBLookupCombo1->setEditText(v.EmpNo);
    wwDBLookupCombo2->setCurrentIndex(wwDBLookupCombo2->findText(v.EmpName));
    wwDBLookupCombo2->setEditText(v.EmpName);
    wwDBLookupCombo4->setCurrentIndex(wwDBLookupCombo4->findText(v.LeaveCode));
    wwDBLookupCombo4->setEditText(v.LeaveCode);
  }
  edtDEPT->setText(v.Department);
  // An empty label from the view falls back to the caption given in build().
  lblScheme->setText(v.SchemeLabel.isEmpty() ? QStringLiteral("Job Grade") : v.SchemeLabel);
  wwDBEdit4->setText(v.SchemeValue);
  wwDBEdit1->setText(v.TermDate);
  Label5->setText(v.HireLabel);
  wwDBEdit5->setText(v.HireDate);
  lblService->setText(v.ServiceLabel);
  wwDBEditDESC->setText(v.Description);
  PanelAllocate->setText(v.FullAllocation);
  // These blockers last to the end of Refresh, so the setText and setChecked calls below reach no
  // edit or checkbox handler.
  const QSignalBlocker b6(wwDBEdit6), b7(wwDBEdit7), bf(wwDBEditForfeit), bc(DBCheckBox1);
  // The three edit boxes and the checkbox can only be used while an EMPENT row is shown. Without a
  // row, the value boxes below are emptied rather than showing 0.00.
  for (QWidget* w : std::initializer_list<QWidget*>{wwDBEdit6, wwDBEdit7, wwDBEditForfeit, DBCheckBox1})
    w->setEnabled(v.RowShown);
  wwDBEdit8->setText(v.RowShown ? days(v.AVAIL) : QString());
  wwDBEdit6->setText(v.RowShown ? days(v.FULL) : QString());
  wwDBEdit7->setText(v.RowShown ? days(v.BF) : QString());
  wwDBEditForfeit->setText(v.RowShown ? days(v.CURRENT) : QString());
  // The box is checked exactly when AENTITLE equals 999 whole days, as Overwrite() tests.
  DBCheckBox1->setChecked(v.Overwrite());
  edtYTD->setText(v.Ytd);
  edtTotal->setText(v.Total);
  edtTaken->setText(v.Taken);
  edtBalance->setText(v.Balance);
  // The grid is rebuilt from the view on every refresh. setItem takes ownership of each new item
  // and deletes the item it replaces.
  wwDBGrid2->setRowCount(static_cast<int>(v.Ledger.size()));
  for (int r = 0; r < static_cast<int>(v.Ledger.size()); ++r) {
    const LedgerGridRow& row = v.Ledger[r];
    const QString cells[] = {row.DESC, row.TXBF, row.ENTITLE_DAY, row.TXTOTAL, row.TXENTITLE, row.TXTAKE, row.TXBALANCE};
    for (int c = 0; c < 7; ++c) wwDBGrid2->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  // The engine's profile decides whether Check Entitlement is shown; its click handler does
  // nothing.
  BitBtn2->setVisible(!Logic.Engine.Profile.HideCheckEntitlement());
  DELETEbitbtn->setVisible(v.RemoveVisible);
  DELETEbitbtn->setEnabled(v.RemoveEnabled);
}

// The base showEvent runs first. shown_ makes FormShow run only on the first show, not each time
// the dialog is shown again.
void TFormEntileScreen::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Ignoring the event keeps the dialog open when CloseQuery returns false, for example when the
// save question is not answered with a close.
void TFormEntileScreen::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) event->accept();
  else event->ignore();
}

// Enter moves to the next control, except in the employee lists, where it picks the employee.
void TFormEntileScreen::keyPressEvent(QKeyEvent* event) {
  // Editable combos hand focus to their inner line edit, so the isAncestorOf checks are needed to
  // recognise the employee lists. Elsewhere, Enter acts like Tab. Inside the employee lists, the
  // line edit's returnPressed has already run the Exit handler, and the key goes on to the base
  // dialog.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QWidget* at = focusWidget();
  const bool inEmployee = at && (wwDBLookupCombo1->isAncestorOf(at) || wwDBLookupCombo2->isAncestorOf(at) ||
                                 at == wwDBLookupCombo1 || at == wwDBLookupCombo2);
  if (enter && !inEmployee) {
    focusNextChild();
    return;
  }
  QDialog::keyPressEvent(event);
}

// combo 2 passes byName true, combo 1 false. The shown_ guard ignores focus arriving before the
// first show. The event is always passed on, so the combo still gets its focus.
bool TFormEntileScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == wwDBLookupCombo1 || watched == wwDBLookupCombo2) && shown_)
    Logic.EmployeeEnter(watched == wwDBLookupCombo2);
  return QDialog::eventFilter(watched, event);
}

void TFormEntileScreen::FormShow() {
  {
    const QSignalBlocker b1(wwDBLookupCombo1), b2(wwDBLookupCombo2), b4(wwDBLookupCombo4);
    // The lists drop down as tables under their column titles.
    std::vector<QStringList> byNumber, byName;
    for (const EmployeeChoice& e : Logic.Employees()) {
      // The number list's four cells follow the CODE, NAME, HIRE DATE and TERMDATE titles. The
      // name list puts the number second, which wwDBLookupCombo2CloseUp reads back.
      byNumber.push_back({e.EMP_NO, e.EMP_NAME, shownDate(e.HIRED_DATE), shownDate(e.TERMINATION_DATE)});
      byName.push_back({e.EMP_NAME, e.EMP_NO});
    }
    grid::SetLookupRows(wwDBLookupCombo1,
                        {{QStringLiteral("CODE"), 12}, {QStringLiteral("NAME"), 30}, {QStringLiteral("HIRE DATE"), 10},
                         {QStringLiteral("TERMDATE"), 10}},
                        byNumber);
    grid::SetLookupRows(wwDBLookupCombo2, {{QStringLiteral("NAME"), 40}, {QStringLiteral("EMP_NO"), 12}}, byName);
    grid::SetLookupRows(wwDBLookupCombo4, {{QStringLiteral("CODE"), 8}, {QStringLiteral("Description"), 30}},
                        Logic.LeaveCodeRows());
  }
  Logic.FormShow();
  Refresh();
  wwDBLookupCombo1->setFocus();
}

// Refreshes even when the close is refused, so the controls show whatever CloseQuery left, such as
// a saved row or a kept edit.
bool TFormEntileScreen::FormCloseQuery() {
  const bool ok = Logic.CloseQuery();
  Refresh();
  return ok;
}

// In the number list the shown text is the employee number itself.
void TFormEntileScreen::wwDBLookupCombo1CloseUp() {
  Logic.EmployeeCloseUp(wwDBLookupCombo1->currentText());
  Refresh();
}

void TFormEntileScreen::wwDBLookupCombo2CloseUp() {
  // The name list's second column holds the employee's number.
  const int at = wwDBLookupCombo2->currentIndex();
  Logic.EmployeeCloseUp(wwDBLookupCombo2->model()->index(at, 1).data().toString());
  Refresh();
}

// EmployeeExit runs only when the trimmed text differs from the shown number, so Enter on the
// current employee just refreshes. Focus then moves on to the leave code.
void TFormEntileScreen::wwDBLookupCombo1Exit() {
  const QString text = wwDBLookupCombo1->currentText().trimmed();
  if (text != Logic.View.EmpNo) Logic.EmployeeExit(text);
  Refresh();
  wwDBLookupCombo4->setFocus();
}

// Unlike the number, the typed name is compared and passed untrimmed.
void TFormEntileScreen::wwDBLookupCombo2Exit() {
  const QString text = wwDBLookupCombo2->currentText();
  if (text != Logic.View.EmpName) Logic.EmployeeNameExit(text);
  Refresh();
  wwDBLookupCombo4->setFocus();
}

// LeaveCodeEnter clears the shown row before LeaveCodeCloseUp shows the picked code, so no values
// from the previous code remain.
void TFormEntileScreen::wwDBLookupCombo4CloseUp() {
  Logic.LeaveCodeEnter();
  Logic.LeaveCodeCloseUp(wwDBLookupCombo4->currentText());
  Refresh();
}

void TFormEntileScreen::wwDBLookupCombo4Exit() {
  Logic.LeaveCodeExit(wwDBLookupCombo4->currentText().trimmed());
  Refresh();
}

// The raw text is passed on; parsing and previewing happen in EditFull.
void TFormEntileScreen::wwDBEdit6Exit() {
  Logic.EditFull(wwDBEdit6->text());
  Refresh();
}

void TFormEntileScreen::wwDBEdit7Exit() {
  Logic.EditBF(wwDBEdit7->text());
  Refresh();
}

void TFormEntileScreen::wwDBEditForfeitExit() {
  Logic.EditForfeit(wwDBEditForfeit->text());
  Refresh();
}

void TFormEntileScreen::DBCheckBox1Click() {
  Logic.SetOverwrite(DBCheckBox1->isChecked());
  Refresh();
}

// Return values of the navigation calls are unused: a failing handler shows its own error, and
// Refresh shows whatever it left.
void TFormEntileScreen::BitBtnFirstClick() {
  Logic.FirstEmployee();
  Refresh();
}
void TFormEntileScreen::BitBtnPrevClick() {
  Logic.PriorEmployee();
  Refresh();
}
void TFormEntileScreen::BitBtnNextClick() {
  Logic.NextEmployee();
  Refresh();
}
void TFormEntileScreen::BitBtnLastClick() {
  Logic.LastEmployee();
  Refresh();
}
void TFormEntileScreen::CancelBitBtnClick() {
  Logic.CancelEdits();
  Refresh();
}
// The code shown in the list is passed, trimmed, for Remove to check against the row it holds.
void TFormEntileScreen::DELETEbitbtnClick() {
  Logic.Remove(wwDBLookupCombo4->currentText().trimmed());
  Refresh();
}
void TFormEntileScreen::SavebitbtnClick() {
  Logic.Save();
  Refresh();
}
void TFormEntileScreen::BitBtn3Click() {
  Logic.Recalculate();
  Refresh();
}
// The dialog is passed as the owner of whatever PickEmployeeClick opens.
void TFormEntileScreen::btn1Click() {
  Logic.PickEmployeeClick(this);
  Refresh();
}

}  // namespace vh::leave
