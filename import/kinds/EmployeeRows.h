// What the employee row processing and the employee writer share: the row's transaction (one per
// import-pass row, rolled back whole on failure) and the small rules that need no screen.
#pragma once

#include <QString>

#include <map>

#include "import/kinds/SessionImporter.h"
#include "import/session/EmployeeNumbers.h"

namespace vh {

// Text as a whole decimal number (leading blanks and a sign allowed); 0 for anything else.
double LenientNumber(const QString& Text);

// The bank master's name of a bank known by its code; empty for any other code.
QString KnownBankName(const QString& BankId);

// The bank code of pay by cheque ("CHEQ"): it names no bank, so the bank master needs no row for it.
bool IsChequeBank(const QString& BankId);

// What the employee importer keeps of its file: the import-pass row between the row processing
// and the writer (its transaction is open, or the row was refused: a bad employee number, a
// failure, and the writer leaves it alone), the batch the rows opened, and the numbers met.
struct EmployeeFileRows {
  bool EmpRowOpen = false;
  bool EmpRowRefused = false;
  int EmpRowTxDepth = 0;            // transaction depth the row began at
  bool EmpBatchOwned = false;       // the rows opened the batch transaction themselves
  int EmpBatchRows = 0;             // employees committed in the current batch
  qint64 EmpRowErrorMark = 0;       // ERRORLOG and ERRORLOGDETAIL rows before the row began
  qint64 EmpRowDetailMark = 0;
  QString EmpRowField;              // template field being handled, for the row's failure message
  QString EmpRowValue;
  // Employee numbers met in the file and pass, to report a second row of one employee.
  QString EmpSeenFile;
  EmployeeNumbersMet EmpSeenRows;
};

// The import-pass row's transaction on DataModule1.AdsConnection1. Begin notes the error rows
// already written; Fail cancels the pending records, rolls the row back, writes back the error
// rows the row had written (they belong to the row's report, not to its data) and then one forced
// error row with the failure; Abandon does the same without a failure row. Commit ends the row.
// Fail is called while a failure is being handled: when the database refused a write and so failed
// the whole transaction, it rolls the row back and rethrows that failure instead (no error row).
void BeginEmployeeRow(EmployeeFileRows& rows);
void CommitEmployeeRow(EmployeeFileRows& rows);
// The end of a file's employee rows: a row left open keeps nothing, and the batch transaction the
// rows opened themselves is committed.
void FinishEmployeeBatch(ImportSession& form, EmployeeFileRows& rows);
void FailEmployeeRow(ImportSession& form, EmployeeFileRows& rows, const QString& failure, const QString& fileName);
void AbandonEmployeeRow(ImportSession& form, EmployeeFileRows& rows);

// The employee importer of one file: employee-type rows ("EMPLOYEE", "EMPMISC", "APPROVAL"), and
// every row of the other kinds in their validation pass. The readers call the row processing and
// then the writer with the same file name and pass. In the import pass one row is one transaction,
// opened by the row processing and committed by the writer; a failed row is rolled back whole and
// reported, and the file goes on.
class EmployeeImporter : public SessionImporter {
 public:
  explicit EmployeeImporter(ImportSession& session) : SessionImporter(session) {}
  void ProcessEmployeeRow(const QString& FileName, ImportPass Pass);
  void WriteEmployeeRecord(const QString& FileName, ImportPass Pass);
  // The file's rows are all read: see FinishEmployeeBatch.
  void FinishFile() { FinishEmployeeBatch(Session, file_); }
  // The row the processing opened keeps nothing (a row no writer followed).
  void AbandonRow() { AbandonEmployeeRow(Session, file_); }

 private:
  EmployeeFileRows file_;
};

}  // namespace vh
