// Tests of the band report layer, read back from the PDF with poppler's pdftotext and
// pdfinfo: page breaks and "Page n of m", headers and footers on every page, groups,
// wrapped and cut cells, page size and orientation.
#include "platform/report/Report.h"

#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vh::report;

namespace {

// Runs the named tool found on the search path and returns its standard output. A tool that runs
// past 30 seconds or exits non-zero gives an empty string, which the helpers below turn into -1
// pages, a 0 by 0 size or empty page text.
QString run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(tool), args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Every check reads the written PDF back through poppler, so the tests are skipped where either
// tool is missing. dir is a temporary folder that is removed with the fixture.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
      GTEST_SKIP() << "poppler's pdftotext and pdfinfo are not installed";
    ASSERT_TRUE(dir.isValid());
  }

  // Writes the report into the temporary folder and returns the path. A failed write is only a
  // non-fatal failure, so the later reads then find no pages or text.
  QString write(const Report& report, const QString& name = QStringLiteral("r.pdf")) {
    const QString path = dir.filePath(name);
    QString error;
    EXPECT_TRUE(report.writePdf(path, &error)) << error.toStdString();
    return path;
  }
  static int pages(const QString& pdf) {
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // The page's width and height in points.
  static QSizeF pageSize(const QString& pdf) {
    // With no match both captures are empty and convert to 0, which gives a 0 by 0 size.
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(run("pdfinfo", {pdf}));
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
  }
  // Setting -f and -l to the same number extracts that one page. -layout keeps the columns'
  // horizontal placement, so captions and cells can be matched in order, and - sends the text to
  // standard output.
  static QString pageText(const QString& pdf, int page) {
    const QString n = QString::number(page);
    return run("pdftotext", {"-layout", "-f", n, "-l", n, pdf, "-"});
  }

  // An error listing in the shape the import prints: landscape Letter, title on the first
  // page, a heading and a footer with the page count on every page.
  static Report listing() {
    Report r;
    r.pageSize = QPageSize(QPageSize::Letter);
    r.orientation = QPageLayout::Landscape;
    r.detailFont.pointSize = 10;
    // As in the wrap test below, a fourth field of true lets MSG wrap instead of being cut.
    r.columns = {{QStringLiteral("No"), 15}, {QStringLiteral("MSG"), 200, Align::Left, true}};
    r.title = {Line{{Text{QStringLiteral("ERROR LISTING"), Font{"Arial", 12, true, true}}}}};
    r.pageHeader = {Line::rule(), r.headingLine()};
    // Each page prints its Page n of m in the empty right-aligned text whose last field is set,
    // and the tests find it there.
    r.pageFooter = {Line::rule(),
                    Line{{Text{QStringLiteral("Printed 01/02/2024 10:11:12"), Font{"Arial", 9}},
                          Text{QString(), Font{"Arial", 9}, Align::Right, 0, 0, true}}}};
    return r;
  }

  QTemporaryDir dir;
};

TEST_F(ReportTest, ListingBreaksPagesAndCountsThem) {
  Report r = listing();
  for (int i = 1; i <= 120; ++i)
    r.addRow({QString::number(i), QStringLiteral("Employee# E%1 Invalid Date value :").arg(i, 4, 10, QLatin1Char('0'))});
  const QString pdf = write(r);
  const int total = pages(pdf);
  // At least three pages are needed so that there is a first page, a full middle page and a last
  // page to compare.
  ASSERT_GE(total, 3);

  QList<int> rowsPerPage;
  int expected = 1;
  // expected runs on across pages, so a row that is missing, repeated or out of order on any page
  // breaks the sequence.
  for (int p = 1; p <= total; ++p) {
    const QString text = pageText(pdf, p);
    EXPECT_EQ(text.contains(QStringLiteral("ERROR LISTING")), p == 1) << p;
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\bMSG\\b")))) << p;
    EXPECT_TRUE(text.contains(QStringLiteral("Printed 01/02/2024 10:11:12"))) << p;
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p).arg(total))) << p;
    // Every row once, in order, and every page but the last is full.
    const auto rows = QRegularExpression(QStringLiteral("Employee# E(\\d{4})")).globalMatch(text);
    int count = 0;
    for (auto it = rows; it.hasNext(); ++count) EXPECT_EQ(it.next().captured(1).toInt(), expected++);
    rowsPerPage << count;
  }
  EXPECT_EQ(expected, 121);
  // rowsPerPage[p] is page p+1. Page 1 also holds the title, so each middle page holds at least as
  // many rows as page 1, and the last holds no more than page 2. For example, 30 rows on page 1
  // and 35 on pages 2 and 3 leave 20 rows for page 4.
  for (int p = 1; p + 1 < total; ++p) EXPECT_GE(rowsPerPage[p], rowsPerPage[0]) << "page " << p + 1;
  EXPECT_LE(rowsPerPage.last(), rowsPerPage[1]);
}

