// A date box that reads a typed date whole, as clerks type it: day, month and year one after the
// other ("311224", "31/12/2024"), taken together when the box is left or Enter is pressed. A year
// of two digits runs from 1950 to 2049; a date that does not exist is refused with a message and
// the box keeps the date it had.
#pragma once

#include <QDate>
#include <QDateEdit>
#include <optional>

namespace vh::grid {

// The text with its last part, a year of two digits, written with four; any other text as it is.
QString WithFourDigitYear(const QString& text);

// The date of a typed day, month and year (a year of two or four digits), or none when they name
// no date.
std::optional<QDate> TypedDate(const QString& day, const QString& month, const QString& year);

class DateEdit : public QDateEdit {
  Q_OBJECT
 public:
  explicit DateEdit(QWidget* parent = nullptr);  // "dd/MM/yyyy", with a calendar to pick from

 protected:
  void fixup(QString& input) const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // What is being typed: the three parts as shown, the part the next digit goes to, and whether
  // that part is still the old one (the first digit then replaces it).
  bool typing_ = false;
  QString parts_[3];
  int part_ = 0;
  bool fresh_ = true;
  QDate before_;
  void startTyping();
  void showTyped();
  void nextPart();
  // Reads the typed date whole: true when it was taken, false when it was refused (message shown,
  // the earlier date back in the box).
  bool finishTyping();
  void cancelTyping();
};

}  // namespace vh::grid
