// The leave export over its modal screen as a person runs it under a window manager: the screen
// minimised while the export's query runs takes its progress window along and brings it back,
// and a click on Cancel through the X server then still stops the export.
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "menu/export/FormExportRz.h"
#include "tests/menu/windowed/ScreenUnderAWindowManager.h"
#include "tests/support/WindowSystem.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTimer>
#include <utility>
#include <gtest/gtest.h>

namespace x11 = vhtest::x11;

namespace {

class ExportScreenUnderAWindowManager : public vhtest::ScreenUnderAWindowManager {};

TEST_F(ExportScreenUnderAWindowManager, MinimisedWhileItsQueryRunsItsProgressWindowGoesAndComesBackWithItAndCancelStopsIt) {
  glpara(QStringLiteral("EXCELFILE"), QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX"));
  templateRow("RZ1", 1, "A", "", "EMPCODE");
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  employee("E1", QDate(2020, 1, 6));
  // Enough approved days for the query to run long enough to pause for the window's events.
  exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) "
       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 1000000) "
       "SELECT 'E1', 'SICK', printf('2025-03-%02d', 1 + i % 28), 1, 'Y' FROM n");
  dm.HostWord(12) = 2025;
  dm.HostWord(13) = 3;
  const QString target = tmp.filePath("LEAVE.XLSX");
  writeFile(target, "the February export");

  vh::TFormEXPORT_RZ form;
  form.Prepare(100, QStringLiteral("RZ LEAVE INTERFAC FOR THE PERIOD 202503"), false, target);
  form.setWindowModality(Qt::ApplicationModal);
  form.move(40, 40);
  form.show();
  form.wwDBDateTimePicker1->setDate(QDate(2025, 3, 1));
  form.wwDBDateTimePicker2->setDate(QDate(2025, 3, 31));
  ASSERT_TRUE(x11::waitFor([&] { return x11::frameOnScreen(form).height() > form.height(); }, [] { QCoreApplication::processEvents(); }));

  // The person, while the export's query runs: minimise the screen once its progress window is
  // up, bring it back once both are gone, and click Cancel once both are back. The person acts
  // from the query's own pauses (where the database refuses any other statement) and holds the
  // query there until done, so however slowly a busy machine's window manager answers, the query
  // cannot end first; the window system's events are handled meanwhile, as the pauses handle them.
  const auto inTheQuery = [&] {
    try {
      dm.AdsConnection1.scalar(QStringLiteral("SELECT 1"));
      return false;
    } catch (const vh::db::DbError&) {
      return true;
    }
  };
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
        QRect last, now = x11::frameOnScreen(*msg);
        x11::waitFor(
            [&] {
              last = std::exchange(now, x11::frameOnScreen(*msg));
              return !now.isNull() && now == last;
            },
            handleEvents, ms);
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

}  // namespace
