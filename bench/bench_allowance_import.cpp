// Fixed-allowance import through both passes of the text reader: 5 allowances for each of 10,000
// employees, into an empty allowance table and into one holding years of closed history rows,
// then the same file again (every row found and left as it is). Prints the time per employee of
// each pass and the peak memory.
//   bench_allowance_import [EMPLOYEES] [--history ROWS] [--one-transaction]
// ROWS: closed rows per employee and code. --one-transaction runs each pass inside one
// transaction, so that each row's unit of work is a savepoint instead of a commit.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "platform/db/Db.h"

namespace {

const char* kCodes[] = {"TRANSPORT", "MEAL", "HOUSING", "PHONE", "SHIFT"};

QString empNo(int i) { return QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')); }

void writeFile(const QString& path, int employees) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("EMP_NO,ALLOW_CODE,STARTDATE,EFFDATE,ENDDATE,AMT\r\n");
  for (int i = 1; i <= employees; ++i)
    for (int k = 0; k < 5; ++k)
      f.write(QStringLiteral("%1,%2,01/01/2024,,,%3.50\r\n").arg(empNo(i), QLatin1String(kCodes[k])).arg(100 + (i + k) % 400).toLatin1());
}

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int employees = 10000;
  int history = 0;
  bool oneTransaction = false;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--one-transaction") oneTransaction = true;
    else if (QByteArray(argv[i]) == "--history" && i + 1 < argc) history = QByteArray(argv[++i]).toInt();
    else employees = QByteArray(argv[i]).toInt();
  }
  QTemporaryDir tmp;
  const QString path = tmp.filePath("db");
  vh::db::createPayrollDatabase(path);
  vh::DataModule1 = new vh::TDataModule1();
  vh::db::Connection& c = vh::DataModule1->AdsConnection1;
  c.ConnectPath = path;
  c.connect();
  vh::DataModule1->SetHostUserId("SYSTEM");
  vh::DataModule1->SetHostPeriod(202401);

  c.beginTransaction();
  for (const auto& [key, value] : {std::pair{"HEADER", "YES"}, std::pair{"EMPALW_BY_DATE", "YES"}, std::pair{"EMPALW_ENDDATE", "YES"}})
    c.execSql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', :K, :V)", {{"K", key}, {"V", value}});
  int seq = 1;
  for (const auto& [field, type, category] :
       {std::tuple{"EMP_NO", "A", ""}, std::tuple{"ALLOW_CODE", "A", "PAY"}, std::tuple{"STARTDATE", "D", ""},
        std::tuple{"EFFDATE", "D", ""}, std::tuple{"ENDDATE", "D", ""}, std::tuple{"AMT", "N", ""}})
    c.execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, SIZE, CATEGORY, DATABASE) "
              "VALUES ('EMP_ALW', :N, :F, :T, 12, :C, 'EMP_ALW')",
              {{"N", seq++}, {"F", field}, {"T", type}, {"C", category}});
  for (const char* code : kCodes)
    c.execSql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('PAY', :P, :Q)", {{"P", code}, {"Q", QString(code).left(6)}});
  for (int i = 1; i <= employees; ++i) {
    c.execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES (:E, :N)", {{"E", empNo(i)}, {"N", QStringLiteral("EMPLOYEE %1").arg(i)}});
    // Years of closed history: one row a year per code, each ended before the file's start.
    for (int k = 0; k < 5 && history > 0; ++k)
      for (int h = 0; h < history; ++h) {
        const QDate s(2023 - history + h, 1, 1);
        c.execSql("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, EFFDATE, ENDDATE, AMT) VALUES (:E, :C, :S, :S, :N, 10)",
                  {{"E", empNo(i)}, {"C", QString(kCodes[k]).left(6)}, {"S", s}, {"N", s.addYears(1).addDays(-1)}});
      }
  }
  c.commit();
  const QString file = tmp.filePath("AB12_Allowance_1.CSV");
  writeFile(file, employees);

  auto session = std::make_unique<vh::ImportSession>();
  session->State.Switches.load(c);
  vh::ApplyLoadedSwitches(session->State.Switches, session->State);
  session->State.HeaderNotYes = false;
  session->OpenLogDatasets();
  session->OpenImporterDatasets();
  session->State.Files.FixedAllowance = file;

  std::printf("employees: %d, allowances: %d, history rows: %d, one transaction per pass: %s\n", employees, employees * 5,
              employees * 5 * history, oneTransaction ? "yes" : "no");
  const long before = peakKb();
  for (const char* label : {"first import", "same again"}) {
    QElapsedTimer t;
    t.start();
    session->ReadTextFile("EMP_ALW", vh::ImportPass::Validate, file);
    const double validation = t.nsecsElapsed() / 1e6;
    t.restart();
    if (oneTransaction) c.beginTransaction();
    session->ReadTextFile("EMP_ALW", vh::ImportPass::Import, file);
    if (oneTransaction) c.commit();
    const double import = t.nsecsElapsed() / 1e6;
    std::printf("%-12s validation %.3f ms/employee, import %.3f ms/employee, both %.3f ms/employee; peak memory %ld MB "
                "(%ld MB before the reads)\n",
                label, validation / employees, import / employees, (validation + import) / employees, peakKb() / 1024, before / 1024);
  }
  vh::db::Query q(&c, "SELECT (SELECT COUNT(*) FROM EMP_ALW), (SELECT COUNT(*) FROM EMP_ALW WHERE ENDDATE IS NULL), "
                      "(SELECT COUNT(*) FROM USERAUDIT), (SELECT COUNT(*) FROM ERRORLOG)");
  q.Open();
  std::printf("rows: EMP_ALW %lld (open %lld), USERAUDIT %lld, ERRORLOG %lld\n", q.FieldAt(0).AsInteger(), q.FieldAt(1).AsInteger(),
              q.FieldAt(2).AsInteger(), q.FieldAt(3).AsInteger());
  session.reset();
  delete vh::DataModule1;
  return 0;
}
