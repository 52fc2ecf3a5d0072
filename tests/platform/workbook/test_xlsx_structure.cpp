// The XLSX reader and the structure of a sheet: how deep its XML may nest and what reading it may
// hold, what may stand where rows and cells stand, and where cells without references go. Every
// package is made here, byte by byte, with exactly the structure it is about.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/workbook/Workbook.h"
#include "tests/platform/workbook/MakeWorkbooks.h"

using namespace vh::workbook;
using namespace vh::workbook::testing;

namespace {

// Every sheet's last row and every cell up to it, one line each; or the error that refused the file.
QString dump(const QString& path, const WorkbookLimits& limits = {}) {
  try {
    QString all;
    auto book = Workbook::open(path, Version::Excel2007, limits);
    for (int i = 0; i < book->sheetCount(); ++i) {
      Sheet& s = book->sheet(i);
      const int last = s.lastRow();
      all += QStringLiteral("last ") + QString::number(last) + u'\n';
      for (int r = 1; r <= last + 1; ++r)
        for (int c = 0; c < 30; ++c) {
          const Cell x = s.cell(r, c);
          if (!x.isEmpty()) all += ColumnLetters(c) + QString::number(r) + u'=' + x.text + u'\n';
        }
    }
    return all;
  } catch (const WorkbookError& e) {
    return QStringLiteral("ERROR ") + e.message();
  }
}

// What a child process said when it read the file with its address space allowed to grow by at
// most `headroom` bytes: the dump, or how it ended.
QString dumpUnderMemoryLimit(const QString& path, qint64 headroom, int deadlineMs) {
  int out[2];
  if (pipe(out) != 0) return QStringLiteral("no pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    QFile statm(QStringLiteral("/proc/self/statm"));
    statm.open(QIODevice::ReadOnly);
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    rlimit lim;
    lim.rlim_cur = lim.rlim_max = rlim_t(pages * sysconf(_SC_PAGESIZE) + headroom);
    setrlimit(RLIMIT_AS, &lim);
    // The child never returns into the test: whatever the read throws ends it here.
    QByteArray said;
    try {
      said = dump(path).toUtf8();
    } catch (const std::exception& e) {
      said = QByteArray("threw ") + e.what();
    }
    const ssize_t written = write(out[1], said.constData(), size_t(said.size()));
    _exit(written == said.size() ? 0 : 3);
  }
  close(out[1]);
  QElapsedTimer timer;
  timer.start();
  int status = 0;
  QString result;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result = WIFSIGNALED(status) ? QStringLiteral("killed by signal ") + QString::number(WTERMSIG(status)) : QString();
      break;
    }
    if (timer.elapsed() > deadlineMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result = QStringLiteral("still reading after ") + QString::number(deadlineMs) + QStringLiteral(" ms");
      break;
    }
    usleep(10000);
  }
  QByteArray said;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, n);
  close(out[0]);
  return result.isEmpty() ? QString::fromUtf8(said) : result;
}

class XlsxStructure : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString write(const char* name, const QByteArray& sheet, const QByteArray& strings = {}) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile::remove(path);
    WriteXlsx(path, XlsxParts(sheet, {}, strings));
    return path;
  }
};

