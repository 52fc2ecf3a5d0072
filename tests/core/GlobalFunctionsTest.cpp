/*
 * Checks the general helpers: running an external program with its arguments, input, folder, error
 * capture and time limit; checking a FIN number and building its corrected form; reordering date
 * text; finding anniversary eves, financial-year month numbers and years; and the employee column
 * list for selects. Boxes are caught with DialogCapture, one per case where a case must show its
 * own messages.
 */
#include "core/CoreErrors.h"
#include "core/GlobalFunctions.h"
#include "DialogCapture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vh;

// The program's exit code is returned as it is, here 3.
TEST(RunProcess, ExitCodeInputAndFolder) {
  QTemporaryDir dir;
  EXPECT_EQ(RunProcess(u"/bin/sh"_qs, {u"-c"_qs, u"exit 3"_qs}, QString(), true), 3);
  // An argument with blanks stays one argument; nothing is parsed by a shell.
  EXPECT_EQ(RunProcess(u"/bin/sh"_qs, {u"-c"_qs, u"test $# -eq 1 && test \"$1\" = 'a b;c'"_qs, u"sh"_qs, u"a b;c"_qs},
                       QString(), true),
            0);
  // The given bytes are written to the child's standard input, so the shell's read gets them.
  RunOptions withInput;
  withInput.standardInput = "secret words\n";
  EXPECT_EQ(RunProcess(u"/bin/sh"_qs, {u"-c"_qs, u"read x; test \"$x\" = 'secret words'"_qs}, QString(), true, withInput), 0);
  // The third argument is the working folder, so the relative file lands in the temporary folder.
  EXPECT_EQ(RunProcess(u"/bin/sh"_qs, {u"-c"_qs, u"pwd > here.txt"_qs}, dir.path(), true), 0);
  EXPECT_TRUE(QFile::exists(dir.filePath(u"here.txt"_qs)));
  QString err;
  // The error stream is stored in the string the options point to.
  RunOptions capture;
  capture.errorOutput = &err;
  EXPECT_EQ(RunProcess(u"/bin/sh"_qs, {u"-c"_qs, u"echo bad >&2; exit 2"_qs}, QString(), true, capture), 2);
  EXPECT_EQ(err.trimmed(), u"bad"_qs);
  EXPECT_EQ(RunProcess(u"/bin/sh"_qs, {u"-c"_qs, u"kill -9 $$"_qs}, QString(), true), -1);  // crashed
  EXPECT_EQ(RunProcess(u"/bin/sh"_qs, {u"-c"_qs, u"exit 0"_qs}, QString(), false), 259);   // not waited for
}

// Failures to start throw ProcessError whether or not the call waits, and running past the time
// limit throws ProcessTimeout instead of returning a code.
TEST(RunProcess, StartFailuresAndHangs) {
  try {
    RunProcess(u"/no/such/program"_qs, {}, QString(), true);
    FAIL();
  } catch (const ProcessError& e) {
    // The message has a fixed lead and a quoted reason that must not be empty.
    EXPECT_TRUE(QRegularExpression(u"^CreateProcess failed with error \".+\"\\.$"_qs).match(e.message()).hasMatch())
        << e.what();
  }
  EXPECT_THROW(RunProcess(u"/bin/sh"_qs, {u"-c"_qs, u"exit 0"_qs}, u"/no/such/folder"_qs, true), ProcessError);
  EXPECT_THROW(RunProcess(u"/no/such/program"_qs, {}, QString(), false), ProcessError);
  RunOptions shortWait;
  shortWait.timeoutMs = 300;
  EXPECT_THROW(RunProcess(u"/bin/sleep"_qs, {u"30"_qs}, QString(), true, shortWait), ProcessTimeout);
}

