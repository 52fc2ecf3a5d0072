// The two readers behind Workbook::open, and limits both keep to.
#pragma once

#include <QDate>
#include <QIODevice>
#include <QString>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vh::workbook {

class Workbook;
struct WorkbookLimits;

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
// Day 0 of the serial numbers both readers give dates in; a 1904 workbook's serials are moved
// by this many days onto that count.
inline const QDate kSerialDayZero{1899, 12, 30};
inline constexpr int k1904Offset = 1462;

// Texts kept in one buffer (shared strings, a sheet's own texts): a million short texts cost their
// characters and four bytes each, not an object apiece.
class TextTable {
 public:
  // The new text's index; std::length_error past what the four-byte offsets can address.
  quint32 add(const QString& s) {
    if (chars_.size() + s.size() > std::numeric_limits<qint32>::max()) throw std::length_error("texts");
    chars_ += s;
    ends_.push_back(static_cast<quint32>(chars_.size()));
    return static_cast<quint32>(ends_.size() - 1);
  }
  qsizetype size() const { return static_cast<qsizetype>(ends_.size()); }
  QString at(qsizetype i) const {
    const quint32 start = i == 0 ? 0 : ends_[i - 1];
    return chars_.mid(start, ends_[i] - start);
  }
  qsizetype length(qsizetype i) const { return ends_[i] - (i == 0 ? 0 : ends_[i - 1]); }
  void reserve(qsizetype n) { ends_.reserve(n); }
  void clear() {
    chars_.clear();
    ends_.clear();
  }

 private:
  QString chars_;
  std::vector<quint32> ends_;
};

// Each reads the open file from its start; the XLSX reader keeps it to read its sheets as they
// are asked for, the XLS reader takes what it needs at once.
std::unique_ptr<Workbook> OpenXlsWorkbook(QIODevice& file, const QString& fileName, const WorkbookLimits& limits);
std::unique_ptr<Workbook> OpenXlsxWorkbook(std::unique_ptr<QIODevice> file, const QString& fileName, const WorkbookLimits& limits);

// Whether a number format shows a date or time: by the file's own format code where it has one,
// else by the built-in id.
bool IsDateFormat(int numFmtId, const QString& formatCode);

}  // namespace vh::workbook
