// The leave export over its modal screen as a person runs it under a window manager: the screen
// minimised while the export's query runs takes its progress window along and brings it back,
// and a click on Cancel through the X server then still stops the export; a long export shows one
// progress window from its start to its end, and an Esc on it at the moment the query ends is
// heard.
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "menu/export/FormExportRz.h"
#include "tests/menu/windowed/ExportScreenUnderAWindowManager.h"
#include "tests/support/WindowSystem.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

namespace x11 = vhtest::x11;

namespace {

using vhtest::AtEveryStep;
using vhtest::ExportScreenUnderAWindowManager;

TEST_F(ExportScreenUnderAWindowManager, MinimisedWhileItsQueryRunsItsProgressWindowGoesAndComesBackWithItAndCancelStopsIt) {
  anExportOfMarch();
  employee("E1", QDate(2020, 1, 6));
  // Enough approved days for the query to run long enough to pause for the window's events.
  exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) "
       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 1000000) "
       "SELECT 'E1', 'SICK', printf('2025-03-%02d', 1 + i % 28), 1, 'Y' FROM n");

  vh::TFormEXPORT_RZ form;
  ASSERT_NO_FATAL_FAILURE(showScreen(form));

  // The person, while the export's query runs: minimise the screen once its progress window is
  // up, bring it back once both are gone, and click Cancel once both are back. The person acts
  // from the query's own pauses (where the database refuses any other statement) and holds the
  // query there until done, so however slowly a busy machine's window manager answers, the query
  // cannot end first; the window system's events are handled meanwhile, as the pauses handle them.
  enum Stage { Waiting, Minimising, Restoring, Cancelling, Clicked } stage = Waiting;
  bool hiddenTogether = false, ownedThroughout = true, acting = false;
  const auto handleEvents = [&] {
    QCoreApplication::processEvents();
    ownedThroughout = ownedThroughout && vh::FormMsg->parentWidget() == &form;
  };
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    vh::TFormMsg* msg = vh::FormMsg;
    if (acting || stage != Waiting || !msg->isVisible() || !inTheQuery()) return;
    acting = true;
    const int ms = 60000;
    if (x11::waitFor([&] { return x11::viewable(*msg); }, handleEvents, ms)) {
      stage = Minimising;
      hiddenTogether = x11::askUntil([&] { x11::minimise(form); }, [&] { return !x11::viewable(form) && !x11::viewable(*msg); },
                                     handleEvents, ms);
      stage = Restoring;
      if (x11::askUntil([&] { x11::restore(form); }, [&] { return x11::viewable(form) && x11::viewable(*msg); }, handleEvents, ms)) {
        stage = Cancelling;
        // Clicked where the window stands once the window manager has put it back.
        x11::settledFrame(*msg, handleEvents, ms);
        x11::clickOn(*msg->ButtonCancel);
        if (x11::waitFor([&] { return msg->CancelRequested; }, handleEvents, ms)) stage = Clicked;
      }
    }
    acting = false;
  });
  person.start(20);
  boxes.clear();
  const auto result = form.ButtonDownloadClick();
  person.stop();
  EXPECT_EQ(stage, Clicked);
  EXPECT_TRUE(hiddenTogether) << "the progress window did not go with its minimised screen";
  EXPECT_TRUE(ownedThroughout) << "the minimised screen gave its progress window away";
  EXPECT_EQ(result, vh::menu::ExportResult::Cancelled) << boxes.join('\n').toStdString();
  EXPECT_TRUE(boxes.join('\n').contains(QLatin1String("Export cancelled!"))) << boxes.join('\n').toStdString();
  EXPECT_EQ(fileBytes(target), QByteArray("the February export"));
  EXPECT_TRUE(form.isVisible());
}

