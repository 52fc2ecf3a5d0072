// The records and fields that follow from an employee the import writes: self-help fund, pay-group
// settings, bank accounts, organisation codes, cost-centre rows and the self-service account.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vh {

namespace db { class Connection; }

// The settings key ([SETTING] of the settings file) that lists the companies a company-switch
// right covers, comma-separated. No list, no right.
inline constexpr const char* kSwitchCompanySetting = "SWITCHCOMPANIES";

// The self-help fund an employee gets: Current is RFUND_CODE1 as the writer left it.
QString SelfHelpFundFor(const QString& Religion, const QString& Race, const QString& FundLevy, const QString& FundAcNo,
                        const QString& Current, bool IsNew);

// Yearly working hours by the pay group's OT_FORMULA; nothing for a formula that leaves them as
// they are.
std::optional<int> WorkingHoursForFormula(const QString& OtFormula, int HourWorkPerYear);

// The first month of a new employee's cost-centre rows: the host's payroll month; a run that has
// none (a stand-alone run) starts at the period's own month. 0 when the period is no YYYYMM.
int FirstCostCentreMonth(int HostPayMonth, int HostPeriod);

// The periods "YYYYMM" from FromMonth to December of Year (none when FromMonth is above 12).
QStringList CostCentrePeriods(const QString& Year, int FromMonth);

// The company list of the company-switch right, as the settings give it (trimmed; empty when unset).
QString SwitchCompanyList();

// Error-row texts of the companions and the family import.
QString EmployeeNotExistedText(const QString& EmpNo);
QString UnknownBankText(const QString& EmpNo, const QString& BankId, const QString& FieldName);
QString SwitchRightNotGrantedText(const QString& EmpNo);

// One unit of work on a connection (a savepoint inside a row's transaction): rolled back when it
// ends without commit(), so a failure leaves nothing of it behind.
class RowTransaction {
 public:
  explicit RowTransaction(db::Connection& connection);
  ~RowTransaction();
  RowTransaction(const RowTransaction&) = delete;
  RowTransaction& operator=(const RowTransaction&) = delete;
  void commit();

 private:
  db::Connection& connection_;
  bool open_ = true;
};

}  // namespace vh
