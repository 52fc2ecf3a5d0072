// The entitlement maintenance screen: the controls of the engine object's form, each handler a
// call into EntitlementMaintenance and a refresh of the controls from what it shows.
#pragma once

#include <QDialog>

#include <memory>

#include "leave/screens/EntitlementMaintenance.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vh::leave {

class TFormEntileScreen : public QDialog {
  Q_OBJECT
 public:
  explicit TFormEntileScreen(TFormEntile& engine, QWidget* parent = nullptr);
  ~TFormEntileScreen() override;

  EntitlementMaintenance Logic;

  // Employee panel and details.
  QFrame* Panel4;
  QComboBox* wwDBLookupCombo1;  // by EMP_NO
  QComboBox* wwDBLookupCombo2;  // by EMP_NAME
  QPushButton* btn1;
  QFrame* pnl1;
  QLineEdit* edtDEPT;
  QLabel* lblScheme;
  QLineEdit* wwDBEdit4;
  QLineEdit* wwDBEdit1;  // TERMINATION_DATE
  QLineEdit* wwDBEdit5;  // HIRED_DATE, or CHANGE_DATE when the service runs from it
  QLabel* Label5;        // "Hired Date" or "Effective Date"
  QLabel* lblService;
  // Entitlement panel.
  QFrame* Panel5;
  QComboBox* wwDBLookupCombo4;
  QLineEdit* wwDBEditDESC;
  QLabel* PanelAllocate;
  QLineEdit* wwDBEdit8;        // AVAIL
  QLineEdit* wwDBEdit6;        // FULL
  QLineEdit* wwDBEdit7;        // BF
  QLineEdit* wwDBEditForfeit;  // CURRENT
  QLineEdit* edtYTD;
  QLineEdit* edtTotal;
  QLineEdit* edtTaken;
  QLineEdit* edtBalance;
  QLabel* LabelEARN;
  QLineEdit* wwDBEditSICK;
  // Ledger grid and headings.
  QFrame* Panel6;
  QTableWidget* wwDBGrid2;
  QFrame* Panel7;
  QLabel* Panel2;
  QLabel* Panel1;
  QCheckBox* DBCheckBox1;
  // Buttons.
  QFrame* Panel3;
  QPushButton *BitBtnFirst, *BitBtnPrev, *BitBtnNext, *BitBtnLast;
  QPushButton *CancelBitBtn, *DELETEbitbtn, *Savebitbtn, *BitBtn3, *BitBtn2, *UAT;

  // Copies what the logic shows into the controls.
  void Refresh();

  // Handlers.
  void FormShow();
  bool FormCloseQuery();
  void wwDBLookupCombo1CloseUp();
  void wwDBLookupCombo2CloseUp();
  void wwDBLookupCombo1Exit();
  void wwDBLookupCombo2Exit();
  void wwDBLookupCombo4CloseUp();
  void wwDBLookupCombo4Exit();
  void wwDBEdit6Exit();
  void wwDBEdit7Exit();
  void wwDBEditForfeitExit();
  void DBCheckBox1Click();
  void BitBtnFirstClick();
  void BitBtnPrevClick();
  void BitBtnNextClick();
  void BitBtnLastClick();
  void CancelBitBtnClick();
  void DELETEbitbtnClick();
  void SavebitbtnClick();
  void BitBtn3Click();
  void BitBtn2Click() {}
  void btn1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;  // FormKeyDown
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  bool shown_ = false;
};

}  // namespace vh::leave
