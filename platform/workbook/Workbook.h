// The workbook layer: ".XLS" (Excel 97, BIFF8) and ".XLSX" workbooks through our own readers,
// behind one model of sheets by index and cells by reference.
#pragma once

#include <QIODevice>
#include <QString>

#include <memory>
#include <stdexcept>

namespace vh::workbook {

// Every failure of the layer, with a message naming the file and, where known, sheet and cell.
class WorkbookError : public std::runtime_error {
 public:
  explicit WorkbookError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Excel 97 (BIFF8, ".XLS") or Excel 2007 (".XLSX"): only an extension that reads ".XLS" once
// upper-cased is opened as Excel 97; every other one as Excel 2007.
enum class Version { Excel97, Excel2007 };
Version VersionForFile(const QString& fileName);

// What one file may cost the readers, so that no damaged or crafted file can exhaust the run. The
// defaults hold for every caller that names none; they are far above what real hub files need.
struct WorkbookLimits {
  // An XLSX part may inflate to this many times the size of the whole file...
  int inflateRatio = 100;
  // ...but small files may always inflate this far...
  qint64 minPartBytes = qint64(16) << 20;
  // ...and no part (nor an XLS workbook stream) beyond this, whatever the file's size.
  qint64 maxPartBytes = qint64(512) << 20;
  // The longest text one cell may hold (what spreadsheet programs themselves allow).
  int maxCellChars = 32767;
  // The most memory an XLSX part may hold at once while it is read, whatever its structure: the
  // XML elements open around the place being read and, in a sheet, the cells of the row read.
  qint64 maxHeldBytes = qint64(64) << 20;
};

enum class CellType { Empty, Text, Number, Date, Boolean, Error };

// One cell as read. Text cells keep their text; number, date and boolean cells carry number and
// its text (a date cell as a day serial number counted from 30 December 1899, whatever date
// system the workbook uses; a formula cell as its cached result).
struct Cell {
  CellType type = CellType::Empty;
  QString text;
  double number = 0;
  // A formula cell whose file stores no result (as programs that write formulas without
  // computing them leave it): empty, but its value is unknown, not blank.
  bool formulaWithoutValue = false;
  bool isEmpty() const { return type == CellType::Empty; }
};

// A number as cell text: whole numbers without a point, others with up to 15 significant digits.
QString NumberText(double value);

// Column letters ("A", "Z", "AA") to a 0-based column; -1 when the text is not a column
// reference (empty, not letters only, or beyond the last column "XFD").
int ColumnIndex(const QString& letters);
QString ColumnLetters(int column);
// "B12" to a 1-based row and 0-based column; false when it is not a cell reference.
bool ParseCellReference(const QString& reference, int& row, int& column);

class Sheet {
 public:
  virtual ~Sheet() = default;
  virtual QString name() const = 0;
  // A sheet is read as it is asked for, row by row from the top; a row before the one read last
  // starts a new reading. Damage is refused where the reading meets it: the cells given out before
  // stay what they were, and the sheet stays refused however it is asked again. A caller that must
  // know the sheet sound before it uses a row reads it to its end first (lastRow, or nextRow to 0).

  // The last row that holds a cell with a value (1-based), found from the cells themselves, never
  // from what the file claims about its size; 0 for an empty sheet. Reads the sheet to its end.
  virtual int lastRow() = 0;
  // The cell at a 1-based row and 0-based column; an empty cell where the sheet has none.
  virtual Cell cell(int row, int column) = 0;
  // The first row below `row` that holds a cell with a value; 0 when none is left, once the sheet
  // was read to its end.
  virtual int nextRow(int row) = 0;
  // How much of the sheet the reading has gone through, 0 to 100: what a progress bar can follow
  // without a reading that only counts the rows.
  virtual int percentRead() const = 0;

  // By reference ("B12"); a reference that is not one raises WorkbookError.
  Cell cellAt(const QString& reference);
  QString cellText(const QString& reference) { return cellAt(reference).text; }
  // The cell's number: a number, date or boolean cell's value, or a text cell's text when it
  // reads as a number. An empty cell or other text raises WorkbookError naming the cell.
  double cellNumber(const QString& reference);

 protected:
  QString fileName_;
  friend class Workbook;
};

class Workbook {
 public:
  virtual ~Workbook() = default;
  // Opens and reads the workbook's directory (sheets, strings, styles); a file that is not a
  // workbook of that version, a damaged or a password-protected one raises WorkbookError.
  static std::unique_ptr<Workbook> open(const QString& fileName, Version version, const WorkbookLimits& limits = {});
  static std::unique_ptr<Workbook> open(const QString& fileName) { return open(fileName, VersionForFile(fileName)); }
  // The same from a file already open (a random-access device), read from its start: the workbook
  // keeps the device for as long as its sheets are read, and never opens anything by a name;
  // fileName names the file in messages.
  static std::unique_ptr<Workbook> open(std::unique_ptr<QIODevice> file, const QString& fileName, Version version,
                                        const WorkbookLimits& limits = {});

  const QString& fileName() const { return fileName_; }
  virtual int sheetCount() const = 0;
  // The sheet by 0-based index; an index the workbook does not have raises WorkbookError.
  virtual Sheet& sheet(int index) = 0;
  // Whether the workbook counts its dates from 1 January 1904.
  virtual bool dates1904() const = 0;

 protected:
  QString fileName_;
};

}  // namespace vh::workbook
