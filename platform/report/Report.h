// Band reports written as PDF files: a title, page header and footer, column headings,
// detail rows, groups and a summary, laid out in two passes so pages can say "Page n of m".
#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace vh::report {

enum class Align { Left, Center, Right };

struct Font {
  QString family = QStringLiteral("Arial");
  double pointSize = 8;
  bool bold = false;
  bool italic = false;
  QColor color = Qt::black;
};

// One text of a band line, in a box leftMm from the left margin and widthMm wide
// (0: up to the right margin). Text that does not fit is cut at the box's right edge,
// unless cut is off: then it runs over the box (column captions keep all their letters).
struct Text {
  QString text;
  Font font;
  Align align = Align::Left;
  double leftMm = 0;
  double widthMm = 0;
  bool pageOfPages = false;  // printed as "Page n of m" instead of text
  bool cut = true;
};

// A band line: texts side by side (as high as its largest font), or a rule across the page.
struct Line {
  std::vector<Text> texts;
  bool isRule = false;
  QColor ruleColor = Qt::black;

  static Line rule(const QColor& color = Qt::black);
};
using Band = std::vector<Line>;

// The width of a text in a font, in millimetres, as a page shows it.
double TextWidthMm(const QString& text, const Font& font);

struct Column {
  QString caption;
  double widthMm = 20;
  Align align = Align::Left;
  bool wrap = false;   // long text goes on over more lines; otherwise it is cut at the width
  double leftMm = -1;  // from the left margin; negative: right after the previous column
};

// Detail rows read as the report is drawn, so that a report of any length holds one row at a
// time: each pass (measuring, then drawing) rewinds the source and reads it to its end.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual void rewind() = 0;
  // The next row's cells; false at the end.
  virtual bool next(QStringList& cells) = 0;
};

class Report {
 public:
  QPageSize pageSize{QPageSize::A4};
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  QMarginsF marginsMm{6.35, 6.35, 6.35, 6.35};
  QString documentTitle;  // the PDF's title property

  std::vector<Column> columns;
  Font headingFont{QStringLiteral("Arial"), 8, true, false};
  Font detailFont;

  Band title;       // once, at the top of the first page
  Band pageHeader;  // at the top of every page (below the title on the first)
  Band pageFooter;  // at the bottom of every page
  Band summary;     // after the last row

  // The column captions as a band line, placed over their columns; put it in pageHeader.
  Line headingLine() const;
  // Widens each column whose caption, in the heading font, is wider than the column, moving the
  // columns after it along; what then runs past the printable width is taken from the widest
  // column. Call it before headingLine.
  void fitColumnsToCaptions();

  // Starts a group: the rows added after it belong to it until the next group starts.
  // Its footer follows its last row; newPage starts it on a fresh page.
  void addGroup(Band header, Band footer = {}, bool newPage = false);
  void addRow(QStringList cells);
  int rowCount() const;

  // Rows from a source rather than added: the source is walked once per pass (once to lay the
  // pages out, once to draw them), so a report of any length holds a row or two at a time. It
  // calls the sink's group and row as addGroup and addRow would be called, the same both times.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void group(const Band& header, const Band& footer, bool newPage) = 0;
    virtual void row(const QStringList& cells) = 0;
  };
  std::function<void(Sink&)> source;

  // Lays the report out and writes it; false with a reason when the file cannot be written.
  bool writePdf(const QString& path, QString* error = nullptr) const;
  // Draws the report on a paged device (a printer, a preview's) as writePdf lays it out.
  bool print(QPagedPaintDevice& device, QString* error = nullptr) const;
  QPageLayout pageLayout() const;

  // The same report with its detail rows (and no groups) read from rows, which must outlive it.
  Report withRows(RowSource& rows) const;
  bool writePdf(const QString& path, RowSource& rows, QString* error = nullptr) const {
    return withRows(rows).writePdf(path, error);
  }
  bool print(QPagedPaintDevice& device, RowSource& rows, QString* error = nullptr) const {
    return withRows(rows).print(device, error);
  }

 private:
  struct Entry {
    bool isGroup = false;
    Band header, footer;
    bool newPage = false;
    QStringList cells;
  };
  std::vector<Entry> entries_;
  int rows_ = 0;

  void feed(Sink& sink) const;
  bool render(QPainter& painter, QPagedPaintDevice& device) const;
};

}  // namespace vh::report
