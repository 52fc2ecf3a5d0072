// Band reports written as PDF: a first pass measures every band and row on the PDF device
// and places them on pages, the second draws them, knowing the page count.
#include "platform/report/Report.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <memory>

#include "platform/files/SafeFiles.h"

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
  Band band;
  std::vector<QStringList> cellLines;  // a row: the lines of each cell
  double height = 0;
  bool newPage = false;
  bool isGroupHeader = false;
  bool isRow = false;
};

class Renderer {
 public:
  Renderer(const Report& report, QPagedPaintDevice& device)
      : r_(report), dev_(device), detailFont_(toQFont(report.detailFont)), detailMetrics_(detailFont_, &device) {
    l_.perMm = device.logicalDpiY() / 25.4;
    detailLineHeight_ = detailMetrics_.lineSpacing();
    detailAscent_ = detailMetrics_.ascent();
    l_.pageWidth = device.width();
    l_.pageHeight = device.height();
    double left = 0;
    for (const Column& c : r_.columns) {
      const double x = c.leftMm >= 0 ? c.leftMm : left;
      columns_.push_back({l_.mm(x), l_.mm(c.widthMm)});
      left = x + c.widthMm;
    }
  }

  double titleHeight() const { return bandHeight(r_.title); }
  double headerHeight() const { return bandHeight(r_.pageHeader); }
  double footerHeight() const { return bandHeight(r_.pageFooter); }
  double pageHeight() const { return l_.pageHeight; }

  void drawPageTop(QPainter& painter, int page, int total) const {
    double y = 0;
    if (page == 0) y = drawBand(painter, r_.title, y, page, total);
    drawBand(painter, r_.pageHeader, y, page, total);
  }
  void drawPageFooter(QPainter& painter, int page, int total) const {
    drawBand(painter, r_.pageFooter, l_.pageHeight - bandHeight(r_.pageFooter), page, total);
  }
  void drawBlock(QPainter& painter, const Block& b, double y, int page, int total) const {
    if (b.isRow)
      drawRow(painter, b, y);
    else
      drawBand(painter, b.band, y, page, total);
  }

  Block bandBlock(const Band& band) const {
    Block b;
    b.band = band;
    b.height = bandHeight(band);
    return b;
  }

  // A row's block; when only its height is wanted (the pass that counts the pages), a cell
  // that is never wrapped is one line whatever its text, so it is not measured.
  Block rowBlock(const QStringList& cells, bool heightOnly = false) const {
    Block b;
    b.isRow = true;
    int most = 1;
    for (size_t c = 0; c < columns_.size(); ++c) {
      const bool wrap = r_.columns[c].wrap;
      if (heightOnly && !wrap) {
        b.cellLines.emplace_back();
        continue;
      }
      const QString text = int(c) < cells.size() ? cells[int(c)] : QString();
      const double width = inner(columns_[c]).width;
      QStringList lines = wrap ? wrapped(text, detailFont_, &dev_, width) : QStringList{fitted(c, text, width)};
      most = std::max(most, int(lines.size()));
      b.cellLines.push_back(std::move(lines));
    }
    b.height = most * detailLineHeight_;
    return b;
  }

 private:
  // What shows of a cut cell. A column often repeats the row above (the employee, the day, the
  // user), so each column keeps its last text and what showed of it.
  QString fitted(size_t column, const QString& text, double width) const {
    if (lastFit_.size() != columns_.size()) lastFit_.resize(columns_.size());
    auto& [last, shown] = lastFit_[column];
    if (last.isNull() || last != text) {
      last = text.isNull() ? QLatin1String("") : text;
      shown = fitting(oneLine(text), detailMetrics_, width);
    }
    return shown;
  }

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
    painter.setFont(detailFont_);
    painter.setPen(r_.detailFont.color);
    const double lh = detailLineHeight_;
    for (size_t c = 0; c < columns_.size(); ++c) {
      const Box box = inner(columns_[c]);
      const Qt::Alignment align = toQt(r_.columns[c].align) | Qt::AlignTop;
      for (int k = 0; k < b.cellLines[c].size(); ++k) {
        const QString& text = b.cellLines[c][k];
        if (text.isEmpty()) continue;
        // A cut cell already fits its box: drawn at its baseline, it needs no second layout
        // to be placed and clipped (what shows is the same).
        if (r_.columns[c].align == Align::Left && !r_.columns[c].wrap)
          painter.drawText(QPointF(box.left, y + k * lh + detailAscent_), text);
        else
          painter.drawText(QRectF(box.left, y + k * lh, box.width, lh), align, text);
      }
    }
  }

  const Report& r_;
  QPagedPaintDevice& dev_;
  // The detail rows' font and metrics, made once for every row of the report.
  const QFont detailFont_;
  const QFontMetricsF detailMetrics_;
  double detailLineHeight_ = 0, detailAscent_ = 0;
  mutable std::vector<std::pair<QString, QString>> lastFit_;  // per column: last text, what showed
  Layout l_;
  std::vector<Box> columns_;
};

