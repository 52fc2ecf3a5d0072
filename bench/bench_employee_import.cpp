// Employee import through both passes of the text reader: 10,000 employees of a 40-column file
// (bank details, two family members each) into an empty payroll database, then the same file
// again as an update. Prints the time per employee of each pass and the peak memory.
//   bench_employee_import [EMPLOYEES] [--no-calendar]
//   bench_employee_import EMPLOYEES --write-file PATH   (only writes the first import's file)
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include "EmployeeImportFile.h"
#include "core/ServerMod.h"
#include "import/FormImport.h"
#include "platform/db/Db.h"

using namespace benchimport;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int employees = 10000;
  bool calendar = true;
  QString fileOnly;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--no-calendar") calendar = false;
    else if (QByteArray(argv[i]) == "--write-file" && i + 1 < argc) fileOnly = QString::fromLocal8Bit(argv[++i]);
    else employees = QByteArray(argv[i]).toInt();
  }
  if (!fileOnly.isEmpty()) {
    writeFile(fileOnly, employees, false);
    return 0;
  }
  QTemporaryDir tmp;
  const QString path = tmp.filePath("db");
  vh::db::createPayrollDatabase(path);
  vh::DataModule1 = new vh::TDataModule1();
  vh::db::Connection& c = vh::DataModule1->AdsConnection1;
  c.ConnectPath = path;
  c.connect();
  vh::DataModule1->SetHostUserId("SYSTEM");
  const QString period = QDate::currentDate().toString("yyyyMM");
  const QString year = period.left(4);
  vh::DataModule1->SetHostPeriod(period.toInt());

  setUpDatabase(c, year, calendar);
  const QString first = tmp.filePath("AB12_EEMaster_1.CSV"), second = tmp.filePath("AB12_EEMaster_2.CSV");
  writeFile(first, employees, false);
  writeFile(second, employees, true);

  auto form = std::make_unique<vh::TFormImport>();
  form->Timer1.stop();
  form->State.Switches.load(c);
  vh::ApplyLoadedSwitches(form->State.Switches, form->State);
  form->State.PeriodText = period;
  form->State.CustomerField = "TALVERNE";
  form->OpenLogDatasets();
  form->OpenImporterDatasets();

  std::printf("employees: %d, columns: %zu, calendar: %s\n", employees, std::size(kColumns), calendar ? "yes" : "no");
  for (const auto& [label, file] : {std::pair{"first import", first}, std::pair{"update", second}}) {
    QElapsedTimer t;
    t.start();
    form->ReadTextFile("EMPLOYEE", "TRUE", file);
    const double validation = t.nsecsElapsed() / 1e6;
    t.restart();
    form->ReadTextFile("EMPLOYEE", "FALSE", file);
    const double import = t.nsecsElapsed() / 1e6;
    std::printf("%-12s validation %.3f ms/employee, import %.3f ms/employee, both %.3f ms/employee; peak memory %ld MB\n",
                label, validation / employees, import / employees, (validation + import) / employees, peakKb() / 1024);
  }
  vh::db::Query q(&c, "SELECT (SELECT COUNT(*) FROM EMPLOYEE), (SELECT COUNT(*) FROM FAMILY), (SELECT COUNT(*) FROM EMP_BNK), "
                      "(SELECT COUNT(*) FROM USERAUDIT), (SELECT COUNT(*) FROM EMP_CLD), (SELECT COUNT(*) FROM ERRORLOG)");
  q.Open();
  std::printf("rows: EMPLOYEE %lld, FAMILY %lld, EMP_BNK %lld, USERAUDIT %lld, EMP_CLD %lld, ERRORLOG %lld\n",
              q.FieldAt(0).AsInteger(), q.FieldAt(1).AsInteger(), q.FieldAt(2).AsInteger(), q.FieldAt(3).AsInteger(),
              q.FieldAt(4).AsInteger(), q.FieldAt(5).AsInteger());
  form.reset();
  delete vh::DataModule1;
  return 0;
}
