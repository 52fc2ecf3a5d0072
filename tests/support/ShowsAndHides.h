// Counts how often a window is shown and hidden: a headless test's check that one window stands
// through a run of several phases.
#pragma once

#include <QEvent>
#include <QObject>

namespace vhtest {

struct ShowsAndHides : QObject {
  int shown = 0, hidden = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++shown;
    if (e->type() == QEvent::Hide) ++hidden;
    return false;
  }
};

}  // namespace vhtest
