// Plays a script against the hosted menu in place of a person: clicks buttons and menu items with
// Qt's test events, waits for screens, prints what it sees and saves screenshots. The test hosts
// start it; its steps run from a timer, so they go on inside the menu's modal loops.
//
// Steps, separated by ';':
//   click NAME    click the visible button NAME (object name), once the window manager has placed
//                 its window (3 s at most)
//   press NAME    click the visible button NAME through the window system (xdotool under X), once
//                 its window is placed
//   under POPUP BUTTON  wait until the pop-up menu POPUP stands under the button BUTTON as the X
//                 server shows them, their places read from the server (prints MISPLACED after
//                 3 s); with VH_MENU_MOVE_POPUP=DX,DY set, the window system first moves the
//                 pop-up that far, so that the check can be seen to fail
//   item NAME     click the visible pop-up menu item NAME (object name of its action)
//   pick NAME TEXT  choose the entry TEXT of the visible drop-down list NAME, as a person picks it
//   date NAME DD/MM/YYYY  set the visible date box NAME to that date
//   wait NAME     wait until a window NAME is visible
//   seen NAME TEXT  wait until the visible text box or label NAME holds TEXT; the next step
//                 runs at once, while it still does (a running import's messages)
//   gone NAME     wait until no window NAME is visible
//   title NAME    print "TITLE NAME: <window title>"
//   state         print the menu's visible buttons and set-up menu items
//   box           wait until a message box is visible
//   ok            wait for a message box, print "BOX: <text>" and press its default button
//   drain NAME    press every message box until the window NAME is gone (a run's messages)
//   escape        close the open pop-up menu
//   shot NAME     save a screenshot as NAME.png in $VH_SHOT_DIR (nothing without it), once the
//                 window manager has framed every window shown and the X server shows every pop-up
//                 where it was put (prints SHOT UNFRAMED after 3 s)
//   host          run the host's own step (the Qt host calls the entry point again)
//   close NAME    close the window NAME
//   text NAME VALUE  put VALUE (the rest of the step) into the visible line edit NAME
// A script that has not finished after $VH_MENU_TIMEOUT seconds (default 90) prints TIMEOUT and
// closes every window, so that a test never waits for ever.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

class MenuDriver : public QObject {
 public:
  MenuDriver(const QString& script, QObject* parent);
  std::function<void()> HostStep;

 private:
  void tick();
  bool step(const QString& verb, const QString& arg);  // false: not yet, try again
  void shot(const QString& name);
  bool windowPlaced(QWidget* window);

  QStringList steps_;
  int next_ = 0;
  bool running_ = false;
  QTimer timer_;
  QElapsedTimer clock_;
  QElapsedTimer stepClock_;  // since the current step was first tried
  QElapsedTimer settled_;    // since a shot found every window framed
  QElapsedTimer placedSince_;  // since a click's window was found placed
  int timeoutMs_ = 90000;
  bool popupMoved_ = false;
};

// Prints one line to stdout at once (the tests read it as the host runs).
void driverPrint(const QString& line);
