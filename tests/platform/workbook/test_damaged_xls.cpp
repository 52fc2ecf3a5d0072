// XLS workbooks made record by record by the tests: the values read as the file means them, and
// damaged or crafted compound files and records each end in a clear error naming the file, within
// a bounded time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "platform/workbook/Workbook.h"
#include "tests/platform/workbook/MakeWorkbooks.h"

using namespace vh::workbook;
using namespace vh::workbook::testing;

namespace {

// Joins the source-tree root macro to the fixtures folder as one string literal, so the path does
// not depend on the working directory.
QString fixture(const QString& name) { return QStringLiteral(VH_SOURCE_DIR "/tests/platform/workbook/fixtures/") + name; }

// Every cell of every sheet, as the import reads them; the error text, or empty.
QString readWhole(const QString& path) {
  // Walks rows 1 to one past the last row, capped at 300, and columns 0 to 11, asking for each
  // cell so that any decoding error surfaces here. The caps keep each damaged case within the time
  // limits below.
  try {
    auto book = Workbook::open(path, Version::Excel97);
    for (int i = 0; i < book->sheetCount(); ++i) {
      Sheet& s = book->sheet(i);
      for (int r = 1; r <= std::min(s.lastRow() + 1, 300); ++r)
        for (int c = 0; c < 12; ++c) s.cell(r, c);
    }
    // An empty string means the whole file read. The table test relies on this: an empty result
    // contains neither the expected phrase nor the file name, so a file that wrongly reads fails
    // both checks.
    return {};
  } catch (const WorkbookError& e) {
    return e.message();
  }
}

// Writes v little-endian into four existing bytes. It never grows b, so the caller must keep at +
// 3 inside the array.
void put32(QByteArray& b, qsizetype at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// The globals every made workbook shares: XF 0 general, XF 1 a date, XF 2 a money format stored
// under the built-in date id 14.
QByteArray globals(const QByteArray& extra = {}) {
  // Format(14, ...) overrides the built-in id 14 with a money code. The XFs take indexes 0, 1 and
  // 2 in the order written, and the shared strings are "Name" at 0 and "E001" at 1.
  return extra + biff::Format(14, "#,##0.00") + biff::Format(170, "dd/mm/yyyy") + biff::Xf(0) + biff::Xf(170) +
         biff::Xf(14) + biff::Sst({"Name", "E001"});
}

QByteArray someRows(int rows) {
  QByteArray d;
  // Row 1 holds shared string 0 and every later row holds string 1. Column B holds r * 1.5, so row
  // 2 is 3 and row 400 is 600.
  for (int r = 1; r <= rows; ++r) d += biff::LabelSst(r, 0, r == 1 ? 0 : 1) + biff::Number(r, 1, r * 1.5);
  return d;
}

class Xls : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Every case reuses the same name in the temporary directory, so each write replaces the last
  // file. The file name is what the error messages are checked for.
  QString write(const QByteArray& bytes, const char* name = "made.xls") {
    const QString f = dir.filePath(QString::fromLatin1(name));
    WriteFile(f, bytes);
    return f;
  }
};

TEST_F(Xls, ValuesAsTheFileMeansThem) {
  // The last argument of Number is the XF index. 1234.5 uses XF 2 (money under id 14) and 44201
  // uses XF 1 (a real date). The empty-text formula at B4 takes its text from the STRING record
  // that follows it.
  const QByteArray cells = biff::LabelSst(1, 0, 0) + biff::Label(1, 1, "inline") + biff::Number(2, 0, 1234.5, 2) +
                           biff::Number(2, 1, 44201, 1) + biff::Rk(2, 2, -7) + biff::BoolErr(3, 0, 1, false) +
                           biff::BoolErr(3, 1, 0x2A, true) + biff::FormulaNumber(4, 0, 2469) +
                           biff::FormulaSpecial(4, 1, 0) + biff::String(" E010 x") + biff::FormulaSpecial(4, 2, 1, 0) +
                           biff::FormulaSpecial(4, 3, 2, 0x07) +
                           // A formatted empty cell and a dimension far beyond the cells change nothing.
                           Record(0x0201, QByteArray(6, '\0')) + Record(0x0200, QByteArray("\0\0\0\0\xFF\xFF\0\0\0\0\xFF\0\0\0", 14));
  auto book = Workbook::open(write(CompoundFile(WorkbookStream(globals(), {{"Data", cells}, {"Other", someRows(2)}}))));
  ASSERT_EQ(book->sheetCount(), 2);
  EXPECT_FALSE(book->dates1904());
  Sheet& s = book->sheet(0);
  EXPECT_EQ(s.name(), QStringLiteral("Data"));
  // The last row is 4, not the dimension's far bound, and rows 5 and 6 read as empty.
  EXPECT_EQ(s.lastRow(), 4);
  struct Expect {
    const char* ref;
    CellType type;
    const char* text;
    double number;
  };
  const Expect cases[] = {
      {"A1", CellType::Text, "Name", 0},
      {"B1", CellType::Text, "inline", 0},
      {"A2", CellType::Number, "1234.5", 1234.5},  // money under id 14: the file's own code holds
      {"B2", CellType::Date, "44201", 44201},
      {"C2", CellType::Number, "-7", -7},
      {"A3", CellType::Boolean, "TRUE", 1},
      {"B3", CellType::Error, "#N/A", 0},
      {"A4", CellType::Number, "2469", 2469},
      {"B4", CellType::Text, " E010 x", 0},
      {"C4", CellType::Boolean, "FALSE", 0},
      {"D4", CellType::Error, "#DIV/0!", 0},
      {"A5", CellType::Empty, "", 0},
      {"A6", CellType::Empty, "", 0},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.ref);
    const Cell c = s.cellAt(QString::fromLatin1(e.ref));
    EXPECT_EQ(c.type, e.type);
    EXPECT_EQ(c.text, QString::fromUtf8(e.text));
    EXPECT_DOUBLE_EQ(c.number, e.number);
  }
  // Reads the second sheet's row 2, which holds shared string 1, then returns to the first sheet
  // to check that switching sheets keeps both readable.
  EXPECT_EQ(book->sheet(1).cellText(QStringLiteral("A2")), QStringLiteral("E001"));
  EXPECT_EQ(s.cellText(QStringLiteral("B1")), QStringLiteral("inline"));  // back on the first sheet
}

