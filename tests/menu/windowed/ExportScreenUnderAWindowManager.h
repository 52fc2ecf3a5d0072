// The export screen under a window manager, as a person runs its exports: the data of a leave
// export and of an outbound payroll file, the screen shown modally as the menu shows it, and a
// person who acts at a chosen step of the export.
#pragma once

#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "menu/export/FormExportRz.h"
#include "tests/menu/windowed/ScreenUnderAWindowManager.h"
#include "tests/support/WhenEventsAreHandled.h"
#include "tests/support/WindowSystem.h"

#include <QCoreApplication>
#include <QDateEdit>

namespace vhtest {

class ExportScreenUnderAWindowManager : public ScreenUnderAWindowManager {
 protected:
  QString target;
  int tag = 100;  // the export the screen runs: 100 the leave export, 99 the outbound payroll file

  // The leave export of March 2025's sick days into a file that holds an earlier export.
  void anExportOfMarch() {
    glpara(QStringLiteral("EXCELFILE"), QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX"));
    templateRow("RZ1", 1, "A", "", "EMPCODE");
    codeMap("SICK", "SL", 0, "", "S100", "S101");
    dm.HostWord(12) = 2025;
    dm.HostWord(13) = 3;
    target = tmp.filePath("LEAVE.XLSX");
    writeFile(target, "the February export");
  }
  // A long one: 500,000 approved leave days (1,000 employees, 500 days each).
  void aLongExport() {
    anExportOfMarch();
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, COMPANY_CODE) "
         "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < 1000) "
         "SELECT printf('M%05d', i), 'Many Days ' || i, '2015-01-05', 'EX1' FROM e");
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) "
         "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < 1000), "
         "d(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM d WHERE k + 1 < 500) "
         "SELECT printf('M%05d', i), 'SICK', printf('2025-03-%02d', 1 + k % 28), 1, 'Y' FROM e, d");
  }
  // The outbound payroll file of February 2016 into a file that holds the January one: a line per
  // employee of 5,000 and their bonus, summed from 400,000 history lines (a sums query that runs
  // long enough to pause for the window's events).
  void aLongPayrollFile() {
    tag = 99;
    templateRow("QUENBYH1", 1, "", "", "FIX", "", "H", ";");
    templateRow("QUENBYH1", 2, "", "", "STDATE", "dd/mm/yyyy", "", "");
    templateRow("QUENBY", 1, "", "", "EMPCODE", "", "", ",");
    templateRow("QUENBY", 2, "", "", "CODE", "", "", ",");
    templateRow("QUENBY", 3, "", "", "AMOUNT", "", "", "");
    codeMap("BON", "B1", 0, "");
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, COMPANY_CODE) "
         "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < 5000) "
         "SELECT printf('P%05d', i), 'Paid ' || i, '2010-01-04', 'CO1' FROM e");
    exec("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE) "
         "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < 5000) "
         "SELECT '201602', '1', printf('P%05d', i) FROM e");
    exec("INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT) "
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 400000) "
         "SELECT printf('P%05d', i % 5000), '201602', '1', 'BON', 1 FROM n");
    dm.SetHostPeriod(201602);
    target = tmp.filePath("OUT.TXT");
    writeFile(target, "the January file\r\n");
  }
  QByteArray earlierFile() const { return tag == 99 ? "the January file\r\n" : "the February export"; }
  QString cancelled() const { return tag == 99 ? QStringLiteral("Download cancelled!") : QStringLiteral("Export cancelled!"); }

  // The export screen as the menu shows it (modal), framed by the window manager, over March (the
  // leave export) or for February's file (the outbound payroll file, without its date boxes).
  void showScreen(vh::TFormEXPORT_RZ& form) {
    if (tag == 99)
      form.Prepare(99, QStringLiteral("MERRIN OUTBOUND INTERFAC FOR THE PERIOD 201602"), true, target);
    else
      form.Prepare(100, QStringLiteral("RZ LEAVE INTERFAC FOR THE PERIOD 202503"), false, target);
    form.setWindowModality(Qt::ApplicationModal);
    form.move(40, 40);
    form.show();
    form.wwDBDateTimePicker1->setDate(QDate(2025, 3, 1));
    form.wwDBDateTimePicker2->setDate(QDate(2025, 3, 31));
    ASSERT_TRUE(x11::waitFor([&] { return x11::frameOnScreen(form).height() > form.height(); }, [] { QCoreApplication::processEvents(); }));
  }
  // Whether the export's query is running: the database then refuses any other statement.
  bool inTheQuery() {
    try {
      dm.AdsConnection1.scalar(QStringLiteral("SELECT 1"));
      return false;
    } catch (const vh::db::DbError&) {
      return true;
    }
  }
};

}  // namespace vhtest
