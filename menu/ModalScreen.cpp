// The modal loop of a screen that is not a dialog.
#include "menu/ModalScreen.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace vh {

namespace {

// Ends the loop when the watched window is hidden: closing a window hides it. Minimising it
// hides it too, in passing (the window system's own, spontaneous hide): the screen stays open.
class HideWatcher : public QObject {
 public:
  explicit HideWatcher(QEventLoop& loop) : loop_(loop) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && !event->spontaneous()) loop_.quit();
    return QObject::eventFilter(watched, event);
  }

 private:
  QEventLoop& loop_;
};

}  // namespace

void RunModal(QWidget& screen) {
  if (auto* dialog = qobject_cast<QDialog*>(&screen)) {
    dialog->exec();
    return;
  }
  QPointer<QWidget> alive(&screen);
  QEventLoop loop;
  HideWatcher watcher(loop);
  screen.installEventFilter(&watcher);
  QObject::connect(&screen, &QObject::destroyed, &loop, &QEventLoop::quit);
  screen.setWindowModality(Qt::ApplicationModal);
  screen.show();
  if (screen.isVisible()) loop.exec();
  if (alive) alive->removeEventFilter(&watcher);
}

}  // namespace vh
