// The template rows of one file kind (IMPORT rows in SEQ_NO order), kept in memory as the row
// buffer of the import, with the per-field check, the customer row rule and the employee list.
#pragma once

#include <QList>
#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace vh {

namespace db { class Connection; }
struct ImportRunState;

// What the text reader does with a field of this name once it is stored.
enum class FieldRole { Plain, Company, Division, EmailAccount, StudentId, EmpNo, LastPaymentDate, ConfirmDueDate, IsEpfOld, OccuDesc };

// One IMPORT row: one column of the file kind. Value is the current line's cell.
struct TemplateRow {
  QString Section;
  double SeqNo = 0;
  QString HrmsField;
  QString FieldName;       // "Field Name"
  QString Type;            // A, D, N, I, L or S
  int Size = 0;
  QString Value;
  QString Category;
  QString Database;
  QString MapField;
  QString MapField2;
  QString Bool;
  QString RequiredMapcode;
  QString ExcelCol;
  QString ValidationRule;  // optional columns: empty when the table lacks them
  QString Format;
  QString FunctionName;
  QString SubGroup;
  QString Status;
  FieldRole Role = FieldRole::Plain;
};

// The rows of one kind. Readers store a line's cells in them; checks, rules and importers read
// the line back by field name or by position. Nothing is written back to IMPORT: the buffer
// lives for the run, and a reader loads the kind's rows afresh for each file.
class TemplateRows {
 public:
  // Loads the rows whose SECTION is kind, in SEQ_NO order (an earlier kind's rows are dropped).
  void load(db::Connection& connection, const QString& kind);
  // Rows given directly (tests, the benchmark).
  void setRows(const QString& kind, std::vector<TemplateRow> rows, int valueWidth = 50);

  const QString& kind() const { return kind_; }
  int count() const { return static_cast<int>(rows_.size()); }
  bool isEmpty() const { return rows_.empty(); }
  TemplateRow& at(int position) { return rows_.at(position); }
  const TemplateRow& at(int position) const { return rows_.at(position); }
  std::vector<TemplateRow>& rows() { return rows_; }

  // The first row with this "Field Name" (exact); -1 when none.
  int indexOf(const QString& fieldName) const;
  bool has(const QString& fieldName) const { return indexOf(fieldName) >= 0; }
  // The current line's value of a field, by name or by 0-based position; empty when absent.
  QString value(const QString& fieldName) const;
  QString value(int position) const;
  QStringList values() const;

  // Stores a cell, cut to the width of IMPORT's VALUE column as the table stores it.
  void setValue(int position, const QString& value);
  void clearValues();
  int valueWidth() const { return valueWidth_; }

  // Whether IMPORT has the optional column (VALIDATION_RULE, FORMAT, FUNCTION_NAME, SUB_GROUP, STATUS).
  bool hasColumn(const QString& name) const { return optionalColumns_.contains(name.toUpper()); }

  // The row the reader left current for the importers (0 the first, 1 the second). Importers
  // should walk from the first row or look fields up by name.
  int Current = 0;

 private:
  QString kind_;
  std::vector<TemplateRow> rows_;
  QStringList optionalColumns_;
  int valueWidth_ = 50;
};

// The screen's template dataset: the state's buffer, created on first use.
TemplateRows& TemplateBuffer(ImportRunState& state);

// The role of a field name for the text reader.
FieldRole RoleOfField(const QString& fieldName);

// ---------------------------------------------------------------------------------------------
// The per-field check of a value just stored in a template row.

struct FieldCheck {
  QString Result;       // the text to store (for a "D" column "-" becomes "/")
  QStringList Errors;   // error-row texts, in the order found
};
// row.Value holds the stored (trimmed, cut) text and value the field as read; rowEmpNo is the
// employee number known so far for the line; valueWidth the buffer's width. A value beyond the
// buffer is not reported here but by ValueCutText, in both readers.
FieldCheck CheckFieldValue(const TemplateRow& row, const QString& value, const QString& rowEmpNo, int valueWidth);

// The one rule both readers keep for a value longer than the buffer (IMPORT's VALUE column): the
// importers get it cut to the width (CutToWidth, core/StringRoutines.h), and an error row says so. The row's text up to
// its place ("Employee#E2 Value longer than 50 characters : ", the value as read, " Kept : " and
// what the importers get); empty when it fits.
QString ValueCutText(const QString& rowEmpNo, const QString& value, int valueWidth);

// The one rule by which both passes judge a date text of a template field read in the short date
// format: it must read as a date and carry its year in four digits, from 1000 on ("01/01/30",
// "5/1/24" and "05/01/0024" are refused). The date when it passes.
bool IsImportDateText(const QString& text, QDate* date = nullptr);

// ---------------------------------------------------------------------------------------------
// Employees already imported from a file (one list per read).

class TEmpNo {
 public:
  explicit TEmpNo(const QString& empNo) : EmpNo(empNo) {}
  QString EmpNo;
};
using TEmpNoList = QList<TEmpNo>;
bool IsEmpNoInList(const TEmpNoList& list, const QString& empNo);

// ---------------------------------------------------------------------------------------------
// Row state of the reader.

// Empties the employee row record, RowEmpNo and RowStudentId.
void ResetRowRecord(ImportRunState& state);

// The customer row rule: whether a line is kept for the customer ComId; may set RowEmpNo,
// RowCompany and ComId2.
bool KeepRowForCustomer(ImportRunState& state, const QString& comId, const QString& fieldName, const QString& value,
                        const QString& marker);

// The customer's mail-domain marker: the at-sign followed by the customer id.
QString CustomerMailMarker(const QString& comId);

}  // namespace vh
