// Free routines shared across the system.
#include "core/GlobalFunctions.h"

#include "core/CoreErrors.h"
#include "core/DateRoutines.h"
#include "core/FormatSettings.h"
#include "core/StringRoutines.h"
#include "platform/dialogs/Dialogs.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

#include <unistd.h>

namespace vh {

namespace {

// Raises ProcessError with the reason Qt gave; both the detached and the waited start end here
// when the program cannot be started.
[[noreturn]] void startFailed(const QString& reason) {
  throw ProcessError(QStringLiteral("CreateProcess failed with error \"%1\".").arg(reason));
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }

}  // namespace

// The waited path streams standard input and output through the options' callbacks. Qt emits the
// output signal only inside the waitFor calls below, so output is read while input is being
// written and while the program finishes.
int RunProcess(const QString& program, const QStringList& args, const QString& workDir, bool wait,
               const RunOptions& options) {
  if (!wait) {
    QProcess detached;
    detached.setProgram(program);
    detached.setArguments(args);
    if (!workDir.isEmpty()) detached.setWorkingDirectory(workDir);
    detached.setStandardOutputFile(QProcess::nullDevice());
    detached.setStandardErrorFile(QProcess::nullDevice());
    if (!detached.startDetached()) startFailed(detached.errorString());
    // Nothing is waited for, so there is no exit code; the caller gets this fixed value instead.
    return 259;
  }
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  // What the program writes goes to the caller as it comes; a piece the caller refuses stops it.
  bool refused = false;
  // Reads at most 64 KiB at a time until nothing is buffered. Once the caller refuses a piece, no
  // more is read and the process is killed.
  const auto takeOutput = [&] {
    while (!refused && p.bytesAvailable() > 0) {
      const QByteArray piece = p.read(64 * 1024);
      if (!piece.isEmpty() && !options.output(piece)) {
        refused = true;
        p.kill();
      }
    }
  };
  if (options.output) {
    p.setReadChannel(QProcess::StandardOutput);
    QObject::connect(&p, &QProcess::readyReadStandardOutput, takeOutput);
  } else {
    // With no reader, the output is discarded so the program never blocks on a full pipe.
    p.setStandardOutputFile(QProcess::nullDevice());
  }
  p.start();
  // Starting is waited for without a limit; the timeout clock starts only afterwards.
  if (!p.waitForStarted(-1)) startFailed(p.errorString());
  QElapsedTimer clock;
  clock.start();
  // Never below 1 ms, because -1 would mean waiting for ever. For example, timeoutMs 600000 with
  // 600005 ms elapsed gives 1.
  const auto timeLeft = [&] { return static_cast<int>(std::max<qint64>(1, options.timeoutMs - clock.elapsed())); };
  if (!options.standardInput.isEmpty()) p.write(options.standardInput);
  // The rest goes a piece at a time, each written before the next is taken; a program that ends
  // or stops reading takes no more.
  if (options.moreInput)
    for (QByteArray piece = options.moreInput(); !piece.isEmpty() && p.state() == QProcess::Running; piece = options.moreInput()) {
      p.write(piece);
      // Each piece is drained before the next one is fetched. Bytes still unwritten when the
      // deadline passes or the program stops end the feeding at the break.
      while (p.bytesToWrite() > 0 && p.state() == QProcess::Running && clock.elapsed() < options.timeoutMs)
        p.waitForBytesWritten(timeLeft());
      if (p.bytesToWrite() > 0) break;
    }
  // Closing the channel gives the program end-of-input; only then is inputGiven called.
  p.closeWriteChannel();
  if (options.inputGiven) options.inputGiven();
  // The process is killed and then waited for again so that it is reaped before the throw. The
  // seconds in the message come from integer division: 90500 ms reads as 90.
  if (!p.waitForFinished(timeLeft()) && p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(-1);
    throw ProcessTimeout(QStringLiteral("%1 did not end within %2 seconds and was stopped.")
                           .arg(program)
                           .arg(options.timeoutMs / 1000));
  }
  if (options.output) takeOutput();  // what came with its end
  if (options.errorOutput) *options.errorOutput = QString::fromLocal8Bit(p.readAllStandardError());
  // Refusal and a crash both give -1; otherwise the program's own exit code is returned.
  return refused || p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
}

// A letter that opens the number is kept in body and skipped. Up to seven digits are then weighted
// 2,7,6,5,4,3,2. Example "F1234567": the sum is 106, 106 % 11 = 7, r = 4, giving "F1234567N".
bool CheckFinNumber(const QString& fin, QString& corrected) {
  if (fin.isEmpty()) return false;
  const QString special = QStringLiteral("8/0 ");
  QString number;
  const bool isSpecial = fin.startsWith(special);
  if (isSpecial) {
    // For the "8/0 " form, the seven characters after the prefix are checked.
    number = fin.mid(4, 7);
  } else {
    const QChar first = fin[0].toUpper();
    if (first != u'F' && first != u'G') return false;
    number = fin;
  }
  QString body;
  int pos = 1;  // 1-based position in number
  if (!number.isEmpty() && isAsciiUpper(number[0].toUpper())) {
    body = number[0];
    pos = 2;
  }
  static const int weights[7] = {2, 7, 6, 5, 4, 3, 2};
  int sum = 0, count = 0;
  for (; pos <= 8 && count < 7; ++pos) {
    // Past the end of the text the null QChar stands in, so a short number simply leaves count
    // below 7 and the function returns false.
    const QChar c = pos <= number.size() ? number[pos - 1] : QChar();  // the end is neither "/" nor a digit
    // An early "/" ends the digits before seven are counted, so the number is rejected.
    if (c == u'/') break;
    if (isAsciiDigit(c)) {
      sum += weights[count++] * (c.unicode() - u'0');
      body += c;
    } else if (pos > 1) {
      vh::dialogs::showMessage(QStringLiteral("Invalid Fin Number"));
      return false;
    }
  }
  if (count < 7) return false;
  if (number.startsWith(u'G')) sum += 4;
  const int r = 11 - sum % 11;
  static const char letters[] = "KLMNPQRTUWX";  // check letter of r = 1..11
  // The special form appends r itself, which can be two digits (10 or 11).
  corrected = isSpecial ? special + body + QString::number(r) : body + QChar(letters[r - 1]);
  return true;
}

// Example: "12/31/2024" in MM/DD/YYYY becomes "31/12/2024".
void ToDDMMYYYY(const QString& format, const QString& text, QString& result) {
  if (format.isEmpty() || format == u"DD/MM/YYYY")
    result = text;
  else if (format == u"MM/DD/YYYY")
    result = text.mid(3, 2) + u'/' + text.mid(0, 2) + u'/' + text.mid(6, 4);
}

// The date steps forward one year at a time while it stays on or before limit. Example: start
// 2020-03-15, limit 2022-06-01 steps to 2022-03-15 and returns 2022-03-14. An invalid limit
// returns start - 1.
QDate LastAnniversaryEve(const QDate& start, const QDate& limit) {
  QDate d = start.isValid() ? start : ZeroDate();
  if (limit.isValid())
    for (QDate next = IncYears(1, d); next <= limit; next = IncYears(1, d)) d = next;
  return d.addDays(-1);
}

QString PeriodMonthNo(const QString& period, int startYear, int startMonth) {
  const int year = StrToInt(period.mid(0, 4));
  const int month = StrToInt(period.mid(4, 2));
  // Example: period "202405" with start 2024/1 gives 5, written "05". The month just before the
  // start gives "00".
  const quint16 n = static_cast<quint16>(year * 12 + month - (startYear * 12 + startMonth) + 1);
  return n <= 9 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

QString GetFinYear(const QString& period, bool useDate, const QDate& finStart, const QDate& date) {
  const int fy = YearOfDate(finStart), fm = MonthOfDate(finStart), fd = DayOfDate(finStart);
  int y, m;
  if (useDate) {
    QDate d = date.isValid() ? date : ZeroDate();
    // A date past finStart's day within finStart's month counts as the next month.
    if (DayOfDate(d) > fd && MonthOfDate(d) == fm) d = IncMonths(1, d);
    y = YearOfDate(d);
    m = MonthOfDate(d);
  } else {
    y = StrToInt(period.mid(0, 4));
    m = StrToInt(period.mid(4, 2));
  }
  int result = y;
  // Example: finStart 2023-04-01 and period "202402" gives 2023. Period "202302" stays 2023
  // because its year equals finStart's year.
  if (y != fy && fm != 1 && fm > m) result = y - 1;
  return QString::number(result);
}

QStringList EmployeeSelectLines(bool handOverVariant) {
  // Each entry is one line of columns; OLD_LVSCHEME is written without the table name.
  QList<QStringList> lines = {
      {"EMP_NAME", "EMP_NO", "LEAVE_SCHEME", "BENEFIT_SCHEME", "COMPANY_CODE"},
      {"IS_SEMI_MTH", "IS_CHG_FUND", "CHANGE_DATE"},
      {"TERMINATION_DATE", "HIDE_WAGE"},
      {"PAY_TYPE", "PR_APPROVE_DATE"},
      {"PAY_GROUP", "HIRED_DATE"},
      {"FUND_LEVY", "TERMINATION_STATUS"},
      {"FWL_TO_PR_DATE", "DAY_WORK_PERWEEK"},
      {"HRS_WORK_PERYEAR", "FUND_INITIAL"},
      {"DOB", "RACE_CODE", "COST_CENTRE_CODE"},
      {"RFUND_CODE1", "RFUND_CODE2", "OLD_LVSCHEME"},
      {"DAYRATE_FMLR_CODE", "NPLRATE_FMLR_CODE"},
      {"REASON_TERMINATE_CODE", "IS_CP22A_OLD"},
      {"MID_MTH_PERCENT", "MID_MTH_AMT", "CONFIRM_ON_DATE"},
      {"BONUS_FACTOR", "SOCSO_CLASS", "CLASSIFICATION_CODE"},
      {"SERVICE_POINT", "POINT_AMT", "FUND_CLASS"},
      {"EMP_PASS_ISSUE_DATE", "EMP_PASS_EXPIRY"},
      {"ER_VOLNTRY_FUND", "TOTAL_SERVAMT", "CATEGORY"},
      {"SECTION_CODE", "LAST_PAYMENT_DATE", "SERVICE_CODE", "SVS_PERCENT", "SVS_PERIOD"},
      {"DEPARTMENT_CODE"},
      {"CATEGORY_CODE", "JOB_GRADE_CODE", "WIFE_WORK_STATUS", "DEPENDENT_CHILD"},
      {"SEX", "MARITAL_STATUS", "NK_NO", "STOP_IND", "RENEWAL", "EMP_PASS_CANCEL"},
      {"CONFIRM_DUE_DATE", "FCURR_CODE"},
  };
  if (handOverVariant) {
    // Moves OLD_LVSCHEME from the tenth line to the end of the fourth.
    lines[9].removeAll(QStringLiteral("OLD_LVSCHEME"));
    lines[3].append(QStringLiteral("OLD_LVSCHEME"));
  }
  QStringList out;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QStringList columns;
    for (const QString& c : lines[i])
      columns << (c == u"OLD_LVSCHEME" ? c : QStringLiteral("EMPLOYEE.") + c);
    QString line = columns.join(QStringLiteral(", "));
    if (i == 0) line.prepend(QStringLiteral("SELECT "));
    // Every line but the last ends with a comma, so the joined lines form one column list before
    // the FROM line.
    if (i + 1 < lines.size()) line += u',';
    out << line;
  }
  out << QStringLiteral("FROM EMPLOYEE");
  return out;
}

}  // namespace vh
