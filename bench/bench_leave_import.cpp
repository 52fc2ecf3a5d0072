// Leave records import: EMPLOYEES employees with 4 applications of 3 working days each, imported
// row by row through the leave importer in one transaction as a file set runs, first into a
// database without leave history and then into one holding HISTORY years of leave days and
// applications per employee; then the same applications again as updates. Prints the time per
// application of each run and the ratios between them.
//   bench_leave_import [EMPLOYEES] [HISTORY_YEARS]
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "core/ServerMod.h"
#include "import/kinds/LeaveRecordsImport.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"
#include "platform/db/Db.h"

namespace {

QString empNo(int i) { return QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')); }

// A database with the employees, the leave setup of 2015 to 2024 and, per employee and earlier
// year, 4 applications of 3 days each.
void prepare(vh::db::Connection& c, int employees, int history) {
  c.beginTransaction();
  c.execSql("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('LEA', 'ANNU', 'ANNUAL LEAVE')");
  for (int y = 2015; y <= 2024; ++y)
    c.execSql("INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE) VALUES (:P, 'GEN', :S, :E)",
              {{"P", QString::number(y)}, {"S", QDate(y, 1, 1)}, {"E", QDate(y, 12, 31)}});
  vh::db::Statement emp(&c, "INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES (:E, 'NAME')");
  vh::db::Statement app(&c, "INSERT INTO EMPLEAVE (EMPCODE, LEAVE_CODE, START_DATE, END_DATE, \"DAY\", APRROVED, STATUS) "
                            "VALUES (:E, 'ANNU', :S, :T, 3, 'Y', 'A')");
  vh::db::Statement day(&c, "INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", ID, \"YEAR\", \"MONTH\", \"DAY\", APPROVED) "
                            "VALUES (:E, 'ANNU', :D, :I, :Y, :M, 1, 'Y')");
  for (int i = 1; i <= employees; ++i) {
    emp.bind("E", empNo(i));
    emp.exec();
    for (int y = 2024 - history; y < 2024; ++y)
      for (int a = 0; a < 4; ++a) {
        const QDate s(y, 2 + a * 3, 5);
        app.bind("E", empNo(i));
        app.bind("S", s.toString(Qt::ISODate));
        app.bind("T", s.addDays(2).toString(Qt::ISODate));
        app.exec();
        const qint64 id = app.lastInsertRowid();
        c.execSql("UPDATE EMPLEAVE SET ID=:I WHERE AUTOINC=:I", {{"I", id}});
        for (int d = 0; d < 3; ++d) {
          day.bind("E", empNo(i));
          day.bind("D", s.addDays(d).toString(Qt::ISODate));
          day.bind("I", id);
          day.bind("Y", QString::number(y));
          day.bind("M", s.month());
          day.exec();
        }
      }
  }
  c.commit();
}

// The import of every employee's 4 applications of 2024 (Monday to Wednesday); ms per application.
double importAll(vh::ImportSession& session, vh::db::Connection& c, int employees) {
  std::vector<vh::TemplateRow> rows;
  for (const char* f : {"EMPCODE", "LEAVE_CODE", "START_DATE", "END_DATE", "DAY", "APRROVED"}) {
    vh::TemplateRow r;
    r.Section = "EMPLEAVE";
    r.FieldName = f;
    r.Type = "A";
    rows.push_back(r);
  }
  auto t = std::make_shared<vh::TemplateRows>();
  t->setRows("EMPLEAVE", rows);
  session.State.wwTableImport = t;
  ++session.State.FileLoopId;
  const QDate mondays[] = {QDate(2024, 2, 5), QDate(2024, 5, 6), QDate(2024, 8, 5), QDate(2024, 11, 4)};
  QElapsedTimer timer;
  timer.start();
  c.beginTransaction();
  vh::LeaveRecordsImporter leave(session);  // the file's importer
  for (int i = 1; i <= employees; ++i)
    for (const QDate& s : mondays) {
      const QStringList v = {empNo(i), "ANNU", s.toString("dd/MM/yyyy"), s.addDays(2).toString("dd/MM/yyyy"), "3", "Y"};
      for (int k = 0; k < v.size(); ++k) t->at(k).Value = v[k];
      leave.ImportLeaveRow(vh::ImportPass::Import);
    }
  c.commit();
  return timer.nsecsElapsed() / 1e6 / (employees * 4.0);
}

struct Run {
  double first, update;
  int errors;
};

Run runOn(const QString& path, int employees, int history) {
  vh::db::createPayrollDatabase(path);
  vh::DataModule1 = new vh::TDataModule1();
  vh::db::Connection& c = vh::DataModule1->AdsConnection1;
  c.ConnectPath = path;
  c.connect();
  vh::DataModule1->SetHostUserId("SYSTEM");
  vh::DataModule1->SetHostPeriod(202412);
  prepare(c, employees, history);
  auto session = std::make_unique<vh::ImportSession>();
  session->State.Switches.load(c);
  session->OpenLogDatasets();
  Run r{};
  r.first = importAll(*session, c, employees);
  r.update = importAll(*session, c, employees);
  vh::db::Query q(&c, "SELECT COUNT(*) FROM ERRORLOG");
  q.Open();
  r.errors = static_cast<int>(q.FieldAt(0).AsInteger());
  session.reset();
  delete vh::DataModule1;
  vh::DataModule1 = nullptr;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int employees = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
  const int history = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
  QTemporaryDir tmp;
  const Run empty = runOn(tmp.filePath("empty"), employees, 0);
  const Run laden = runOn(tmp.filePath("history"), employees, history);
  std::printf("employees: %d, applications: %d (3 days each), history: %d years (%d days per employee)\n", employees,
              employees * 4, history, history * 12);
  std::printf("no history:   %.3f ms per application, update %.3f ms, errors %d\n", empty.first, empty.update, empty.errors);
  std::printf("with history: %.3f ms per application, update %.3f ms, errors %d\n", laden.first, laden.update, laden.errors);
  std::printf("ratio history/no history: first %.2f, update %.2f\n", laden.first / empty.first, laden.update / empty.update);
  return 0;
}
