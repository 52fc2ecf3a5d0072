// What a leave rule reads: the key of the work at hand, the engine's settings, the customer
// profile, the located leave year and the employee in it (each passed by reference, owned by the
// caller for as long as that part lives), and the current employee row, setup row and the leave
// code's CODE row as plain values.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

#include "leave/base/EngineState.h"
#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh::leave {

// A field's value where the dataset has the field; empty where it does not (older tables).
QString OptionalText(db::Dataset& ds, const char* field);
QDate OptionalDate(db::Dataset& ds, const char* field);

struct EmployeeRow {
  QString EMP_NO, OLD_LVSCHEME, LEAVE_SCHEME;
  QString PAY_GROUP;  // the pay group whose working hours make a day
  QDate HIRED_DATE, CHANGE_DATE, TERMINATION_DATE;
  vh::Currency DAY_WORK_PERWEEK;
  static EmployeeRow From(db::Dataset& employee);
};

struct SetupRow {
  QDate START_DATE, END_DATE;
  QString PRORATE_METHOD;
  int CUT_OFF_DATE = 0;
  QString CATEGORY;  // which employee column holds the scheme key (SchemeKeyField)
  static SetupRow From(db::Dataset& setup);
};

struct LeaveContext {
  LeaveContext(WorkKey& k, const EngineSettings& cfg, const CustomerProfile& p, SetupYear& y, EmployeeYear& e)
      : key(k), config(cfg), profile(p), year(y), inYear(e) {}
  WorkKey& key;
  const EngineSettings& config;
  const CustomerProfile& profile;
  SetupYear& year;
  EmployeeYear& inYear;
  EmployeeRow emp;
  SetupRow setup;
  bool CodeRowExists = false;  // the CODE row (LEA, ProcessLvCode) exists
  QString VarBudget;           // its VAR_BUDGET
  // Today's date, read from the clock when a rule first asks for it: most contexts never do, and
  // reading the local clock costs a time-zone lookup.
  QDate Today() const {
    if (!today_.isValid()) today_ = QDate::currentDate();
    return today_;
  }
  // Messages a user must see (modal in an attended run, recorded otherwise).
  std::function<void(const QString&)> Message;
  void message(const QString& text) const {
    if (Message) Message(text);
  }

 private:
  mutable QDate today_;
};

// The cut-off code of the current setup row; 88 for the customer MULTI_SCHEME.
int CutOffCode(const LeaveContext& c);
// Whether the leave year of the current code follows the employee's anniversary.
bool IsAnniversaryYear(const LeaveContext& c);

}  // namespace vh::leave
