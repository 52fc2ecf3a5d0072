/*
 * Checks the numeric and date helpers against fixed tables: rounding to a count of decimals,
 * whole-number roundings, days converted to a Currency held in ten-thousandths, pattern-driven
 * number formatting, strict parsing of numbers, and date text in both the global short date format
 * and explicit patterns. Two tests change process-wide state (the Qt default locale, the C numeric
 * locale, the global FormatSettings short date format) and set it back at their end, so later
 * tests still see the dd/MM/yyyy default.
 */
#include "core/CoreErrors.h"
#include "core/DateText.h"
#include "core/FormatSettings.h"
#include "core/Rounding.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

#include "platform/db/Db.h"

using namespace vh;

TEST(Rounding, RoundDecimals) {
  struct Case { int n; double x, expected; };
  // Ties go away from zero (2.5 to 3, -2.5 to -3), yet 0.4951 at zero places gives 1 while 0.4945
  // gives 0; every row fits a first rounding to n+2 places, then to n: 0.4951 becomes 0.50 and
  // then 1.
  const Case cases[] = {
      {2, 2.344951, 2.35}, {2, 2.34494, 2.34}, {0, -2.5, -3},  {2, -0.004, 0},   {4, 1.23456, 1.2346},
      {0, 0.4949, 0},      {0, 0.496, 1},      {0, 0.4951, 1}, {0, 0.4945, 0},   {0, -0.4951, -1},
      {2, 1.005, 1.01},    {0, 2.5, 3},        {1, 0.25, 0.3}, {3, 1.23449, 1.234}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    const double r = RoundDecimals(c.n, c.x);
    EXPECT_DOUBLE_EQ(r, c.expected) << c.n << " " << c.x;
    // A negative input that rounds to zero, such as -0.004, must come back as plain 0, not -0.
    EXPECT_FALSE(std::signbit(r) && r == 0) << "negative zero for " << c.x;
  }
  EXPECT_DOUBLE_EQ(RoundDecimals(2.344951, 2), 2.35);  // (value, decimals) order gives the same
}

TEST(Rounding, IndependentOfTheMachineLocale) {
  // A machine whose locale writes a decimal comma must not change any result.
  const QLocale savedQt;
  // Copied into a std::string because the pointer setlocale returns may be overwritten by the next
  // setlocale call.
  const std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Where this locale is not installed, setlocale fails and the C locale stays as it was.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed
  EXPECT_DOUBLE_EQ(RoundDecimals(2, 2.344951), 2.35);
  EXPECT_EQ(FormatFloat(u"0.00"_qs, 5.25), u"5.25"_qs);
  EXPECT_DOUBLE_EQ(StrToFloat(u"5.25"_qs), 5.25);
  // The date follows the global short date format, not the German locale.
  EXPECT_EQ(DateToStr(QDate(2021, 3, 4)), u"04/03/2021"_qs);
  std::setlocale(LC_NUMERIC, savedC.c_str());
  QLocale::setDefault(savedQt);
}

TEST(Rounding, WholeUpAndHalfUpMin1) {
  EXPECT_EQ(RoundWhole(2.5), 3);
  EXPECT_EQ(RoundWhole(-2.5), -3);
  EXPECT_EQ(RoundWhole(2.49), 2);
  struct Case { double x; std::int64_t up, halfUpMin1; };
  // RoundUp is a ceiling (2.01 to 3, -0.7 to 0); RoundHalfUpMin1 takes exact ties upward (-1.5 to
  // -1, -2.5 to -2) and yields 1 for 0, 0.3 and -0.7.
  const Case cases[] = {{2.0, 2, 2},  {2.01, 3, 2},  {-2.5, -2, -2}, {0, 0, 1},    {0.3, 1, 1},
                        {1.5, 2, 2},  {1.49, 2, 1},  {-0.7, 0, 1},   {-1.5, -1, -1}, {3.5, 4, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundUp(c.x), c.up) << c.x;
    EXPECT_EQ(RoundHalfUpMin1(c.x), c.halfUpMin1) << c.x;
  }
}

