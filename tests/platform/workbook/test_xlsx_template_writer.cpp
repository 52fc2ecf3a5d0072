// The XLSX template writer against the example's leave export template (saved by a spreadsheet
// program from examples/sources): the written cells read back, everything else of the package stays.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <functional>
#include <map>
#include <memory>

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookConversion.h"
#include "platform/workbook/XlsxTemplateWriter.h"

using namespace vh::workbook;

namespace {

// The template path is fixed at build time from VH_SOURCE_DIR; the tests only read this file and
// always write to the fixture's temporary folder.
const QString kTemplate = QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX");

// Every part of a package, inflated.
std::map<QString, QByteArray> parts(const QString& file) {
  // Keyed by entry name, so two packages compare equal whatever order their entries are stored in.
  std::map<QString, QByteArray> out;
  QuaZip zip(file);
  EXPECT_TRUE(zip.open(QuaZip::mdUnzip)) << file.toStdString();
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    QuaZipFile f(&zip);
    f.open(QIODevice::ReadOnly);
    out[zip.getCurrentFileName()] = f.readAll();
  }
  return out;
}

// The XML of one cell element in a sheet part ("<c r=\"F4\" s=\"3\"><v>1.5</v></c>").
QString cellXml(const QByteArray& sheet, const QString& ref) {
  // The quote after the reference keeps "F4" from matching F40; the lazy parts stop at the first
  // "/>" or "</c>". QRegularExpression's "." does not cross a newline, and captured(0) is empty
  // when nothing matches.
  const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*?(/>|>.*?</c>)").arg(ref));
  return re.match(QString::fromUtf8(sheet)).captured(0);
}

// Each test gets its own temporary folder, removed with the fixture; out() names a file inside it.
class TemplateWriter : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString out(const QString& name = QStringLiteral("out.xlsx")) { return tmp.filePath(name); }
};

