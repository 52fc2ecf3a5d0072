// Damaged and crafted XLSX packages, made by the tests themselves: each ends in a clear error
// naming the file, or in a correct read, within a bounded time.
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

QString fixture(const QString& name) { return QStringLiteral(VH_SOURCE_DIR "/tests/platform/workbook/fixtures/") + name; }

QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Opens the workbook and reads every cell of every sheet as the import would; the error text,
// or empty when the whole file read (its cells then written to *cells).
QString readWhole(const QString& path, const WorkbookLimits& limits = {}, QString* cells = nullptr) {
  try {
    QString all;
    auto book = Workbook::open(path, VersionForFile(path), limits);
    for (int i = 0; i < book->sheetCount(); ++i) {
      Sheet& s = book->sheet(i);
      const int last = s.lastRow();
      all += s.name() + u'|' + QString::number(last) + u'\n';
      for (int r = 1; r <= std::min(last + 1, 200); ++r)
        for (int c = 0; c < 12; ++c) {
          const Cell x = s.cell(r, c);
          if (!x.isEmpty()) all += QString::number(int(x.type)) + u'|' + x.text + u'\n';
        }
    }
    if (cells) *cells = all;
    return {};
  } catch (const WorkbookError& e) {
    return e.message();
  }
}

class DamagedXlsx : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

// One flipped bit anywhere in any part's compressed data: the file is refused (an inflate error,
// a checksum or an XML error), or, where the bit changes nothing inflated, read exactly as the
// good file; never read as other data and never a hang.
TEST_F(DamagedXlsx, AFlippedBitInAnyPartRefusesTheFile) {
  QString goodCells;
  ASSERT_EQ(readWhole(fixture(QStringLiteral("cells.xlsx")), {}, &goodCells), QString());
  const QByteArray good = readAll(fixture(QStringLiteral("cells.xlsx")));
  const auto entries = ZipEntries(good);
  ASSERT_GE(entries.size(), 8u);
  QElapsedTimer timer;
  timer.start();
  int tried = 0;
  for (const ZipEntry& e : entries) {
    if (!e.name.endsWith(u".xml") && !e.name.endsWith(u".rels")) continue;
    if (e.name.startsWith(u"docProps") || e.name.startsWith(u"[Content")) continue;  // parts the reader never opens
    for (qsizetype at : {qsizetype(0), e.size / 3, e.size / 2, e.size - 5}) {
      for (int bit : {0, 4, 7}) {
        QByteArray bad = good;
        bad[e.data + at] = char(bad[e.data + at] ^ (1 << bit));
        const QString file = path("flipped.xlsx");
        WriteFile(file, bad);
        QString cells;
        const QString error = readWhole(file, {}, &cells);
        SCOPED_TRACE(e.name.toStdString() + " byte " + std::to_string(at) + " bit " + std::to_string(bit));
        if (error.isEmpty()) EXPECT_EQ(cells, goodCells);
        else EXPECT_TRUE(error.contains(QStringLiteral("flipped.xlsx"))) << error.toStdString();
        ++tried;
      }
    }
  }
  EXPECT_GE(tried, 60);
  EXPECT_LT(timer.elapsed(), 20000);
}

