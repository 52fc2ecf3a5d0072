// The history import's error listing: title, a navy heading, one message per line, a grey footer.
#include "menu/history/HistoryErrorListing.h"

namespace vh {

namespace {
using report::Align;
using report::Font;
using report::Line;
using report::Text;
const QColor kNavy(0, 0, 128);
}  // namespace

// The query opens at once, for the run's user cut to eight characters, and rowid order lists the
// messages in the order they were logged.
HistoryErrorRows::HistoryErrorRows(db::Connection& connection, const QString& userId)
    : query_(&connection, QStringLiteral("SELECT MSG FROM ERRORLOG WHERE USERID = :U ORDER BY rowid")) {
  query_.ParamByName(QStringLiteral("U"), userId.left(8));
  query_.Open();
}

void HistoryErrorRows::rewind() {
  query_.First();
  started_ = false;
}

// The first call after opening or rewind() reads the current row without moving; each later call
// moves on first. At the end it returns false and leaves cells as they were.
bool HistoryErrorRows::next(QStringList& cells) {
  if (started_) query_.Next();
  started_ = true;
  if (query_.Eof()) return false;
  cells = QStringList{query_.FieldAt(0).AsString()};
  return true;
}

report::Report HistoryErrorListing(const QDateTime& printedAt) {
  report::Report r;
  r.pageSize = QPageSize(QPageSize::Letter);
  r.orientation = QPageLayout::Landscape;
  r.marginsMm = QMarginsF(6.35, 6.35, 6.35, 6.35);
  r.documentTitle = QStringLiteral("ERROR LISTING");
  r.title = {Line{{Text{QStringLiteral("ERROR LISTING"), Font{QStringLiteral("Arial"), 12, true, true, kNavy}, Align::Center}}}};
  r.headingFont = Font{QStringLiteral("Arial"), 11, true, true, kNavy};
  r.detailFont = Font{QStringLiteral("Arial"), 8};
  // The single message column spans the landscape Letter width less both margins: 279.4 - 2 × 6.35
  // = 266.7 mm.
  r.columns = {{QStringLiteral("MSG"), 279.4 - 2 * 6.35, Align::Left, true}};
  r.pageHeader = {r.headingLine(), Line::rule(kNavy)};
  const Font foot{QStringLiteral("Arial"), 9, false, false, kNavy};
  Text page{QString(), foot, Align::Right};
  page.pageOfPages = true;
  // The footer is a grey rule over one line holding the print time on the left and the
  // page-of-pages count on the right.
  r.pageFooter = {Line::rule(Qt::gray),
                  Line{{Text{printedAt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), foot, Align::Left, 0, 100}, page}}};
  return r;
}

}  // namespace vh
