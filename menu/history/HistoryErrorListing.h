// The error listing of the payroll-history import: the MSG of each ERRORLOG row of the run's
// user, landscape Letter, previewed on the screen (or written to a PDF).
#pragma once

#include <QDateTime>

#include "platform/db/Db.h"
#include "platform/report/Report.h"

namespace vh {

class HistoryErrorRows : public report::RowSource {
 public:
  HistoryErrorRows(db::Connection& connection, const QString& userId);
  void rewind() override;
  bool next(QStringList& cells) override;

 private:
  db::Query query_;
  bool started_ = false;
};

report::Report HistoryErrorListing(const QDateTime& printedAt);

}  // namespace vh
