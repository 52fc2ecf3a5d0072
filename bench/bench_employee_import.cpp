// Employee import through both passes of the text reader: 10,000 employees of a 40-column file
// (bank details, two family members each) into an empty payroll database, then the same file
// again as an update; then a career file of five rows per employee through both passes and the
// career post-processing, in one transaction as a file set runs. Prints the time per employee of
// each pass and the peak memory.
//   bench_employee_import [EMPLOYEES] [--no-calendar]
//   bench_employee_import EMPLOYEES --write-file PATH   (only writes the first import's file)
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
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
  // The career file: the joining row on the hire date and four yearly raises.
  const QString careerFile = tmp.filePath("AB12_CPro_1.CSV");
  {
    int cseq = 1;
    for (const char* f : {"EMP_CODE", "CODE", "PROGRESSION_DATE", "PAY_EFFECTIVE_DATE", "NEW_SALARY", "DEPARTMENT", "CODE_DESC"})
      c.execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, CATEGORY, DATABASE) VALUES ('EMP_PROS', :N, :F, :T, :C, 'EMP_PROS')",
                {{"N", cseq++}, {"F", f}, {"T", QString(f).endsWith("_DATE") ? "D" : QString(f) == "NEW_SALARY" ? "N" : "A"},
                 {"C", QString(f) == "DEPARTMENT" ? "DEP" : ""}});
    QFile f(careerFile);
    f.open(QIODevice::WriteOnly);
    f.write("EMP_CODE,CODE,PROGRESSION_DATE,PAY_EFFECTIVE_DATE,NEW_SALARY,DEPARTMENT,CODE_DESC\r\n");
    for (int i = 1; i <= employees; ++i) {
      const QString no = QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
      const QDate hired = QDate(2015, 1, 1).addDays(i % 2500);
      for (int k = 0; k < 5; ++k) {
        const QString d = hired.addYears(k).toString("dd/MM/yyyy");
        f.write(QStringList{no, k == 0 ? "FJOIN" : "INCR", d, d, QString::number(3000 + 150 * k + i % 500) + ".00",
                            k < 3 ? "D01" : "D02", k == 0 ? "Joined" : "Increment"}
                    .join(u',').append("\r\n").toLatin1());
      }
    }
  }
  {
    c.beginTransaction();  // a file set's transaction
    QElapsedTimer t;
    t.start();
    form->edtFilenameCareer->setText(careerFile);
    form->ReadTextFile("EMP_PROS", "TRUE", careerFile);
    const double validation = t.nsecsElapsed() / 1e6;
    t.restart();
    form->ReadTextFile("EMP_PROS", "FALSE", careerFile);
    const double import = t.nsecsElapsed() / 1e6;
    t.restart();
    form->PostProcessEmployees();
    const double post = t.nsecsElapsed() / 1e6;
    c.commit();
    std::printf("career (5 rows/employee) validation %.3f ms/employee, import %.3f ms/employee, post-processing %.3f "
                "ms/employee, all %.3f ms/employee; peak memory %ld MB\n",
                validation / employees, import / employees, post / employees, (validation + import + post) / employees,
                peakKb() / 1024);
  }
  vh::db::Query chain(&c, "SELECT COUNT(*), SUM(INCREMENT_AMT) FROM EMP_PROS");
  chain.Open();
  std::printf("career rows %lld, increments %.2f\n", chain.FieldAt(0).AsInteger(), chain.FieldAt(1).AsFloat());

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
