// A date box that reads a typed date whole, as clerks type it: day, month and year one after the
// other ("311224", "31/12/2024"), always from the day, taken together when the box is left or
// Enter is pressed, and before anything else on its screen acts (a shortcut, a click). A year of
// two digits runs from 1950 to 2049, one of four from 1900 to 2099; a date that does not exist, or
// lies outside those years, or has keys past its year, is refused with a message and the box
// keeps the date it had. A pasted or dropped text is read the same way, at once, and a date edited
// with Backspace or Delete when the box is left. Hidden and shown again (its screen minimised and
// restored), the box still shows what was typed, and reads it when it is left.
#pragma once

#include <QDate>
#include <QDateEdit>
#include <QPointer>
#include <QWindow>
#include <functional>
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
  // The keys from the first that had no place on (a fifth digit of the year, a separator after
  // it): shown as typed, and the date they follow is no date.
  QString rest;
  int part = 0;
  bool fresh = true;  // the part still shows what it held: its first digit replaces it
  // False when the key has no place (not a digit or separator, or the year is already full): it
  // goes to the rest.
  bool type(QChar key);
  void backspace();
  QString text() const;  // as shown: day/month/year as far as typed, and the rest
  int cursor() const;    // the end of the part being typed
  std::optional<QDate> date() const;
};

// The date a pasted or dropped text names, read key by key as if typed into an empty box; none
// when a key has no place or the parts name no date.
std::optional<QDate> PastedDate(const QString& text);

class DateEdit : public QDateEdit {
  Q_OBJECT
 public:
  explicit DateEdit(QWidget* parent = nullptr);  // "dd/MM/yyyy", with a calendar to pick from

  // Reads what the box shows unread (typed or edited), as leaving the box reads it: false when that
  // is refused (the message shown, the earlier date kept).
  bool read();

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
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
  // A date just taken whole from a paste or a drop: Tab leaves the box, as after a typed date.
  bool pastedTaken_ = false;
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
  // A click anywhere else in the box's window: what the box holds unread is read first, and a
  // refused date keeps the click from reaching what it would act on.
  bool readBeforeClick(QMouseEvent* event);
  QPointer<QWindow> watched_;  // the window whose clicks are looked at
  void watchWindow();
  // Runs the spin box's own handling of an event that would put the date's text back in the box
  // (or take a date from what it shows) with what the box holds unread kept as it is.
  bool holding_ = false;
  bool holdingUnread(const std::function<bool()>& handle);
};

// Every date box of the screen reads what it shows unread: false when one refuses it, and the
// screen's action then does nothing. A person's keys and clicks have the boxes read before they act;
// a screen's action reads them first for whatever presses its button without them (an
// accessibility tool, the screen's own code), so that it never acts on a date other than the one shown.
bool ReadDateBoxes(const QWidget& screen);

}  // namespace vh::grid