TEST_F(ReportTest, PageSizeAndOrientation) {
  struct Case {
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
    QSizeF points;
  };
  // Expected sizes at 72 points per inch: Letter is 8.5 by 11 inches, or 612 by 792 points, and A4
  // is 210 by 297 mm, about 595.3 by 841.9 points. Landscape swaps width and height, and the 1
  // point margin absorbs pdfinfo's rounding.
  const Case cases[] = {
      {QPageSize::A4, QPageLayout::Portrait, {595.3, 841.9}},
      {QPageSize::A4, QPageLayout::Landscape, {841.9, 595.3}},
      {QPageSize::Letter, QPageLayout::Portrait, {612, 792}},
      {QPageSize::Letter, QPageLayout::Landscape, {792, 612}},
  };
  for (const Case& c : cases) {
    Report r = listing();
    r.pageSize = QPageSize(c.size);
    r.orientation = c.orientation;
    r.addRow({QStringLiteral("1"), QStringLiteral("x")});
    const QSizeF size = pageSize(write(r));
    EXPECT_NEAR(size.width(), c.points.width(), 1) << int(c.size) << " " << int(c.orientation);
    EXPECT_NEAR(size.height(), c.points.height(), 1) << int(c.size) << " " << int(c.orientation);
  }
}

TEST_F(ReportTest, LongTextWrapsOrIsCutPerColumnButCaptionsStayWhole) {
  Report r;
  r.columns = {{QStringLiteral("CUT"), 30}, {QStringLiteral("WRAP"), 40, Align::Left, true},
               {QStringLiteral("SEQUENCE_NUMBER"), 8, Align::Right}};
  r.pageHeader = {r.headingLine()};
  const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda omega");
  // The row gives only two cells for three columns, so SEQUENCE_NUMBER stays empty, yet its
  // caption, wider than 8, is printed whole. The one omega comes from WRAP because CUT drops its
  // tail. The wrapped words push the text to four or more lines.
  r.addRow({QStringLiteral("start ") + words, words});
  const QString text = pageText(write(r), 1);
  EXPECT_TRUE(text.contains(QStringLiteral("start"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("SEQUENCE_NUMBER"))) << "captions are never cut";
  EXPECT_EQ(text.count(QStringLiteral("omega")), 1) << "the cut column loses its tail, the wrapped one keeps it";
  EXPECT_GE(text.trimmed().split(QLatin1Char('\n')).size(), 4) << text.toStdString();
}

// Captions wider than their columns widen them and move the placed columns after them along, so
// no two captions run together; what then runs past the page comes off the widest column.
TEST_F(ReportTest, ColumnsFittedToTheirCaptionsKeepThemApart) {
  Report r;
  r.pageSize = QPageSize(QPageSize::Letter);
  r.headingFont = Font{QStringLiteral("Times New Roman"), 10, true, true};
  // The fifth value is the column's left edge in mm. The bold italic captions are wider than 8 and
  // 5 mm, so fitting widens CATEGORY and PSCODE and pushes the later columns right. Whatever then
  // runs past the page comes off DESCRIPTION.
  r.columns = {{QStringLiteral("CATEGORY"), 8, Align::Left, false, 1.3},
               {QStringLiteral("PSCODE"), 5, Align::Left, false, 9.5},
               {QStringLiteral("DESCRIPTION"), 150, Align::Left, false, 20},
               {QStringLiteral("SEQNO"), 15, Align::Right, false, 184.7}};
  r.fitColumnsToCaptions();
  const double printable = r.pageLayout().paintRect(QPageLayout::Millimeter).width();
  for (size_t i = 0; i < r.columns.size(); ++i) {
    const Column& c = r.columns[i];
    SCOPED_TRACE(c.caption.toStdString());
    EXPECT_GE(c.widthMm, TextWidthMm(c.caption, r.headingFont));
    // Each column must end at or before the next one's left edge, and the last must end within the
    // printable width. The 1e-9 allows for rounding in the sums.
    if (i + 1 < r.columns.size()) EXPECT_LE(c.leftMm + c.widthMm, r.columns[i + 1].leftMm + 1e-9);
    else EXPECT_LE(c.leftMm + c.widthMm, printable + 1e-9);
  }
  EXPECT_LT(r.columns[2].widthMm, 150);  // the widest gave up what ran past the page
  r.pageHeader = {r.headingLine()};
  const QString text = pageText(write(r), 1);
  // The \s+ between the captions in the laid-out text shows that none ran into the next.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("CATEGORY\\s+PSCODE\\s+DESCRIPTION\\s+SEQNO")))) << text.toStdString();
}

// A column repeating the row above shows the same as when its text first came, and a cut text
// never runs into its neighbour, whatever came before it.
TEST_F(ReportTest, CutCellsShowTheSameFromRowToRow) {
  Report r;
  r.columns = {{QStringLiteral("CUT"), 30}, {QStringLiteral("NEXT"), 20}};
  const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda omega");
  // Rows 1, 2 and 4 hold the same long text, and row 3 holds it after a different five-letter
  // word. Row 5 has an empty cell, and row 6 has a text short enough to fit.
  const QStringList firsts = {QStringLiteral("start"), QStringLiteral("start"), QStringLiteral("other"),
                              QStringLiteral("start"), QString(), QStringLiteral("short")};
  for (int i = 0; i < firsts.size(); ++i)
    r.addRow({firsts[i].isEmpty() || firsts[i] == u"short" ? firsts[i] : firsts[i] + u' ' + words,
              QStringLiteral("row%1").arg(i + 1)});
  const QString text = pageText(write(r), 1);
  // No omega appears anywhere, so every long text is cut before its end.
  EXPECT_EQ(text.count(QStringLiteral("omega")), 0) << text.toStdString();
  // What each row shows left of its neighbour.
  QStringList shown;
  for (int i = 0; i < firsts.size(); ++i) {
    const auto m = QRegularExpression(QStringLiteral("^(.*)\\brow%1\\b").arg(i + 1), QRegularExpression::MultilineOption).match(text);
    shown << (m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("(missing)"));
  }
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("start alpha"))) << shown.join(u'|').toStdString();
  EXPECT_EQ(shown[1], shown[0]);
  EXPECT_EQ(shown[3], shown[0]);
  // other and start both have five letters, so row 3 shows the same tail as row 1, cut at the same
  // point.
  EXPECT_EQ(shown[2], QStringLiteral("other") + shown[0].mid(5));
  EXPECT_EQ(shown[4], QString());
  EXPECT_EQ(shown[5], QStringLiteral("short"));
}

