// The payroll-history import screen `TFormPayImport`: the folder of the workbooks, the gross and
// nett options and the import button, which runs TDataModule2 on the first connection.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vh {

class TFormPayImport : public QDialog {
  Q_OBJECT
 public:
  explicit TFormPayImport(QWidget* parent = nullptr);
  ~TFormPayImport() override;

  QLabel* Label21;
  QLineEdit* edtFILENAME;
  QToolButton* SpeedButton1;
  QCheckBox* chkGross;
  QCheckBox* CheckNett;
  QPushButton* ButtonDownload;
  QPushButton* BitBtn1;

  void FormShow();
  void SpeedButton1Click();
  // Runs the import, previews the error listing when there are error rows, says how it ended
  // and closes the screen.
  // A click while a run is going (its progress steps let clicks through) does nothing.
  void ButtonDownloadClick();
  // The screen stays while a run is going: "Close" and Esc wait for it to end.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool running_ = false;
};

extern TFormPayImport* FormPayImport;

}  // namespace vh
