// The leave lookup classes: TALLOCATION_UTIL positions the engine's allocation query on the rows
// of ALLOCATE that apply and prices the two-table rule; TLEAVESET_UTIL and TFCL_UTIL read LEAVESET and FCL_SCHEME.
#pragma once

#include <QString>

#include <memory>

#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh::leave {

// LEAVESET in period order, opened by its constructor.
class TLEAVESET_UTIL {
 public:
  TLEAVESET_UTIL(db::Connection* connection, const QString& databaseName = QString());
  db::Query OwnQuery;
};

// Days of the special leave code FCL by company and section.
class TFCL_UTIL {
 public:
  explicit TFCL_UTIL(db::Connection* connection);
  static bool IsFclCode(const QString& leaveCode) { return leaveCode == QLatin1String("FCL"); }
  // Days of FCL for the employee on which the dataset stands: 0 for a hire before 1 January 2007,
  // for a section without a row, or for a section not eligible.
  double GetFclValue(db::Dataset& employee);
  db::Query OwnQuery;
};

class TALLOCATION_UTIL {
 public:
  explicit TALLOCATION_UTIL(db::Connection* connection);
  ~TALLOCATION_UTIL();

  // Reopens the caller's allocation query on the rows that apply to the leave code and positions
  // it on the allocation code (on "SICKEXT" itself for that code). A failed search stays silent.
  bool OpenAllocationByLeave(db::Query& query, const QString& country, const QString& mode, const QString& leaveCode,
                             const QString& allocCode, bool leaveFilter);
  // Reopens the caller's allocation query by the client rule and positions it on the allocation
  // code; true when a row was found. Method, EmpCode and Period are not used.
  bool LocateAllocation(db::Query& query, const QString& method, const QString& empCode, const QString& leaveCode,
                        const QString& allocCode, const QString& fieldName, const QString& period,
                        vh::Currency serviceLength);

  db::Query OwnQuery;
  QString AllocTable = QStringLiteral("ALLOCATE");
  vh::Currency RangeEntitlement;
  QString PricedCode;
  QString DaysField = QStringLiteral("ENTILEMENT");
  vh::Currency PricedService;
  vh::Currency NewTableDays;
  vh::Currency OldTableDays;
  bool SickLvEntRule = false;
  QString LvAllocation;

 private:
  void PriceOnBothTables(const QString& allocCode, const QString& fieldName, vh::Currency serviceLength);
  void RangeSearch();
  std::unique_ptr<TLEAVESET_UTIL> AllocLeaveSetUtil;
};

}  // namespace vh::leave