// Places the body's blocks on pages as they come, holding one block back to see the next (a
// group header is not left alone at the foot of a page); draws them when given a painter.
// The same placement runs twice: once to count the pages, once to draw them.
class Pager : public Report::Sink {
 public:
  Pager(const Report& report, const Renderer& renderer, QPagedPaintDevice& device, QPainter* painter, int total)
      : r_(report), renderer_(renderer), dev_(device), painter_(painter), total_(total) {
    bottom_ = renderer_.pageHeight() - renderer_.footerHeight();
    startPage();
  }

  void group(const Band& header, const Band& footer, bool newPage) override {
    if (openFooter_) push(renderer_.bandBlock(*openFooter_));
    Block b = renderer_.bandBlock(header);
    b.isGroupHeader = true;
    b.newPage = newPage;
    push(std::move(b));
    openFooter_ = std::make_unique<Band>(footer);
  }
  void row(const QStringList& cells) override { push(renderer_.rowBlock(cells, painter_ == nullptr)); }

  // After the last row: the open group's footer, the summary, the last page's footer.
  void finish() {
    if (openFooter_) push(renderer_.bandBlock(*openFooter_));
    openFooter_.reset();
    if (!r_.summary.empty()) push(renderer_.bandBlock(r_.summary));
    if (pending_) place(*pending_, nullptr);
    pending_.reset();
    endPage();
  }
  int pages() const { return page_ + 1; }
  bool ok() const { return ok_; }

 private:
  void push(Block&& b) {
    if (pending_) place(*pending_, &b);
    pending_ = std::make_unique<Block>(std::move(b));
  }
  void place(const Block& b, const Block* next) {
    double need = b.height;
    if (b.isGroupHeader && next && next->isRow) need += next->height;
    if (onPage_ > 0 && (b.newPage || y_ + need > bottom_)) {
      endPage();
      ++page_;
      startPage();
    }
    if (painter_ && ok_) renderer_.drawBlock(*painter_, b, y_, page_, total_);
    y_ += b.height;
    ++onPage_;
  }
  void startPage() {
    onPage_ = 0;
    y_ = (page_ == 0 ? renderer_.titleHeight() : 0) + renderer_.headerHeight();
    if (!painter_ || !ok_) return;
    if (page_ > 0 && !dev_.newPage()) {
      ok_ = false;
      return;
    }
    renderer_.drawPageTop(*painter_, page_, total_);
  }
  void endPage() {
    if (painter_ && ok_) renderer_.drawPageFooter(*painter_, page_, total_);
  }

  const Report& r_;
  const Renderer& renderer_;
  QPagedPaintDevice& dev_;
  QPainter* painter_;
  int total_;
  double bottom_ = 0, y_ = 0;
  int page_ = 0, onPage_ = 0;
  bool ok_ = true;
  std::unique_ptr<Block> pending_;
  std::unique_ptr<Band> openFooter_;
};

}  // namespace

Line Line::rule(const QColor& color) {
  Line line;
  line.isRule = true;
  line.ruleColor = color;
  return line;
}

double TextWidthMm(const QString& text, const Font& font) {
  // Measured on a fine device, where hinting moves nothing by a visible amount.
  constexpr double kDpi = 1200;
  QImage device(1, 1, QImage::Format_Mono);
  device.setDotsPerMeterX(static_cast<int>(kDpi / 0.0254));
  device.setDotsPerMeterY(static_cast<int>(kDpi / 0.0254));
  return QFontMetricsF(toQFont(font), &device).horizontalAdvance(text) / kDpi * 25.4;
}

