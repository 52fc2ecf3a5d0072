// An engine on a test database with employees and their children, for the child-care rules.
#pragma once

#include <QLineEdit>

#include "core/SettingsHolder.h"
#include "leave/childcare/ChildCareObj.h"
#include "leave/engine/FormEntile.h"
#include "tests/leave/LeaveFixture.h"

namespace vhtest {

// obj stays null until create() runs, so on(), elig() and any use of obj need create() first.
class ChildCareFixture : public LeaveFixture {
 protected:
  std::unique_ptr<vh::leave::TFormCompany> holder;
  std::unique_ptr<vh::TFormMain> settings;
  std::unique_ptr<vh::leave::TFormEntile> engine;
  vh::leave::TChildCareObj* obj = nullptr;
  QStringList reports;

  // The engine was built from settings and the holder's connection, so it is released first, then
  // settings, then holder, before the base fixture tears down.
  void TearDown() override {
    engine.reset();
    settings.reset();
    holder.reset();
    LeaveFixture::TearDown();
  }


 public:
  struct Emp {
    QString no = "E1";
    QDate hired = QDate(2015, 1, 1);
    QString sex = "F";
    QString marital = "M";
    QDate term;
    double dwpw = 5;
    QString category;
    QString payGroup;
  };
  // Adds the employee through the base helper, then sets the fields that helper does not write.
  void emp(const Emp& e) {
    employee(e.no, e.hired, "C", e.term);
    exec("UPDATE EMPLOYEE SET SEX=:S, MARITAL_STATUS=:M, DAY_WORK_PERWEEK=:D, CATEGORY_CODE=:C, PAY_GROUP=:G "
         "WHERE EMP_NO=:E",
         {{"S", e.sex}, {"M", e.marital}, {"D", e.dwpw}, {"C", e.category}, {"G", e.payGroup}, {"E", e.no}});
  }
  struct Kid {
    QDate birth;
    QString citizenship = "SING";
    bool adopted = false;
    QDate adoption;
    bool shared = false;
    bool fya = false;
    QString name = "Kid";
  };

 protected:
  // Every child is stored as a SON; invalid birth or adoption dates are stored as NULL.
  void child(const QString& empNo, const Kid& k) {
    exec("INSERT INTO FAMILY (EMP_CODE, NAME, RELATIONSHIP, BIRTH_DATE, CITIZENSHIP, ADOPTED, ADOPTION_DATE, Shared_PL, "
         "APPLY_ECHILD_FYA) VALUES (:E, :N, 'SON', :B, :C, :A, :AD, :S, :F)",
         {{"E", empNo}, {"N", k.name}, {"B", k.birth.isValid() ? QVariant(k.birth) : QVariant()}, {"C", k.citizenship},
          {"A", k.adopted}, {"AD", k.adoption.isValid() ? QVariant(k.adoption) : QVariant()}, {"S", k.shared},
          {"F", k.fya}});
  }
  // The engine for the period, its employee list open and the object answering for empNo.
  void create(const QString& period = "202401", const QString& empNo = "E1") {
    holder = company();
    settings = std::make_unique<vh::TFormMain>();
    engine = std::make_unique<vh::leave::TFormEntile>(*settings, holder->AdsConnection1, period);
    engine->wwTableEmployee.Open();
    // obj points into the engine, so it is valid only until the engine is reset or create() runs
    // again.
    obj = engine->ChildCare.get();
    obj->Report = [this](const QString& t) { reports << t; };
    on(empNo, period);
  }
  void on(const QString& empNo, const QString& period = "202401") {
    // Fails the test if the employee cannot be positioned; LedgerYear is the period's first four
    // digits, so "202401" gives 2024.
    ASSERT_TRUE(engine->PositionEmployee(empNo));
    obj->ChildEmpNo = empNo;
    obj->ChildPeriod = period;
    obj->LedgerYear = period.left(4).toInt();
  }
  // Asks for eligibility on the open employee and family tables, always on the CALENDAR_MONTH
  // basis.
  int elig(const QString& code, int limit, const QString& empNo = "E1", QDate date = QDate(2024, 1, 1)) {
    return obj->ChildEligibility(code, engine->wwTableEmployee, engine->AdsQueryFamily, empNo, limit, "CALENDAR_MONTH",
                                 date);
  }
  // Returns the first column of the first row as a number, read through the seed connection.
  double num(const QString& sql) {
    vh::db::Query q(&seed, sql);
    q.Open();
    return q.FieldAt(0).AsFloat();
  }
};

}  // namespace vhtest
