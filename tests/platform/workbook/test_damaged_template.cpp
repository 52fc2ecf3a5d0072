// Damaged, crafted and formula-bearing templates for the XLSX template writer: each is written
// whole and right, or refused with a message naming the file (and the part or cell), before or
// instead of a target; never a hang, never a damaged part passed on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <functional>

#include "platform/workbook/Workbook.h"
#include "platform/workbook/XlsxTemplateWriter.h"
#include "tests/platform/workbook/MakeWorkbooks.h"

using namespace vh::workbook;
using namespace vh::workbook::testing;

namespace {

const QString kTemplate = QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX");

QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

QByteArray partOf(const QString& package, const QString& part) {
  QuaZip zip(package);
  if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(part)) return {};
  QuaZipFile f(&zip);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// What the leave export writes into the template's two worksheets.
void fill(XlsxTemplateWriter& w) {
  for (int row = 4; row <= 6; ++row) {
    w.setText(0, row, 1, QStringLiteral("E00") + QString::number(row));
    w.setNumber(0, row, 5, row / 2.0);
    w.setText(1, row, 0, QStringLiteral("SICK"));
  }
}

// Every cell of every sheet of a workbook as read back, or the reader's error.
QString readBack(const QString& path) {
  try {
    QString all;
    auto book = Workbook::open(path);
    for (int i = 0; i < book->sheetCount(); ++i) {
      Sheet& s = book->sheet(i);
      for (int r = 1; r <= s.lastRow(); ++r)
        for (int c = 0; c < 10; ++c) all += s.cell(r, c).text + u'|';
      all += u'\n';
    }
    return all;
  } catch (const WorkbookError& e) {
    return QStringLiteral("error: ") + e.message();
  }
}

// Fills the template and saves it: the error's message, or empty when it was written.
QString fillAndSave(const QString& templateFile, const QString& target, const std::function<void(XlsxTemplateWriter&)>& write = fill) {
  try {
    XlsxTemplateWriter w(templateFile);
    write(w);
    w.saveAs(target);
    return {};
  } catch (const WorkbookError& e) {
    return e.message();
  }
}

// A package of two sheets: the one the export writes and one it leaves alone.
std::map<QString, QByteArray> twoSheets(const QByteArray& first, const QByteArray& second) {
  auto p = XlsxParts(first);
  p["xl/workbook.xml"] =
      "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet name=\"Data\" sheetId=\"1\" r:id=\"s1\"/><sheet name=\"Notes\" sheetId=\"2\" r:id=\"s2\"/></sheets></workbook>";
  p["xl/_rels/workbook.xml.rels"].replace(
      "</Relationships>",
      "<Relationship Id=\"s2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet2.xml\"/></Relationships>");
  p["xl/worksheets/sheet2.xml"] = second;
  return p;
}

class DamagedTemplate : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

// One flipped bit in any part of a real template (saved by a spreadsheet program): the template is
// refused and no target made, or, where the bit changes nothing inflated, the filled workbook is the
// one the good template gives. The writer once looped for ever on such a bit in a sheet it writes,
// and copied the parts it does not write without checking them.
TEST_F(DamagedTemplate, AFlippedBitInAnyPartRefusesTheTemplateOrChangesNothing) {
  ASSERT_EQ(fillAndSave(kTemplate, path("good.xlsx")), QString());
  const QString goodCells = readBack(path("good.xlsx"));
  ASSERT_FALSE(goodCells.startsWith(QLatin1String("error")));
  const QByteArray good = readAll(kTemplate);
  const auto entries = ZipEntries(good);
  ASSERT_GE(entries.size(), 8u);
  int refused = 0;
  for (const ZipEntry& e : entries) {
    for (qsizetype at : {qsizetype(0), e.size / 2, e.size - 3}) {
      for (int bit : {0, 5}) {
        SCOPED_TRACE(e.name.toStdString() + " byte " + std::to_string(at) + " bit " + std::to_string(bit));
        QByteArray bad = good;
        bad[e.data + at] = char(bad[e.data + at] ^ (1 << bit));
        WriteFile(path("flipped.xlsx"), bad);
        QFile::remove(path("out.xlsx"));
        const QString error = fillAndSave(path("flipped.xlsx"), path("out.xlsx"));
        if (error.isEmpty()) {
          EXPECT_EQ(readBack(path("out.xlsx")), goodCells);
        } else {
          EXPECT_TRUE(error.contains(QLatin1String("flipped.xlsx"))) << error.toStdString();
          EXPECT_FALSE(QFile::exists(path("out.xlsx")));
          ++refused;
        }
      }
    }
  }
  EXPECT_GE(refused, int(entries.size()) * 3);
}

TEST_F(DamagedTemplate, TheTableOfDamagedTemplates) {
  const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
  const QByteArray sheet = SheetXml(rows);
  const struct {
    const char* name;
    std::function<void(const QString&)> make;
    const char* says;
  } cases[] = {
      // 17 MB of blanks in the sheet, a few kilobytes once deflated: past what a small file may inflate to.
      {"a sheet inflating past the limit", [&](const QString& f) { WriteXlsx(f, XlsxParts(SheetXml(rows + QByteArray(17 << 20, ' ')))); },
       "more than the"},
      // One value of megabytes: refused before the parser has buffered all of it.
      {"an endless value", [&](const QString& f) { WriteXlsx(f, XlsxParts(SheetXml("<row r=\"1\"><c r=\"A1\"><v>" + QByteArray(6 << 20, '7') + "</v></c></row>"))); },
       "far longer"},
      {"a written sheet cut short", [&](const QString& f) { WriteXlsx(f, XlsxParts(sheet.left(sheet.size() - 30))); }, "cut short"},
      {"a damaged sheet the export does not write",
       [&](const QString& f) { WriteXlsx(f, twoSheets(sheet, SheetXml(rows).replace("</sheetData>", "</sheet"))); },
       "sheet2.xml"},
      // A stored part whose bytes were changed after its checksum was taken.
      {"a part the writer copies, with a wrong checksum",
       [&](const QString& f) {
         auto parts = twoSheets(sheet, SheetXml("<row r=\"1\"><c r=\"A1\"><v>12345</v></c></row>"));
         parts["xl/media/logo.bin"] = "a picture's bytes";
         WriteXlsx(f, parts, true);
         QByteArray b = readAll(f);
         b[b.indexOf("picture")] = 'P';
         WriteFile(f, b);
       },
       "checksum"},
      // The zip's end record cut short: the directory it would name was never checked.
      {"the zip's end record cut short",
       [&](const QString& f) {
         WriteXlsx(f, XlsxParts(sheet));
         WriteFile(f, readAll(f).chopped(3));
       },
       "its zip directory is cut short"},
      {"two parts of one name",
       [&](const QString& f) {
         auto parts = XlsxParts(sheet);
         parts["XL/WORKSHEETS/SHEET1.XML"] = SheetXml("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>");
         WriteXlsx(f, parts);
       },
       "two parts named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(path("damaged.xlsx"));
    QFile::remove(path("out.xlsx"));
    const QString error = fillAndSave(path("damaged.xlsx"), path("out.xlsx"), [](XlsxTemplateWriter& w) { w.setNumber(0, 2, 0, 1); });
    EXPECT_TRUE(error.contains(QLatin1String("damaged.xlsx")) && error.contains(QLatin1String(c.says))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path("out.xlsx")));
  }
}

// F4 holds the text of a formula that F5 and F6 share. Writing F4 alone would leave the other two
// naming a formula that is gone (they showed nothing): the template is refused, naming the cells.
// Writing every cell that shares it, or only a cell that uses it, keeps the rest as they were.
TEST_F(DamagedTemplate, AWriteOverASharedFormulaKeepsTheCellsThatUseItOrIsRefused) {
  const QByteArray rows =
      "<row r=\"4\"><c r=\"A4\"><v>1</v></c><c r=\"F4\"><f t=\"shared\" ref=\"F4:F6\" si=\"0\">A4*2</f><v>2</v></c></row>"
      "<row r=\"5\"><c r=\"A5\"><v>2</v></c><c r=\"F5\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
      "<row r=\"6\"><c r=\"A6\"><v>3</v></c><c r=\"F6\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>";
  WriteXlsx(path("shared.xlsx"), XlsxParts(SheetXml(rows)));
  const struct {
    const char* name;
    std::vector<int> rows;  // the rows whose F cell is written
    const char* says;       // the refusal, or empty
    int formulasLeft;
  } cases[] = {
      {"the formula's own cell", {4}, "cell F4: it holds a formula that cell F5 shares", 0},
      {"the formula's own cell and one that uses it", {4, 5}, "cell F6 shares", 0},
      {"every cell of the formula", {4, 5, 6}, "", 0},
      {"a cell that uses it", {5}, "", 2},  // F4's and F6's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path("out.xlsx"));
    const QString error = fillAndSave(path("shared.xlsx"), path("out.xlsx"), [&](XlsxTemplateWriter& w) {
      for (int row : c.rows) w.setNumber(0, row, 5, 100 + row);
    });
    if (*c.says) {
      EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
      EXPECT_FALSE(QFile::exists(path("out.xlsx")));
      continue;
    }
    ASSERT_EQ(error, QString());
    const QByteArray sheetXml = partOf(path("out.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(sheetXml.count("t=\"shared\""), c.formulasLeft);
    auto book = Workbook::open(path("out.xlsx"));
    for (int row : c.rows) EXPECT_EQ(book->sheet(0).cell(row, 5).number, 100 + row);
    if (c.formulasLeft) EXPECT_TRUE(sheetXml.contains(">A4*2</f>"));
  }
}

// Running out of memory while cells are held: a WorkbookError that says so, never a std::bad_alloc
// past the caller. Run in a second process of this test program, whose address space is limited.
TEST_F(DamagedTemplate, RunningOutOfMemoryIsAWorkbookError) {
  if (qEnvironmentVariableIsSet("VH_OUT_OF_MEMORY_CHILD")) {
    XlsxTemplateWriter w(kTemplate);
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    qint64 used = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmSize:")) used = line.mid(7).trimmed().split(' ').front().toLongLong() * 1024;
    limit.rlim_cur = static_cast<rlim_t>(used + (256 << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    try {
      for (int row = 1;; row = row % 1000000 + 1) w.setNumber(0, row, 0, row);
    } catch (const WorkbookError& e) {
      printf("refused: %s\n", qPrintable(e.message()));
    }
    return;
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VH_OUT_OF_MEMORY_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=DamagedTemplate.RunningOutOfMemoryIsAWorkbookError")});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QLatin1String("refused: Workbook ")) && out.contains(QLatin1String("not enough memory"))) << out.toStdString();
}

}  // namespace
