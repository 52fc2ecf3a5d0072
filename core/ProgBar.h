// The program's one progress window `FormMsg` and the three routines that long loops
// use to show it, step it (keeping the program responsive, with Esc to stop work that heeds a
// cancel) and close it.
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
  // Whether the work under the window heeds a cancel: every loop does (it ends where StepProgress
  // returns false) unless it runs inside work that goes on to its end (UnstoppableWork). Esc asks
  // "Terminate processing ?" only where the work heeds a cancel, and only until one is asked for.
  bool HeedsCancel() const;
  // Whether the work offers a Cancel: its button is shown (ShowProgressWithCancel) and the work
  // heeds it. Only then is the window manager's close asked as Esc asks; elsewhere it is refused.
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
// answered with Yes does. The button goes when the window is closed; inside work that goes on to
// its end (UnstoppableWork) it is not shown.
void ShowProgressWithCancel(int Max, const QString& Text);
// Steps the bar; false once the user asked to stop. While the window is up, pending events are
// handled (and so the window drawn) at most every 50 ms however often loops show, step and close
// it, and keys posted meanwhile (Esc) at every step; without the window up, at every step.
bool StepProgress();
// The step of work that counts what it has done itself (the tables of a reindex rebuilt): the bar
// is put at Position of its range (kept within it), then events are handled as StepProgress
// handles them. False once the user asked to stop.
bool StepProgressTo(int Position);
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

// Work that goes on to its end whatever the person presses (the import run, a reindex), its loops
// left to finish what they started, says so while it runs: Esc on the progress window then asks
// nothing and the window manager's close is refused, whatever loop under it shows the window, so
// that no "Terminate processing ?" is asked whose Yes would do nothing or stop one loop of work
// that goes on past it.
class UnstoppableWork {
 public:
  UnstoppableWork();
  ~UnstoppableWork();
  UnstoppableWork(const UnstoppableWork&) = delete;
  UnstoppableWork& operator=(const UnstoppableWork&) = delete;
};

}  // namespace vh
