// A date box that reads a typed date whole, as clerks type it: day, month and year one after the
// other ("311224", "31/12/2024"), always from the day, taken together when the box is left or
// Enter is pressed. A year of two digits runs from 1950 to 2049, one of four from 1900 to 2099; a
// date that does not exist, or lies outside those years, is refused with a message and the box
// keeps the date it had. A pasted or dropped text is read the same way, at once, and a date edited
// with Backspace or Delete when the box is left.
#pragma once

#include <QDate>
#include <QDateEdit>
#include <optional>

namespace vh::grid {

// The text with its last part, a year of two digits, written with four; any other text as it is.
QString WithFourDigitYear(const QString& text);

// The date of a typed day, month and year (a year of two or four digits), or none when they name
// no date or a year the payroll does not keep.
std::optional<QDate> TypedDate(const QString& day, const QString& month, const QString& year);

// A date as its keys come: digits fill the day, the month and the year in turn; a full part, or a
// separator ("/", "." or "-"), moves on to the next.
struct DateTyping {
  QString parts[3];
  int part = 0;
  bool fresh = true;  // the part still shows what it held: its first digit replaces it
  // False when the key has no place: not a digit or separator, or the year is already full.
  bool type(QChar key);
  void backspace();
  QString text() const;  // as shown: day/month/year as far as typed
  int cursor() const;    // the end of the part being typed
  std::optional<QDate> date() const { return TypedDate(parts[0], parts[1], parts[2]); }
};

// The date a pasted or dropped text names, read key by key as if typed into an empty box; none
// when a key has no place or the parts name no date.
std::optional<QDate> PastedDate(const QString& text);

class DateEdit : public QDateEdit {
  Q_OBJECT
 public:
  explicit DateEdit(QWidget* parent = nullptr);  // "dd/MM/yyyy", with a calendar to pick from

 protected:
  void fixup(QString& input) const override;
  QValidator::State validate(QString& input, int& pos) const override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What is being typed, and the date the box held before.
  bool typing_ = false;
  DateTyping typed_;
  QDate before_;
  void startTyping();
  void showTyped();
  // A typed date, or a date edited with Backspace, Delete or Cut, not yet read.
  bool unread() const;
  // Reads the typed or edited date whole: true when it was taken (or there was none), false when
  // it was refused (message shown, the earlier date back in the box).
  bool finishTyping();
  void cancelTyping();
  // A pasted or dropped text: taken whole as the box's date, or refused with the message.
  void readPasted(const QString& text);
  bool readWhole(const QString& text);  // as finishTyping, for a text read as a pasted one
  void refuse(const QString& shown);
};

}  // namespace vh::grid
