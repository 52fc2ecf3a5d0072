// What the employee row processing and the employee writer share: the row's transaction (one per
// import-pass row, rolled back whole on failure) and the small rules that need no screen.
#pragma once

#include <QString>

namespace vh {

class ImportSession;

// Text as a whole decimal number (leading blanks and a sign allowed); 0 for anything else.
double LenientNumber(const QString& Text);

// The bank master's name of a bank known by its code; empty for any other code.
QString KnownBankName(const QString& BankId);

// The bank code of pay by cheque ("CHEQ"): it names no bank, so the bank master needs no row for it.
bool IsChequeBank(const QString& BankId);

// The import-pass row's transaction on DataModule1.AdsConnection1. Begin notes the error rows
// already written; Fail cancels the pending records, rolls the row back, writes back the error
// rows the row had written (they belong to the row's report, not to its data) and then one forced
// error row with the failure; Abandon does the same without a failure row. Commit ends the row.
void BeginEmployeeRow(ImportSession& form);
void CommitEmployeeRow(ImportSession& form);
// The end of a file's employee rows: the batch transaction the rows opened themselves is committed.
void FinishEmployeeBatch(ImportSession& form);
void FailEmployeeRow(ImportSession& form, const QString& failure, const QString& fileName);
void AbandonEmployeeRow(ImportSession& form);

}  // namespace vh