// Files that ask the reader for gigabytes whatever their size are refused, quickly, by a process
// that may not grow by half a gigabyte: deep nests (one of 17 KB, one of 1.3 MB that stays within
// the inflate limits) and a row of cells that each name the longest shared string.
TEST_F(XlsxStructure, DeepOrCostlySheetsAreRefusedUnderAMemoryLimit) {
  const QByteArray row = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>EMP_NO</t></is></c></row>";
  QByteArray longRow = "<row r=\"2\">";
  for (int c = 0; c < 16384; ++c) longRow += "<c t=\"s\"><v>0</v></c>";
  longRow += "</row>";
  struct Case {
    const char* name;
    QString path;
    qint64 maxFileBytes;
    const char* says;
  };
  const Case cases[] = {
      {"2.3 million levels before the rows", write("deep17k.xlsx", SheetXml(row, NestedElements(2300000, 0))), 40 << 10,
       "nested more than 64 deep"},
      {"14 million levels in a row's cell",
       write("deep1300k.xlsx", SheetXml(row + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>" + NestedElements(14000000, 48) +
                                        "<t>E001</t></is></c></row>")),
       2 << 20, "nested more than 64 deep"},
      {"16384 cells naming a text of 32767 characters", write("wide.xlsx", SheetXml(row + longRow),
                                                              "<?xml version=\"1.0\"?><sst><si><t>" + QByteArray(32767, 'x') +
                                                                  "</t></si></sst>"),
       40 << 10, "would hold more than 67108864 bytes at once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(QFileInfo(c.path).size(), c.maxFileBytes);
    const QString said = dumpUnderMemoryLimit(c.path, qint64(512) << 20, 60000);
    EXPECT_TRUE(said.startsWith(QStringLiteral("ERROR Workbook ") + c.path)) << said.left(300).toStdString();
    EXPECT_TRUE(said.contains(QString::fromLatin1(c.says))) << said.left(300).toStdString();
  }
}

// What the open elements hold counts, not only how many there are: namespace names of a megabyte
// on a few levels pass the limit they are read under.
TEST_F(XlsxStructure, WhatOpenElementsHoldIsBounded) {
  QByteArray open, close;
  for (int level = 0; level < 8; ++level) {
    open += "<p" + QByteArray::number(level) + ":x xmlns:p" + QByteArray::number(level) + "=\"urn:" + QByteArray(1 << 20, 'u') + "\">";
    close.prepend("</p" + QByteArray::number(level) + ":x>");
  }
  const QString path = write("namespaces.xlsx", SheetXml("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", open + close));
  EXPECT_EQ(dump(path).toStdString(), "last 1\nA1=7\n");
  WorkbookLimits tight;
  tight.maxHeldBytes = 8 << 20;
  EXPECT_TRUE(dump(path, tight).contains(QStringLiteral("would hold more than 8388608 bytes at once"))) << dump(path, tight).toStdString();
}

// A row or a value the reader would pass over unseen, and XML that is not well formed after the
// last row, refuse the whole file where the reading meets them; a reading to the end meets them
// all, and the sheet stays refused however it is asked again.
TEST_F(XlsxStructure, WhatTheReaderDoesNotKnowWhereRowsOrCellsStandRefusesTheFile) {
  const QByteArray head = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>EMP_NO</t></is></c></row>";
  const QByteArray e098 = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>E098</t></is></c></row>";
  const QByteArray e099 = "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>E099</t></is></c></row>";
  // Rows enough that the end of the part lies far beyond what the parser first reads of it.
  QByteArray many;
  for (int r = 4; r < 4000; ++r)
    many += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r) + "</v></c></row>";
  const QByteArray rows = head + e098 + e099 + many;
  const auto sheet = [](const QByteArray& data, const QByteArray& after = {}) {
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" + data + "</sheetData>" + after + "</worksheet>";
  };
  struct Case {
    const char* name;
    QByteArray sheet;
    const char* says;
  };
  const Case cases[] = {
      {"a row wrapped in an unknown element", sheet(head + e098 + "<group>" + e099 + "</group>" + many),
       "an element <group> stands among the rows after row 2"},
      {"an unknown element before the first row", sheet("<x:hidden xmlns:x=\"urn:x\"/>" + rows),
       "an element <x:hidden> stands among the rows before the first row"},
      {"a cell wrapped in an unknown element",
       sheet(head + "<row r=\"2\"><span><c r=\"A2\"><v>5</v></c></span></row>"), "an element <span> stands among the cells of row 2"},
      {"a value wrapped in an unknown element", sheet(head + "<row r=\"2\"><c r=\"A2\"><value><v>5</v></value></c></row>"),
       "an element <value> stands in cell A2"},
      {"a value written without <v>", sheet(head + "<row r=\"2\"><c r=\"A2\">E099</c></row>"), "the text \"E099\" stands in cell A2"},
      {"text among the rows", sheet(head + "E099" + e099), "the text \"E099\" stands among the rows after row 1"},
      {"a second sheetData", sheet(rows) .replace("</worksheet>", "<sheetData>" + e099 + "</sheetData></worksheet>"),
       "a second <sheetData> after row 3999"},
      {"tags crossed after the last row", sheet(rows, "<mergeCells><mergeCell ref=\"A1:B1\"></mergeCells></mergeCell>"),
       "damaged XML"},
      {"an element after the end of the document", sheet(rows) + "<row r=\"4000\"/>", "damaged XML"},
      {"text after the end of the document", sheet(rows) + "E100", "damaged XML"},
      {"an undeclared entity after the last row", sheet(rows, "<headerFooter><oddHeader>&page;</oddHeader></headerFooter>"),
       "damaged XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = write("structure.xlsx", c.sheet);
    for (const bool headingFirst : {false, true}) {
      auto book = Workbook::open(path);
      Sheet& s = book->sheet(0);
      // A reading that stops at the heading has met no damage below it.
      if (headingFirst && !QByteArray(c.says).contains("before the first row")) {
        EXPECT_EQ(s.cell(1, 0).text.toStdString(), "EMP_NO");
      }
      try {
        const int last = s.lastRow();
        ADD_FAILURE() << "read to row " << last;
      } catch (const WorkbookError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
      }
      // Asked again after the refusal, for a row before or past where it was found: still
      // refused, never an empty row that would end the reading as if the sheet ended there.
      EXPECT_THROW(s.cell(1, 0), WorkbookError);
      EXPECT_THROW(s.cell(5000, 0), WorkbookError);
      EXPECT_THROW(s.nextRow(0), WorkbookError);
      EXPECT_THROW(s.lastRow(), WorkbookError);
    }
  }
  // What the format allows there is read: extensions of rows and cells, formulas, comments and
  // processing instructions, blanks after the end.
  const QString allowed = write("allowed.xlsx",
                                sheet(head + "<!-- a note --><row r=\"2\"><c r=\"A2\"><f>1+1</f><v>2</v><extLst/></c>"
                                             "<extLst><ext uri=\"x\"><y/></ext></extLst></row><?pi data?>",
                                      "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>") +
                                    "\n<!-- after -->\n");
  EXPECT_EQ(dump(allowed).toStdString(), "last 2\nA1=EMP_NO\nA2=2\n");
}

// Cells and rows without references follow the ones before them, whatever the dimension claims;
// a damaged file never invents a row.
TEST_F(XlsxStructure, CellsWithoutReferencesFollowTheCellBefore) {
  const auto t = [](const char* s) { return "<c t=\"inlineStr\"><is><t>" + QByteArray(s) + "</t></is></c>"; };
  const QByteArray heading = "<row>" + t("EMP_NO") + t("NAME") + "<c/>" + t("HIRED") + "</row>";
  struct Case {
    const char* name;
    QByteArray sheet;
    const char* cells;
  };
  const Case cases[] = {
      {"no references, a short dimension",
       SheetXml(heading + "<row>" + t("E001") + t("Tan") + "<c/><c s=\"1\"><v>44201</v></c></row>" + "<row>" + t("E002") +
                    t("Lim") + "<c/><c s=\"1\"><v>44202</v></c></row>",
                "<dimension ref=\"A1:B1\"/>"),
       "last 3\nA1=EMP_NO\nB1=NAME\nD1=HIRED\nA2=E001\nB2=Tan\nD2=44201\nA3=E002\nB3=Lim\nD3=44202\n"},
      {"references on some cells and rows only",
       SheetXml(heading + "<row r=\"4\">" + t("E001") + "<c r=\"C4\"/>" + t("2021-01-05") + "</row><row>" +
                    "<c r=\"B5\" t=\"inlineStr\"><is><t>Lim</t></is></c>" + t("x") + "</row>",
                "<dimension ref=\"A1\"/>"),
       "last 5\nA1=EMP_NO\nB1=NAME\nD1=HIRED\nA4=E001\nD4=2021-01-05\nB5=Lim\nC5=x\n"},
      {"a dimension beyond the cells", SheetXml(heading, "<dimension ref=\"A1:Z90\"/>"), "last 1\nA1=EMP_NO\nB1=NAME\nD1=HIRED\n"},
      {"a cell whose reference names another row", SheetXml(heading + "<row><c r=\"A3\"><v>1</v></c></row>"),
       "cell reference A3 out of place in row 2"},
      {"a cell referenced before the one before it", SheetXml(heading + "<row>" + t("a") + t("b") + "<c r=\"A2\"/></row>"),
       "cell reference A2 out of place in row 2"},
      {"a row numbered before the row before it", SheetXml(heading + "<row r=\"3\"/><row/><row r=\"4\"/>"),
       "row number 4 out of order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString said = dump(write("placed.xlsx", c.sheet));
    if (said.startsWith(u"ERROR")) {
      EXPECT_TRUE(said.contains(QString::fromLatin1(c.cells))) << said.toStdString();
    } else {
      EXPECT_EQ(said.toStdString(), c.cells);
    }
  }
}

// A DOCTYPE lets the parser change a value without a word: an entity it cannot fetch is dropped
// ("Ann&e;Lee" read as "AnnLee"), one declared in place is put in. No spreadsheet program writes
// one, so a part that declares one, whatever it declares, refuses the file, naming the part; an
// entity no DOCTYPE declares is damaged XML. XML's own five and character references are read.
TEST_F(XlsxStructure, ADoctypeOrAnEntityOfItsOwnRefusesTheFile) {
  const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const auto sheet = [&](const QByteArray& doctype, const QByteArray& b3) {
    return "<?xml version=\"1.0\"?>" + doctype + "<worksheet " + ns + "><sheetData>"
           "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>EMP_NO</t></is></c></row>"
           "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>E001</t></is></c></row>"
           "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>E002</t></is></c>" + b3 + "</row></sheetData></worksheet>";
  };
  const auto inlineB3 = [](const QByteArray& text) { return "<c r=\"B3\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>"; };
  const QByteArray sharedB3 = "<c r=\"B3\" t=\"s\"><v>1</v></c>";
  const auto strings = [&](const QByteArray& doctype, const QByteArray& text) {
    return "<?xml version=\"1.0\"?>" + doctype + "<sst " + ns + "><si><t>Name</t></si><si><t>" + text + "</t></si></sst>";
  };
  const QByteArray fromFile = "<!DOCTYPE worksheet [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>";
  const QByteArray fromWeb = "<!DOCTYPE worksheet [<!ENTITY e SYSTEM \"http://127.0.0.1:9/e\">]>";
  const QByteArray inPlace = "<!DOCTYPE worksheet [<!ENTITY e \" \">]>";
  const QByteArray bare = "<!DOCTYPE worksheet>";
  const QString sheetPart = QStringLiteral("(xl/worksheets/sheet1.xml)"), stringsPart = QStringLiteral("(xl/sharedStrings.xml)");
  const QString doctype = QStringLiteral("the part declares a DOCTYPE");
  struct Case {
    const char* name;
    std::map<QString, QByteArray> parts;
    QString part;
    QString says;
  };
  auto workbookPart = XlsxParts(sheet({}, inlineB3("Ann Lee")));
  workbookPart["xl/workbook.xml"].replace("<workbook ", "<!DOCTYPE workbook><workbook ");
  const Case cases[] = {
      {"a sheet's entity read from a file", XlsxParts(sheet(fromFile, inlineB3("Ann&e;Lee"))), sheetPart, doctype},
      {"a sheet's entity fetched from the web", XlsxParts(sheet(fromWeb, inlineB3("Ann&e;Lee"))), sheetPart, doctype},
      {"a sheet's entity declared in place", XlsxParts(sheet(inPlace, inlineB3("Ann&e;Lee"))), sheetPart, doctype},
      {"a sheet's DOCTYPE that declares nothing", XlsxParts(sheet(bare, inlineB3("Ann Lee"))), sheetPart, doctype},
      {"the shared strings' entity read from a file", XlsxParts(sheet({}, sharedB3), {}, strings(fromFile, "Ann&e;Lee")),
       stringsPart, doctype},
      {"the shared strings' entity fetched from the web", XlsxParts(sheet({}, sharedB3), {}, strings(fromWeb, "Ann&e;Lee")),
       stringsPart, doctype},
      {"the shared strings' DOCTYPE that declares nothing", XlsxParts(sheet({}, sharedB3), {}, strings(bare, "Ann Lee")),
       stringsPart, doctype},
      {"the workbook part's DOCTYPE", workbookPart, QStringLiteral("(xl/workbook.xml)"), doctype},
      {"a sheet's entity no DOCTYPE declares", XlsxParts(sheet({}, inlineB3("Ann&e;Lee"))), sheetPart,
       QStringLiteral("damaged XML: Entity 'e' not declared")},
      {"the shared strings' entity no DOCTYPE declares", XlsxParts(sheet({}, sharedB3), {}, strings({}, "Ann&e;Lee")),
       stringsPart, QStringLiteral("damaged XML: Entity 'e' not declared")},
  };
  const QString path = dir.filePath(QStringLiteral("doctype.xlsx"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path);
    WriteXlsx(path, c.parts);
    const QString said = dump(path);
    EXPECT_TRUE(said.startsWith(QStringLiteral("ERROR Workbook ") + path + QStringLiteral(": "))) << said.toStdString();
    EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
    EXPECT_TRUE(said.contains(c.part)) << said.toStdString();
  }
  // XML's own entities and character references are the text they stand for, in both places.
  for (const auto& parts : {XlsxParts(sheet({}, inlineB3("Ann&amp;Lee&#32;&#x41;&lt;&gt;&quot;&apos;"))),
                            XlsxParts(sheet({}, sharedB3), {}, strings({}, "Ann&amp;Lee&#32;&#x41;&lt;&gt;&quot;&apos;"))}) {
    QFile::remove(path);
    WriteXlsx(path, parts);
    EXPECT_EQ(dump(path).toStdString(), "last 3\nA1=EMP_NO\nA2=E001\nA3=E002\nB3=Ann&Lee A<>\"'\n");
  }
}

// A sheet's relationship that points at a part that is no worksheet would read as a sheet without
// rows, and its file as read with nothing in it: the sheet is refused, saying what stands there. A
// chart sheet beside the sheet read does not hinder it.
TEST_F(XlsxStructure, ASheetWhosePartIsNoWorksheetIsRefused) {
  const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>EMP_NO</t></is></c></row>"
                          "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>E001</t></is></c></row>";
  const QByteArray chart =
      "<?xml version=\"1.0\"?><chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetPr/><sheetViews><sheetView "
      "workbookViewId=\"0\"/></sheetViews><drawing r:id=\"rId1\"/></chartsheet>";
  // The package with its one sheet's relationship pointing at `target` (of the given type).
  const auto pointingAt = [&](const QByteArray& target, const QByteArray& type = "worksheet") {
    auto p = XlsxParts(SheetXml(rows));
    QByteArray& rels = p["xl/_rels/workbook.xml.rels"];
    rels.replace("relationships/worksheet\" Target=\"worksheets/sheet1.xml\"", "relationships/" + type + "\" Target=\"" + target + "\"");
    p["xl/chartsheets/sheet1.xml"] = chart;
    return p;
  };
  struct Case {
    const char* name;
    std::map<QString, QByteArray> parts;
    const char* says;
  };
  auto noSheetData = XlsxParts("");
  noSheetData["xl/worksheets/sheet1.xml"] =
      "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<dimension ref=\"A1\"/><extLst><ext uri=\"x\"><sheetData/></ext></extLst></worksheet>";
  const Case cases[] = {
      {"the workbook part", pointingAt("workbook.xml"), "its part xl/workbook.xml is the workbook part, not a worksheet"},
      {"the styles part", pointingAt("styles.xml"), "its part xl/styles.xml is the styles part, not a worksheet"},
      {"a chart sheet", pointingAt("chartsheets/sheet1.xml", "chartsheet"),
       "its part xl/chartsheets/sheet1.xml is a chart sheet, not a worksheet"},
      {"the shared strings", pointingAt("sharedStrings.xml"), "is the shared strings part, not a worksheet"},
      {"a worksheet without its sheetData", noSheetData, "the worksheet has no <sheetData>"},
  };
  const QString path = dir.filePath(QStringLiteral("notasheet.xlsx"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path);
    WriteXlsx(path, c.parts);
    auto book = Workbook::open(path);
    Sheet& s = book->sheet(0);
    try {
      const Cell first = s.cell(1, 0);
      ADD_FAILURE() << "read " << first.text.toStdString();
    } catch (const WorkbookError& e) {
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("Workbook ") + path + QStringLiteral(", sheet Data: "))) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.message().toStdString();
    }
    EXPECT_THROW(s.lastRow(), WorkbookError);
  }
  // A chart sheet after the sheet read.
  auto both = XlsxParts(SheetXml(rows));
  both["xl/workbook.xml"].replace("</sheets>", "<sheet name=\"Chart1\" sheetId=\"2\" r:id=\"c1\"/></sheets>");
  both["xl/_rels/workbook.xml.rels"].replace(
      "</Relationships>",
      "<Relationship Id=\"c1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet\" "
      "Target=\"chartsheets/sheet1.xml\"/></Relationships>");
  both["xl/chartsheets/sheet1.xml"] = chart;
  QFile::remove(path);
  WriteXlsx(path, both);
  auto book = Workbook::open(path);
  ASSERT_EQ(book->sheetCount(), 2);
  EXPECT_EQ(book->sheet(0).lastRow(), 2);
  EXPECT_EQ(book->sheet(0).cell(2, 0).text.toStdString(), "E001");
  EXPECT_THROW(book->sheet(1).cell(1, 0), WorkbookError);
}

}  // namespace