TEST(Rounding, DaysToCurrencyTiesToEven) {
  EXPECT_EQ(DaysToCurrency(5.0).raw(), 50000);
  EXPECT_EQ(DaysToCurrency(0.00005).raw(), 0);   // 0.5 unit: to even
  EXPECT_EQ(DaysToCurrency(0.00025).raw(), 2);   // 2.5 units: to even
  EXPECT_EQ(DaysToCurrency(0.00035).raw(), 4);   // 3.5 units: to even
  // Two thirds of a day is 6666.67 units, which rounds to raw 6667; raw 55000 reads back as 5.5
  // days.
  EXPECT_EQ(DaysToCurrency(2.0 / 3.0).raw(), 6667);
  EXPECT_DOUBLE_EQ(CurrencyToDays(Currency::fromRaw(55000)), 5.5);
}

TEST(FormatSettings, FormatFloat) {
  struct Case { const char16_t* pattern; double v; const char16_t* expected; };
  // Ties round away from zero (0.125 to 0.13, -0.125 to -0.13), a result of zero shows no minus
  // sign, "00" pads with a leading zero, and large values get no group separators.
  const Case cases[] = {
      {u"0.00", 5.25, u"5.25"},  {u"0.00", 0.125, u"0.13"}, {u"0.00", -0.125, u"-0.13"}, {u"0.00", -0.001, u"0.00"},
      {u"0.000", 2.0005, u"2.001"}, {u"0.000", 1.0005, u"1.000"}, {u"##0", 2.5, u"3"},      {u"##0", -2.5, u"-3"},      {u"##0", 0.4, u"0"},
      {u"00", 7, u"07"},         {u"0", 9.5, u"10"},        {u"0.00", 1234567.891, u"1234567.89"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatFloat(QString::fromUtf16(c.pattern), c.v), QString::fromUtf16(c.expected)) << c.v;
}

TEST(FormatSettings, Numbers) {
  EXPECT_DOUBLE_EQ(StrToFloat(u" 12.5 "_qs), 12.5);
  EXPECT_DOUBLE_EQ(StrToFloat(u"-1e3"_qs), -1000);
  EXPECT_DOUBLE_EQ(StrToFloat(u".5"_qs), 0.5);
  double v = 0;
  // Parsing is strict: a decimal comma, a grouping space, a doubled sign or a bare exponent all
  // fail.
  for (const char16_t* bad : {u"12,5", u"", u"1.2.3", u"abc", u"1e", u"--1", u"1 000"})
    EXPECT_FALSE(TryStrToFloat(QString::fromUtf16(bad), v)) << QString::fromUtf16(bad).toStdString();
  try {
    StrToFloat(u"12,5"_qs);
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_EQ(e.message(), u"'12,5' is not a valid floating point value"_qs);
  }
  EXPECT_EQ(StrToInt(u"  -42"_qs), -42);
  int i = 0;
  // Trailing spaces fail though leading ones pass; the bounds are those of a 32-bit int, so
  // 2147483648 fails and -2147483648 passes.
  for (const char16_t* bad : {u"42 ", u"", u"4x", u"2147483648", u"+"})
    EXPECT_FALSE(TryStrToInt(QString::fromUtf16(bad), i)) << QString::fromUtf16(bad).toStdString();
  EXPECT_TRUE(TryStrToInt(u"-2147483648"_qs, i));
}

TEST(FormatSettings, ShortDateFormat) {
  // This is the process-wide instance; the format changed below is restored at the end of the
  // test.
  FormatSettings& fs = FormatSettings::global();
  ASSERT_EQ(fs.shortDateFormat(), u"dd/MM/yyyy"_qs);
  EXPECT_EQ(StrToDate(u"4/3/2021"_qs), QDate(2021, 3, 4));
  EXPECT_EQ(DateToStr(QDate(2021, 3, 4)), u"04/03/2021"_qs);
  EXPECT_FALSE(StrToDate(u"00/00/0000"_qs).isValid());
  // A two-digit year is read as 2021 here.
  EXPECT_EQ(StrToDate(u"05/01/21"_qs), QDate(2021, 1, 5));
  try {
    StrToDate(u"31/02/2021"_qs);
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_EQ(e.message(), u"'31/02/2021' is not a valid date"_qs);
  }
  EXPECT_THROW(StrToDate(u""_qs), ConvertError);
  EXPECT_THROW(StrToDate(u"05-01-2021"_qs), ConvertError);

  // The host spells the pattern MM/DD/CCYY; after it is set, day and month swap places and the
  // database date format follows.
  fs.setShortDateFormat(u"MM/DD/CCYY"_qs);  // as the host entry sets it
  EXPECT_EQ(StrToDate(u"4/3/2021"_qs), QDate(2021, 4, 3));
  EXPECT_EQ(DateToStr(QDate(2021, 4, 3)), u"04/03/2021"_qs);
  if (&fs == &FormatSettings::global()) EXPECT_EQ(db::shortDateFormat(), u"MM/dd/yyyy"_qs);  // date fields follow
  fs.setShortDateFormat(u"dd/MM/yyyy"_qs);
  if (&fs == &FormatSettings::global()) EXPECT_EQ(db::shortDateFormat(), u"dd/MM/yyyy"_qs);
}

TEST(DateText, Patterns) {
  const QDate d(2024, 1, 31);
  struct Case { const char16_t *pattern, *text; };
  // Patterns match regardless of case, and mmm and MMMM give the English month name, abbreviated
  // or in full.
  const Case cases[] = {{u"DD/MM/YYYY", u"31/01/2024"}, {u"DD-MM-YYYY", u"31-01-2024"}, {u"MM/DD/YYYY", u"01/31/2024"},
                        {u"MM-DD-YYYY", u"01-31-2024"}, {u"YYYY/MM/DD", u"2024/01/31"}, {u"YYYY-MM-DD", u"2024-01-31"},
                        {u"dd/mm/yyyy", u"31/01/2024"}, {u"DDMMYY", u"310124"},         {u"YYYYMM", u"202401"},
                        {u"MM/DD/CCYY", u"01/31/2024"}, {u"dd-mmm-yyyy", u"31-Jan-2024"}, {u"DD MMMM YYYY", u"31 January 2024"}};
  for (const Case& c : cases) {
    const QString pattern = QString::fromUtf16(c.pattern), text = QString::fromUtf16(c.text);
    EXPECT_EQ(FormatDateText(d, pattern), text) << text.toStdString();
    // A year and month alone cannot give back day 31, so no round trip is tried.
    if (pattern == u"YYYYMM") continue;
    QDate back;
    EXPECT_TRUE(TryParseDateText(text, pattern, back)) << text.toStdString();
    EXPECT_EQ(back, d) << text.toStdString();
  }
  QDate out(2000, 1, 1);
  // The empty-date text counts as parsed and leaves an invalid date.
  EXPECT_TRUE(TryParseDateText(kEmptyDateText, u"DD/MM/YYYY"_qs, out));
  EXPECT_FALSE(out.isValid());
  EXPECT_EQ(FormatDateText(QDate(), u"DD/MM/YYYY"_qs), QString());
  for (const char16_t* bad : {u"31/1/2024x", u"3101/2024", u"31/13/2024", u"3101240", u"31/01"})
    EXPECT_FALSE(TryParseDateText(QString::fromUtf16(bad), u"DD/MM/YYYY"_qs, out)) << QString::fromUtf16(bad).toStdString();
  // Five digits cannot fill the six places of DDMMYY.
  EXPECT_FALSE(TryParseDateText(u"31124"_qs, u"DDMMYY"_qs, out));
}
