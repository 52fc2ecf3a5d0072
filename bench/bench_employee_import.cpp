// Employee import through both passes of the text reader: 10,000 employees of a 40-column file
// (bank details, two family members each) into an empty payroll database, then the same file
// again as an update. Prints the time per employee of each pass and the peak memory.
// With --history the database first receives ten years of history for the same employees by
// raw inserts (300 USERAUDIT, 50 EMP_PROS, 100 EMP_ALW and 200 LEAV_TRX rows each: 3,000,000,
// 500,000, 1,000,000 and 2,000,000 rows at 10,000 employees), so that a run over a database that
// lived for years can be set against a run over an empty one.
//   bench_employee_import [EMPLOYEES] [--no-calendar] [--history]
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/ServerMod.h"
#include "import/FormImport.h"
#include "platform/db/Db.h"

namespace {

struct Col {
  const char* field;
  const char* type;
  const char* category;
  const char* database;
  const char* subGroup;
};

// 40 columns: employee fields (some mapped), EMPMISC texts, two bank accounts, two members.
const Col kColumns[] = {
    {"EMP_NO", "A", "", "EMPLOYEE", ""},          {"EMP_NAME", "A", "", "EMPLOYEE", ""},
    {"EMP_ALIAS", "A", "", "EMPLOYEE", ""},       {"NEW_IC", "A", "", "EMPLOYEE", ""},
    {"SEX", "A", "", "EMPLOYEE", ""},             {"SEX_TITLE", "A", "", "EMPLOYEE", ""},
    {"MARITAL_STATUS", "A", "", "EMPLOYEE", ""},  {"HIRED_DATE", "D", "", "EMPLOYEE", ""},
    {"DOB", "D", "", "EMPLOYEE", ""},             {"BASE_WAGE", "N", "", "EMPLOYEE", ""},
    {"DEPARTMENT_CODE", "A", "DEP", "EMPLOYEE", ""}, {"DEPT_DESC", "A", "", "EMPLOYEE", ""},
    {"SECTION_CODE", "A", "", "EMPLOYEE", ""},    {"CATEGORY_CODE", "A", "", "EMPLOYEE", ""},
    {"COMPANY_CODE", "A", "", "EMPLOYEE", ""},    {"LOCATION_CODE", "A", "", "EMPLOYEE", ""},
    {"OCCUPATION_CODE", "A", "", "EMPLOYEE", ""}, {"RACE_CODE", "A", "", "EMPLOYEE", ""},
    {"RELIGION_CODE", "A", "", "EMPLOYEE", ""},   {"NATIONAL_CODE", "A", "", "EMPLOYEE", ""},
    {"ADDR1", "A", "", "EMPLOYEE", ""},           {"ADDR2", "A", "", "EMPLOYEE", ""},
    {"POSTCODE", "A", "", "EMPLOYEE", ""},        {"TEL_NO", "A", "", "EMPLOYEE", ""},
    {"HP_NO", "A", "", "EMPLOYEE", ""},           {"EMAIL_AC_NO", "A", "", "EMPLOYEE", ""},
    {"CHAR1", "A", "", "EMPMISC", ""},            {"CHAR2", "A", "", "EMPMISC", ""},
    {"BANK_ID", "A", "", "EMPLOYEE", ""},         {"BANK_BRANCH_CODE", "A", "", "EMPLOYEE", ""},
    {"BANK_AC_NO", "A", "", "EMPLOYEE", ""},      {"BANK_ID2", "A", "", "EMPLOYEE", ""},
    {"BANK_BRANCH_CODE2", "A", "", "EMPLOYEE", ""}, {"BANK_AC_NO2", "A", "", "EMPLOYEE", ""},
    {"NAME", "A", "", "FAMILY", "FAMILY01"},      {"IC_PASSPORT_NUM", "A", "", "FAMILY", "FAMILY01"},
    {"RELATIONSHIP", "A", "", "FAMILY", "FAMILY01"}, {"NAME", "A", "", "FAMILY", "FAMILY02"},
    {"IC_PASSPORT_NUM", "A", "", "FAMILY", "FAMILY02"}, {"RELATIONSHIP", "A", "", "FAMILY", "FAMILY02"},
};

QString line(int i, bool update) {
  const QString no = QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
  const QString wage = update ? QStringLiteral("%1.50").arg(3000 + i % 500) : QStringLiteral("%1.00").arg(3000 + i % 500);
  QStringList v = {no, QStringLiteral("EMPLOYEE NAME %1").arg(i), QStringLiteral("ALIAS%1").arg(i),
                   QStringLiteral("S%1").arg(1000000 + i, 7, 10, QLatin1Char('0')), i % 2 ? "M" : "F", i % 2 ? "M" : "F", "S",
                   QDate(2015, 1, 1).addDays(i % 2500).toString("dd/MM/yyyy"),
                   QDate(1980, 1, 1).addDays(i % 7000).toString("dd/MM/yyyy"), wage, i % 3 ? "D01" : "D02",
                   "Department", "SEC1", "CAT1", "COM1", "LOC1", "OCC1", "CHIN", "BUDD", "SG",
                   QStringLiteral("%1 Example Road").arg(i), "Singapore", "123456", "61234567", "91234567",
                   QStringLiteral("e%1@example.com").arg(i), QStringLiteral("GP%1").arg(i), "MISC",
                   "7171", "001", QStringLiteral("001-%1").arg(i), "7375", "002", QStringLiteral("450-%1").arg(i),
                   QStringLiteral("SPOUSE OF %1").arg(i), QStringLiteral("S9%1").arg(i, 6, 10, QLatin1Char('0')), "SPOUSE",
                   QStringLiteral("CHILD OF %1").arg(i), QStringLiteral("T2%1").arg(i, 6, 10, QLatin1Char('0')), "SON"};
  return v.join(u',');
}

void writeFile(const QString& path, int employees, bool update) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QStringList head;
  for (const Col& c : kColumns) head << QLatin1String(c.field);
  f.write((head.join(u',') + "\r\n").toLatin1());
  for (int i = 1; i <= employees; ++i) f.write((line(i, update) + "\r\n").toLatin1());
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, err ? err : "");
    std::exit(1);
  }
}