// The corrected form is compared only when the number is valid. Some invalid forms show the
// "Invalid Fin Number" box and others fail silently, as the table sets out.
TEST(CheckFinNumber, Forms) {
  struct Case { const char16_t* fin; bool valid; const char16_t* corrected; bool message; };
  const Case cases[] = {
      {u"F1234567X", true, u"F1234567N", false},     // the written letter is not compared
      {u"F1234567", true, u"F1234567N", false},
      {u"f1234567", true, u"f1234567N", false},
      {u"G1234567", true, u"G1234567X", false},      // capital G adds 4
      {u"g1234567", true, u"g1234567N", false},      // a small g does not
      {u"8/0 1234567", true, u"8/0 12345674", false},
      {u"F123456", false, u"", true},                // the end comes before the seventh digit
      {u"F12/34567", false, u"", false},
      {u"F12a4567", false, u"", true},
      {u"A1234567", false, u"", false},
      {u"", false, u"", false},
      {u"8/0 12345", false, u"", true},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps its boxes apart from those of the case before.
    DialogCapture boxes;
    QString corrected;
    const QString fin = QString::fromUtf16(c.fin);
    EXPECT_EQ(CheckFinNumber(fin, corrected), c.valid) << fin.toStdString();
    if (c.valid) {
      EXPECT_EQ(corrected, QString::fromUtf16(c.corrected)) << fin.toStdString();
    }
    EXPECT_EQ(boxes.texts(), c.message ? QStringList{u"Invalid Fin Number"_qs} : QStringList()) << fin.toStdString();
  }
}

// Only the exact upper-case "MM/DD/YYYY" format swaps day and month; a lower-case one leaves the
// result untouched, and an empty or day-first format copies the text as it is.
TEST(GlobalFunctions, ToDDMMYYYY) {
  QString r = u"keep"_qs;
  ToDDMMYYYY(u"MM/DD/YYYY"_qs, u"12/31/2020"_qs, r);
  EXPECT_EQ(r, u"31/12/2020"_qs);
  r = u"keep"_qs;
  ToDDMMYYYY(u"mm/dd/yyyy"_qs, u"12/31/2020"_qs, r);
  EXPECT_EQ(r, u"keep"_qs);
  ToDDMMYYYY(QString(), u"31/12/2020"_qs, r);
  EXPECT_EQ(r, u"31/12/2020"_qs);
  ToDDMMYYYY(u"DD/MM/YYYY"_qs, u"01/02/2020"_qs, r);
  EXPECT_EQ(r, u"01/02/2020"_qs);
}

// The result is the day before the latest anniversary not after the date: from 1 January 2015, on
// 1 January 2020 that anniversary is 1 January 2020, so 31 December 2019; on 31 December 2015 it
// is 1 January 2015, so 31 December 2014.
TEST(GlobalFunctions, LastAnniversaryEve) {
  EXPECT_EQ(LastAnniversaryEve(QDate(2015, 1, 1), QDate(2020, 1, 1)), QDate(2019, 12, 31));
  EXPECT_EQ(LastAnniversaryEve(QDate(2015, 1, 1), QDate(2015, 12, 31)), QDate(2014, 12, 31));
  EXPECT_EQ(LastAnniversaryEve(QDate(2016, 2, 29), QDate(2020, 3, 1)), QDate(2020, 2, 27));
}

