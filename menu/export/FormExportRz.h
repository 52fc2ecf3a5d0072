// The export screen `TFormEXPORT_RZ` of both exports: its Tag chooses the outbound payroll file
// (99) or the leave export workbook (100); each click runs one whole export of the chosen kind.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

#include "menu/export/LeaveExport.h"
#include "menu/export/PayrollFile.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vh {

class TDataModule1;

class TFormEXPORT_RZ : public QDialog {
  Q_OBJECT
 public:
  // The screen works on DataModule1's connection and host context (the data module is read
  // when the button is clicked, so the screen can be created before the host's frame is up).
  explicit TFormEXPORT_RZ(QWidget* parent = nullptr);
  ~TFormEXPORT_RZ() override;

  int Tag = 0;

  QLabel* Label13;
  QLineEdit* edtFilename;
  QToolButton* edtFilenameBrowse;
  QLabel* lbl2;
  QDateEdit* wwDBDateTimePicker1;
  QLabel* lbl1;
  QDateEdit* wwDBDateTimePicker2;
  QPushButton* ButtonDownload;
  QPushButton* BitBtn1;

  // What the menu sets before it shows the screen: the Tag, the caption, for the outbound file
  // the hidden date pickers and the file name from its switch (none: the edit keeps its default).
  void Prepare(int tag, const QString& caption, bool hideDatePickers, const std::optional<QString>& fileName);

  void FormShow();
  // Runs the export the Tag selects (any other Tag does nothing) and returns its outcome; the date
  // boxes read what they show first, and a date refused there runs nothing.
  std::optional<menu::ExportResult> ButtonDownloadClick();

  // What the browse button offers: the leave export the format of its template workbook, the
  // outbound file its text formats.
  struct BrowseChoice {
    QStringList Filters;
    QString DefaultSuffix;
  };
  BrowseChoice browseChoice() const;

  // "Close", Esc or the window's close button: while an export runs they cancel it (the file is
  // left as it was) and the screen closes once the export has stopped.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void browse();
  bool running_ = false;
  bool closeRequested_ = false;
};

// The screen while the menu shows it; nullptr otherwise.
extern TFormEXPORT_RZ* FormEXPORT_RZ;

}  // namespace vh