// Ten years of history for employees 1..n, written by raw inserts in one transaction per table.
void fillHistory(const QString& file, int n) {
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-16384;");
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
      std::exit(1);
    }
    return st;
  };
  auto text = [](sqlite3_stmt* st, int i, const QString& v) {
    QByteArray b = v.toUtf8();
    sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
  };
  auto step = [&](sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "history: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    sqlite3_reset(st);
  };
  const QDate base(2015, 1, 1);
  exec(db, "BEGIN");
  sqlite3_stmt* audit = prepare(
      "INSERT INTO USERAUDIT (OPERATION, USERID, TABLE_NAME, FIELD_NAME, OLD_VALUE, NEW_VALUE, CREATION_DATE, "
      "CREATION_TIMES, EMP_NAME, EMP_NO, SALARY_FIELD, SECTION_CODE, COMPANY_CODE, DEPARTMENT_CODE) "
      "VALUES ('EDIT', 'SYSTEM', 'EMPLOYEE', ?, ?, ?, ?, '10:00:00', ?, ?, 'N', 'SEC1', 'COM1', 'D01')");
  sqlite3_stmt* pros = prepare(
      "INSERT INTO EMP_PROS (EMP_CODE, PAY_EFFECTIVE_DATE, CODE, PROGRESSION_DATE, NEW_SALARY, OLD_SALARY, INCREMENT_AMT, "
      "SALTYPE, DEPARTMENT, IMPORT_YEAR, REMARKS) VALUES (?, ?, 'INC', ?, ?, ?, 50, 'M', 'D01', ?, 'yearly increment')");
  sqlite3_stmt* alw = prepare(
      "INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, EFFDATE, ENDDATE, AMT, FREQ, START_MTH, START_YEAR, END_MTH, "
      "END_YEAR, IS_PAY_MONTHLY, IS_PCB, IMPORT_YEAR) VALUES (?, ?, ?, ?, ?, 100, 'MONTHLY', ?, ?, ?, ?, 'Y', 'N', ?)");
  sqlite3_stmt* leave = prepare(
      "INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, DATE, ID, YEAR, MONTH, PERIOD, DAY, HOUR, APPROVED, STATUS) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 8, 'Y', 'A')");
  const char* fields[] = {"BASE_WAGE", "ADDR1", "DEPARTMENT_CODE", "TEL_NO", "HP_NO", "EMAIL_AC_NO"};
  qint64 leaveId = 0;
  for (int i = 1; i <= n; ++i) {
    const QString no = QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
    const QString name = QStringLiteral("EMPLOYEE NAME %1").arg(i);
    for (int k = 0; k < 300; ++k) {
      const QDate d = base.addDays(k * 12);
      text(audit, 1, QLatin1String(fields[k % 6]));
      text(audit, 2, QStringLiteral("old value %1").arg(k));
      text(audit, 3, QStringLiteral("new value %1").arg(k + 1));
      text(audit, 4, d.toString("yyyy-MM-dd"));
      text(audit, 5, name);
      text(audit, 6, no);
      step(audit);
    }
    for (int k = 0; k < 50; ++k) {
      const QDate d = base.addDays(k * 73);
      text(pros, 1, no);
      text(pros, 2, d.toString("yyyy-MM-dd"));
      text(pros, 3, d.toString("yyyy-MM-dd"));
      sqlite3_bind_double(pros, 4, 3000 + 50 * (k + 1));
      sqlite3_bind_double(pros, 5, 3000 + 50 * k);
      text(pros, 6, QString::number(d.year()));
      step(pros);
    }
    for (int k = 0; k < 100; ++k) {
      const QDate d = base.addMonths(k % 120);
      text(alw, 1, no);
      text(alw, 2, QStringLiteral("A%1").arg(k / 12, 2, 10, QLatin1Char('0')));
      text(alw, 3, d.toString("yyyy-MM-dd"));
      text(alw, 4, d.toString("yyyy-MM-dd"));
      text(alw, 5, d.addMonths(1).addDays(-1).toString("yyyy-MM-dd"));
      text(alw, 6, QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')));
      text(alw, 7, QString::number(d.year()));
      text(alw, 8, QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')));
      text(alw, 9, QString::number(d.year()));
      text(alw, 10, QString::number(d.year()));
      step(alw);
    }
    for (int k = 0; k < 200; ++k) {
      const QDate d = base.addDays(k * 18);
      text(leave, 1, no);
      text(leave, 2, k % 3 ? QStringLiteral("AL") : QStringLiteral("MC"));
      text(leave, 3, d.toString("yyyy-MM-dd"));
      sqlite3_bind_int64(leave, 4, ++leaveId);
      text(leave, 5, QString::number(d.year()));
      sqlite3_bind_int(leave, 6, d.month());
      text(leave, 7, d.toString("yyyyMM"));
      step(leave);
    }
  }
  for (sqlite3_stmt* st : {audit, pros, alw, leave}) sqlite3_finalize(st);
  exec(db, "COMMIT");
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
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
  bool calendar = true;
  bool history = false;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--no-calendar") calendar = false;
    else if (QByteArray(argv[i]) == "--history") history = true;
    else employees = QByteArray(argv[i]).toInt();
  }
  QTemporaryDir tmp;
  const QString path = tmp.filePath("db");
  vh::db::createPayrollDatabase(path);
  if (history) {
    QElapsedTimer fill;
    fill.start();
    fillHistory(vh::db::databaseFileFor(path), employees);
    std::printf("history of %d employees written in %.1f s\n", employees, fill.nsecsElapsed() / 1e9);
  }
  vh::DataModule1 = new vh::TDataModule1();
  vh::db::Connection& c = vh::DataModule1->AdsConnection1;
  c.ConnectPath = path;
  c.connect();
  vh::DataModule1->SetHostUserId("SYSTEM");
  const QString period = QDate::currentDate().toString("yyyyMM");
  const QString year = period.left(4);
  vh::DataModule1->SetHostPeriod(period.toInt());

  c.beginTransaction();
  int seq = 1;
  for (const Col& col : kColumns)
    c.execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, CATEGORY, DATABASE, SUB_GROUP) "
              "VALUES ('EMPLOYEE', :N, :F, :T, :C, :D, :G)",
              {{"N", seq++}, {"F", col.field}, {"T", col.type}, {"C", col.category}, {"D", col.database}, {"G", col.subGroup}});
  c.execSql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('DEP', 'D01', 'FIN')");
  c.execSql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('DEP', 'D02', 'OPS')");
  c.execSql("INSERT INTO PAY_BANK (BANK_ID, BANK_BRANCH, BANK_NAME) VALUES ('7375', '002', 'UNITED OVERSEAS BANK LIMITED')");
  if (calendar) {
    c.execSql("INSERT INTO PGRP_HDR (PAY_GROUP, \"YEAR\", MON_1, TUE_1, WED_1, THU_1, FRI_1, SAT_1, SUN_1, MON_2, TUE_2, "
              "WED_2, THU_2, FRI_2, SAT_2, SUN_2, DAILR_RATE_FORMULA, NPL_FORMULA, DAY_WORKPERWEEK, OT_FORMULA) VALUES "
              "('STD', :Y, 'W', 'W', 'W', 'W', 'W', 'H', 'O', 'W', 'W', 'W', 'W', 'W', 'H', 'O', 'DR', 'NPL', 5.5, '4')",
              {{"Y", year}});
    for (int m = 1; m <= 12; ++m) {
      const QDate start(year.toInt(), m, 1);
      c.execSql("INSERT INTO PGRP_TRX (PAY_GROUP, \"YEAR\", PERIOD, START_DATE, END_DATE) VALUES ('STD', :Y, :P, :S, :E)",
                {{"Y", year}, {"P", start.toString("yyyyMM")}, {"S", start}, {"E", start.addMonths(1).addDays(-1)}});
    }
  }
  c.commit();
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

  std::printf("employees: %d, columns: %zu, calendar: %s, history: %s\n", employees, std::size(kColumns), calendar ? "yes" : "no",
              history ? "yes" : "no");
  double total = 0;
  for (const auto& [label, file] : {std::pair{"first import", first}, std::pair{"update", second}}) {
    QElapsedTimer t;
    t.start();
    form->ReadTextFile("EMPLOYEE", "TRUE", file);
    const double validation = t.nsecsElapsed() / 1e6;
    t.restart();
    form->ReadTextFile("EMPLOYEE", "FALSE", file);
    const double import = t.nsecsElapsed() / 1e6;
    total += validation + import;
    std::printf("%-12s validation %.3f ms/employee, import %.3f ms/employee, both %.3f ms/employee; peak memory %ld MB\n",
                label, validation / employees, import / employees, (validation + import) / employees, peakKb() / 1024);
  }
  std::printf("both passes: %.1f s\n", total / 1000);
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
