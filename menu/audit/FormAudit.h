// The "Audit Trial" screen `TFormAudit`: employee, user and date ranges and a preview button,
// each handler a call into AuditTrailReport on the first connection of DataModule1.
#pragma once

#include <QDialog>

#include "menu/audit/AuditTrailReport.h"

class QComboBox;
class QDateEdit;
class QPushButton;

namespace vh {

class TFormAudit : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAudit(QWidget* parent = nullptr);
  ~TFormAudit() override;

  QDateEdit* wwDBDateTimePicker1;   // "From Date"
  QDateEdit* wwDBDateTimePicker2;   // "To Date"
  QComboBox* wwDBLookupCombo1;      // "From User ID"
  QComboBox* wwDBLookupCombo2;      // "To  User ID"
  QComboBox* wwDBLookupComboEmp1;   // "From Employe#"
  QComboBox* wwDBLookupComboEmp2;   // "To Employe#"
  QPushButton* btnSearchEmp1 = nullptr;  // the search dialog of each employee list
  QPushButton* btnSearchEmp2 = nullptr;
  QPushButton* BitBtnPreview;

  // Fills the lists and the default selection (run once when the screen is first shown).
  void FormShow();
  // Previews the report of the selection on the screen, once the date boxes have read what they
  // show (a date refused there previews nothing).
  void BitBtnPreviewClick();
  // The selection as the controls hold it.
  AuditSelection Selection() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool shown_ = false;
};

extern TFormAudit* FormAudit;

}  // namespace vh
