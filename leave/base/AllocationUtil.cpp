// Allocation, leave-setup and FCL lookups of the leave engine.
#include "leave/base/AllocationUtil.h"

#include "platform/dialogs/Dialogs.h"

namespace vh::leave {

namespace {

// Empty text and NULL are one value: the general rows are those with an empty LEAVE_CODE.
// The engine's allocation query keeps the index order CODE;ID; a key search on it lands on the
// first row of the code in that order.
void reopen(db::Query& query, const QString& sql) {
  // Closing first lets a query that is already open take the new statement; the ORDER BY line is
  // appended as a second SQL line, so every filter chosen by the callers still yields rows in
  // CODE;ID order.
  query.Close();
  query.SQL = QStringList{sql, QStringLiteral("ORDER BY \"CODE\", \"ID\"")};
  query.Open();
}

// The search runs on the CODE column only, and its result is what both public lookups return to
// their callers.
bool keySearch(db::Query& query, const QString& code) {
  return query.Locate(QStringLiteral("CODE"), code);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TLEAVESET_UTIL::TLEAVESET_UTIL(db::Connection* connection, const QString&) {
  // The database name argument is ignored; the query is opened at once, so the object is usable as
  // soon as it is built.
  OwnQuery.setConnection(connection);
  OwnQuery.RequestLive = true;
  OwnQuery.SQL.clear();
  OwnQuery.SQL << QStringLiteral("select * from LEAVESET ORDER BY PERIOD");
  OwnQuery.Open();
}

// ---------------------------------------------------------------------------------------------

TFCL_UTIL::TFCL_UTIL(db::Connection* connection) {
  // The query is only prepared here, not opened: GetFclValue binds company and section before each
  // open.
  OwnQuery.setConnection(connection);
  OwnQuery.RequestLive = true;
  OwnQuery.setSql(QStringLiteral("SELECT * FROM FCL_SCHEME WHERE COMPANY_CODE=:COMPANY_CODE AND SECTION_CODE=:SECTION_CODE"));
}

// ORIGINAL_HIRED_DATE is used only when the dataset has that field and it holds a valid date;
// otherwise HIRED_DATE is read, so a blank original date falls back to the ordinary hire date.
double TFCL_UTIL::GetFclValue(db::Dataset& employee) {
  QDate hired;
  if (db::Field* original = employee.FindField(QStringLiteral("ORIGINAL_HIRED_DATE"))) hired = original->AsDate();
  if (!hired.isValid()) hired = employee.FieldByName(QStringLiteral("HIRED_DATE")).AsDate();
  // No valid date, or a hire before 1 January 2007, returns 0 without running the query.
  if (!hired.isValid() || hired < QDate(2007, 1, 1)) return 0;
  OwnQuery.Close();
  OwnQuery.ParamByName(QStringLiteral("COMPANY_CODE"), employee.FieldByName(QStringLiteral("COMPANY_CODE")).AsString());
  OwnQuery.ParamByName(QStringLiteral("SECTION_CODE"), employee.FieldByName(QStringLiteral("SECTION_CODE")).AsString());
  OwnQuery.Open();
  // Only the first returned row is read.
  if (OwnQuery.IsEmpty() || !OwnQuery.FieldByName(QStringLiteral("ELIGIBILTY")).AsBoolean()) return 0;
  return OwnQuery.FieldByName(QStringLiteral("value")).AsFloat();
}

// ---------------------------------------------------------------------------------------------

// The employee lookup companion of this class is never used by anything, so it is not created.
TALLOCATION_UTIL::TALLOCATION_UTIL(db::Connection* connection)
    : AllocLeaveSetUtil(std::make_unique<TLEAVESET_UTIL>(connection)) {
  // The query is given its connection but not opened; PriceOnBothTables sets its SQL each time it
  // prices.
  OwnQuery.setConnection(connection);
  OwnQuery.RequestLive = true;
}

TALLOCATION_UTIL::~TALLOCATION_UTIL() = default;

bool TALLOCATION_UTIL::OpenAllocationByLeave(db::Query& query, const QString& country, const QString& mode,
                                             const QString& leaveCode, const QString& allocCode, bool leaveFilter) {
  QString sql;
  // CSSICK under INDIA reads its own rows; modes "0" and "1", or leaveFilter, read the HOSP rows,
  // the SICK rows or the general rows by leave code; any other mode reads all of ALLOCATE.
  if (leaveCode == QLatin1String("CSSICK") && country == QLatin1String("INDIA"))
    sql = QStringLiteral("SELECT * FROM ALLOCATE WHERE LEAVE_CODE='CSSICK' ");
  else if (mode == QLatin1String("0") || mode == QLatin1String("1") || leaveFilter)
    sql = leaveCode == QLatin1String("HOSP")   ? QStringLiteral("SELECT * FROM ALLOCATE WHERE LEAVE_CODE='HOSP' ")
          : leaveCode == QLatin1String("SICK") ? QStringLiteral("SELECT * FROM ALLOCATE WHERE LEAVE_CODE='SICK' ")
                                               : QStringLiteral("SELECT * FROM ALLOCATE WHERE (LEAVE_CODE IS NULL OR LEAVE_CODE = '') ");
  else
    sql = QStringLiteral("SELECT * FROM ALLOCATE ");
  reopen(query, sql);
  // SICKEXT is searched by its own code, every other leave code by the allocation code.
  return keySearch(query, leaveCode == QLatin1String("SICKEXT") ? leaveCode : allocCode);
}

bool TALLOCATION_UTIL::LocateAllocation(db::Query& query, const QString&, const QString&, const QString& leaveCode,
                                        const QString& allocCode, const QString& fieldName, const QString&,
                                        vh::Currency serviceLength) {
  // Under HALDORN, ANNU is priced on both tables and the query is reopened on whichever table
  // PriceOnBothTables left in AllocTable; other codes search plain ALLOCATE by the leave code
  // itself.
  if (LvAllocation == QLatin1String("HALDORN")) {
    if (leaveCode == QLatin1String("ANNU")) {
      PriceOnBothTables(allocCode, fieldName, serviceLength);
      reopen(query, QStringLiteral("SELECT * FROM ") + AllocTable);
      if (keySearch(query, allocCode)) return true;
      dialogs::showMessage(QStringLiteral("Unable to locate leave scheme  : ") + allocCode + QStringLiteral(" Table : ") +
                           AllocTable);
      return false;
    }
    reopen(query, QStringLiteral("SELECT * FROM ALLOCATE"));
    return keySearch(query, leaveCode);
  }
  // Without HALDORN, SickLvEntRule narrows the query to the general rows with an empty or NULL
  // LEAVE_CODE.
  reopen(query, SickLvEntRule ? QStringLiteral("SELECT * FROM ALLOCATE WHERE (LEAVE_CODE IS NULL OR LEAVE_CODE = '') ")
                              : QStringLiteral("SELECT * FROM ALLOCATE "));
  return keySearch(query, leaveCode == QLatin1String("SICKEXT") ? leaveCode : allocCode);
}

void TALLOCATION_UTIL::PriceOnBothTables(const QString& allocCode, const QString& fieldName,
                                         vh::Currency serviceLength) {
  // The code, days column and service are kept in members because RangeSearch reads them rather
  // than taking arguments.
  PricedCode = allocCode;
  DaysField = fieldName;
  PricedService = serviceLength;
  RangeEntitlement = NewTableDays = OldTableDays = vh::Currency();
  for (const QString& table : {QStringLiteral("ALLOCATE"), QStringLiteral("ALLOCATE_OLD")}) {
    AllocTable = table;
    RangeEntitlement = vh::Currency();
    OwnQuery.Close();
    OwnQuery.setSql(QStringLiteral("SELECT * FROM ") + AllocTable + QStringLiteral(" WHERE CODE=:CODE  ORDER BY CODE,ID"));
    OwnQuery.ParamByName(QStringLiteral("CODE"), PricedCode);
    OwnQuery.Open();
    RangeSearch();
    (table == QLatin1String("ALLOCATE") ? NewTableDays : OldTableDays) = RangeEntitlement;
  }
  // The larger entitlement wins and a tie goes to ALLOCATE: with 14 days in ALLOCATE and 16 in
  // ALLOCATE_OLD, AllocTable becomes ALLOCATE_OLD and RangeEntitlement 16.
  if (OldTableDays > NewTableDays) {
    RangeEntitlement = OldTableDays;
    AllocTable = QStringLiteral("ALLOCATE_OLD");
  } else {
    RangeEntitlement = NewTableDays;
    AllocTable = QStringLiteral("ALLOCATE");
  }
}

// The first range, in CODE;ID order, whose bounds (years of service, both included) hold the
// priced service gives the days of the column DaysField.
void TALLOCATION_UTIL::RangeSearch() {
  RangeEntitlement = vh::Currency();
  // A days column missing from the table throws DbError naming both table and column instead of
  // reading a wrong field.
  if (!OwnQuery.HasField(DaysField))
    throw db::DbError(QStringLiteral("%1 has no field %2").arg(AllocTable, DaysField));
  for (OwnQuery.First(); !OwnQuery.Eof(); OwnQuery.Next()) {
    const auto from = vh::Currency::fromDouble(OwnQuery.FieldByName(QStringLiteral("FROM")).AsFloat());
    const auto to = vh::Currency::fromDouble(OwnQuery.FieldByName(QStringLiteral("TO")).AsFloat());
    // Both bounds are inclusive and the first match wins: a service of 5 with rows 0–5 and 5–10
    // takes the 0–5 row. When no row covers the service, RangeEntitlement stays 0.
    if (from <= PricedService && PricedService <= to) {
      RangeEntitlement = vh::Currency::fromDouble(OwnQuery.FieldByName(DaysField).AsFloat());
      return;
    }
  }
}

}  // namespace vh::leave
