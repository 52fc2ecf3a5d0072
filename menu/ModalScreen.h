// Opening a screen modally: created without an owner, named by its global reference while it
// is shown, released (and the reference cleared) when its loop ends, also through an exception.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vh {

// Runs the screen's own modal loop: exec() for a dialog; any other window is shown
// application-modal and its loop ends when it is hidden (closed) or destroyed.
void RunModal(QWidget& screen);

// Creates Screen, lets prepare set it up, shows it modally and releases it. globalRef names the
// screen meanwhile and is empty afterwards (unless something else took it over).
template <class Screen, class Prepare>
void ShowModalScreen(Screen*& globalRef, Prepare&& prepare) {
  struct Release {
    Screen*& ref;
    QPointer<Screen> screen;
    ~Release() {
      if (ref == screen.data()) ref = nullptr;
      delete screen.data();  // a screen that deleted itself on close is gone already
    }
  } release{globalRef, new Screen()};
  globalRef = release.screen.data();
  prepare(*release.screen);
  RunModal(*release.screen);
}

template <class Screen>
void ShowModalScreen(Screen*& globalRef) {
  ShowModalScreen(globalRef, [](Screen&) {});
}

}  // namespace vh