TEST_F(TemplateWriter, WrittenCellsReadBackAndTheRestOfThePackageStays) {
  XlsxTemplateWriter w(kTemplate);
  // Sheets and columns count from 0 and rows from 1: setText(0, 4, 0) is A4 of the first sheet,
  // and column 5 is F.
  ASSERT_EQ(w.sheetCount(), 3);
  EXPECT_EQ(w.sheetName(1), QStringLiteral("Leave days"));
  w.setText(0, 4, 0, QStringLiteral("CO1"));
  w.setText(0, 4, 1, QStringLiteral(" E001 & <co> "));
  w.setNumber(0, 4, 5, 1.5);        // F4: the template's two-decimal style
  w.setNumber(0, 5, 5, -3.25);      // a row the template lacks: the column's style
  w.setText(0, 2, 3, QStringLiteral("between"));  // D2, after the template's A2 in its row
  w.setText(0, 1, 0, QStringLiteral("Replaced title"));  // A1 keeps its bold style
  w.setNumber(1, 4, 2, 0.1);
  w.setText(1, 4, 0, QStringLiteral("first"));
  w.setText(1, 4, 0, QStringLiteral("second"));  // the later write stays
  w.setDate(1, 6, 1, QDate(2026, 3, 1));
  // Ten calls touch nine cells, because A4 of the second sheet is written twice, so the count is
  // of calls, not of distinct cells.
  EXPECT_EQ(w.cellsWritten(), 10);
  w.saveAs(out());

  auto book = Workbook::open(out());
  Sheet& s0 = book->sheet(0);
  EXPECT_EQ(s0.cellText("A1"), QStringLiteral("Replaced title"));
  EXPECT_EQ(s0.cellText("A2"), QStringLiteral("Approved leave days and leavers' balances"));
  EXPECT_EQ(s0.cellText("D2"), QStringLiteral("between"));
  EXPECT_EQ(s0.cellText("C3"), QStringLiteral("Wage type"));
  EXPECT_EQ(s0.cellText("G1"), QStringLiteral("Rows"));
  EXPECT_EQ(s0.cellText("A4"), QStringLiteral("CO1"));
  EXPECT_EQ(s0.cellText("B4"), QStringLiteral(" E001 & <co> "));
  EXPECT_EQ(s0.cellAt("F4").type, CellType::Number);
  EXPECT_EQ(s0.cellNumber("F4"), 1.5);
  EXPECT_EQ(s0.cellNumber("F5"), -3.25);
  EXPECT_EQ(s0.lastRow(), 5);
  Sheet& s1 = book->sheet(1);
  EXPECT_EQ(s1.cellText("A4"), QStringLiteral("second"));
  // A number read as text gives its shortest form, "0.1".
  EXPECT_EQ(s1.cellText("C4"), QStringLiteral("0.1"));
  EXPECT_EQ(s1.cellAt("B6").type, CellType::Date);
  // Dates are stored as day serials counted from 1899-12-30.
  EXPECT_EQ(s1.cellNumber("B6"), QDate(1899, 12, 30).daysTo(QDate(2026, 3, 1)));
  // The third sheet is never written; its template value must read back.
  EXPECT_EQ(book->sheet(2).cellNumber("B1"), 5);

  const auto before = parts(kTemplate);
  const auto after = parts(out());
  // Every part must still be there, and every part whose name lacks "sheet1" or "sheet2" must be
  // byte for byte the same. That includes styles.xml, so the date style has to be one the template
  // already has.
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [name, data] : before) {
    ASSERT_TRUE(after.count(name)) << name.toStdString();
    if (name.contains(QStringLiteral("sheet1")) || name.contains(QStringLiteral("sheet2"))) continue;
    EXPECT_EQ(after.at(name), data) << name.toStdString() << " changed";
  }
  const QByteArray& sheet1 = after.at(QStringLiteral("xl/worksheets/sheet1.xml"));
  // Styles: the template's cells lend theirs; the root's declarations and the columns stay.
  EXPECT_EQ(cellXml(sheet1, "F4"), QStringLiteral("<c r=\"F4\" s=\"3\"><v>1.5</v></c>"));
  EXPECT_TRUE(cellXml(sheet1, "A1").startsWith(QStringLiteral("<c r=\"A1\" s=\"1\" t=\"inlineStr\">")));
  const QByteArray& was1 = before.at(QStringLiteral("xl/worksheets/sheet1.xml"));
  // Slices from "<worksheet" up to "<sheetPr", which holds the root element's namespace
  // declarations.
  const auto root = [](const QByteArray& x) { return x.mid(x.indexOf("<worksheet"), x.indexOf("<sheetPr") - x.indexOf("<worksheet")); };
  EXPECT_EQ(root(sheet1).toStdString(), root(was1).toStdString());
  const auto cols = [](const QByteArray& x) { return x.mid(x.indexOf("<cols>"), x.indexOf("</cols>") - x.indexOf("<cols>")); };
  EXPECT_EQ(cols(sheet1), cols(was1));
  // G comes from the template's G1, and row 5 from the new row.
  EXPECT_TRUE(sheet1.contains("<dimension ref=\"A1:G5\"/>"));
  // The date took the template's own date style (the one of Notes!C1).
  const QByteArray& notes = after.at(QStringLiteral("xl/worksheets/sheet3.xml"));
  // Group 1 is the style index that the template gives Notes!C1.
  const QString notesDateStyle = QRegularExpression(QStringLiteral("<c r=\"C1\" s=\"(\\d+)\"")).match(QString::fromUtf8(notes)).captured(1);
  EXPECT_TRUE(cellXml(after.at(QStringLiteral("xl/worksheets/sheet2.xml")), "B6").contains(QStringLiteral("s=\"%1\"").arg(notesDateStyle)));
}

