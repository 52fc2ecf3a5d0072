// The template rows of one file kind as the import's in-memory row buffer, the per-field check,
// the list of employees already imported from a file and the reader's row rules.
#include "import/session/TemplateRows.h"

#include <QDate>

#include "core/DateRoutines.h"
#include "core/FormatSettings.h"
#include "core/StringRoutines.h"
#include "import/session/ImportSession.h"
#include "import/session/ImportState.h"
#include "platform/db/Db.h"

namespace vh {

namespace {

// load probes each of these with HasField, while setRows treats all of them as present.
const QStringList kOptionalColumns = {QStringLiteral("VALIDATION_RULE"), QStringLiteral("FORMAT"),
                                      QStringLiteral("FUNCTION_NAME"), QStringLiteral("SUB_GROUP"),
                                      QStringLiteral("STATUS")};

// A missing column yields an empty string instead of failing. This is how the optional columns
// read empty on tables that lack them.
QString text(db::Table& t, const QString& name) {
  db::Field* f = t.FindField(name);
  return f ? f->AsString() : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The buffer

void TemplateRows::load(db::Connection& connection, const QString& kind) {
  db::Table t(&connection, QStringLiteral("IMPORT"));
  // With the index on SECTION;SEQ_NO, the single-value SetRange below selects one kind's rows and
  // walks them in SEQ_NO order.
  t.setIndexFieldNames(QStringLiteral("SECTION;SEQ_NO"));
  t.Open();
  optionalColumns_.clear();
  for (const QString& c : kOptionalColumns)
    if (t.HasField(c)) optionalColumns_ << c;
  valueWidth_ = t.FieldByName(QStringLiteral("VALUE")).Size();
  // A non-positive VALUE size falls back to 50, the same default setRows uses.
  if (valueWidth_ <= 0) valueWidth_ = 50;
  t.SetRange({kind}, {kind});
  std::vector<TemplateRow> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    TemplateRow r;
    r.Section = text(t, QStringLiteral("SECTION"));
    r.SeqNo = t.FieldByName(QStringLiteral("SEQ_NO")).AsFloat();
    r.HrmsField = text(t, QStringLiteral("HRMS_FIELD"));
    r.FieldName = text(t, QStringLiteral("Field Name"));
    r.Type = text(t, QStringLiteral("TYPE"));
    r.Size = static_cast<int>(t.FieldByName(QStringLiteral("SIZE")).AsInteger());
    r.Category = text(t, QStringLiteral("CATEGORY"));
    r.Database = text(t, QStringLiteral("DATABASE"));
    r.MapField = text(t, QStringLiteral("MAPFIELD"));
    r.MapField2 = text(t, QStringLiteral("MAPFIELD2"));
    r.Bool = text(t, QStringLiteral("BOOL"));
    r.RequiredMapcode = text(t, QStringLiteral("REQUIRED_MAPCODE"));
    r.ExcelCol = text(t, QStringLiteral("EXCEL_COL"));
    r.ValidationRule = text(t, QStringLiteral("VALIDATION_RULE"));
    r.Format = text(t, QStringLiteral("FORMAT"));
    r.FunctionName = text(t, QStringLiteral("FUNCTION_NAME"));
    r.SubGroup = text(t, QStringLiteral("SUB_GROUP"));
    r.Status = text(t, QStringLiteral("STATUS"));
    // Role is worked out once per row from FieldName, so later steps branch on an enum rather than
    // comparing names for each cell.
    r.Role = RoleOfField(r.FieldName);
    rows.push_back(std::move(r));
  }
  // kind_ and rows_ are replaced, and Current reset, only after the loop completes.
  kind_ = kind;
  rows_ = std::move(rows);
  Current = 0;
}

void TemplateRows::setRows(const QString& kind, std::vector<TemplateRow> rows, int valueWidth) {
  // Any Role already present in the given rows is overwritten from FieldName, so it always agrees
  // with load.
  for (TemplateRow& r : rows) r.Role = RoleOfField(r.FieldName);
  kind_ = kind;
  rows_ = std::move(rows);
  optionalColumns_ = kOptionalColumns;
  valueWidth_ = valueWidth;
  Current = 0;
}

// This is a linear scan in row order, so with duplicate field names only the first row is ever
// found by name.
int TemplateRows::indexOf(const QString& fieldName) const {
  for (int i = 0; i < count(); ++i)
    if (rows_[i].FieldName == fieldName) return i;
  return -1;
}

QString TemplateRows::value(const QString& fieldName) const {
  const int i = indexOf(fieldName);
  return i < 0 ? QString() : rows_[i].Value;
}

// An out-of-range position yields an empty string, whereas at() would throw.
QString TemplateRows::value(int position) const {
  return position >= 0 && position < count() ? rows_[position].Value : QString();
}

QStringList TemplateRows::values() const {
  QStringList out;
  out.reserve(count());
  for (const TemplateRow& r : rows_) out << r.Value;
  return out;
}

// rows_.at throws std::out_of_range for a bad position. The stored text is cut to valueWidth_.
void TemplateRows::setValue(int position, const QString& value) { rows_.at(position).Value = CutToWidth(value, valueWidth_); }

void TemplateRows::clearValues() {
  for (TemplateRow& r : rows_) r.Value.clear();
}

TemplateRows& TemplateBuffer(ImportRunState& state) {
  if (!state.wwTableImport) state.wwTableImport = std::make_shared<TemplateRows>();
  return *state.wwTableImport;
}

// Names are matched exactly and case-sensitively; both COMPANY and COMPANY_CODE map to Company.
FieldRole RoleOfField(const QString& name) {
  if (name == u"COMPANY" || name == u"COMPANY_CODE") return FieldRole::Company;
  if (name == u"DIVISION_CODE") return FieldRole::Division;
  if (name == u"EMAIL_AC_NO") return FieldRole::EmailAccount;
  if (name == u"STUDENT_ID") return FieldRole::StudentId;
  if (name == u"EMP_NO") return FieldRole::EmpNo;
  if (name == u"LAST_PAYMENT_DATE") return FieldRole::LastPaymentDate;
  if (name == u"CONFIRM_DUE_DATE") return FieldRole::ConfirmDueDate;
  if (name == u"IS_EPF_OLD") return FieldRole::IsEpfOld;
  if (name == u"OCCU_DESC") return FieldRole::OccuDesc;
  return FieldRole::Plain;
}

// ---------------------------------------------------------------------------------------------
// The per-field check

bool IsImportDateText(const QString& text, QDate* date) {
  QDate d;
  if (!TryStrToDate(text, d) || d.year() < 1000) return false;
  // The year must stand in the text in four digits: a two-digit year would be a guess at the century.
  bool fourDigitYear = false;
  const QString t = text.trimmed();
  // The text is split into digit runs, and one run must equal the parsed year exactly. For
  // "05/01/2024" the runs are 05, 01 and 2024, and 2024 matches, so the text passes. "01/01/30"
  // has no four-digit run and fails.
  for (qsizetype i = 0; i < t.size();) {
    if (!t[i].isDigit()) {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < t.size() && t[j].isDigit()) ++j;
    // Any run longer than four digits rejects the whole text, even when the parse succeeded.
    if (j - i > 4) return false;
    if (j - i == 4 && t.mid(i, 4).toInt() == d.year()) fourDigitYear = true;
    i = j;
  }
  if (!fourDigitYear) return false;
  if (date) *date = d;
  return true;
}

FieldCheck CheckFieldValue(const TemplateRow& row, const QString& value, const QString& rowEmpNo, int valueWidth) {
  // Result starts as the value as read, and only the "D" branch below can change it.
  FieldCheck out{value, {}};
  auto error = [&](const QString& text) { out.Errors << QStringLiteral("Employee#") + rowEmpNo + text; };
  const QString& stored = row.Value;
  const bool text = row.Type == u"A";
  // NOTBLANK is checked against the stored text, which has already been trimmed and cut, not
  // against the raw value.
  if (text && stored.isEmpty() && row.ValidationRule == u"NOTBLANK")
    error(QStringLiteral(" Field Name : ") + row.FieldName + QStringLiteral(" Value = null "));

  // A text longer than its column's size (but within the buffer, whose own rule is ValueCutText)
  // is reported; the importer's column decides what becomes of it.
  if (text && row.Size > 0 && row.Size < valueWidth) {
    const QString full = value.trimmed();
    if (full.size() > row.Size && full.size() <= valueWidth)
      error(QStringLiteral(" Value longer than ") + QString::number(row.Size) + QStringLiteral(" characters : ") + full);
  }

  if (stored.isEmpty() || text) return out;
  if (row.Type == u"D") {
    QString v = value;
    // Dashes become slashes, for example "2024-01-05" becomes "2024/01/05".
    v.replace(u'-', u'/');
    if (!row.Format.isEmpty()) {
      // With a Format, it is the stored text that is checked, and Result is set to the slashed
      // text even when that check fails.
      if (!IsDateTextValid(row.Format, stored)) error(QStringLiteral(" Invalid Datetime value : ") + v);
      out.Result = v;
    } else {
      // Without a Format, Result is replaced only on success; a refused date keeps the value as
      // read, dashes included.
      if (!IsImportDateText(v))
        error(QStringLiteral(" Invalid Date value : ") + v);
      else
        out.Result = v;
    }
  } else if (row.Type == u"N") {
    double d;
    if (!TryStrToFloat(stored, d)) error(QStringLiteral(" Invalid floating value : ") + value);
  } else if (row.Type == u"I") {
    int i;
    if (!TryStrToInt(stored, i)) error(QStringLiteral(" Invalid integer value : ") + value);
  }
  return out;
}

QString ValueCutText(const QString& rowEmpNo, const QString& value, int valueWidth) {
  const QString full = value.trimmed();
  // The trimmed length is what is compared, so trailing spaces alone never produce this error.
  if (full.size() <= valueWidth) return QString();
  return QStringLiteral("Employee#") + rowEmpNo + QStringLiteral(" Value longer than ") + QString::number(valueWidth) +
         QStringLiteral(" characters : ") + full + QStringLiteral(" Kept : ") + CutToWidth(full, valueWidth);
}

// ---------------------------------------------------------------------------------------------
// Employees of one read, and the reader's row state

bool IsEmpNoInList(const TEmpNoList& list, const QString& empNo) {
  // This is a linear, exact comparison of EmpNo.
  for (const TEmpNo& e : list)
    if (e.EmpNo == empNo) return true;
  return false;
}

void ResetRowRecord(ImportRunState& state) {
  state.EmpRecord.clear();
  state.RowEmpNo.clear();
  state.RowStudentId.clear();
}

QString CustomerMailMarker(const QString& comId) { return QStringLiteral("@") + comId; }

bool KeepRowForCustomer(ImportRunState& st, const QString& comId, const QString& fieldName, const QString& value,
                        const QString& marker) {
  // keepAsCustomer marks the line as the customer's by setting both ComId2 and RowCompany to
  // comId, then keeps the line.
  auto keepAsCustomer = [&] {
    st.ComId2 = comId;
    st.RowCompany = comId;
    return true;
  };
  // For KVL, ComId2 is cleared first, and a known student id replaces RowEmpNo before the field
  // rules below run.
  if (comId == u"KVL") {
    st.ComId2.clear();
    if (!st.RowStudentId.isEmpty()) st.RowEmpNo = st.RowStudentId;
    if (fieldName == u"EMAIL_AC_NO") {
      if (st.RowEmpNo.startsWith(u'T')) return false;
      if (value.contains(CustomerMailMarker(comId)) && !value.contains(QStringLiteral("-SUB"))) return keepAsCustomer();
      return false;
    }
    if (fieldName == u"EMP_NO") {
      // The student id, when known, is tested instead of the value, and a marker prefix refuses
      // the line.
      const QString& id = st.RowStudentId.isEmpty() ? value : st.RowStudentId;
      if (id.startsWith(marker)) return false;
      return keepAsCustomer();
    }
    // Every other field of a KVL line is kept as the customer's.
    return keepAsCustomer();
  }
  if (comId == u"KTEACHER") {
    if (fieldName == u"EMAIL_AC_NO") {
      if (!st.RowStudentId.isEmpty()) st.RowEmpNo = st.RowStudentId;
      return keepAsCustomer();
    }
    if (fieldName == u"EMP_NO") {
      // With no student id, EMP_NO is kept without setting ComId2 or RowCompany. Any KTEACHER
      // field other than EMAIL_AC_NO or EMP_NO clears ComId2 and refuses the line.
      if (st.RowStudentId.isEmpty()) return true;
      if (st.RowStudentId.startsWith(marker)) return keepAsCustomer();
      st.ComId2.clear();
      return false;
    }
    st.ComId2.clear();
    return false;
  }
  // For any other comId, every line is kept and the state is left untouched.
  return true;
}

// ---------------------------------------------------------------------------------------------
// The screen's operations

void ImportSession::ResetRowRecord() { vh::ResetRowRecord(State); }

bool ImportSession::KeepRowForCustomer(const QString& ComId, const QString& FieldName, const QString& Value,
                                     const QString& Marker) {
  return vh::KeepRowForCustomer(State, ComId, FieldName, Value, Marker);
}

// Checks the value just stored in the current template row; error rows name the line and the
// field, and carry RowFileName.
QString ImportSession::CheckFieldValue(ImportPass /*Pass*/, const QString& Value) {
  TemplateRows& rows = TemplateBuffer(State);
  // If Current does not point at a row, the value is returned unchanged and no error rows are
  // written.
  if (rows.Current < 0 || rows.Current >= rows.count()) return Value;
  const TemplateRow& row = rows.at(rows.Current);
  FieldCheck check = vh::CheckFieldValue(row, Value, State.RowEmpNo, rows.valueWidth());
  // The cut message is placed ahead of the errors CheckFieldValue found, so it is logged first.
  if (const QString cut = ValueCutText(State.RowEmpNo, Value, rows.valueWidth()); !cut.isEmpty()) check.Errors.prepend(cut);
  for (const QString& e : check.Errors)
    WriteErrorLog(e + QStringLiteral(" LINE : ") + QString::number(State.LineNo) + QStringLiteral(" FIELD : ") + row.FieldName,
                  State.RowFileName, false, QStringLiteral("ERROR"));
  // The caller receives Result, which differs from Value only for a "D" column whose dashes were
  // replaced.
  return check.Result;
}

}  // namespace vh
