// The program's one progress window `FormMsg` and the three routines that long loops
// use to show it, step it (keeping the program responsive, with Esc to stop work that offers a
// Cancel) and close it.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vh {

class TFormMsg : public QDialog {
  Q_OBJECT
 public:
  explicit TFormMsg(QWidget* parent = nullptr);
  ~TFormMsg() override;

  QProgressBar* ProgressBar1;
  QLabel* Label1;
  QPushButton* ButtonCancel;  // shown only for work that offers a cancel (ShowProgressWithCancel)
  bool CancelRequested = false;
  std::intptr_t HostWord2 = 0;  // kept for the host, never read
  int ProgressMax = 0;
  // Whether a person can see the window, taken from the display when it is made. Where nobody
  // can (the unattended program), a loop's window is up in name only: never shown, never drawn.
  bool Seen;
  // Whether the work under the window offers a Cancel (ShowProgressWithCancel). Only such work is
  // asked "Terminate processing ?", by Esc or the window manager's close, and only until a Cancel
  // is asked for; work that offers none goes on whatever the person presses.
  bool OffersCancel() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The program's own close, or the window manager's (its title bar's close button, Alt+F4, its
  // window menu): the window asks for no close button, but a window manager may give it one. The
  // window manager's close never takes the window off the display while its work runs: it is the
  // work's Cancel where the work offers one (asked as Esc asks), and refused where it offers none
  // or a Cancel is already asked for.
  void closeEvent(QCloseEvent* event) override;

 private:
  void AskToTerminate();
};

// The global progress window; nullptr when there is none.
extern TFormMsg* FormMsg;

void ShowProgress(int Max, const QString& Text);
// The same window with a "Cancel" button under the bar: a click asks the work to stop, as Esc
// answered with Yes does. The button goes when the window is closed.
void ShowProgressWithCancel(int Max, const QString& Text);
// Steps the bar; false once the user asked to stop. While the window is up, pending events are
// handled (and so the window drawn) at most every 50 ms however often loops show, step and close
// it, and keys posted meanwhile (Esc) at every step; without the window up, at every step.
bool StepProgress();
// A step of work that moves no bar: the pauses of one long piece of work that has no count to
// show (an index built, a file synced) handle the window system's events as StepProgress does,
// the bar left where it stands. False once the user asked to stop.
bool StepWithoutProgress();
// The step a work takes last before what it cannot take back (its file put in place): every event
// the window system holds for the program by then is handled, whatever the pace above, so that a
// Cancel or an Esc given a moment before is heard. False once the user asked to stop.
bool LastProgressStep();
void CloseProgress();

// Work that runs in phases, each showing and closing the window (an export, an import run), holds
// the window while it runs, so that one window stands on the display from its start to its end
// and its Cancel and Esc are heard at every moment. Held, CloseProgress ends the phase at once
// (the cancel request cleared, the range taken again and the Cancel button dropped at the next
// show) and the window stays up for the next, through whatever events the work handles until
// then; a window left closed leaves the display once the program waits for the person in another
// window (a message box) or when the last hold ends.
class ProgressHold {
 public:
  ProgressHold();
  ~ProgressHold();
  ProgressHold(const ProgressHold&) = delete;
  ProgressHold& operator=(const ProgressHold&) = delete;
};

}  // namespace vh
