// Employee import through both passes of the text reader: 10,000 employees of a 40-column file
// (bank details, two family members each) into an empty payroll database, then the same file
// again as an update; then a career file of five rows per employee through both passes and the
// career post-processing, in one transaction as a file set runs. Prints the time per employee of
// each pass and the peak memory.
//   bench_employee_import [EMPLOYEES] [--no-calendar]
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
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--no-calendar") calendar = false;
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