// A long export watched on the display, from a thread of its own, from the click to "export
// completed!": one progress window stands all the way (through the query, the passes and the
// saving of the workbook), the same X window throughout, and at no moment is there none.
TEST_F(ExportScreenUnderAWindowManager, ALongExportShowsOneProgressWindowFromItsStartToItsEnd) {
  aLongExport();
  vh::TFormEXPORT_RZ form;
  ASSERT_NO_FATAL_FAILURE(showScreen(form));
  using Clock = std::chrono::steady_clock;
  struct Look {
    Clock::time_point answered;
    QStringList windows;
  };
  std::vector<Look> looks;
  std::mutex lock;
  std::atomic<bool> stop{false};
  std::thread watch([&] {
    while (!stop) {
      const QStringList windows = x11::viewableWindowsTitled(QStringLiteral("Progress Bar"));
      const std::lock_guard<std::mutex> hold(lock);
      looks.push_back({Clock::now(), windows});
    }
  });
  std::optional<Clock::time_point> ended;
  vh::dialogs::setResponder([&](const vh::dialogs::Box& b) {
    if (!ended) ended = Clock::now();
    boxes << b.text;
    return true;
  });
  boxes.clear();
  const auto result = form.ButtonDownloadClick();
  stop = true;
  watch.join();
  EXPECT_EQ(result, vh::menu::ExportResult::Completed) << boxes.join('\n').toStdString();
  EXPECT_EQ(boxes, QStringList{QStringLiteral("export completed!")});
  ASSERT_TRUE(ended);
  QSet<QString> windows;
  int none = 0, looked = 0;
  for (const Look& l : looks) {
    if (l.answered >= *ended) break;
    if (l.windows.isEmpty()) {
      if (!windows.isEmpty()) ++none;
      continue;
    }
    ++looked;
    for (const QString& w : l.windows) windows.insert(w);
  }
  EXPECT_GT(looked, 10) << "the display was looked at too seldom";
  EXPECT_EQ(windows.size(), 1) << "progress windows seen: " << QStringList(windows.values()).join(' ').toStdString();
  EXPECT_EQ(none, 0) << "times no progress window was on the display, of " << looked;
}

// An Esc on the progress window (made the active window by a click through the X server while
// the query runs) at the moment the export's query ends reaches the window, which asks
// "Terminate processing ?"; the Yes cancels the export and the earlier file stays. The screen
// stays open: the Esc was the progress window's, not the screen's. The key is pressed from a
// thread of its own, as a person's comes, while the export goes on past its query.
TEST_F(ExportScreenUnderAWindowManager, AnEscOnTheProgressWindowAtTheMomentTheQueryEndsCancelsTheExport) {
  aLongExport();
  vh::TFormEXPORT_RZ form;
  ASSERT_NO_FATAL_FAILURE(showScreen(form));
  enum Stage { Waiting, Active, QueryEnded } stage = Waiting;
  bool acting = false;
  std::atomic<bool> pressEsc{false}, escPressed{false}, stop{false};
  std::thread hand([&] {
    while (!stop && !pressEsc) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!pressEsc) return;
    x11::pressKey(QStringLiteral("Escape"));
    escPressed = true;
  });
  std::optional<AtEveryStep> atTheQuerysEnd;
  const auto handleEvents = [] { QCoreApplication::processEvents(); };
  // The person acts from the query's pauses and holds the query there until done, so that the
  // click lands while it runs however slowly the window manager answers.
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    vh::TFormMsg* msg = vh::FormMsg;
    if (acting || stage != Waiting || !msg->isVisible() || !inTheQuery()) return;
    acting = true;
    const int ms = 60000;
    if (!x11::settledFrame(*msg, handleEvents, ms).isNull()) {
      x11::clickOn(*msg->Label1);
      if (x11::waitFor([&] { return msg->isActiveWindow(); }, handleEvents, ms)) {
        stage = Active;
        atTheQuerysEnd.emplace([&] {
          if (inTheQuery()) return false;
          stage = QueryEnded;
          pressEsc = true;
          return true;
        });
      }
    }
    acting = false;
  });
  person.start(20);
  boxes.clear();
  const auto result = form.ButtonDownloadClick();
  person.stop();
  stop = true;
  hand.join();
  ASSERT_EQ(stage, QueryEnded);
  ASSERT_TRUE(escPressed);
  EXPECT_EQ(result, vh::menu::ExportResult::Cancelled) << boxes.join('\n').toStdString();
  EXPECT_TRUE(boxes.contains(QStringLiteral("Terminate processing ?"))) << boxes.join('\n').toStdString();
  EXPECT_TRUE(boxes.join('\n').contains(QLatin1String("Export cancelled!"))) << boxes.join('\n').toStdString();
  EXPECT_EQ(fileBytes(target), QByteArray("the February export"));
  EXPECT_TRUE(form.isVisible()) << "the Esc reached the screen, not its progress window";
}

}  // namespace