void Report::fitColumnsToCaptions() {
  constexpr double kPadMm = 0.5;  // as headingLine sets a caption in
  double left = 0;
  double end = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    Column& c = columns[i];
    const double x = c.leftMm >= 0 ? c.leftMm : left;
    const double need = TextWidthMm(c.caption, headingFont) + 2 * kPadMm;
    if (c.widthMm < need) {
      const double grow = need - c.widthMm;
      c.widthMm = need;
      for (size_t j = i + 1; j < columns.size(); ++j)
        if (columns[j].leftMm >= 0) columns[j].leftMm += grow;
    }
    left = x + c.widthMm;
    end = std::max(end, left);
  }
  const double printable = pageLayout().paintRect(QPageLayout::Millimeter).width();
  if (end <= printable || columns.empty()) return;
  const double over = end - printable;
  auto widest = std::max_element(columns.begin(), columns.end(),
                                 [](const Column& a, const Column& b) { return a.widthMm < b.widthMm; });
  widest->widthMm = std::max(widest->widthMm - over, TextWidthMm(widest->caption, headingFont) + 2 * kPadMm);
  for (auto j = widest + 1; j != columns.end(); ++j)
    if (j->leftMm >= 0) j->leftMm -= over;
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
  // The listing is drawn into a new file beside its name and put in place only once every byte
  // is on disk: a link at the name is refused, and a full disk leaves no half listing behind.
  if (path.isEmpty()) return fail(QStringLiteral("Cannot write the file ") + path);
  files::ReplacingFile file(path);
  if (!file.open()) return fail(QStringLiteral("Cannot write the file ") + file.error());
  QPdfWriter writer(file.device());
  writer.setResolution(300);
  writer.setTitle(documentTitle);
  writer.setCreator(QCoreApplication::applicationName());
  if (!writer.setPageLayout(pageLayout()))
    return fail(QStringLiteral("The page layout does not fit the page: ") + path);

  QPainter painter;
  if (path.isEmpty() || !painter.begin(&writer)) return fail(QStringLiteral("Cannot write the file ") + path);
  const bool drawn = render(painter, writer);
  if (!painter.end() || !drawn) return fail(QStringLiteral("Cannot write the file ") + path);
  if (!file.commit()) return fail(QStringLiteral("Cannot write the file ") + file.error());
  return true;
}

bool Report::print(QPagedPaintDevice& device, QString* error) const {
  QPainter painter;
  if (!painter.begin(&device)) {
    if (error) *error = QStringLiteral("Cannot draw the report on its device");
    return false;
  }
  const bool drawn = render(painter, device);
  if (!painter.end() || !drawn) {
    if (error) *error = QStringLiteral("Cannot draw the report on its device");
    return false;
  }
  return true;
}

QPageLayout Report::pageLayout() const { return QPageLayout(pageSize, orientation, marginsMm, QPageLayout::Millimeter); }

Report Report::withRows(RowSource& rows) const {
  Report streamed = *this;
  streamed.entries_.clear();
  streamed.rows_ = 0;
  streamed.source = [&rows](Sink& sink) {
    rows.rewind();
    QStringList cells;
    while (rows.next(cells)) sink.row(cells);
  };
  return streamed;
}

void Report::feed(Sink& sink) const {
  if (source) {
    source(sink);
    return;
  }
  for (const Entry& e : entries_) {
    if (e.isGroup)
      sink.group(e.header, e.footer, e.newPage);
    else
      sink.row(e.cells);
  }
}

bool Report::render(QPainter& painter, QPagedPaintDevice& device) const {
  Renderer renderer(*this, device);
  // First pass: the pages counted, so that every page can say "Page n of m".
  Pager count(*this, renderer, device, nullptr, 0);
  feed(count);
  count.finish();
  Pager draw(*this, renderer, device, &painter, count.pages());
  feed(draw);
  draw.finish();
  return draw.ok();
}

}  // namespace vh::report
