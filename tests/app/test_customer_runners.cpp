// The manual import on the example's database and hub files through the real readers: the
// customer file-set runners, selected as their customers select them (the customer field of the
// session), the four-file runner with its import-year roll and the employee, career and bank
// runner; and the Import File page's one employee file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/ProgramRun.h"

namespace {

using Page = vh::ImportSession::ManualPage;

class CustomerRunnerTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString run;
  const QString examples = QStringLiteral(VH_SOURCE_DIR) + "/examples";
  std::unique_ptr<vh::ImportSession> session;

  void SetUp() override {
    const QString makedb = vhtest::exeDir() + "velkor-hub-makedb";
    if (!QFile::exists(makedb)) GTEST_SKIP() << "program not built";
    run = tmp.path();
    ASSERT_TRUE(vhtest::layOutExample(examples, run));
    QString output;
    ASSERT_EQ(vhtest::runTool(makedb, {"--param", "RUN_DIR=" + run, run + "/data/PAYROLL1", examples + "/seed-payroll1.sql"},
                              vhtest::programEnvironment(run), &output),
              0)
        << output.toStdString();
    vh::setSettingsFolder(run);
    vh::dialogs::clearRecorded();
    vh::DataModule1 = new vh::TDataModule1();
    db().ConnectPath = run + "/data/PAYROLL1";
    db().connect();
    vh::DataModule1->SetHostUserId("SYSTEM");
    vh::DataModule1->SetHostPeriod(202401);
    // The session as a run of the database leaves it: its switches and Interface settings loaded.
    session = std::make_unique<vh::ImportSession>();
    session->LoadSwitches();
    session->ConfigureInterfaceTab();
  }
  void TearDown() override {
    session.reset();
    delete vh::DataModule1;
    vh::DataModule1 = nullptr;
    vh::setSettingsFolder(QString());
    vh::dialogs::clearRecorded();
  }

  vh::db::Connection& db() { return vh::DataModule1->AdsConnection1; }
  QString hub(const QString& name) const { return run + "/import/" + name; }
  int count(const QString& sql) { return db().scalar(sql).toInt(); }
  QStringList listings() const { return QDir(run + "/logs").entryList({"ERRORLOG_*.PDF"}, QDir::Files); }
  void write(const QString& file, const QByteArray& text) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
};