TEST_F(ReportTest, GroupsWithFootersNewPagesAndSummary) {
  Report r;
  r.columns = {{QStringLiteral("CATEGORY"), 30}, {QStringLiteral("PSCODE"), 30}};
  r.pageHeader = {r.headingLine(), Line::rule(Qt::darkBlue)};
  r.pageFooter = {Line{{Text{QString(), Font{}, Align::Right, 0, 0, true}}}};
  r.summary = {Line{{Text{QStringLiteral("------- End of report ------"), Font{"Arial", 10}, Align::Center}}}};
  for (const QString& cat : {QStringLiteral("BRH"), QStringLiteral("DEP"), QStringLiteral("SEC")}) {
    // The last argument true starts each group on its own page, so three groups make exactly three
    // pages.
    r.addGroup({Line{{Text{QStringLiteral("Group ") + cat, Font{}}}}},
               {Line{{Text{QStringLiteral("Record Processed : 2 ") + cat, Font{}}}}}, true);
    r.addRow({cat, QStringLiteral("A")});
    r.addRow({cat, QStringLiteral("B")});
  }
  EXPECT_EQ(r.rowCount(), 6);
  const QString pdf = write(r);
  ASSERT_EQ(pages(pdf), 3);
  const QString cats[] = {"BRH", "DEP", "SEC"};
  for (int p = 1; p <= 3; ++p) {
    const QString text = pageText(pdf, p);
    const QString cat = cats[p - 1];
    EXPECT_TRUE(text.contains(QStringLiteral("PSCODE")));
    EXPECT_TRUE(text.contains(QStringLiteral("Group ") + cat));
    EXPECT_TRUE(text.contains(QStringLiteral("Record Processed : 2 ") + cat));
    EXPECT_EQ(text.count(cat), 4) << "header, two rows, footer of its own group only";
    EXPECT_EQ(text.contains(QStringLiteral("End of report")), p == 3);
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of 3").arg(p)));
  }
}

