// An XLSX package read through the same guards as the XLSX reader, for the template writer: the
// zip directory checked, every part inflated within the file's limits with its size and checksum
// checked, and its XML streamed so that every loop over a part ends on the first error.
#pragma once

#include <QString>
#include <QXmlStreamReader>

#include <memory>

#include "platform/workbook/Workbook.h"

namespace vh::workbook {

class XlsxPackage {
 public:
  // A file that is not a zip package, or whose directory is damaged or beyond the limits, raises
  // WorkbookError naming the file.
  XlsxPackage(const QString& fileName, const WorkbookLimits& limits);
  ~XlsxPackage();
  XlsxPackage(const XlsxPackage&) = delete;
  XlsxPackage& operator=(const XlsxPackage&) = delete;

  // Whether the package holds the part (its name matched without regard to letter case).
  bool has(const QString& part) const;
  // Inflates the whole part: a missing, damaged, oversized or short part, or a wrong checksum,
  // raises WorkbookError naming the file and the part.
  void check(const QString& part);

  // One part's XML token by token. next() gives EndDocument only once the whole part was read
  // and found right; any damage (inflate, size, checksum, XML) raises WorkbookError from next().
  class Xml {
   public:
    Xml(XlsxPackage& package, const QString& part);
    ~Xml();
    QXmlStreamReader::TokenType next();
    // The parser, to look at the current token; set its namespace processing before next().
    QXmlStreamReader& reader();
    // Passes over the current start element and all it holds.
    void skip();
    [[noreturn]] void fail(const QString& what) const;

   private:
    struct Impl;
    std::unique_ptr<Impl> d;
  };

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vh::workbook
