// The progress window over a modal screen as a window manager gives them: a screen the menu shows
// modally, the window's frame and title bar as the X server has them, and the waits that let the
// window manager place a window before it is measured.
#pragma once

#include "core/ProgBar.h"

#include "tests/support/WindowSystem.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>

// Places print as x,y wxh in the failures.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace vhtest {

// A screen the menu shows modally, with a row of buttons at its foot: "&Import Employee" at the
// right, as the import screen has it, and more where a case asks for them.
class Screen : public QDialog {
 public:
  explicit Screen(bool buttonsAcrossTheFoot) {
    setObjectName(QStringLiteral("Screen"));
    setWindowTitle(QStringLiteral("EMPLOYEE INDOUND INTERFACE PROCESS"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QCheckBox(QStringLiteral("Generate Import Template?"), this));
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    if (buttonsAcrossTheFoot) row->addWidget(new QPushButton(QStringLiteral("Browse"), this));
    row->addStretch(1);
    if (buttonsAcrossTheFoot) row->addWidget(new QPushButton(QStringLiteral("Preview"), this));
    row->addStretch(1);
    Button = new QPushButton(QStringLiteral("&Import Employee"), this);
    row->addWidget(Button);
    layout->addLayout(row);
  }
  QPushButton* Button;
};

class ProgressWindowUnderAWindowManager : public ::testing::Test {
 protected:
  std::unique_ptr<Screen> screen;

  void SetUp() override {
    if (!x11::whyNot().isEmpty()) GTEST_SKIP() << "needs a display with a window manager: " << x11::whyNot().toStdString();
    vh::FormMsg = new vh::TFormMsg;
  }
  void TearDown() override {
    vh::CloseProgress();
    delete vh::FormMsg;
    screen.reset();
  }

  // The work's step, where the program handles the window system's events.
  static void step() { vh::StepProgress(); }
  static bool waitFor(const std::function<bool()>& done, int ms = 15000) { return x11::waitFor(done, step, ms); }
  static bool minimise(const QWidget& w, const std::function<bool()>& done) {
    return x11::askUntil([&] { x11::minimise(w); }, done, step);
  }
  static bool restore(const QWidget& w, const std::function<bool()>& done) {
    return x11::askUntil([&] { x11::restore(w); }, done, step);
  }
  // Waits until the window's frame stays where it is (the window manager has placed it).
  static QRect settledFrame(const QWidget& w) {
    QRect last, now = x11::frameOnScreen(w);
    waitFor([&] {
      last = now;
      x11::waitFor([] { return false; }, step, 100);
      now = x11::frameOnScreen(w);
      return !now.isNull() && now == last;
    });
    return now;
  }

  // Shows the screen application-modal, as the menu does, with its frame at `frame` on the
  // display (framed by the window manager first, then placed).
  void showScreen(const QRect& frame, bool buttonsAcrossTheFoot = false) {
    screen = std::make_unique<Screen>(buttonsAcrossTheFoot);
    screen->setWindowModality(Qt::ApplicationModal);
    showFramedAt(*screen, frame);
  }
  // Shows the window with its frame at `frame` on the display (framed by the window manager
  // first, then placed).
  static void showFramedAt(QWidget& window, const QRect& frame) {
    window.resize(frame.size());
    window.show();
    ASSERT_TRUE(waitFor([&] { return x11::viewable(window); }));
    const QRect framed = settledFrame(window);
    const QRect client = window.geometry();
    const QMargins m(client.left() - framed.left(), client.top() - framed.top(), framed.right() - client.right(),
                     framed.bottom() - client.bottom());
    ASSERT_GT(m.top(), 0) << "the window manager gave the window no title bar";
    window.setGeometry(frame.marginsRemoved(m));
    ASSERT_TRUE(waitFor([&] { return x11::frameOnScreen(window) == frame; }))
        << "the window's frame did not go to the place asked for";
  }
  static QRect titleBarOf(const QWidget& window) {
    const QRect frame = x11::frameOnScreen(window);
    return QRect(frame.topLeft(), QPoint(frame.right(), window.geometry().top() - 1));
  }
  QRect titleBar() const { return titleBarOf(*screen); }
  QList<QRect> buttons() const {
    QList<QRect> out;
    for (const QPushButton* b : screen->findChildren<QPushButton*>())
      if (b->isVisible() && b->window() == screen.get()) out << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    return out;
  }
  // Shows the progress window over the screen and waits until it stands still.
  static QRect showProgress(bool withCancel) {
    if (withCancel)
      vh::ShowProgressWithCancel(0, QStringLiteral("Export data in progress!"));
    else
      vh::ShowProgress(100, QStringLiteral("Employee E001"));
    EXPECT_TRUE(waitFor([] { return x11::viewable(*vh::FormMsg); })) << "the progress window did not come up";
    return settledFrame(*vh::FormMsg);
  }
};

}  // namespace vhtest
