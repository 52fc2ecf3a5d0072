// Work that runs inside a long step of a screen: a key event posted here is delivered when the
// step handles pending events (a progress step does), so the work happens while the step runs,
// as a click on the screen would; once, or at every step until the work says it is done.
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

// Work done at every step of the work under way (each step hands over the key events posted to
// the program) until it says it is done.
class AtEveryStep : public QObject {
 public:
  explicit AtEveryStep(std::function<bool()> work) : work_(std::move(work)) { post(); }
  bool event(QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return QObject::event(e);
    if (work_ && !work_()) post();
    return true;
  }

 private:
  void post() { QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier)); }
  std::function<bool()> work_;
};

}  // namespace vhtest