// In a 1904 workbook every date and time cell moves onto the 1900 count, a time of day included.
TEST_F(Xls, Dates1904MoveTimesToo) {
  const QByteArray g = biff::DateMode1904() + biff::Format(171, "hh:mm") + biff::Xf(0) + biff::Xf(171);
  // Both cells hold 0.5. A1 uses the time XF, while B1 uses the general XF 0 and must stay as
  // stored.
  auto book = Workbook::open(write(CompoundFile(WorkbookStream(g, {{"T", biff::Number(1, 0, 0.5, 1) + biff::Number(1, 1, 0.5)}}))));
  EXPECT_TRUE(book->dates1904());
  // The 1904 system counts 1462 days fewer than the 1900 system, so 0.5 becomes 1462.5.
  EXPECT_DOUBLE_EQ(book->sheet(0).cellNumber(QStringLiteral("A1")), 1462.5);
  EXPECT_DOUBLE_EQ(book->sheet(0).cellNumber(QStringLiteral("B1")), 0.5);
}

// A shared string whose characters run on into a CONTINUE record, changing width there.
TEST_F(Xls, SharedStringsRunOnAcrossRecords) {
  QByteArray sst;
  // The total and unique counts are both 2. The first string declares 6 characters, but its record
  // holds only "abc" as 8-bit characters.
  Put32(sst, 2);
  Put32(sst, 2);
  Put16(sst, 6);
  sst += QByteArray("\0abc", 4);
  // The CONTINUE record opens with a fresh option byte that switches to 16-bit characters. It
  // carries the other three characters (3 + 3 = 6), then the second string whole.
  QByteArray cont("\x01", 1);
  for (char16_t ch : {u'd', u'\u00e9', u'\u20ac'}) Put16(cont, quint16(ch));
  cont += Biff8String("next");
  const QByteArray g = biff::Xf(0) + Record(0x00FC, sst) + Record(0x003C, cont);
  auto book = Workbook::open(write(CompoundFile(WorkbookStream(g, {{"S", biff::LabelSst(1, 0, 0) + biff::LabelSst(2, 0, 1)}}))));
  EXPECT_EQ(book->sheet(0).cellText(QStringLiteral("A1")), QString::fromUtf8("abcd\u00e9\u20ac"));
  EXPECT_EQ(book->sheet(0).cellText(QStringLiteral("A2")), QStringLiteral("next"));
}

