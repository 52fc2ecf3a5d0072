// The workbook layer against fixture files saved by a spreadsheet program (sources beside them).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <tuple>

#include "platform/workbook/Workbook.h"

using namespace vh::workbook;

namespace {

QString fixture(const QString& name) { return QStringLiteral(VH_SOURCE_DIR "/tests/platform/workbook/fixtures/") + name; }

struct Expect {
  const char* ref;
  CellType type;
  const char* text;
  double number;
};

// The same cells.fods saved both ways reads alike through both readers, opened by its name or from
// a file already open (here bytes in memory under a name that names no file: nothing is opened by
// a name then).
class CellsBook : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

TEST_P(CellsBook, ReadsEveryKindOfCellAlike) {
  const QString name = QString::fromLatin1(std::get<0>(GetParam()));
  std::unique_ptr<Workbook> book;
  if (std::get<1>(GetParam())) {
    QFile f(fixture(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto bytes = std::make_unique<QBuffer>();
    bytes->setData(f.readAll());
    bytes->open(QIODevice::ReadOnly);
    book = Workbook::open(std::move(bytes), QStringLiteral("/nowhere/") + name, VersionForFile(name));
  } else {
    book = Workbook::open(fixture(name));
  }
  ASSERT_EQ(book->sheetCount(), 3);
  EXPECT_FALSE(book->dates1904());
  Sheet& s = book->sheet(0);
  EXPECT_EQ(s.name(), QStringLiteral("Employees"));
  EXPECT_EQ(s.lastRow(), 5);
  const Expect cases[] = {
      {"A1", CellType::Text, "EMP_NO", 0},
      {"A2", CellType::Text, "E001", 0},
      {"C2", CellType::Date, "44201", 44201},       // 05/01/2021, dd/mm/yyyy
      {"D2", CellType::Date, "33238", 33238},       // 1990-12-31, yyyy-mm-dd
      {"E2", CellType::Date, "43647", 43647},       // 1 Jul 2019
      {"F2", CellType::Number, "1234.5", 1234.5},   // #,##0.00: the value, not the shown text
      {"G2", CellType::Number, "3", 3},
      {"H2", CellType::Number, "2469", 2469},       // a formula: its cached value
      {"I2", CellType::Text, "05-01-2021", 0},
      {"K2", CellType::Number, "0.125", 0.125},     // 0%
      {"A3", CellType::Text, " e002 ", 0},
      {"B3", CellType::Text, "Bob 100% Lim", 0},
      {"C3", CellType::Date, "61", 61},             // 1 March 1900
      {"D3", CellType::Empty, "", 0},
      {"F3", CellType::Number, "-7.25", -7.25},
      {"H3", CellType::Number, "-14.5", -14.5},
      {"A4", CellType::Empty, "", 0},               // an empty first cell with data after it
      {"B4", CellType::Text, "orphan after an empty first cell", 0},
      {"C5", CellType::Date, "45351", 45351},       // 29 February 2024
      {"Z9", CellType::Empty, "", 0},
      {"A99", CellType::Empty, "", 0},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.ref);
    const Cell c = s.cellAt(QString::fromLatin1(e.ref));
    EXPECT_EQ(c.type, e.type);
    EXPECT_EQ(c.text, QString::fromUtf8(e.text));
    EXPECT_DOUBLE_EQ(c.number, e.number);
  }
  // Going back to an earlier row after a later one works on the streamed reader too.
  EXPECT_EQ(s.cellText(QStringLiteral("A2")), QStringLiteral("E001"));
  EXPECT_DOUBLE_EQ(s.cellNumber(QStringLiteral("C2")), 44201);

  Sheet& family = book->sheet(1);
  EXPECT_EQ(family.name(), QStringLiteral("Family"));
  EXPECT_EQ(family.cellText(QStringLiteral("B2")), QStringLiteral("Wife"));
  EXPECT_EQ(book->sheet(2).cellText(QStringLiteral("A1")), QString());
  EXPECT_EQ(s.cellText(QStringLiteral("B5")), QStringLiteral("After the gap"));  // back on the first sheet
}

INSTANTIATE_TEST_SUITE_P(Both, CellsBook, ::testing::Combine(::testing::Values("cells.xls", "cells.xlsx"), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<CellsBook::ParamType>& p) {
                           return std::string(std::get<0>(p.param)).substr(6) + (std::get<1>(p.param) ? "FromAnOpenFile" : "ByName");
                         });

TEST(Workbook, Dates1904AreGivenAsSerialsCountedFrom1899) {
  for (const char* name : {"dates1904.xls", "dates1904.xlsx"}) {
    SCOPED_TRACE(name);
    auto book = Workbook::open(fixture(QString::fromLatin1(name)));
    EXPECT_TRUE(book->dates1904());
    Sheet& s = book->sheet(0);
    EXPECT_DOUBLE_EQ(s.cellNumber(QStringLiteral("A2")), 44201);  // 5 January 2021
    EXPECT_DOUBLE_EQ(s.cellNumber(QStringLiteral("B2")), 42);      // plain numbers are not moved
  }
}

TEST(Workbook, ReadsInlineStringsCellsWithoutReferencesAndFormats) {
  auto book = Workbook::open(fixture(QStringLiteral("handmade.xlsx")));
  Sheet& s = book->sheet(0);
  EXPECT_EQ(s.lastRow(), 5);  // no dimension: found by a pass over the rows
  EXPECT_EQ(s.cellText(QStringLiteral("A1")), QStringLiteral("EMP_NO"));
  EXPECT_EQ(s.cellText(QStringLiteral("B1")), QStringLiteral("Rich text"));  // phonetic run left out
  EXPECT_EQ(s.cellText(QStringLiteral("A2")), QStringLiteral(" E010 "));
  EXPECT_EQ(s.cellAt(QStringLiteral("B2")).type, CellType::Date);             // custom d-mmm-yy
  EXPECT_EQ(s.cellAt(QStringLiteral("C2")).type, CellType::Number);           // "day" 0 is no date
  EXPECT_EQ(s.cellText(QStringLiteral("D2")), QStringLiteral(" E010 x"));     // cached formula text
  EXPECT_EQ(s.cellAt(QStringLiteral("E2")).type, CellType::Error);
  EXPECT_EQ(s.cellText(QStringLiteral("E2")), QStringLiteral("#N/A"));
  EXPECT_EQ(s.cellText(QStringLiteral("F2")), QStringLiteral("TRUE"));
  EXPECT_TRUE(s.cellAt(QStringLiteral("G2")).isEmpty());                      // styled, no value
  EXPECT_TRUE(s.cellAt(QStringLiteral("C4")).isEmpty());
  EXPECT_DOUBLE_EQ(s.cellNumber(QStringLiteral("C5")), 2.5);
}

TEST(Workbook, ReferencesAndVersions) {
  EXPECT_EQ(ColumnIndex(QStringLiteral("A")), 0);
  EXPECT_EQ(ColumnIndex(QStringLiteral("z")), 25);
  EXPECT_EQ(ColumnIndex(QStringLiteral("AA")), 26);
  EXPECT_EQ(ColumnIndex(QStringLiteral("XFD")), 16383);
  for (const char* bad : {"", "A1", "XFE", "ABCD", "-", "Ä"}) EXPECT_EQ(ColumnIndex(QString::fromUtf8(bad)), -1) << bad;
  EXPECT_EQ(ColumnLetters(27), QStringLiteral("AB"));
  int row = 0, col = 0;
  EXPECT_TRUE(ParseCellReference(QStringLiteral("AB12"), row, col));
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 27);
  EXPECT_FALSE(ParseCellReference(QStringLiteral("12"), row, col));
  EXPECT_FALSE(ParseCellReference(QStringLiteral("A0"), row, col));
  EXPECT_EQ(VersionForFile(QStringLiteral("/a/b.xls")), Version::Excel97);
  EXPECT_EQ(VersionForFile(QStringLiteral("/a/b.XLS")), Version::Excel97);
  EXPECT_EQ(VersionForFile(QStringLiteral("/a/b.xlsx")), Version::Excel2007);
  EXPECT_EQ(VersionForFile(QStringLiteral("/a/b.xlsm")), Version::Excel2007);
  EXPECT_EQ(NumberText(1e6), QStringLiteral("1000000"));
  EXPECT_EQ(NumberText(0.1 + 0.2), QStringLiteral("0.3"));
  for (double v : {1234.25, -7.25, 0.125, 0.0001, 1e-7, 123456789.123, 1e20, 2.5e15, 1.0 / 3})
    EXPECT_EQ(NumberText(v), QString::number(v, 'g', 15)) << v;
}

// Bad input: each gives a WorkbookError naming the file, never a crash or a quiet empty sheet.
TEST(Workbook, BadFilesFailWithAClearMessage) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  };
  QFile xlsx(fixture(QStringLiteral("cells.xlsx")));
  xlsx.open(QIODevice::ReadOnly);
  const QByteArray full = xlsx.readAll();
  QFile xls(fixture(QStringLiteral("cells.xls")));
  xls.open(QIODevice::ReadOnly);
  const QByteArray fullXls = xls.readAll();

  // The workbook stream of a protected workbook starts with a FILEPASS record: the saved file's
  // WRITEACCESS record (same length) is made one.
  QByteArray protectedXls = fullXls;
  const qsizetype writeAccess = protectedXls.indexOf(QByteArray("\x5c\x00\x70\x00", 4));
  ASSERT_GT(writeAccess, 0);
  protectedXls[writeAccess] = '\x2f';

  struct Bad {
    QString file;
    Version version;
    const char* says;
  };
  const Bad cases[] = {
      {write("renamed.xlsx", "EMP_NO,NAME\r\nE001,Alice\r\n"), Version::Excel2007, "not an XLSX workbook"},
      {write("empty.xlsx", ""), Version::Excel2007, "not an XLSX workbook"},
      {write("truncated.xlsx", full.left(full.size() / 2)), Version::Excel2007, "truncated.xlsx"},
      {write("ole.xlsx", fullXls), Version::Excel2007, "password-protected"},
      {write("renamed.xls", "EMP_NO,NAME\r\n"), Version::Excel97, "not an Excel 97"},
      {write("truncated.xls", fullXls.left(fullXls.size() / 3)), Version::Excel97, "truncated.xls"},
      {dir.filePath("missing.xls"), Version::Excel97, "not found"},
      {write("protected.xls", protectedXls), Version::Excel97, "password-protected"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.file.toStdString());
    try {
      auto book = Workbook::open(b.file, b.version);
      // A damage found only when the sheet is read fails there.
      Sheet& s = book->sheet(0);
      for (int r = 1; r <= 6; ++r) s.cell(r, 0);
      ADD_FAILURE() << "opened";
    } catch (const WorkbookError& e) {
      EXPECT_TRUE(e.message().contains(QString::fromLatin1(b.says))) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(b.file.section(u'/', -1))) << e.message().toStdString();
    }
  }

  // XLSX content under an ".xls" name is read by its content.
  auto named = Workbook::open(write("content.xls", full), Version::Excel97);
  EXPECT_EQ(named->sheet(0).cellText(QStringLiteral("A2")), QStringLiteral("E001"));

  auto book = Workbook::open(fixture(QStringLiteral("cells.xlsx")));
  EXPECT_THROW(book->sheet(3), WorkbookError);
  try {
    book->sheet(0).cellNumber(QStringLiteral("B2"));
    ADD_FAILURE();
  } catch (const WorkbookError& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("B2"))) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QStringLiteral("Alice Tan"))) << e.message().toStdString();
  }
  EXPECT_THROW(book->sheet(0).cellNumber(QStringLiteral("D3")), WorkbookError);  // empty
}

}  // namespace
