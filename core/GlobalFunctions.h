// Free routines shared across the system: the external-process runner, the FIN
// check, date-text reorder, period and financial-year texts, the employee column list.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace vh {

struct RunOptions {
  int timeoutMs = 10 * 60 * 1000;  // a program still running after this is killed
  QByteArray standardInput;        // written to the program's standard input, which is then closed
  // Called for what follows standardInput on the program's standard input, a piece at a time, as
  // the program takes it (so that a large input is never held whole); an empty piece ends it.
  std::function<QByteArray()> moreInput;
  QString* errorOutput = nullptr;  // receives what the program wrote to its standard error
  // Called with what the program writes to its standard output, a piece at a time as it comes (so
  // that no more than a piece is ever held here; without it, the output goes nowhere); false stops
  // the program (killed), and the result is then -1.
  std::function<bool(QByteArrayView)> output;
  // Called once the program has been given its whole input (its standard input closed), while it
  // still runs.
  std::function<void()> inputGiven;
};

// Starts program with its arguments (no shell, no command line to parse) in
// workDir (the caller's folder when empty). With wait, returns the exit code
// (-1 when the program crashed); a program that outlives the timeout is killed
// and raises ProcessError. Without wait the program runs on detached and the
// result is 259 (still running). A failure to start raises ProcessError
// "CreateProcess failed with error \"<reason>\".".
int RunProcess(const QString& program, const QStringList& args, const QString& workDir, bool wait,
               const RunOptions& options = {});

// FIN: F or G (either case) and seven digits, or "8/0 " and seven digits. True
// when well formed; corrected gets the number with its computed check letter
// (the "8/0 " form: with its check number). A stray character shows "Invalid Fin Number".
bool CheckFinNumber(const QString& fin, QString& corrected);

// Text as DD/MM/YYYY: an empty format or "DD/MM/YYYY" keeps it, "MM/DD/YYYY"
// swaps day and month; any other format (compared exactly) leaves result as it was.
void ToDDMMYYYY(const QString& format, const QString& text, QString& result);

// The day before the last yearly anniversary of start on or before limit
// (start - 1 when the first anniversary is after limit).
QDate LastAnniversaryEve(const QDate& start, const QDate& limit);

// Month number of period "YYYYMM" counted from startYear/startMonth (1 for the
// start month), with a leading "0" when 9 or less. A malformed period raises ConvertError.
QString PeriodMonthNo(const QString& period, int startYear, int startMonth);

// Financial year "YYYY" of a period (or, with useDate, of date) for a financial
// year that starts in finStart's month. A malformed period raises ConvertError.
QString GetFinYear(const QString& period, bool useDate, const QDate& finStart, const QDate& date = QDate());

// The lines of the SELECT of 62 EMPLOYEE columns ending with "FROM EMPLOYEE";
// the hand-over's variant puts OLD_LVSCHEME at the end of the fourth line.
QStringList EmployeeSelectLines(bool handOverVariant = false);

// Hooks that the leave entitlement screen calls: every user has every right
// and nothing is audited by them.
template <typename... Args>
constexpr bool HasAccessRight(const Args&...) { return true; }
template <typename... Args>
constexpr void AuditFieldChange(const Args&...) {}
template <typename... Args>
constexpr void AuditHeaderText(const Args&...) {}
template <typename... Args>
constexpr void AuditDetailLine(const Args&...) {}
template <typename... Args>
constexpr void RestrictForm(const Args&...) {}

}  // namespace vh