// A template whose F4 holds a formula listed in the package's calculation chain: the written value
// replaces the formula, and the chain (which would name a formula that is gone) is left out.
TEST_F(TemplateWriter, AReplacedFormulaTakesTheCalculationChainWithIt) {
  // Built here, the template copy holds a formula in F4, a calcChain part, and both the
  // relationship and the content-type override that point to that part.
  const QString withChain = tmp.filePath(QStringLiteral("chain.xlsx"));
  {
    QuaZip zip(withChain);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    auto put = [&](const QString& name, const QByteArray& data) {
      QuaZipFile f(&zip);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
      f.write(data);
      f.close();
    };
    // Each entry is taken by copy so that its data can be edited before it is put.
    for (auto [name, data] : parts(kTemplate)) {
      if (name == QLatin1String("xl/worksheets/sheet1.xml")) data.replace("<c r=\"F4\" s=\"3\"/>", "<c r=\"F4\" s=\"3\"><f>1+1</f><v>2</v></c>");
      if (name == QLatin1String("xl/_rels/workbook.xml.rels"))
        data.replace("</Relationships>", "<Relationship Id=\"rIdChain\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                         "relationships/calcChain\" Target=\"calcChain.xml\"/></Relationships>");
      if (name == QLatin1String("[Content_Types].xml"))
        data.replace("</Types>", "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                                 "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/></Types>");
      put(name, data);
    }
    put(QStringLiteral("xl/calcChain.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<calcChain "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"F4\" i=\"1\"/></calcChain>");
  }
  ASSERT_TRUE(parts(withChain).at(QStringLiteral("xl/worksheets/sheet1.xml")).contains("<f>1+1</f>"));
  XlsxTemplateWriter w(withChain);
  w.setNumber(0, 4, 5, 7);
  w.saveAs(out());
  const auto after = parts(out());
  EXPECT_EQ(after.count(QStringLiteral("xl/calcChain.xml")), 0u);
  // Removing the part alone is not enough: the relationship and the override that name it must go
  // too, while the others, such as the one to styles.xml, stay.
  EXPECT_FALSE(after.at(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("calcChain"));
  EXPECT_FALSE(after.at(QStringLiteral("[Content_Types].xml")).contains("calcChain"));
  EXPECT_TRUE(after.at(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("styles.xml"));
  // The formula and its cached value are gone; the cell keeps style 3.
  EXPECT_EQ(cellXml(after.at(QStringLiteral("xl/worksheets/sheet1.xml")), "F4"), QStringLiteral("<c r=\"F4\" s=\"3\"><v>7</v></c>"));
  EXPECT_EQ(Workbook::open(out())->sheet(0).cellNumber("F4"), 7);
}

TEST_F(TemplateWriter, ADateInAWorkbookWithoutADateStyleGetsOneAdded) {
  const QString blank = tmp.filePath(QStringLiteral("blank.xlsx"));
  // A blank workbook has no date style to borrow, so the writer must add one.
  WriteBlankXlsx(blank, {QStringLiteral("One"), QStringLiteral("Two")});
  XlsxTemplateWriter w(blank);
  w.setDate(1, 2, 1, QDate(2024, 2, 29));
  w.setNumber(1, 2, 0, 7);
  w.saveAs(out());
  auto book = Workbook::open(out());
  EXPECT_EQ(book->sheet(1).cellAt("B2").type, CellType::Date);
  // 2024-01-01 is serial 45292, plus 31 days of January and 28 more gives 45351 for the leap day.
  EXPECT_EQ(book->sheet(1).cellNumber("B2"), 45351);
  EXPECT_EQ(book->sheet(1).cellAt("A2").type, CellType::Number);
  // The first sheet is never written and stays empty.
  EXPECT_EQ(book->sheet(0).lastRow(), 0);
}

TEST_F(TemplateWriter, RefusesWhatAWorkbookCannotHold) {
  const QString notZip = tmp.filePath(QStringLiteral("plain.xlsx"));
  QFile f(notZip);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("EMP_NO,NAME\n");
  f.close();
  // Braces make this an expression that builds a temporary writer; with parentheses it would parse
  // as the declaration of a variable named notZip.
  EXPECT_THROW(XlsxTemplateWriter{notZip}, WorkbookError);
  // An Excel 97 file is not a zip package and is refused the same way.
  EXPECT_THROW(XlsxTemplateWriter{QStringLiteral(VH_SOURCE_DIR "/tests/platform/workbook/fixtures/cells.xls")}, WorkbookError);

  XlsxTemplateWriter w(kTemplate);
  // Each case names the write, runs it, and gives a fragment its error message must contain.
  const struct {
    const char* what;
    std::function<void()> write;
    const char* says;
  } cases[] = {
      {"a fourth sheet", [&] { w.setText(3, 4, 0, QStringLiteral("x")); }, "sheet number 4 does not exist"},
      {"a control character", [&] { w.setText(0, 4, 1, QStringLiteral("a\x01" "b")); }, "cell B4"},
      {"not a number", [&] { w.setNumber(0, 4, 5, std::nan("")); }, "cell F4"},
      {"row 0", [&] { w.setNumber(0, 0, 0, 1); }, "row 0"},
  };
  // A case that does not throw is reported by name; a throw of any other type escapes the loop and
  // fails the test.
  for (const auto& c : cases) {
    try {
      c.write();
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const WorkbookError& e) {
      EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << c.what << ": " << e.message().toStdString();
    }
  }
  // A refused write is not counted.
  EXPECT_EQ(w.cellsWritten(), 0);
}

// An Excel 97 template goes through the office converter both ways.
TEST_F(TemplateWriter, AnExcel97TemplateIsConvertedAndBack) {
  // Without the converter, the test is skipped rather than failed.
  if (ConverterProgram().isEmpty()) GTEST_SKIP() << "the office converter is not installed";
  const QString xls = ConvertWorkbook(kTemplate, false, tmp.path());
  const QString xlsx = ConvertWorkbook(xls, true, tmp.filePath(QStringLiteral("in")));
  XlsxTemplateWriter w(xlsx);
  w.setText(0, 4, 1, QStringLiteral("E001"));
  w.setNumber(0, 4, 5, 2);
  w.saveAs(out(QStringLiteral("filled.xlsx")));
  const QString back = ConvertWorkbook(out(QStringLiteral("filled.xlsx")), false, tmp.filePath(QStringLiteral("back")));
  auto book = Workbook::open(back, Version::Excel97);
  EXPECT_EQ(book->sheet(0).cellText("B4"), QStringLiteral("E001"));
  EXPECT_EQ(book->sheet(0).cellNumber("F4"), 2);
  EXPECT_EQ(book->sheet(0).cellText("C3"), QStringLiteral("Wage type"));
}

}  // namespace

namespace {

// A large workbook takes seconds to save: the caller is asked to go on between pieces of the work
// all through the save (the sheets put in order, each megabyte or so of a sheet written, the
// parts), and a stop it asks for ends the save at once, with no file at the target's name.
TEST_F(TemplateWriter, ALargeSaveAsksItsCallerToGoOnAllThroughAndStopsWhenAsked) {
  // Every call builds a fresh writer holding rows 4 to 200003. For example, row 200003 gets "E"
  // plus 200003 % 1000 = 3, padded to five digits: "E00003".
  const auto filled = [] {
    auto w = std::make_unique<XlsxTemplateWriter>(kTemplate);
    for (int row = 4; row < 200004; ++row) {
      w->setText(0, row, 0, QStringLiteral("E%1").arg(row % 1000, 5, 10, QChar(u'0')));
      w->setNumber(0, row, 5, row % 7 * 0.5);
    }
    return w;
  };
  int asked = 0;
  // Returning true asks the save to go on.
  filled()->saveAs(out(), [&] {
    ++asked;
    return true;
  });
  const qint64 size = QFileInfo(out()).size();
  // 2 << 20 is 2 MiB, so a 10 MiB file needs more than 10 calls: more than five besides at least
  // one for every 2 MiB.
  EXPECT_GT(asked, 5 + size / (2 << 20)) << "asked " << asked << " times for a workbook of " << size << " bytes";
  EXPECT_EQ(Workbook::open(out())->sheet(0).cell(200003, 0).text, QStringLiteral("E00003"));
  for (const int stopAt : {1, asked / 2, asked}) {
    SCOPED_TRACE(stopAt);
    int calls = 0;
    // The stopAt-th call returns false. calls equal to stopAt shows the save asked no more after
    // that, and stopping at "asked" takes the last call the full save made.
    EXPECT_THROW(filled()->saveAs(out(QStringLiteral("stopped.xlsx")), [&] { return ++calls < stopAt; }), SaveCancelled);
    EXPECT_EQ(calls, stopAt);
    // A cancelled save leaves nothing under the target's name.
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("stopped.xlsx"))));
  }
}

}  // namespace