// A stream large enough for the regular sectors, in 512- and 4096-byte sectors, with shared
// strings over many CONTINUE records, reads whole.
TEST_F(Xls, LargeStreamsInEitherSectorSize) {
  std::vector<QByteArray> strings;
  QByteArray rows;
  for (int r = 1; r <= 3000; ++r) {
    strings.push_back("Employee name number " + QByteArray::number(r));
    rows += biff::LabelSst(r, 0, quint32(r - 1)) + biff::Number(r, 1, r * 1.5);
  }
  const QByteArray stream = WorkbookStream(biff::Xf(0) + biff::SstRecords(strings), {{"Big", rows}});
  // Shifts 9 and 12 give 512- and 4096-byte sectors from the same stream.
  for (int shift : {9, 12}) {
    SCOPED_TRACE(shift);
    auto book = Workbook::open(write(CompoundFile(stream, nullptr, shift)));
    Sheet& s = book->sheet(0);
    EXPECT_EQ(s.lastRow(), 3000);
    EXPECT_DOUBLE_EQ(s.cellNumber(QStringLiteral("B3000")), 4500);
    // Checks rows at both ends and a pair in between. Each string's number must match its row, so
    // a misplaced CONTINUE boundary would show as wrong text.
    for (int r : {1, 411, 412, 2999, 3000})
      EXPECT_EQ(s.cellText(QStringLiteral("A") + QString::number(r)), QStringLiteral("Employee name number ") + QString::number(r));
  }
}