// "BORLINDE": the employee, career, allowance and leave files through the text reader in both
// passes; the employees take their career codes, this import's career rows take the year of the
// newest of them (2024) in place of the employee's rows of that year, and every mark is cleared.
TEST_F(CustomerRunnerTest, TheFourFileRunnerImportsTheFourFilesAndRollsTheImportYear) {
  db().execSql("INSERT INTO EMP_PROS (EMP_CODE, CODE, PROGRESSION_DATE, PAY_EFFECTIVE_DATE, NEW_SALARY, IMPORT_YEAR) "
               "VALUES ('E001', 'OLD24', '2024-02-01', '2024-02-01', 1, '2024')");
  session->State.CustomerField = "BORLINDE";
  vh::FileSetNames& files = session->State.Files;
  files.Employee = hub("AB12_EEMaster_20240105093000.CSV");
  files.Career = "\"" + hub("AB12_CPro_20240105093000.CSV") + "\"";
  files.FixedAllowance = hub("AB12_Allowance_20240105093000.CSV");
  files.Leave = hub("AB12_Leave_20240105093000.CSV");
  session->RunManualImport(Page::Interface, QString());

  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO IN ('E001', 'E002', 'E003')"), 3);
  EXPECT_GT(count("SELECT COUNT(*) FROM EMP_PROS WHERE EMP_CODE = 'E001' AND CODE = 'PROM'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM EMP_ALW"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM EMPLEAVE"), 0);
  // The roll: no row of this import is left unnumbered, and E001's older row of 2024 made way.
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_PROS WHERE IMPORT_YEAR = '9999'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_PROS WHERE CODE = 'OLD24'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM EMP_PROS WHERE EMP_CODE = 'E001' AND IMPORT_YEAR = '2024'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE WHERE IS_CHG_SOCSO <> '' OR PCB_CODE <> '' OR IS_BANK_PERCENT <> ''"), 0);
  // The files' bad rows (E003's hire date, E009) are listed; the run says it completed.
  EXPECT_EQ(listings().size(), 1);
  EXPECT_TRUE(vh::dialogs::recorded().contains("- IMPORT INBOUND DATA COMPLETED-"));
}

// The kind is the file's own name's: a folder above it called after a kind ("CPro") makes no file
// of that kind.
TEST_F(CustomerRunnerTest, TheFourFileRunnerRefusesAFileOfTheWrongKindBeforeReadingAny) {
  ASSERT_TRUE(QDir().mkpath(run + "/CPro"));
  ASSERT_TRUE(QFile::copy(hub("AB12_Family_20240105093000.CSV"), run + "/CPro/AB12_Family_20240105093000.CSV"));
  for (const QString& family : {hub("AB12_Family_20240105093000.CSV"), run + "/CPro/AB12_Family_20240105093000.CSV"}) {
    SCOPED_TRACE(family.toStdString());
    session->State.CustomerField = "BORLINDE";
    session->State.Files.Employee = hub("AB12_EEMaster_20240105093000.CSV");
    session->State.Files.Career = family;
    try {
      session->RunManualImport(Page::Interface, QString());
      ADD_FAILURE() << "a family file was taken for the career file";
    } catch (const std::exception& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), "Invalid File format. Career File : " + family);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE"), 0);
  }
}

// "MARSKEL": validation errors stop the runner before its import pass; a clean set is imported,
// the bank file's instructions land in EMP_BNK and the employees' marks are cleared.
TEST_F(CustomerRunnerTest, TheBankFileRunnerImportsOnlyAFileSetThatValidates) {
  for (int i = 1; i <= 22; ++i)
    db().execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, SIZE) VALUES ('EMP_BNK', :N, :F, 'A', 40)",
                 {{"N", i}, {"F", QString("P%1").arg(i)}});
  db().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, INC_DATE) VALUES ('E007', 'KEPT', '2023-01-01')");
  QStringList bank(22);
  bank[0] = "E001";
  bank[1] = "AB12";
  bank[7] = "001-2345-6";
  bank[12] = "TAN MEI LING";
  bank[19] = "R1";
  bank[20] = "7171";
  bank[21] = "001";
  QStringList heading;
  for (int i = 1; i <= 22; ++i) heading << QString("P%1").arg(i);
  write(hub("AB12_Bank_1.CSV"), (heading.join(',') + "\r\n" + bank.join(',') + "\r\n").toUtf8());
  session->State.CustomerField = "MARSKEL";

  // The example's employee file has E003's impossible hire date: nothing is imported.
  session->State.Files.Employee = hub("AB12_EEMaster_20240105093000.CSV");
  session->State.Files.FixedAllowance = hub("AB12_Bank_1.CSV");
  session->RunManualImport(Page::Interface, QString());
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO <> 'E007'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_BNK"), 0);
  EXPECT_EQ(listings().size(), 1);

  // Its first two employees alone validate, and the set is imported.
  QFile example(hub("AB12_EEMaster_20240105093000.CSV"));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = example.readAll().split('\n');
  write(hub("AB12_EEMaster_clean.CSV"), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
  session->State.Files.Employee = hub("AB12_EEMaster_clean.CSV");
  session->State.Files.FixedAllowance = hub("AB12_Bank_1.CSV");
  session->RunManualImport(Page::Interface, QString());
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO IN ('E001', 'E002')"), 2);
  EXPECT_EQ(db().firstRow("SELECT BANK_ID, BANK_AC_NO, REC_ID, BENEFICIARY FROM EMP_BNK WHERE EMP_CODE = 'E001' AND REC_ID = 'R1'")
                .size(),
            4u);
  EXPECT_EQ(db().scalar("SELECT BANK_AC_NO FROM EMP_BNK WHERE REC_ID = 'R1'").toString(), "00123456");
  EXPECT_TRUE(db().scalar("SELECT INC_DATE FROM EMPLOYEE WHERE EMP_NO = 'E007'").toString().isEmpty());  // the customer's rule
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE WHERE IS_CHG_SOCSO <> '' OR PCB_CODE <> ''"), 0);
}

