// A date box that also takes a year of two digits, as clerks type it: "01/02/24" is 1 February
// 2024 and "01/02/65" 1 February 1965 (two-digit years run from 1950 to 2049).
#pragma once

#include <QDateEdit>

namespace vh::grid {

// The text with its last part, a year of two digits, written with four; any other text as it is.
QString WithFourDigitYear(const QString& text);

class DateEdit : public QDateEdit {
  Q_OBJECT
 public:
  explicit DateEdit(QWidget* parent = nullptr);  // "dd/MM/yyyy", with a calendar to pick from

 protected:
  void fixup(QString& input) const override;
};

}  // namespace vh::grid