TEST_F(Xls, TheTableOfDamagedFiles) {
  // 400 rows make the stream large enough to sit in regular sectors, which the assertion confirms.
  // Six rows keep the small file in the mini stream.
  const QByteArray bigStream = WorkbookStream(globals(), {{"Big", someRows(400)}});
  CompoundLayout big;
  const QByteArray bigFile = CompoundFile(bigStream, &big);
  ASSERT_FALSE(big.mini);
  CompoundLayout small;
  const QByteArray smallFile = CompoundFile(WorkbookStream(globals(), {{"Small", someRows(6)}}), &small);
  ASSERT_TRUE(small.mini);
  // Takes the sector table to start in sector 0 with 4-byte entries. The offset of sector n's
  // entry is then SectorOffset(l, 0) + 4n.
  auto fatEntry = [&](const CompoundLayout& l, int sector) { return SectorOffset(l, 0) + 4 * sector; };
  auto withSheet = [&](const QByteArray& sheet) { return CompoundFile(WorkbookStream(globals(), {{"S", sheet}})); };

  struct Case {
    const char* name;
    std::function<QByteArray()> make;
    const char* says;
  };
  const Case cases[] = {
      {"looping sector chain",
       [&] {
         QByteArray b = bigFile;
         // Points the sixth sector's chain entry back at the second, so following the chain would
         // cycle forever without loop detection.
         put32(b, fatEntry(big, big.streamSector + 5), quint32(big.streamSector + 1));
         return b;
       },
       "workbook stream loops"},
      {"chain pointing outside the file",
       [&] {
         QByteArray b = bigFile;
         // A sector number far past the file's last sector.
         put32(b, fatEntry(big, big.streamSector + 5), 0x00FFFFF0);
         return b;
       },
       "outside the file"},
      {"looping sector table index",
       [&] {
         QByteArray b = bigFile;
         // In the compound file header, 0x2C is the count of sector-table sectors, 0x44 is the
         // first index sector and 0x48 is the index sector count. The count of 50 forces the
         // reader to follow the index chain.
         put32(b, 0x2C, 3);  // three sector-table sectors, two of them listed by the index
         put32(b, 0x44, quint32(big.streamSector + 2));
         put32(b, 0x48, 50);
         const qsizetype at = SectorOffset(big, big.streamSector + 2);
         b.replace(at, 512, QByteArray(512, '\xFF'));
         // The index sector is all free entries except its last four bytes, the next-index
         // pointer, which names the sector itself.
         put32(b, at + 508, quint32(big.streamSector + 2));
         return b;
       },
       "sector table's index loops"},
      {"mini-sector shift of 200",
       [&] {
         QByteArray b = smallFile;
         // A shift of 200 would mean sectors of 2^200 bytes, so the header must be refused before
         // any size is computed from it.
         b[0x20] = char(200);
         return b;
       },
       "header is damaged"},
      {"sector shift of 200",
       [&] {
         QByteArray b = smallFile;
         b[0x1E] = char(200);
         return b;
       },
       "header is damaged"},
      {"looping mini sector chain",
       [&] {
         QByteArray b = smallFile;
         const qsizetype miniFat = SectorOffset(small, small.dirSector + 1);
         // Uses the sector after the directory, where this layout's mini sector table sits. It
         // sets mini sector 3's entry to 1, closing a loop.
         put32(b, miniFat + 4 * 3, 1);
         return b;
       },
       "workbook stream loops"},
      {"stream longer than its chain",
       [&] {
         QByteArray b = bigFile;
         // Directory entries are 128 bytes, so this is the second entry. Offset 0x78 holds its
         // stream size, here 1000 bytes beyond what its chain covers.
         put32(b, SectorOffset(big, big.dirSector) + 128 + 0x78, quint32(bigStream.size() + 1000));
         return b;
       },
       "cut short"},
      {"stream size beyond the file",
       [&] {
         QByteArray b = bigFile;
         put32(b, SectorOffset(big, big.dirSector) + 128 + 0x78, 0x7FFFFFF0);
         return b;
       },
       "more than the file holds"},
      {"cut in the middle", [&] { return bigFile.left(bigFile.size() / 2); }, "made.xls"},
      {"cut inside the header", [&] { return bigFile.left(300); }, "not an Excel 97"},
      {"cut STRING record",
       [&] {
         // The STRING record claims far more characters than the five it holds.
         return withSheet(biff::FormulaSpecial(1, 0, 0) + Record(0x0207, QByteArray("\x20\x00\x00short", 8)));
       },
       "runs past"},
      {"cut FORMULA record", [&] { return withSheet(Record(0x0006, QByteArray(10, '\0'))); }, "cut short"},
      {"cut NUMBER record", [&] { return withSheet(Record(0x0203, QByteArray(8, '\0'))); }, "cut short"},
      {"record running past the stream's end",
       [&] {
         QByteArray s = WorkbookStream(globals(), {{"S", someRows(2)}});
         s.chop(4);  // the sheet's EOF
         s += QByteArray("\x03\x02\x40\x00\x00\x00", 6);  // a NUMBER claiming 64 bytes
         return CompoundFile(s);
       },
       "ends inside a record"},
      {"sheet without its end",
       [&] {
         QByteArray s = WorkbookStream(globals(), {{"S", someRows(2)}});
         // Drops the same four-byte EOF record, leaving the sheet's substream unterminated.
         s.chop(4);
         return CompoundFile(s);
       },
       "without its end record"},
      {"missing shared string", [&] { return withSheet(biff::LabelSst(1, 0, 99)); }, "missing shared string 99"},
      {"not a number", [&] { return withSheet(biff::Number(1, 0, std::nan(""))); }, "unreadable number"},
      {"sheet offset outside the stream",
       [&] {
         QByteArray s = WorkbookStream(globals(), {{"S", someRows(2)}});
         // Finds the first sheet-entry record. Its 4-byte header is followed by the sheet's stream
         // offset, which is overwritten with a value beyond the stream.
         const qsizetype at = s.indexOf(QByteArray("\x85\x00", 2));
         put32(s, at + 4, 0x00FFFFFF);
         return CompoundFile(s);
       },
       "cannot be found"},
      {"shared string cut before its CONTINUE",
       [&] {
         QByteArray sst;
         Put32(sst, 1);
         Put32(sst, 1);
         Put16(sst, 10);
         sst += QByteArray("\0abc", 4);
         return CompoundFile(WorkbookStream(biff::Xf(0) + Record(0x00FC, sst), {{"S", biff::LabelSst(1, 0, 0)}}));
       },
       "runs past"},
      {"an Excel 95 workbook",
       [&] {
         QByteArray s = WorkbookStream(globals(), {{"S", someRows(2)}});
         // Bytes 4 and 5 are the BOF record's version field. Writing 0x0500 little-endian marks
         // the stream as Excel 5.0/95.
         s[4] = 0x00;
         s[5] = 0x05;
         return CompoundFile(s);
       },
       "Excel 5.0/95"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = write(c.make());
    QElapsedTimer timer;
    timer.start();
    const QString error = readWhole(file);
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.says))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("made.xls"))) << error.toStdString();
    // Each case gets its own 5-second limit, so a hang in one case is caught by itself.
    EXPECT_LT(timer.elapsed(), 5000);
  }
}

// Flipped bits anywhere in a saved workbook: an XLS has no checksum, so a flip in a value may
// read as another value, but no flip crashes, hangs or gives an error without the file's name.
TEST_F(Xls, FlippedBitsNeverTakeTheReaderDown) {
  QFile f(fixture(QStringLiteral("cells.xls")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  QElapsedTimer timer;
  timer.start();
  // Flips one bit in every 97th byte, with the bit chosen by at % 8. For example, byte 97 gets bit
  // 1.
  for (qsizetype at = 0; at < good.size(); at += 97) {
    QByteArray bad = good;
    bad[at] = char(bad[at] ^ (1 << (at % 8)));
    const QString error = readWhole(write(bad, "flipped.xls"));
    // A flip may leave the file readable with another value, so only an actual error is checked
    // for the file name.
    if (!error.isEmpty()) {
      EXPECT_TRUE(error.contains(QStringLiteral("flipped.xls"))) << at << error.toStdString();
    }
  }
  EXPECT_LT(timer.elapsed(), 20000);
}

}  // namespace