TEST_F(DamagedXlsx, TheTableOfDamagedPackages) {
  const QByteArray good = readAll(fixture(QStringLiteral("cells.xlsx")));
  const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>";
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"cut at a third", [&](const QString& f) { WriteFile(f, good.left(good.size() / 3)); }, "not an XLSX"},
      {"cut before the directory", [&](const QString& f) { WriteFile(f, good.left(good.size() - 30)); }, "not an XLSX"},
      // A stored part whose bytes were changed after the checksum was taken: "Name" read as "Nade".
      {"wrong checksum",
       [&](const QString& f) {
         WriteXlsx(f, XlsxParts(SheetXml(rows)), true);
         QByteArray b = readAll(f);
         const qsizetype at = b.indexOf("<t>Name</t>");
         b[at + 5] = 'd';
         WriteFile(f, b);
       },
       "checksum"},
      // 20 MB of blanks inside the sheet data, a few kilobytes once deflated.
      {"inflate bomb",
       [&](const QString& f) {
         WriteXlsx(f, XlsxParts(SheetXml(rows + QByteArray(20 << 20, ' '))));
       },
       "more than the"},
      // One cell's text longer than any cell may hold.
      {"huge cell text",
       [&](const QString& f) {
         WriteXlsx(f, XlsxParts(SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(40000, 'x') +
                                         "</t></is></c></row>")));
       },
       "longer than 32767"},
      {"huge shared string",
       [&](const QString& f) {
         WriteXlsx(f, XlsxParts(SheetXml(rows), {},
                                "<?xml version=\"1.0\"?><sst><si><t>" + QByteArray(40000, 'x') + "</t></si></sst>"));
       },
       "longer than 32767"},
      // A text token of megabytes: refused before the parser has buffered all of it.
      {"endless value",
       [&](const QString& f) {
         WriteXlsx(f, XlsxParts(SheetXml("<row r=\"1\"><c r=\"A1\"><v>" + QByteArray(6 << 20, '7') + "</v></c></row>")));
       },
       "far longer"},
      {"not a number",
       [&](const QString& f) { WriteXlsx(f, XlsxParts(SheetXml("<row r=\"1\"><c r=\"A1\"><v>nan</v></c></row>"))); },
       "unreadable number nan"},
      {"infinite",
       [&](const QString& f) { WriteXlsx(f, XlsxParts(SheetXml("<row r=\"1\"><c r=\"A1\"><v>-inf</v></c></row>"))); },
       "unreadable number -inf"},
      {"rows out of order",
       [&](const QString& f) {
         WriteXlsx(f, XlsxParts(SheetXml("<row r=\"3\"><c><v>1</v></c></row><row r=\"2\"><c><v>1</v></c></row>")));
       },
       "out of order"},
      {"sheet XML cut short",
       [&](const QString& f) {
         WriteXlsx(f, XlsxParts("<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c><v>1</v></c></row><row r=\"2\"><c>"));
       },
       "cut short"},
      // Directories that would keep the zip library scanning: too many parts, an entry running
      // past the directory's end.
      {"ten thousand parts and more",
       [&](const QString& f) {
         QByteArray b = good;
         const qsizetype end = b.lastIndexOf(QByteArray("PK\x05\x06", 4));
         b[end + 8] = b[end + 10] = char(0x30);
         b[end + 9] = b[end + 11] = char(0x75);  // 30000
         WriteFile(f, b);
       },
       "lists 30000 parts"},
      {"entry past the directory",
       [&](const QString& f) {
         QByteArray b = good;
         const qsizetype cd = b.indexOf(QByteArray("PK\x01\x02", 4));
         b[cd + 30] = char(0xF0);
         b[cd + 31] = char(0xFF);
         WriteFile(f, b);
       },
       "zip directory is damaged"},
      {"missing shared string",
       [&](const QString& f) {
         WriteXlsx(f, XlsxParts(SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>")));
       },
       "missing shared string 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path("damaged.xlsx");
    QFile::remove(file);
    c.make(file);
    QElapsedTimer timer;
    timer.start();
    const QString error = readWhole(file);
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.says))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("damaged.xlsx"))) << error.toStdString();
    EXPECT_LT(timer.elapsed(), 5000);
  }
}

// The inflate limits are settings: a part may grow to the ratio times the file's size, never
// below the floor and never past the cap.
TEST_F(DamagedXlsx, TheInflateLimitsAreSettings) {
  const QString file = path("big.xlsx");
  WriteXlsx(file, XlsxParts(SheetXml("<row r=\"1\"><c><v>1</v></c></row>" + QByteArray(3 << 20, ' '))));
  EXPECT_EQ(readWhole(file), QString());  // under the default floor
  WorkbookLimits tight;
  tight.minPartBytes = 1 << 20;
  EXPECT_TRUE(readWhole(file, tight).contains(QStringLiteral("more than the 1048576 bytes allowed"))) << readWhole(file, tight).toStdString();
  tight.inflateRatio = 10000;  // the file's few kilobytes times 10000 let the part through
  EXPECT_EQ(readWhole(file, tight), QString());
  tight.maxPartBytes = 2 << 20;
  EXPECT_FALSE(readWhole(file, tight).isEmpty());
}

