// Fills cells of an ".XLSX" template and saves the whole package under another name: the sheets
// written to are rewritten with their cells merged in, every other part is copied unchanged.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/workbook/Workbook.h"

namespace vh::workbook {

// A save stopped because its caller asked it to stop.
class SaveCancelled : public WorkbookError {
 public:
  using WorkbookError::WorkbookError;
};

// Cells are held in memory until saveAs, compactly (texts once each), so a template can take
// hundreds of thousands of cells. A cell written keeps the style the template gives it (the
// cell's own, else its row's or column's); a date is written as a day serial number, and gets
// the template's date style where its own style does not show a date. Failures, running out of
// memory included, raise WorkbookError naming the file, sheet and cell (or part).
class XlsxTemplateWriter {
 public:
  // Reads the package's directory (its sheets, its date system and its cell styles) and every
  // part whole, within the XLSX reader's limits and with its size and checksum checked. A file
  // that is not an XLSX workbook (an Excel 97 one, a damaged package) raises WorkbookError.
  explicit XlsxTemplateWriter(const QString& templateFile);
  ~XlsxTemplateWriter();
  XlsxTemplateWriter(const XlsxTemplateWriter&) = delete;
  XlsxTemplateWriter& operator=(const XlsxTemplateWriter&) = delete;

  int sheetCount() const;
  QString sheetName(int sheet) const;

  // Sheets by 0-based index, rows 1-based, columns 0-based. A sheet the workbook lacks, a row or
  // column beyond the last one, a text with a control character a workbook cannot hold, or a
  // number that is not finite raise WorkbookError. A later write to a cell replaces an earlier.
  void setText(int sheet, int row, int column, const QString& text);
  void setNumber(int sheet, int row, int column, double value);
  void setDate(int sheet, int row, int column, const QDate& date);
  qint64 cellsWritten() const;

  // Writes the package to target (created, or overwritten); the template file is not changed.
  // A cell written over the one that holds a shared formula, while a cell sharing the formula is
  // not written, refuses the template with WorkbookError naming both cells, before target is made.
  // A large workbook takes seconds to write: keepGoing (when given) is called between pieces of the
  // work a small fraction of a second long each (a run of the cells of a sheet written out of its
  // order sorted or merged, about a megabyte of a sheet's rows written and compressed, a part
  // copied), where the caller may handle its events; false stops the save, removes target and
  // raises SaveCancelled. Cells written in sheet order are saved as they stand, never copied first.
  void saveAs(const QString& target, const std::function<bool()>& keepGoing = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// An XLSX workbook of empty sheets with these names, as a template to be written into.
void WriteBlankXlsx(const QString& fileName, const QStringList& sheetNames);

}  // namespace vh::workbook
