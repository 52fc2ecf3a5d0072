// Band reports written as PDF: a first pass measures every band and row on the PDF device
// and places them on pages, the second draws them, knowing the page count.
#include "platform/report/Report.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>

namespace vh::report {

namespace {

QFont toQFont(const Font& f) {
  QFont font(f.family);
  font.setPointSizeF(f.pointSize);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  return font;
}

Qt::Alignment toQt(Align a) {
  switch (a) {
    case Align::Left: return Qt::AlignLeft;
    case Align::Center: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
  }
  return Qt::AlignLeft;
}

// The longest beginning of text that fits in width: what shows of a cut text.
QString fitting(const QString& text, const QFontMetricsF& fm, double width) {
  if (fm.horizontalAdvance(text) <= width) return text;
  int lo = 0, hi = text.size();
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (fm.horizontalAdvance(text.left(mid)) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return text.left(lo);
}

QString oneLine(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// Breaks text into lines of at most width: at word boundaries, inside a word only when
// the word alone is wider; line breaks in the text are kept.
QStringList wrapped(const QString& text, const QFont& font, QPaintDevice* device, double width) {
  QStringList lines;
  const QStringList paragraphs = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
  for (const QString& paragraph : paragraphs) {
    QTextLayout layout(paragraph, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const int before = lines.size();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.size() == before) lines << QString();
  }
  return lines;
}

struct Box {
  double left, width;
};

// The printable area in device units, and millimetres converted to them.
struct Layout {
  double perMm = 0;
  double pageWidth = 0, pageHeight = 0;

  double mm(double v) const { return v * perMm; }
};

// A run of the report body, placed as one piece: a group header or footer, a row, the summary.
struct Block {
  const Band* band = nullptr;
  std::vector<QStringList> cellLines;  // a row: the lines of each cell
  double height = 0;
  bool newPage = false;
  bool isGroupHeader = false;
  bool isRow = false;
};

// The device refused a new page (a full disk, a closed printer).
struct PageRefused {};

struct Placed {
  int block;
  double y;
};

class Renderer {
 public:
  Renderer(const Report& report, QPagedPaintDevice& device) : r_(report), dev_(device) {
    l_.perMm = device.logicalDpiY() / 25.4;
    l_.pageWidth = device.width();
    l_.pageHeight = device.height();
    double left = 0;
    for (const Column& c : r_.columns) {
      const double x = c.leftMm >= 0 ? c.leftMm : left;
      columns_.push_back({l_.mm(x), l_.mm(c.widthMm)});
      left = x + c.widthMm;
    }
  }

  // First pass: the body's blocks on pages.
  void paginate(const std::vector<Block>& blocks) {
    const double titleH = bandHeight(r_.title);
    const double headerH = bandHeight(r_.pageHeader);
    const double bottom = l_.pageHeight - bandHeight(r_.pageFooter);
    pages_.assign(1, {});
    double y = titleH + headerH;
    for (int i = 0; i < int(blocks.size()); ++i) {
      const Block& b = blocks[i];
      double need = b.height;
      // A group header is not left alone at the foot of a page.
      if (b.isGroupHeader && i + 1 < int(blocks.size()) && blocks[i + 1].isRow) need += blocks[i + 1].height;
      if (!pages_.back().empty() && (b.newPage || y + need > bottom)) {
        pages_.push_back({});
        y = headerH;
      }
      pages_.back().push_back({i, y});
      y += b.height;
    }
  }

  // Second pass: every page with its header, blocks and footer.
  bool draw(QPainter& painter, const std::vector<Block>& blocks) {
    const int total = int(pages_.size());
    for (int p = 0; p < total; ++p) {
      if (p > 0 && !dev_.newPage()) return false;
      double y = 0;
      if (p == 0) y = drawBand(painter, r_.title, y, p, total);
      drawBand(painter, r_.pageHeader, y, p, total);
      for (const Placed& placed : pages_[p]) {
        const Block& b = blocks[placed.block];
        if (b.isRow)
          drawRow(painter, b, placed.y);
        else
          drawBand(painter, *b.band, placed.y, p, total);
      }
      drawBand(painter, r_.pageFooter, l_.pageHeight - bandHeight(r_.pageFooter), p, total);
    }
    return true;
  }

  // The streamed report: the rows are placed by the same rule in both passes, so the measuring
  // pass gives the page count that the drawing pass prints; a row is held only while placed.
  int flow(RowSource& rows, QPainter* painter, int total) {
    const double titleH = bandHeight(r_.title);
    const double headerH = bandHeight(r_.pageHeader);
    const double footerH = bandHeight(r_.pageFooter);
    const double bottom = l_.pageHeight - footerH;
    int page = 0;
    double y = 0;
    auto startPage = [&](bool first) {
      if (!first) {
        if (painter) drawBand(*painter, r_.pageFooter, bottom, page, total);
        if (painter && !dev_.newPage()) throw PageRefused{};
        ++page;
      }
      y = 0;
      if (first && painter) y = drawBand(*painter, r_.title, y, page, total);
      else if (first) y = titleH;
      if (painter) drawBand(*painter, r_.pageHeader, y, page, total);
      y += headerH;
    };
    startPage(true);
    bool bodyOnPage = false;
    auto place = [&](const Block& b) {
      if (bodyOnPage && y + b.height > bottom) {
        startPage(false);
        bodyOnPage = false;
      }
      if (painter) {
        if (b.isRow) drawRow(*painter, b, y);
        else drawBand(*painter, *b.band, y, page, total);
      }
      y += b.height;
      bodyOnPage = true;
    };
    rows.rewind();
    QStringList cells;
    while (rows.next(cells)) place(rowBlock(cells, painter == nullptr));
    if (!r_.summary.empty()) place(bandBlock(r_.summary));
    if (painter) drawBand(*painter, r_.pageFooter, bottom, page, total);
    return page + 1;
  }

  Block bandBlock(const Band& band) const {
    Block b;
    b.band = &band;
    b.height = bandHeight(band);
    return b;
  }

  // A row's lines per cell; measureOnly gives its height alone (a cut cell is one line whatever
  // its text, so only wrapped cells are laid out).
  Block rowBlock(const QStringList& cells, bool measureOnly = false) const {
    Block b;
    b.isRow = true;
    const QFont font = toQFont(r_.detailFont);
    const QFontMetricsF fm(font, &dev_);
    int most = 1;
    for (size_t c = 0; c < columns_.size(); ++c) {
      const QString text = int(c) < cells.size() ? cells[int(c)] : QString();
      const double width = inner(columns_[c]).width;
      if (measureOnly && !r_.columns[c].wrap) continue;
      QStringList lines = r_.columns[c].wrap ? wrapped(text, font, &dev_, width)
                                             : QStringList{fitting(oneLine(text), fm, width)};
      most = std::max(most, int(lines.size()));
      if (!measureOnly) b.cellLines.push_back(std::move(lines));
    }
    b.height = most * fm.lineSpacing();
    return b;
  }

 private:
  // Cells keep half a millimetre clear on each side, so neighbours never run together.
  Box inner(const Box& b) const {
    const double pad = std::min(l_.mm(0.5), b.width / 4);
    return {b.left + pad, b.width - 2 * pad};
  }

  double lineHeight(const Line& line) const {
    if (line.isRule) return l_.mm(1.5);
    double h = 0;
    for (const Text& t : line.texts) h = std::max(h, QFontMetricsF(toQFont(t.font), &dev_).lineSpacing());
    return h;
  }

  double bandHeight(const Band& band) const {
    double h = 0;
    for (const Line& line : band) h += lineHeight(line);
    return h;
  }

  double drawBand(QPainter& painter, const Band& band, double y, int page, int total) const {
    for (const Line& line : band) {
      const double h = lineHeight(line);
      if (line.isRule) {
        painter.setPen(QPen(line.ruleColor, l_.mm(0.25)));
        painter.drawLine(QPointF(0, y + h / 2), QPointF(l_.pageWidth, y + h / 2));
      } else {
        for (const Text& t : line.texts) {
          const QFont font = toQFont(t.font);
          painter.setFont(font);
          painter.setPen(t.font.color);
          const double left = l_.mm(t.leftMm);
          const double width = t.widthMm > 0 ? l_.mm(t.widthMm) : l_.pageWidth - left;
          const QString text = t.pageOfPages ? QStringLiteral("Page %1 of %2").arg(page + 1).arg(total) : t.text;
          if (t.cut)
            painter.drawText(QRectF(left, y, width, h), toQt(t.align) | Qt::AlignTop,
                             fitting(oneLine(text), QFontMetricsF(font, &dev_), width));
          else
            painter.drawText(QRectF(left, y, width, h), toQt(t.align) | Qt::AlignTop | Qt::TextDontClip,
                             oneLine(text));
        }
      }
      y += h;
    }
    return y;
  }

  void drawRow(QPainter& painter, const Block& b, double y) const {
    const QFont font = toQFont(r_.detailFont);
    painter.setFont(font);
    painter.setPen(r_.detailFont.color);
    const double lh = QFontMetricsF(font, &dev_).lineSpacing();
    for (size_t c = 0; c < columns_.size(); ++c) {
      const Box box = inner(columns_[c]);
      const Qt::Alignment align = toQt(r_.columns[c].align) | Qt::AlignTop;
      for (int k = 0; k < b.cellLines[c].size(); ++k)
        painter.drawText(QRectF(box.left, y + k * lh, box.width, lh), align, b.cellLines[c][k]);
    }
  }

  const Report& r_;
  QPagedPaintDevice& dev_;
  Layout l_;
  std::vector<Box> columns_;
  std::vector<std::vector<Placed>> pages_;
};

}  // namespace

Line Line::rule(const QColor& color) {
  Line line;
  line.isRule = true;
  line.ruleColor = color;
  return line;
}

Line Report::headingLine() const {
  Line line;
  double left = 0;
  for (const Column& c : columns) {
    const double x = c.leftMm >= 0 ? c.leftMm : left;
    // Half a millimetre in, as the cells below are.
    const double pad = std::min(0.5, c.widthMm / 4);
    line.texts.push_back(Text{c.caption, headingFont, c.align, x + pad, c.widthMm - 2 * pad, false, false});
    left = x + c.widthMm;
  }
  return line;
}

void Report::addGroup(Band header, Band footer, bool newPage) {
  Entry e;
  e.isGroup = true;
  e.header = std::move(header);
  e.footer = std::move(footer);
  e.newPage = newPage;
  entries_.push_back(std::move(e));
}

void Report::addRow(QStringList cells) {
  Entry e;
  e.cells = std::move(cells);
  entries_.push_back(std::move(e));
  ++rows_;
}

int Report::rowCount() const { return rows_; }

bool Report::writePdf(const QString& path, QString* error) const {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  QPdfWriter writer(path);
  writer.setResolution(300);
  writer.setTitle(documentTitle);
  writer.setCreator(QCoreApplication::applicationName());
  if (!writer.setPageLayout(QPageLayout(pageSize, orientation, marginsMm, QPageLayout::Millimeter)))
    return fail(QStringLiteral("The page layout does not fit the page: ") + path);

  QPainter painter;
  if (path.isEmpty() || !painter.begin(&writer)) return fail(QStringLiteral("Cannot write the file ") + path);

  // The same renderer could draw on a QPrinter for a screen preview.
  Renderer renderer(*this, writer);
  std::vector<Block> blocks;
  const Band* openFooter = nullptr;
  for (const Entry& e : entries_) {
    if (e.isGroup) {
      if (openFooter) blocks.push_back(renderer.bandBlock(*openFooter));
      Block header = renderer.bandBlock(e.header);
      header.isGroupHeader = true;
      header.newPage = e.newPage;
      blocks.push_back(std::move(header));
      openFooter = &e.footer;
    } else {
      blocks.push_back(renderer.rowBlock(e.cells));
    }
  }
  if (openFooter) blocks.push_back(renderer.bandBlock(*openFooter));
  if (!summary.empty()) blocks.push_back(renderer.bandBlock(summary));

  renderer.paginate(blocks);
  const bool drawn = renderer.draw(painter, blocks);
  if (!painter.end() || !drawn) return fail(QStringLiteral("Cannot write the file ") + path);
  return true;
}

QPageLayout Report::pageLayout() const { return QPageLayout(pageSize, orientation, marginsMm, QPageLayout::Millimeter); }

bool Report::print(QPagedPaintDevice& device, RowSource& rows, QString* error) const {
  QPainter painter;
  if (!painter.begin(&device)) {
    if (error) *error = QStringLiteral("Cannot draw on the device");
    return false;
  }
  Renderer renderer(*this, device);
  bool drawn = true;
  try {
    const int pages = renderer.flow(rows, nullptr, 0);
    renderer.flow(rows, &painter, pages);
  } catch (const PageRefused&) {
    drawn = false;
  }
  if (!painter.end() || !drawn) {
    if (error) *error = QStringLiteral("Cannot draw on the device");
    return false;
  }
  return true;
}

bool Report::writePdf(const QString& path, RowSource& rows, QString* error) const {
  QPdfWriter writer(path);
  writer.setResolution(300);
  writer.setTitle(documentTitle);
  writer.setCreator(QCoreApplication::applicationName());
  if (!writer.setPageLayout(pageLayout())) {
    if (error) *error = QStringLiteral("The page layout does not fit the page: ") + path;
    return false;
  }
  if (path.isEmpty() || !print(writer, rows, error)) {
    if (error) *error = QStringLiteral("Cannot write the file ") + path;
    return false;
  }
  return true;
}

}  // namespace vh::report
