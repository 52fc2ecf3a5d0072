// Work that runs inside a long step of a screen: a key event posted here is delivered when the
// step handles pending events (a progress step does), so the work happens while the step runs,
// as a click on the screen would.
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace vhtest {

class WhenEventsAreHandled : public QObject {
 public:
  explicit WhenEventsAreHandled(std::function<void()> work) : work_(std::move(work)) {
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier));
  }
  bool event(QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return QObject::event(e);
    if (work_) std::exchange(work_, {})();
    return true;
  }

 private:
  std::function<void()> work_;
};

}  // namespace vhtest