TEST_F(ReportTest, EmptyReportIsOnePage) {
  Report r = listing();
  // A report with no rows still gives one page with its title, heading and footer, numbered Page 1
  // of 1.
  const QString pdf = write(r);
  EXPECT_EQ(pages(pdf), 1);
  EXPECT_TRUE(pageText(pdf, 1).contains(QStringLiteral("Page 1 of 1")));
}

TEST_F(ReportTest, UnwritablePathIsReported) {
  Report r = listing();
  QString error;
  // The missing subfolder is never created, so the write fails and the error must name the path.
  const QString path = dir.filePath(QStringLiteral("missing/ERRORLOG_01012024101112.PDF"));
  EXPECT_FALSE(r.writePdf(path, &error));
  EXPECT_TRUE(error.contains(path)) << error.toStdString();
}

}  // namespace

// A streamed report reads its rows once per pass and lays them out exactly as the same rows
// held in the report: same pages, same text on each, the summary after the last row.
TEST_F(ReportTest, StreamedRowsAreLaidOutLikeHeldRows) {
  // Serves rows 1 to 120 with the same texts as the held report. rewind starts over, and served
  // counts every row handed out across passes.
  struct Numbers : RowSource {
    int next_ = 0, rewinds = 0, served = 0;
    void rewind() override {
      next_ = 0;
      ++rewinds;
    }
    bool next(QStringList& cells) override {
      if (next_ == 120) return false;
      ++next_;
      ++served;
      cells = {QString::number(next_), QStringLiteral("Employee# E%1 Invalid Date value :").arg(next_, 4, 10, QLatin1Char('0'))};
      return true;
    }
  } source;
  Report held = listing();
  held.summary = {Line{{Text{QStringLiteral("------- End of report ------"), Font{"Arial", 10}, Align::Center}}}};
  // Copied before the rows are added, so streamed has the same bands and summary but no held rows.
  Report streamed = held;
  for (int i = 1; i <= 120; ++i)
    held.addRow({QString::number(i), QStringLiteral("Employee# E%1 Invalid Date value :").arg(i, 4, 10, QLatin1Char('0'))});
  const QString a = write(held, QStringLiteral("held.pdf"));
  const QString b = dir.filePath(QStringLiteral("streamed.pdf"));
  QString error;
  ASSERT_TRUE(streamed.writePdf(b, source, &error)) << error.toStdString();
  // Two rewinds and 240 rows mean two full passes over the source, each from its first row.
  EXPECT_EQ(source.rewinds, 2);
  EXPECT_EQ(source.served, 240);
  ASSERT_EQ(pages(a), pages(b));
  for (int p = 1; p <= pages(a); ++p) EXPECT_EQ(pageText(a, p), pageText(b, p)) << p;
  EXPECT_TRUE(pageText(b, pages(b)).contains(QStringLiteral("End of report")));
  // An empty path makes the streamed write fail.
  EXPECT_FALSE(streamed.writePdf(QString(), source, &error));
}

TEST_F(ReportTest, RowsFromASourceGiveTheSameReportAsRowsAdded) {
  // The source is walked once per pass; the pages come out as they do from rows held.
  auto body = [](auto&& group, auto&& row) {
    for (int g = 0; g < 3; ++g) {
      group(Band{Line{{Text{QStringLiteral("Group %1").arg(g), Font{"Arial", 10, true}}}}}, Band{Line::rule()}, g == 2);
      for (int i = 0; i < 70; ++i) row(QStringList{QString::number(i), QStringLiteral("row %1 of group %2").arg(i).arg(g)});
    }
  };
  Report added = listing();
  body([&](const Band& h, const Band& f, bool p) { added.addGroup(h, f, p); }, [&](const QStringList& c) { added.addRow(c); });
  Report streamed = listing();
  int walks = 0;
  streamed.source = [&](Report::Sink& sink) {
    ++walks;
    body([&](const Band& h, const Band& f, bool p) { sink.group(h, f, p); }, [&](const QStringList& c) { sink.row(c); });
  };
  const QString a = write(added, "added.pdf");
  const QString b = write(streamed, "streamed.pdf");
  EXPECT_EQ(walks, 2);
  ASSERT_GT(pages(a), 2);
  EXPECT_EQ(pages(a), pages(b));
  for (int p = 1; p <= pages(a); ++p) EXPECT_EQ(pageText(a, p), pageText(b, p)) << "page " << p;
}
