// The database transfer between the payroll database and a self-service leave database: employee
// data and codes out, approved claims and leave records back, entitlements, passwords, supervisors.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

#include "platform/db/Db.h"

namespace vh {
class TFormMain;
}

namespace vh::leave {

class TFormCompany;
class TFormEntile;

// What the transfer screen hands over: its two folder boxes, the period, "Option" and the three
// switches of the TRF row.
struct TransferRequest {
  QString SelfServicePath;            // the self-service leave database
  QString PayrollPath;                // "Payroll Directory"
  QString Period;                     // "YYYYMM"
  QString Option = QStringLiteral("ALL");  // "CLAIM RECORD", "EMPLOYEE RECORD" or "ALL"
  bool UpdateSelfService = false;     // OPTION1: code copy and leave recalculation
  bool UpdatePasswords = false;       // OPTION2
  bool UpdateSupervisor = false;      // OPTION3
};

// What became of a transfer, for the screen and for the tests.
struct TransferOutcome {
  bool Completed = false;   // every step ran; false when a connection could not be made
  QStringList Messages;     // the texts shown to the user, in order
  QStringList Reports;      // lines of the engine and the batch: employees not recomputed and why
  QStringList NoPassword;   // employees whose self-service password is empty: left as they are
  QString CompanyId;        // found by the supervisor update ("" when none)
};

class TDatabaseTransfer {
 public:
  // Works on the holder's connections; the holder is the engine's connection holder while the
  // transfer runs.
  explicit TDatabaseTransfer(TFormCompany& holder);
  ~TDatabaseTransfer();

  // The status line of the screen.
  std::function<void(const QString&)> Status;
  // Closes the screen between the password update and the supervisor update (its close handler
  // keeps the two folders).
  std::function<void()> CloseScreen;

  // The whole transfer, as the "&Transfer" button runs it. A failed connection ends it with the
  // message shown and Completed false; a missing leave setup and errors of the steps after the
  // screen closes raise (db::DbError and the like) once the engine objects are released.
  TransferOutcome Transfer(const TransferRequest& request);

  // --- The steps; each works on the connections as the transfer leaves them.
  // Copies the tables of a group ("EMPLOYEE" or "LEAVE") from PAYROLL to AdsConnection1. Each
  // employee's rows of a table are one unit of work on the destination: they land whole or not
  // at all. An error ends the group and raises; a cancel ends the current table.
  void SyncTableGroup(const QString& folder, const QString& group);
  void RecalcEmployeeLeave(const QString& empNo);
  void TransferClaims(const QString& folder);
  void UpdateSupervisors();
  void UpdateEmployeePasswords();

  int Year = 0;        // the first four characters of the period
  QString CompanyId;   // found by the supervisor update

 private:
  struct Run;
  TFormCompany& Holder;
  TransferOutcome* Out = nullptr;
  db::Table Setup;     // SETUP of the self-service database, by Empid;Empcom
  db::Table LeaveSet;  // LEAVESET of the self-service database, by PERIOD;SCHEME
  QString SchemeField; // the EMPLOYEE field that holds the scheme, by the year's setup category
  std::unique_ptr<TFormMain> Settings;
  std::unique_ptr<TFormEntile> Engine;

  void show(const QString& text);
  void status(const QString& text);
  bool pointAt(db::Connection& c, const QString& path, const QString& label);
  void copyCodes();
  void CopyTransferRow(db::Dataset& source, db::Table& target, const QString& table, bool employeeGroup,
                       std::set<QString>& recalc);
  void CopyClaimRow(db::Dataset& claim, db::Table& payrollClaims);
  void AddSelfServiceAccount(db::Table& employee, db::Table& setup);
  void releaseEngine();
};

// The MCOMPANY code that names the self-service database's folder: the first code, in the order
// given, equal to one folder of the path (or the dictionary file's name without ".ADD"), letter
// case ignored. A code that is only part of a folder name never matches. "" when none does.
QString CompanyIdForPath(const QStringList& companyCodes, const QString& connectPath);

// The close handler's part: the TRF row keeps the self-service and payroll folders.
void SaveTransferFolders(db::Table& tableTrf, const QString& selfServicePath, const QString& payrollPath);

}  // namespace vh::leave