// What the screen is told of the Import File page's counts; `counted` runs when a pass's count
// comes, between the validation pass and the import pass for the first.
struct CountedView : vh::ImportSessionView {
  std::function<void()> counted;
  void fileCounted(const QString&, int) override {
    if (counted) counted();
    counted = nullptr;
  }
};

using ImportFilePageTest = CustomerRunnerTest;

// The Import File page opens its file once, as a run opens a set's files, and both passes read that
// open file: a symbolic link, a second name or a FIFO at the name is never read (an error row says
// why, nothing is imported and the file pointed at stays as it was), and a file put at the name once
// the validation pass has read it is not imported in its place: nothing is. The file as it came is
// imported. Each click (one session, one name) is a run of its own: a file refused or changed at an
// earlier click is reported again, never taken for what an earlier click read.
TEST_F(ImportFilePageTest, BothPassesReadTheOneFileOpenedAndNothingThroughALink) {
  QFile example(hub("AB12_EEMaster_20240105093000.CSV"));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = example.readAll().split('\n');
  const QByteArray clean = lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n";  // E001 and E002 validate
  QByteArray unvalidated = lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n";
  unvalidated.replace("E002", "E777");
  QDir().mkpath(run + "/outside");
  const QString outside = run + "/outside/rows.CSV";
  enum class At { File, SymbolicLink, SecondName, Fifo, ReplacedBetweenThePasses };
  struct Case {
    const char* what;
    At at;
    const char* error;  // the error row, or the failure, that says why nothing was imported
  };
  const Case cases[] = {
      {"the file as it came", At::File, ""},
      {"a symbolic link", At::SymbolicLink, "symbolic link, not followed"},
      {"a second name of a file", At::SecondName, "a file with other names (hard links)"},
      {"a FIFO", At::Fifo, "not a regular file"},
      {"another file put at its name after the validation pass", At::ReplacedBetweenThePasses,
       "File changed while the run was reading it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().execSql("DELETE FROM EMPLOYEE");
    const QString name = hub("AB12_EEMaster_page.CSV");
    QFile::remove(name);
    write(outside, clean);
    if (c.at == At::SymbolicLink) ASSERT_EQ(::symlink(outside.toUtf8().constData(), name.toUtf8().constData()), 0);
    else if (c.at == At::SecondName) ASSERT_EQ(::link(outside.toUtf8().constData(), name.toUtf8().constData()), 0);
    else if (c.at == At::Fifo) ASSERT_EQ(::mkfifo(name.toUtf8().constData(), 0600), 0);
    else write(name, clean);
    CountedView view;
    if (c.at == At::ReplacedBetweenThePasses)
      view.counted = [&] {
        write(run + "/outside/other.CSV", unvalidated);
        ASSERT_EQ(::rename((run + "/outside/other.CSV").toUtf8().constData(), name.toUtf8().constData()), 0);
      };
    session->View = &view;
    QString failure;
    try {
      session->RunManualImport(Page::ImportFile, name);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    session->View = nullptr;

    if (c.at == At::File) {
      EXPECT_EQ(failure, QString());
      EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO IN ('E001', 'E002')"), 2);
      continue;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE"), 0);
    const QString why = c.at == At::ReplacedBetweenThePasses
                            ? failure
                            : db().scalar("SELECT MSG FROM ERRORLOG WHERE MSG LIKE 'File refused%'").toString();
    EXPECT_TRUE(why.contains(QLatin1String(c.error)) && why.contains(name)) << why.toStdString();
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), clean);
  }
}

}  // namespace
