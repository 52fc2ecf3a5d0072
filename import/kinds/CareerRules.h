// The career import's rules that need no database: the day/month/year texts the import builds, the
// salary texts of the hub's files and the salary chains, all in the four-decimal fixed-point type.
#pragma once

#include <QDate>
#include <QString>

#include <vector>

#include "import/rules/RowChecks.h"  // ParseAmount: the salary texts of the hub's files
#include "platform/types/Currency.h"

namespace vh {

// A date text the import built as day/month/year ("DD/MM/YYYY"), read as that whatever the short
// date format of the run. An empty text or "00/00/0000" is the empty date (true, invalid Date);
// false for a text that is no such date.
bool ParseCareerDate(const QString& Text, QDate& Date);
// The date as the import writes it into its texts and messages.
QString CareerDateText(const QDate& Date);

// One career row's salaries, in the order of the chain (PAY_EFFECTIVE_DATE order).
struct SalaryStep {
  Currency Old;
  Currency New;
  Currency Increment;
};

// The chain of the post-processing: the first row's OLD_SALARY is its NEW_SALARY when it had
// none; each later row starts from the salary before it (a row without salaries carries it on).
// Returns the positions whose salaries do not add up (none in fixed-point arithmetic; kept as the
// check the run reports).
std::vector<int> ChainSalaries(std::vector<SalaryStep>& Rows);
// The chain of staged rows: OLD_SALARY the salary before, the first row's increment 0.
void ChainStagedRows(std::vector<SalaryStep>& Rows);
// The staged chain of the customer whose rows may lack salaries: rows before the first salaried
// row take its salary, a later row without one keeps the salary before it.
void ChainStagedRowsCarrying(std::vector<SalaryStep>& Rows);
// The repopulation: NEW_SALARY rebuilt from the increments on the first row's salary.
void RepopulateSalaries(std::vector<SalaryStep>& Rows);

}  // namespace vh
