// The employee file of the import benchmarks (40 columns: bank details, two family members each)
// and a payroll database set up for it, shared by bench_employee_import and bench_import_floor.
#pragma once

#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <iterator>

#include "platform/db/Db.h"

namespace benchimport {


// One row of the IMPORT template that setUpDatabase writes for the EMPLOYEE section: the field
// name, its type letter, an optional code category, the table the value goes to, and a sub group
// that tells apart fields of the same name.
struct Col {
  const char* field;
  const char* type;
  const char* category;
  // EMPLOYEE, EMPMISC or FAMILY in kColumns; the family fields repeat their names, so only
  // subGroup separates the first member from the second.
  const char* database;
  const char* subGroup;
};

// 40 columns: employee fields (some mapped), EMPMISC texts, two bank accounts, two members.
inline const Col kColumns[] = {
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

// Builds row i of the file, its 40 values in the order of kColumns. For i = 7 the number is
// E000007 and the wage 3007.00, or 3007.50 when update is set, so an update file differs from the
// first one in BASE_WAGE only.
inline QString line(int i, bool update) {
  const QString no = QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
  // The wage cycles every 500 employees: i = 501 gives 3001 again.
  const QString wage = update ? QStringLiteral("%1.50").arg(3000 + i % 500) : QStringLiteral("%1.00").arg(3000 + i % 500);
  // Odd i gives M and even F. i % 3 other than 0 gives D01, every third employee D02; both codes
  // are mapped under DEP by setUpDatabase. The hired date and date of birth advance a day per
  // employee and wrap after 2500 and 7000 days.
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
  // Values are joined without quoting, so none of them may hold a comma.
  return v.join(u',');
}

// Writes the header of field names, then rows 1 to employees, each ended by CR LF and encoded as
// Latin-1.
inline void writeFile(const QString& path, int employees, bool update) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QStringList head;
  for (const Col& c : kColumns) head << QLatin1String(c.field);
  f.write((head.join(u',') + "\r\n").toLatin1());
  for (int i = 1; i <= employees; ++i) f.write((line(i, update) + "\r\n").toLatin1());
}

// Peak resident memory of the process so far, which getrusage reports in kilobytes on Linux; it
// only grows, so a reading after a step includes every earlier peak.
inline long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}


// The import templates, code mappings, bank and (with calendar) the pay group's year.
inline void setUpDatabase(vh::db::Connection& c, const QString& year, bool calendar) {
  // All template, mapping and calendar rows are written in one transaction and committed together
  // at the end.
  c.beginTransaction();
  int seq = 1;
  // SEQ_NO numbers the templates from 1 in the order of kColumns, the order in which writeFile
  // lays out the columns.
  for (const Col& col : kColumns)
    c.execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, CATEGORY, DATABASE, SUB_GROUP) "
              "VALUES ('EMPLOYEE', :N, :F, :T, :C, :D, :G)",
              {{"N", seq++}, {"F", col.field}, {"T", col.type}, {"C", col.category}, {"D", col.database}, {"G", col.subGroup}});
  // The DEP category of DEPARTMENT_CODE looks its file codes up here: D01 and D02, the only two
  // that line writes.
  c.execSql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('DEP', 'D01', 'FIN')");
  c.execSql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('DEP', 'D02', 'OPS')");
  c.execSql("INSERT INTO PAY_BANK (BANK_ID, BANK_BRANCH, BANK_NAME) VALUES ('7375', '002', 'UNITED OVERSEAS BANK LIMITED')");
  if (calendar) {
    c.execSql("INSERT INTO PGRP_HDR (PAY_GROUP, \"YEAR\", MON_1, TUE_1, WED_1, THU_1, FRI_1, SAT_1, SUN_1, MON_2, TUE_2, "
              "WED_2, THU_2, FRI_2, SAT_2, SUN_2, DAILR_RATE_FORMULA, NPL_FORMULA, DAY_WORKPERWEEK, OT_FORMULA) VALUES "
              "('STD', :Y, 'W', 'W', 'W', 'W', 'W', 'H', 'O', 'W', 'W', 'W', 'W', 'W', 'H', 'O', 'DR', 'NPL', 5.5, '4')",
              {{"Y", year}});
    // One period a month for pay group STD. For year "2024" and m = 2 the period is 202402,
    // running from 2024-02-01 to 2024-02-29: the day before the next month's start.
    for (int m = 1; m <= 12; ++m) {
      const QDate start(year.toInt(), m, 1);
      c.execSql("INSERT INTO PGRP_TRX (PAY_GROUP, \"YEAR\", PERIOD, START_DATE, END_DATE) VALUES ('STD', :Y, :P, :S, :E)",
                {{"Y", year}, {"P", start.toString("yyyyMM")}, {"S", start}, {"E", start.addMonths(1).addDays(-1)}});
    }
  }
  c.commit();
}

}  // namespace benchimport
