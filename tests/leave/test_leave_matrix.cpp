// The leave matrix: families by category, nationality, young children and the youngest child's
// age; the days written per code and month with the leave taken; grants that no longer apply.
#include <gtest/gtest.h>

#include "tests/leave/ChildCareFixture.h"

namespace {

using vhtest::ChildCareFixture;
using D = QDate;
using Emp = ChildCareFixture::Emp;
using Kid = ChildCareFixture::Kid;

class LeaveMatrix : public ChildCareFixture {
 protected:
  void SetUp() override {
    ChildCareFixture::SetUp();
    setup("2024", "S", D(2024, 1, 1), D(2024, 12, 31));
  }
  void row(const QString& code, const QString& cat, const QString& nat, int childNo, double from, double to,
           double days) {
    exec("INSERT INTO LVMATRIX (LEAVE_CODE, CATEGORY, NATIONALITY, CHILDNO, FROM_AGE, TO_AGE, DAYS) "
         "VALUES (:L, :C, :N, :K, :F, :T, :D)",
         {{"L", code}, {"C", cat}, {"N", nat}, {"K", childNo}, {"F", from}, {"T", to}, {"D", days}});
  }
  void trx(const QString& code, const D& date, double day, double hour = 0, const QString& approved = "Y") {
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"YEAR\", \"MONTH\", \"DAY\", HOUR, APPROVED) "
         "VALUES ('E1', :C, :D, :Y, :M, :DY, :H, :A)",
         {{"C", code}, {"D", date}, {"Y", QString::number(date.year())}, {"M", date.month()}, {"DY", day}, {"H", hour},
          {"A", approved}});
  }
  void process() {
    obj->ProcessMatrix(2024, engine->AdsTableCode, engine->wwTableEnt, engine->wwTableLVTX, engine->wwTableEmployee,
                       engine->AdsQueryLVSHEME, engine->AdsQueryFamily, engine->wwTableLV_TRX);
  }
  double full(const QString& code) {
    return num("SELECT FULL FROM EMPENT WHERE EMPCODE='E1' AND FIN_PERIOD='2024' AND LEAVE_CODE='" + code + "'");
  }
  double month(const QString& code, int m, const QString& column) {
    return num(QStringLiteral("SELECT %1 FROM EMP_LVTX WHERE EMPCODE='E1' AND FIN_PERIOD='2024' AND LEAVE_CODE='%2' "
                              "AND MONTH='%3'")
                   .arg(column, code, QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'))));
  }
  int granted() { return count("SELECT COUNT(*) FROM EMPENT WHERE EMPCODE='E1' AND FULL <> 0"); }
};

// Ages on 1 January 2024: 3, 9 and 15; no category row: two young children, combined ages.
TEST_F(LeaveMatrix, CombinedAgesWithoutACategory) {
  emp({});
  child("E1", {D(2020, 6, 1)});
  child("E1", {D(2014, 6, 1)});
  child("E1", {D(2008, 6, 1)});
  row("FAMCARE", "COMB", "F", 2, 0, 7, 5);
  row("FAMCARE", "NONE", "F", 2, 0, 7, 9);  // not the category: the ages make it COMB
  row("LOCAL", "COMB", "L", 2, 0, 7, 9);    // no category: always foreign
  create();
  obj->ChildEmpNo = "E7";  // left by another employee's rule: the matrix follows the list's employee
  process();
  EXPECT_EQ(obj->ChildEmpNo, "E1");
  EXPECT_DOUBLE_EQ(full("FAMCARE"), 5);
  EXPECT_EQ(granted(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1' AND LEAVE_CODE='FAMCARE' AND ENTITLE_DAY=5 "
                  "AND TXTOTAL=5"),
            12);
  EXPECT_EQ(column("SELECT \"DESC\" FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='01'"), QStringList{"Jan/2024"});
}

TEST_F(LeaveMatrix, CategoryNationalityAndAtMostThreeYoungChildren) {
  Emp e;
  e.category = "MGR";
  emp(e);
  exec("INSERT INTO CODE (CATEGORY, CODE, MAPCODE) VALUES ('CAT', 'MGR', 'EXEC')");
  for (int year : {2023, 2022, 2020, 2013}) child("E1", {D(year, 1, 1)});  // 1, 2, 4 and 11 years
  row("CARE3", "EXEC", "L", 3, 0, 5, 7);
  row("CARE4", "EXEC", "L", 4, 0, 5, 9);
  row("OLDER", "EXEC", "L", 3, 1.01, 5, 9);  // the youngest is 1.003 years old
  create();
  process();
  EXPECT_DOUBLE_EQ(full("CARE3"), 7);
  EXPECT_EQ(granted(), 1);
}

// A child without a birth date is reported and not counted as a young child; where two rows
// grant one code, the one with more days counts whatever the order of the rows.
TEST_F(LeaveMatrix, UndatedChildrenAndSeveralRowsForOneCode) {
  emp({});
  child("E1", {D(2020, 6, 1)});
  child("E1", {D(), "SING", false, D(), false, false, "Nameless"});
  row("ECHILD", "NONE", "F", 1, 0, 7, 4);
  row("ECHILD", "NONE", "F", 1, 0, 13, 2);
  row("ECHILD", "NONE", "F", 2, 0, 7, 9);
  create();
  process();
  EXPECT_DOUBLE_EQ(full("ECHILD"), 4);
  EXPECT_EQ(reports.size(), 2);
  EXPECT_TRUE(reports.filter("Nameless has no birth date").size() == 1);
  EXPECT_TRUE(reports.filter("Leave Code : ECHILD has 2 leave matrix rows with different days: 4 days granted").size() == 1);
}

TEST_F(LeaveMatrix, TakenMonthsAndGrantsThatNoLongerApply) {
  Emp e;
  e.payGroup = "HALF";
  e.hired = D(2024, 2, 1);
  emp(e);
  exec("INSERT INTO PGRP_HDR (PAY_GROUP, \"YEAR\", HOURWORK) VALUES ('HALF', '2024', 4)");
  child("E1", {D(2022, 6, 1)});
  row("ECHILD", "NONE", "F", 1, 0, 7, 6);
  row("MENSTRUA", "NONE", "F", 1, 0, 7, 12);
  trx("ECHILD", D(2024, 1, 15), 1);           // before the service start
  trx("ECHILD", D(2024, 3, 4), 1);
  trx("ECHILD", D(2024, 3, 5), 0, 4);         // four hours of a four-hour day
  trx("ECHILD", D(2024, 4, 2), 1, 0, "N");    // not approved
  trx("ECHILD", D(2024, 6, 3), 0.5);
  trx("MENSTRUA", D(2024, 3, 5), 1);
  trx("MENSTRUA", D(2024, 3, 20), 0.5);
  create();
  process();
  struct Case {
    const char* code;
    int m;
    double taken;
  } cases[] = {{"ECHILD", 2, 0}, {"ECHILD", 3, 2}, {"ECHILD", 5, 2}, {"ECHILD", 6, 2.5}, {"ECHILD", 12, 2.5},
               {"MENSTRUA", 3, 0.5}, {"MENSTRUA", 4, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(month(c.code, c.m, "TXTAKE"), c.taken) << c.code << " " << c.m;
  EXPECT_DOUBLE_EQ(month("ECHILD", 6, "TXBALANCE"), 3.5);

  // The child's birth date is corrected to one over the age range: both grants are cleared,
  // the leave taken stays.
  exec("UPDATE FAMILY SET BIRTH_DATE = :B", {{"B", D(2010, 6, 1)}});
  process();
  EXPECT_EQ(granted(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE='E1' AND (TXTOTAL <> 0 OR ENTITLE_DAY <> 0)"), 0);
  EXPECT_DOUBLE_EQ(month("ECHILD", 12, "TXTAKE"), 2.5);
  EXPECT_DOUBLE_EQ(month("ECHILD", 12, "TXBALANCE"), -2.5);
}

TEST_F(LeaveMatrix, CalendarYearCodesAndAnniversaryCodes) {
  Emp e;
  e.hired = D(2019, 9, 1);
  emp(e);
  exec("INSERT INTO CODE (CATEGORY, CODE, VAR_BUDGET) VALUES ('LEA', 'CAL', 'C'), ('LEA', 'ANNIV', 'A')");
  create("202406");
  EXPECT_EQ(obj->LeaveYearOfCode("CAL"), "2024");
  EXPECT_EQ(obj->LeaveYearOfCode("ANNIV"), "2023");  // service year from September
  obj->ChildPeriod = "203001";
  EXPECT_EQ(obj->LeaveYearOfCode("CAL"), "2030");  // no setup needed
  EXPECT_EQ(obj->LeaveYearOfCode("OTHER"), "");     // no setup covers the period: unsettled
}

}  // namespace
