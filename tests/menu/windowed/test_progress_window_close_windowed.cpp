// The progress window of both exports as a person stops them under a window manager:
// - closed through the window manager (the close button it draws on the title bar, Alt+F4) while
//   the export's query runs, at the moment it ends, or halfway through the writing: the close is
//   the export's Cancel, asked as Esc asks; the window stays on the display, the export stops with
//   its own message and the earlier file stays as it was;
// - an Esc on it, or a click on its Cancel, while the export's file is committed (written out and
//   synced, held there by the test as a slow disk holds it): heard before the file is put in place,
//   so the earlier file stays.
#include "core/ProgBar.h"
#include "menu/export/FormExportRz.h"
#include "platform/files/SafeFiles.h"
#include "tests/menu/windowed/ExportScreenUnderAWindowManager.h"
#include "tests/support/WindowSystem.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace x11 = vhtest::x11;

namespace {

using vh::menu::ExportResult;
using vhtest::AtEveryStep;

class StoppedThroughItsProgressWindow : public vhtest::ExportScreenUnderAWindowManager {
 protected:
  enum class Moment { InTheQuery, AtTheQuerysEnd, HalfwayThroughTheWriting };
  struct Case {
    const char* what;
    Moment moment;
    x11::CloseBy how;
  };
  static constexpr Case kCloses[] = {
      {"in the query, its close button", Moment::InTheQuery, x11::CloseBy::TitleBarButton},
      {"at the query's end, Alt+F4", Moment::AtTheQuerysEnd, x11::CloseBy::AltF4},
      {"halfway through the writing, its close button", Moment::HalfwayThroughTheWriting, x11::CloseBy::TitleBarButton},
  };

  static void handleEvents() { QCoreApplication::processEvents(); }

  // Runs the export; the person closes its progress window at the step of the moment and holds
  // the export there until the program has the close.
  void closedThroughTheWindowManager(const Case& c) {
    SCOPED_TRACE(c.what);
    writeFile(target, earlierFile());
    vh::TFormEXPORT_RZ form;
    ASSERT_NO_FATAL_FAILURE(showScreen(form));
    bool sawTheQuery = false, closed = false, upOnceClosed = false, upWhenAsked = false;
    QString why;
    AtEveryStep person([&] {
      vh::TFormMsg* msg = vh::FormMsg;
      const bool querying = inTheQuery();
      sawTheQuery = sawTheQuery || querying;
      const bool halfway = msg->ProgressMax > 0 && msg->ProgressBar1->value() >= msg->ProgressMax / 2;
      const bool now = c.moment == Moment::InTheQuery       ? querying
                       : c.moment == Moment::AtTheQuerysEnd ? sawTheQuery && !querying
                                                            : sawTheQuery && !querying && halfway;
      if (!now) return false;
      closed = x11::closeThroughTheWindowManager(*msg, c.how, handleEvents, &why);
      upOnceClosed = msg->isVisible() && x11::viewable(*msg);
      return true;
    });
    boxes.clear();
    vh::dialogs::setResponder([&](const vh::dialogs::Box& b) {
      if (b.text == QLatin1String("Terminate processing ?")) upWhenAsked = vh::FormMsg->isVisible() && x11::viewable(*vh::FormMsg);
      boxes << b.text;
      return true;
    });
    const auto result = form.ButtonDownloadClick();
    ASSERT_TRUE(closed) << why.toStdString();
    EXPECT_TRUE(upOnceClosed) << "the progress window left the display when it was closed";
    EXPECT_EQ(result, ExportResult::Cancelled) << boxes.join('\n').toStdString();
    ASSERT_TRUE(boxes.contains(QStringLiteral("Terminate processing ?"))) << boxes.join('\n').toStdString();
    EXPECT_TRUE(upWhenAsked);
    EXPECT_TRUE(boxes.join('\n').contains(cancelled())) << boxes.join('\n').toStdString();
    EXPECT_EQ(fileBytes(target), earlierFile());
    EXPECT_TRUE(form.isVisible());
  }

  // Runs the export; the person makes its progress window the active one at its first step, and
  // presses Esc (or clicks Cancel) once its file is written out and synced, before it is put in
  // place, while the test holds it there.
  void stoppedWhileTheFileIsCommitted(bool esc) {
    SCOPED_TRACE(esc ? "Esc" : "Cancel");
    writeFile(target, earlierFile());
    vh::TFormEXPORT_RZ form;
    ASSERT_NO_FATAL_FAILURE(showScreen(form));
    bool active = false, held = false;
    AtEveryStep person([&] {
      vh::TFormMsg* msg = vh::FormMsg;
      x11::settledFrame(*msg, handleEvents);
      x11::clickOn(*msg->Label1);
      active = x11::waitFor([&] { return msg->isActiveWindow(); }, handleEvents);
      return true;
    });
    vh::files::SetFinishedFileHoldForTesting([&](const QString& file) {
      if (file != target) return;
      held = true;
      if (esc)
        x11::pressKey(QStringLiteral("Escape"));
      else
        x11::clickOn(*vh::FormMsg->ButtonCancel);
    });
    boxes.clear();
    const auto result = form.ButtonDownloadClick();
    vh::files::SetFinishedFileHoldForTesting({});
    ASSERT_TRUE(active) << "a click did not make the progress window the active one";
    ASSERT_TRUE(held) << "the file was never committed";
    EXPECT_EQ(result, ExportResult::Cancelled) << boxes.join('\n').toStdString();
    if (esc) {
      EXPECT_TRUE(boxes.contains(QStringLiteral("Terminate processing ?"))) << boxes.join('\n').toStdString();
    }
    EXPECT_TRUE(boxes.join('\n').contains(cancelled())) << boxes.join('\n').toStdString();
    EXPECT_EQ(fileBytes(target), earlierFile());
    EXPECT_EQ(filesLeft(), QStringList{QFileInfo(target).fileName()}) << "a work file was left beside the export";
  }
};

TEST_F(StoppedThroughItsProgressWindow, TheLeaveExportClosedThroughTheWindowManagerIsCancelled) {
  aLongExport();
  for (const Case& c : kCloses) ASSERT_NO_FATAL_FAILURE(closedThroughTheWindowManager(c));
}

TEST_F(StoppedThroughItsProgressWindow, TheOutboundPayrollFileClosedThroughTheWindowManagerIsCancelled) {
  aLongPayrollFile();
  for (const Case& c : kCloses) ASSERT_NO_FATAL_FAILURE(closedThroughTheWindowManager(c));
}

TEST_F(StoppedThroughItsProgressWindow, TheOutboundPayrollFileStoppedWhileItIsCommittedKeepsTheEarlierFile) {
  aLongPayrollFile();
  for (const bool esc : {true, false}) ASSERT_NO_FATAL_FAILURE(stoppedWhileTheFileIsCommitted(esc));
}

TEST_F(StoppedThroughItsProgressWindow, TheLeaveExportStoppedWhileItIsCommittedKeepsTheEarlierFile) {
  anExportOfMarch();
  employee("E1", QDate(2020, 1, 6));
  exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) VALUES ('E1', 'SICK', '2025-03-04', 1, 'Y')");
  for (const bool esc : {true, false}) ASSERT_NO_FATAL_FAILURE(stoppedWhileTheFileIsCommitted(esc));
}

}  // namespace