// The last row is the last one holding a value, whatever the dimension element claims.
TEST_F(DamagedXlsx, TheLastRowComesFromTheCells) {
  struct Case {
    const char* name;
    QByteArray before, data;
    int lastRow;
  };
  const QByteArray five = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"5\"><c r=\"B5\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
  const Case cases[] = {
      {"short dimension", "<dimension ref=\"A1:B2\"/>", five, 5},
      {"huge dimension", "<dimension ref=\"A1:XFD1048576\"/>", five, 5},
      {"no dimension", "", five, 5},
      {"empty sheet", "<dimension ref=\"A1:C900\"/>", "", 0},
      {"styled cells and empty rows after the data", "<dimension ref=\"A1\"/>",
       five + "<row r=\"9\"><c r=\"A9\" s=\"1\"/></row><row r=\"12\"/>", 5},
      {"namespace prefixes",
       "",
       "<x:row r=\"3\"><x:c r=\"A3\"><x:v>4</x:v></x:c></x:row><!-- <row r=\"99\"><c><v>1</v></c></row> -->", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path("rows.xlsx");
    QFile::remove(file);
    QByteArray sheet = SheetXml(c.data, c.before);
    if (c.data.startsWith("<x:"))
      sheet = "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<x:sheetData>" + c.data + "</x:sheetData></x:worksheet>";
    WriteXlsx(file, XlsxParts(sheet));
    auto book = Workbook::open(file);
    Sheet& s = book->sheet(0);
    EXPECT_EQ(s.lastRow(), c.lastRow);
    if (c.lastRow == 5) {
      EXPECT_EQ(s.cellText(QStringLiteral("B5")), QStringLiteral("x"));
      EXPECT_DOUBLE_EQ(s.cellNumber(QStringLiteral("A1")), 1);
    }
    if (c.lastRow == 3) {
      EXPECT_DOUBLE_EQ(s.cellNumber(QStringLiteral("A3")), 4);
    }
  }
}

// A file's own format code decides whether a style shows a date; booleans are booleans; text
// that reads "nan" is no number.
TEST_F(DamagedXlsx, ValuesAsTheFileMeansThem) {
  const QByteArray styles =
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts><numFmt numFmtId=\"14\" formatCode=\"#,##0.00\"/><numFmt numFmtId=\"170\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"170\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>";
  const QString file = path("values.xlsx");
  WriteXlsx(file, XlsxParts(SheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1234.5</v></c><c r=\"B1\" s=\"2\"><v>44201</v></c>"
                                     "<c r=\"C1\" s=\"3\"><v>44201.5</v></c><c r=\"D1\" t=\"b\"><v>1</v></c>"
                                     "<c r=\"E1\" t=\"inlineStr\"><is><t>nan</t></is></c></row>"),
                            styles));
  auto book = Workbook::open(file);
  Sheet& s = book->sheet(0);
  EXPECT_EQ(s.cellAt(QStringLiteral("A1")).type, CellType::Number);  // money under a built-in date id
  EXPECT_EQ(s.cellAt(QStringLiteral("B1")).type, CellType::Date);
  EXPECT_EQ(s.cellAt(QStringLiteral("C1")).type, CellType::Date);    // built-in, uncoded
  EXPECT_EQ(s.cellAt(QStringLiteral("D1")).type, CellType::Boolean);
  EXPECT_EQ(s.cellText(QStringLiteral("D1")), QStringLiteral("TRUE"));
  EXPECT_THROW(s.cellNumber(QStringLiteral("E1")), WorkbookError);
}

// A formula whose file stores no result is marked: its value is unknown, not an empty cell. A
// row holding only such a cell still counts for the last row.
TEST_F(DamagedXlsx, AFormulaWithoutItsResultIsMarked) {
  const QString file = path("formulas.xlsx");
  WriteXlsx(file, XlsxParts(SheetXml("<row r=\"1\"><c r=\"A1\"><f>1+1</f></c><c r=\"B1\" t=\"str\"><f>A1</f></c>"
                                     "<c r=\"C1\"><f>2</f><v>2</v></c><c r=\"D1\" t=\"str\"><f>\"\"</f><v></v></c></row>"
                                     "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/></c></row>")));
  auto book = Workbook::open(file);
  Sheet& s = book->sheet(0);
  struct Case {
    const char* ref;
    bool unknown;
    CellType type;
  };
  for (const Case& c : {Case{"A1", true, CellType::Empty}, Case{"B1", true, CellType::Empty}, Case{"C1", false, CellType::Number},
                        Case{"D1", false, CellType::Text}, Case{"A2", true, CellType::Empty}, Case{"E1", false, CellType::Empty}}) {
    const Cell cell = s.cellAt(QString::fromLatin1(c.ref));
    EXPECT_EQ(cell.formulaWithoutValue, c.unknown) << c.ref;
    EXPECT_EQ(cell.type, c.type) << c.ref;
  }
  EXPECT_EQ(s.lastRow(), 2);
}

}  // namespace