// The period "YYYYMM" is numbered from the financial year's start month as two digits: with an
// April 2020 start, April is 01, December 09 and March 2021 is 12. A non-digit throws
// ConvertError.
TEST(GlobalFunctions, PeriodMonthNoAndFinYear) {
  EXPECT_EQ(PeriodMonthNo(u"202004"_qs, 2020, 4), u"01"_qs);
  EXPECT_EQ(PeriodMonthNo(u"202103"_qs, 2020, 4), u"12"_qs);
  EXPECT_EQ(PeriodMonthNo(u"202012"_qs, 2020, 4), u"09"_qs);
  EXPECT_THROW(PeriodMonthNo(u"2020x4"_qs, 2020, 4), ConvertError);

  const QDate april1(2020, 4, 1);
  struct Case { const char16_t* period; QDate start; const char16_t* year; };
  const Case cases[] = {{u"202102", april1, u"2020"},
                        {u"202105", april1, u"2021"},
                        {u"202002", april1, u"2020"},
                        {u"201902", april1, u"2018"},
                        {u"202102", QDate(2020, 1, 1), u"2021"}};
  for (const Case& c : cases)
    EXPECT_EQ(GetFinYear(QString::fromUtf16(c.period), false, c.start), QString::fromUtf16(c.year))
        << QString::fromUtf16(c.period).toStdString();
  EXPECT_THROW(GetFinYear(u"20x102"_qs, false, april1), ConvertError);
  // By date: a date in the start month after the start day counts as the next month.
  const QDate dec15(2020, 12, 15);
  // When the by-date flag is set the period text is not parsed, so "bad" does not throw and the
  // year comes from the dates.
  EXPECT_EQ(GetFinYear(u"bad"_qs, true, dec15, QDate(2021, 12, 20)), u"2021"_qs);
  EXPECT_EQ(GetFinYear(u"bad"_qs, true, dec15, QDate(2021, 12, 10)), u"2021"_qs);
  EXPECT_EQ(GetFinYear(u"bad"_qs, true, dec15, QDate(2021, 11, 30)), u"2020"_qs);
  EXPECT_EQ(GetFinYear(u"bad"_qs, true, QDate(2020, 4, 15), QDate(2021, 3, 31)), u"2020"_qs);
}

// Both variants must give the same 62 distinct columns, begin with the name columns and end with
// the FROM line.
TEST(GlobalFunctions, EmployeeSelectLines) {
  for (bool variant : {false, true}) {
    const QStringList lines = EmployeeSelectLines(variant);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith(u"SELECT EMPLOYEE.EMP_NAME, EMPLOYEE.EMP_NO,"_qs));
    EXPECT_EQ(lines.last(), u"FROM EMPLOYEE"_qs);
    EXPECT_EQ(lines[lines.size() - 2], u"EMPLOYEE.CONFIRM_DUE_DATE, EMPLOYEE.FCURR_CODE"_qs);
    // Dropping the FROM line and the seven characters of "SELECT " leaves only the column list to
    // split on ", ".
    const QString all = lines.mid(0, lines.size() - 1).join(u' ').mid(7);
    QStringList columns = all.split(u", "_qs);
    EXPECT_EQ(columns.size(), 62);
    EXPECT_EQ(columns.removeDuplicates(), 0);
    for (const char16_t* c : {u"EMPLOYEE.LEAVE_SCHEME", u"EMPLOYEE.DAY_WORK_PERWEEK", u"OLD_LVSCHEME,",
                              u"EMPLOYEE.SECTION_CODE", u"EMPLOYEE.LAST_PAYMENT_DATE"})
      EXPECT_TRUE(all.contains(QString::fromUtf16(c))) << QString::fromUtf16(c).toStdString();
    EXPECT_FALSE(all.contains(u"DIVISION_CODE"_qs));
    EXPECT_FALSE(all.contains(u"EMPLOYEE.OLD_LVSCHEME"_qs));
    // The variant only moves the bare OLD_LVSCHEME column between the fourth and tenth lines.
    EXPECT_EQ(lines[3].endsWith(u"OLD_LVSCHEME,"_qs), variant);
    EXPECT_EQ(lines[9].endsWith(u"OLD_LVSCHEME,"_qs), !variant);
  }
}

// The access check allows everything even with no owner, and the audit call must return without
// throwing.
TEST(GlobalFunctions, HooksDoNothing) {
  EXPECT_TRUE(HasAccessRight(nullptr, u"Caption"_qs, u"Item"_qs, u"USER"_qs, 3));
  AuditFieldChange(u"USER"_qs, u"EDIT"_qs, u"EMPENT"_qs, 1, 2);
}
