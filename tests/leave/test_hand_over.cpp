// The leave hand-over and the batch: which employees are processed with which setup, what is
// reported, which marks are cleared, and that nothing of the engine outlives the call.
#include <gtest/gtest.h>

#include <QFile>

#include "core/ProgBar.h"
#include "core/Secrets.h"
#include "core/SettingsHolder.h"
#include "leave/batch/FormCompany.h"
#include "leave/engine/FormEntile.h"
#include "leave/batch/LeaveBatch.h"
#include "leave/batch/LeaveHandOver.h"
#include "platform/db/Db.h"
#include "tests/leave/LeaveFixture.h"

namespace {

namespace lv = vh::leave;

struct Seen {
  QString emp, period, finYear;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.emp.toStdString() << "/" << s.period.toStdString() << "/" << s.finYear.toStdString();
}

class HandOver : public vhtest::LeaveFixture {
 protected:
  QStringList errors, logs;
  std::vector<Seen> seen;
  std::function<void(lv::TFormEntile&)> extra;

  lv::HandOverResult run(const QString& flag = "PCB_CODE") {
    lv::HandOverRequest r;
    r.ConnectPath = dbPath;
    r.FlagField = flag;
    r.Today = QDate(2024, 3, 15);
    r.ReportError = [this](const QString& l) { errors << l; };
    r.LogLine = [this](const QString& l) { logs << l; };
    r.EmployeeSteps = [this](lv::TFormEntile& e) {
      // The engine stands on the employee it was given, with a located setup.
      EXPECT_EQ(e.wwTableEmployee.FieldByName("EMP_NO").AsString(), e.Key.ProcessEmpNo);
      EXPECT_TRUE(e.Year.SetupLocated);
      seen.push_back({e.Key.ProcessEmpNo, e.Key.ProcessPeriod, e.Key.ProcessFinYear});
      if (extra) extra(e);
      lv::TFormLVTRF::RunEmployeeSteps(e);
    };
    return run(r);
  }
  lv::HandOverResult run(const lv::HandOverRequest& r) { return lv::RunLeaveHandOver(r); }
  QStringList marked(const QString& flag = "PCB_CODE") {
    return column("SELECT EMP_NO FROM EMPLOYEE WHERE " + flag + " <> '' ORDER BY EMP_NO");
  }
};

TEST_F(HandOver, ProcessesTheMarkedEmployeesAndClearsEveryMark) {
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  employee("E1", QDate(2015, 5, 1));
  employee("E2", QDate(2020, 2, 29));
  employee("E3", QDate(2019, 1, 1), "");                            // not marked
  employee("E4", QDate(2010, 1, 1), "C", QDate(2023, 12, 31));      // terminated before the year
  employee("E5", QDate(2010, 1, 1), "C", QDate(2024, 1, 1));        // terminated on 1 January: included
  const auto r = run();
  EXPECT_EQ(seen, (std::vector<Seen>{{"E1", "202403", "2024"}, {"E2", "202403", "2024"}, {"E5", "202403", "2024"}}));
  EXPECT_EQ(r.Batch.Processed, QStringList({"E1", "E2", "E5"}));
  EXPECT_FALSE(r.Batch.Cancelled);
  EXPECT_TRUE(marked().isEmpty());  // E4's mark is cleared all the same
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(logs.filter("3 processed, 0 skipped, 0 failed").size() == 1) << logs.join('\n').toStdString();
  // Every per-employee stage, the recalculation of leave taken included, is part of the run: the
  // summary is the hand-over's one line.
  EXPECT_EQ(logs, QStringList({"Leave entitlement period 202403: 3 processed, 0 skipped, 0 failed"}));
  // Nothing of the engine is left behind.
  EXPECT_EQ(lv::FormCompany, nullptr);
  EXPECT_EQ(vh::FormMain, nullptr);
  EXPECT_EQ(lv::FormEntile, nullptr);
  EXPECT_EQ(lv::FormLVTRF, nullptr);
  EXPECT_EQ(vh::db::Connection::byName("FormCompany.AdsConnection1"), nullptr);
}

// Annual leave as the only leave code: the anniversary working copy holds each anniversary
// employee's own leave year while his steps run, whatever other codes the database has.
TEST_F(HandOver, TheAnniversaryWorkingCopyIsWrittenForEveryAnniversaryEmployee) {
  setup("2024", "GEN", QDate(2024, 1, 1), QDate(2024, 12, 31), "A");
  leaveCode("ANNU");
  employee("E1", QDate(2015, 5, 1));
  employee("E2", QDate(2020, 2, 29));
  const QString copy = "SELECT PERIOD || ' ' || START_DATE || ' ' || END_DATE FROM LEAVESET_FIN";
  QStringList copies;
  extra = [&](lv::TFormEntile&) { copies << column(copy).join(','); };
  const auto r = run();
  EXPECT_EQ(r.Batch.Processed, QStringList({"E1", "E2"}));
  EXPECT_EQ(copies, QStringList({"2023 2023-05-01 2024-04-30", "2024 2024-02-29 2025-02-27"}));
  EXPECT_EQ(column(copy), QStringList({"2024 2024-02-29 2025-02-27"}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The table password changed in the settings file, as the import then encrypts its tables: the
// engine opens the employee table with the same password.
TEST_F(HandOver, AChangedTablePasswordReachesTheEngine) {
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  employee("E1", QDate(2015, 5, 1));
  QFile ini(tmp.filePath("KORVO.Ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[SECURITY]\nTABLEPASSWORD=Changed-7\n");
  ini.close();
  vh::Secrets::load(ini.fileName());
  struct Reset {
    ~Reset() { vh::Secrets::reset(); }
  } reset;
  seed.enableEncryption("EMPLOYEE", vh::Secrets::queryPassword());
  const auto r = run();
  EXPECT_EQ(r.Batch.Processed, QStringList({"E1"}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_TRUE(marked().isEmpty());
}

TEST_F(HandOver, EmptyListChangesNothing) {
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  employee("E1", QDate(2015, 5, 1), "");
  const auto r = run();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(r.MarksCleared, 0);
  EXPECT_TRUE(errors.isEmpty());
}

// A hire after the period's leave year is processed in the leave year of the hire month; when
// no setup covers it the employee is reported and skipped, and the next employee is processed
// with the period and setup of its own, never with what the skipped one left.
TEST_F(HandOver, MissingSetupIsReportedAndNeverPricedWithStaleValues) {
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  setup("2025", "A", QDate(2025, 1, 1), QDate(2025, 6, 30));
  employee("E1", QDate(2025, 2, 1));  // hire month 202502: the 2025 setup
  employee("E2", QDate(2025, 9, 1));  // hire month 202509: no setup
  employee("E3", QDate(2015, 5, 1));
  const auto r = run();
  EXPECT_EQ(seen, (std::vector<Seen>{{"E1", "202502", "2025"}, {"E3", "202403", "2024"}}));
  EXPECT_EQ(r.Batch.Skipped, QStringList({"E2"}));
  EXPECT_EQ(errors, QStringList({"Employee# E2 Unable to Locate Leave Entitlement Setup! Period : 202509"}));
  EXPECT_EQ(boxes, QStringList({"Unable to Locate Leave Entitlement Setup! Period : 202509"}));
  EXPECT_EQ(marked(), QStringList({"E2"}));  // kept for the next hand-over
}

TEST_F(HandOver, PeriodWithoutSetupSkipsEveryoneWithoutBlocking) {
  setup("2023", "A", QDate(2023, 1, 1), QDate(2023, 12, 31));
  employee("E1", QDate(2015, 5, 1));
  vh::dialogs::setResponder({});
  vh::dialogs::setMode(vh::dialogs::Mode::Unattended);
  const auto r = run();
  vh::dialogs::setMode(vh::dialogs::Mode::Auto);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(r.Batch.Skipped, QStringList({"E1"}));
  EXPECT_EQ(vh::dialogs::recorded().filter("Unable to Locate Leave Entitlement Setup! Period : 202403").size(), 2);
  EXPECT_EQ(errors, QStringList({"Employee# E1 Unable to Locate Leave Entitlement Setup! Period : 202403"}));
}

// One employee whose steps raise gets an error row, its writes are undone, and the others go on.
TEST_F(HandOver, AnEmployeeThatRaisesDoesNotEndTheBatch) {
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  for (const char* e : {"E1", "E2", "E3"}) employee(e, QDate(2015, 5, 1));
  extra = [this](lv::TFormEntile& e) {
    e.wwTableEnt.Append();
    e.wwTableEnt.FieldByName("EMPCODE").SetAsString(e.Key.ProcessEmpNo);
    e.wwTableEnt.FieldByName("FIN_PERIOD").SetAsString("2024");
    e.wwTableEnt.FieldByName("LEAVE_CODE").SetAsString("ANNU");
    e.wwTableEnt.Post();
    if (e.Key.ProcessEmpNo == "E2") throw std::runtime_error("ERROR 903. Employee# E2 Service month error!");
  };
  const auto r = run();
  EXPECT_EQ(r.Batch.Processed, QStringList({"E1", "E3"}));
  EXPECT_EQ(r.Batch.Failed, QStringList({"E2"}));
  EXPECT_EQ(errors, QStringList({"Employee# E2 ERROR 903. Employee# E2 Service month error!"}));
  EXPECT_EQ(column("SELECT EMPCODE FROM EMPENT ORDER BY EMPCODE"), QStringList({"E1", "E3"}));
  EXPECT_EQ(marked(), QStringList({"E2"}));
}

TEST_F(HandOver, CancelClearsOnlyTheMarksOfProcessedEmployees) {
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  for (const char* e : {"E1", "E2", "E3"}) employee(e, QDate(2015, 5, 1));
  employee("E4", QDate(2010, 1, 1), "C", QDate(2020, 1, 1));  // not in the batch: stays marked after a cancel
  vh::TFormMsg progress;
  vh::FormMsg = &progress;
  extra = [&](lv::TFormEntile& e) {
    if (e.Key.ProcessEmpNo == "E2") progress.CancelRequested = true;
  };
  const auto r = run();
  vh::FormMsg = nullptr;
  EXPECT_TRUE(r.Batch.Cancelled);
  EXPECT_EQ(r.Batch.Processed, QStringList({"E1", "E2"}));
  EXPECT_EQ(marked(), QStringList({"E3", "E4"}));
}

TEST_F(HandOver, InterfaceFieldMarksOnlyAndFlagNamesAreChecked) {
  exec("ALTER TABLE EMPLOYEE ADD COLUMN INTERFACE_FIELD CHAR(8) NOT NULL DEFAULT ''");
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
  employee("E1", QDate(2015, 5, 1), "P");
  employee("E2", QDate(2015, 5, 1), "P");
  exec("UPDATE EMPLOYEE SET INTERFACE_FIELD = 'C' WHERE EMP_NO = 'E2'");
  seed.disconnect();
  seed.connect();
  run("INTERFACE_FIELD");
  EXPECT_EQ(seen, (std::vector<Seen>{{"E2", "202403", "2024"}}));
  EXPECT_TRUE(marked("INTERFACE_FIELD").isEmpty());
  EXPECT_EQ(marked("PCB_CODE"), QStringList({"E1", "E2"}));

  EXPECT_THROW(run("PCB_CODE=NULL; --"), vh::db::DbError);
  EXPECT_EQ(lv::FormCompany, nullptr);  // released on the failure too
  EXPECT_EQ(marked("PCB_CODE"), QStringList({"E1", "E2"}));
}

}  // namespace
