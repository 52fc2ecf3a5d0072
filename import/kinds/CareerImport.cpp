// The career importers: each data row of a career file becomes one EMP_PROS row (through the
// template, or through the fixed columns of a text or workbook file), with the code lists kept in
// step, the audit rows of the changed fields and the employee's career mark.
#include "import/kinds/CareerImport.h"

#include "core/AuditTrail.h"
#include "core/DateText.h"
#include "core/GlobalFunctions.h"
#include "core/Rounding.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "core/StringRoutines.h"
#include "import/kinds/CareerRules.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

namespace vh {

namespace {

const QString kError = QStringLiteral("ERROR");
const QString kNone = QStringLiteral("NONE");

QString text(db::Dataset& ds, const char* field) { return ds.FieldByName(QLatin1String(field)).AsString(); }

void openIfClosed(db::Dataset& ds) {
  if (!ds.Active()) ds.Open();
}

// With no data module, the audit rows carry an empty user.
QString runUser() { return DataModule1 ? DataModule1->HostUserId() : QString(); }

// The code columns of the template-driven importer, each with its description's field name.
struct CodeColumn {
  const char* column;
  const char* desc;
};
// Each entry pairs a code column with its description column. The template loop matches field
// names against both, and the description lands in Texts under the code column's name.
constexpr CodeColumn kCodeColumns[] = {
    {"DEPARTMENT", "DEPT_DESC"}, {"COST_CENTRE", "COST_DESC"},     {"SECTION", "SECT_DESC"},
    {"CATEGORY", "CATE_DESC"},   {"COMPANY", "COMP_DESC"},         {"OCCUPATION", "OCCP_DESC"},
    {"JOBGRADE", "JOBGRADE_DESC"}, {"DIVISION", "DIVISION_DESC"},  {"JOBLEVEL", "JOBLEVEL_DESC"},
    {"SALARY_SCALE", "SALARY_DESC"}};

// The code lists kept in step by the template-driven importer, in its order.
struct CodeList {
  const char* category;
  const char* column;  // empty: the movement code
};
// Upserts run in this order. The "PRO" entry with no column takes the row's own movement code and
// its CODE_DESC.
constexpr CodeList kCodeLists[] = {{"PRO", ""},         {"DEP", "DEPARTMENT"}, {"CST", "COST_CENTRE"}, {"SEC", "SECTION"},
                                   {"CAT", "CATEGORY"}, {"COM", "COMPANY"},    {"OCU", "OCCUPATION"}, {"JOB", "JOBGRADE"},
                                   {"DIV", "DIVISION"}, {"LVL", "JOBLEVEL"},   {"SAL", "SALARY_SCALE"}};

// A date text of the file as day/month/year, through the template's format (MAPFIELD).
QString dayMonthYear(const QString& format, const QString& value) {
  QString out;
  ToDDMMYYYY(format, value, out);
  return out;
}

// The date of a built text; bad text refuses the row naming the field and the file's value.
QDate careerDate(const CareerRowWork& w, const QString& builtText, const QString& field, const QString& raw) {
  QDate d;
  // A blank value or kEmptyDateText gives a null date without refusal, and the caller decides what
  // a null date means. Any other value that cannot be read, or that reads as null, refuses the
  // row.
  if (!ParseCareerDate(builtText, d) || (d.isNull() && !raw.trimmed().isEmpty() && raw.trimmed() != kEmptyDateText))
    RefuseCareer(w.EmpNo, QStringLiteral("Invalid date"), field, raw);
  return d;
}

// The employee's hire date bounds his career: a movement before it is refused.
void checkAgainstHire(const CareerRowWork& w, db::Dataset& emp) {
  // A missing hire date skips the check. The test is strict, so a movement on the hire date itself
  // is accepted.
  const QDate hired = emp.FieldByName(QStringLiteral("HIRED_DATE")).AsDate();
  if (hired.isValid() && w.Progression.isValid() && w.Progression < hired)
    RefuseCareer(w.EmpNo, QStringLiteral("Career row dated before the hire date ") + CareerDateText(hired),
                 QStringLiteral("PROGRESSION_DATE"), w.ProgressionRaw);
}

// A template value into a career column: numbers and dates read by our own rules, texts checked
// against the column's width by the dataset.
void setCareerColumn(const CareerRowWork& w, db::Field& f, const QString& value) {
  // All numeric column types are validated by ParseAmount. An Integer column still receives the
  // trimmed text, not the parsed amount, and a blank value clears other numeric columns to null. A
  // text the dataset rejects becomes a refusal that names the column.
  switch (f.DataType()) {
    case db::FieldType::Money:
    case db::FieldType::Float:
    case db::FieldType::Numeric:
    case db::FieldType::Integer: {
      Currency amount;
      if (!ParseAmount(value, amount)) RefuseCareer(w.EmpNo, QStringLiteral("Invalid amount"), f.FieldName(), value);
      if (f.DataType() == db::FieldType::Integer) f.SetAsString(value.trimmed());
      else if (value.trimmed().isEmpty()) f.Clear();
      else f.SetAsCurrency(amount);
      break;
    }
    case db::FieldType::Date: {
      QDate d;
      if (!ParseCareerDate(value, d)) RefuseCareer(w.EmpNo, QStringLiteral("Invalid date"), f.FieldName(), value);
      f.SetAsDate(d);
      break;
    }
    default:
      try {
        f.SetAsString(value);
      } catch (const db::DbError& e) {
        RefuseCareer(w.EmpNo, e.message(), f.FieldName(), value);
      }
  }
}

// The template's columns as the copy will write them: a column the table lacks, a number or date
// it cannot read, a text wider than its column refuse the row before anything is written.
void precheckTemplateColumns(const CareerRowWork& w, TemplateRows& rows, db::Table& career) {
  // The same names are skipped here as in the writing loop of ImportCareerByTemplate, plus
  // PAY_EFFECTIVE_DATE and empty values. So what passes here is what that loop will write.
  for (const TemplateRow& r : rows.rows()) {
    const QString& name = r.FieldName;
    if (name.contains(QStringLiteral("_DESC")) || name == u"CODE" || name == u"DUMMY" || name == u"EMP_CODE" ||
        name == u"PROGRESSION_DATE" || name == u"PAY_EFFECTIVE_DATE" || r.Value.isEmpty())
      continue;
    db::Field* f = career.FindField(name);
    // RefuseCareer throws, so f is never null past this line.
    if (!f) RefuseCareer(w.EmpNo, QStringLiteral("Field not found in EMP_PROS"), name, r.Value);
    Currency amount;
    QDate d;
    switch (f->DataType()) {
      case db::FieldType::Money:
      case db::FieldType::Float:
      case db::FieldType::Numeric:
      case db::FieldType::Integer:
        if (!ParseAmount(r.Value, amount)) RefuseCareer(w.EmpNo, QStringLiteral("Invalid amount"), name, r.Value);
        // Only NEW_SALARY is checked for sign; other numeric columns may be negative.
        if (name == u"NEW_SALARY" && amount < Currency()) RefuseCareer(w.EmpNo, QStringLiteral("Negative wage"), name, r.Value);
        break;
      case db::FieldType::Date:
        if (!ParseCareerDate(r.Value, d)) RefuseCareer(w.EmpNo, QStringLiteral("Invalid date"), name, r.Value);
        break;
      case db::FieldType::Text:
        // A size of 0 leaves the text's length unchecked.
        if (f->Size() > 0 && r.Value.size() > f->Size())
          RefuseCareer(w.EmpNo, QStringLiteral("Value longer than %1 characters").arg(f->Size()), name, r.Value);
        break;
      default:
        break;
    }
  }
}

// The audited columns as they stand before the row is changed (nothing for a new row).
void rememberAudited(CareerRowWork& w, db::Dataset& career, bool isNew) {
  // The map is cleared for each row, so a new row leaves nothing from the previous row.
  w.Before.clear();
  if (isNew) return;
  for (const AuditedCareerField& a : kAuditedCareerFields)
    w.Before[QLatin1String(a.column)] = career.FieldByName(QLatin1String(a.column)).Value();
}

// The career row's audit rows, written together.
void auditCareerRow(ImportSession& f, CareerRowWork& w) {
  db::Table& career = f.AdsTableCareer;
  openIfClosed(f.TableUserAudit);
  AuditRows audit(runUser(), f.TableUserAudit, &f.AdsTableEmp);
  for (const AuditedCareerField& a : kAuditedCareerFields) {
    const QString column = QLatin1String(a.column);
    // NEW_SALARY's before value comes from OldSalary rather than the row. A new row can thus audit
    // the salary of an earlier career row, which CompleteCareerRow looks up.
    QVariant before = column == u"NEW_SALARY" ? QVariant::fromValue(w.OldSalary) : w.Before[column];
    audit.Add(w.Operation, QStringLiteral("CAREER"), QLatin1String(a.auditName), before, career.FieldByName(column).Value());
  }
  audit.Write();
}

// The employee's career mark "C". A second row of the same employee finds it set already, and
// his record is not posted again for it.
void markEmployee(ImportSession& f, const QString& empNo) {
  db::Table& emp = f.AdsTableEmp;
  // The employee cursor is reused when it already sits on this number. An unknown number leaves no
  // mark.
  if (text(emp, "EMP_NO") != empNo && !emp.FindKey({empNo})) return;
  // Already marked: no edit, so repeated rows of one employee post his record only once.
  if (text(emp, "IS_CHG_SOCSO") == u"C") return;
  emp.Edit();
  emp.FieldByName(QStringLiteral("IS_CHG_SOCSO")).SetAsString(QStringLiteral("C"));
  emp.Post();
}

// A second row of one employee and date in a file is reported; it still applies as a later row.
void noteDuplicate(CareerImporter::SeenRows& seen, const CareerRowWork& w, ImportPass pass, QStringList& warnings) {
  // Counts restart whenever the file or the pass changes. Only the second row of one employee and
  // date warns, so three such rows give one warning.
  const QString fileKey = w.FileName + u'|' + ImportPassText(pass);
  if (seen.File != fileKey) {
    seen.Rows.clear();
    seen.File = fileKey;
  }
  if (++seen.Rows[w.EmpNo + u'|' + CareerDateText(w.Progression)] == 2)
    warnings << CareerErrorText(w.EmpNo, QStringLiteral("Duplicate career row of one date in the file"),
                                QStringLiteral("PROGRESSION_DATE"), w.ProgressionRaw);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared pieces

QString CareerErrorText(const QString& EmpNo, const QString& What, const QString& Field, const QString& Value) {
  // Gives, for example, "Employee# E1 Invalid amount FIELD : AMOUNT Value : abc".
  return QStringLiteral("Employee# ") + EmpNo + u' ' + What + QStringLiteral(" FIELD : ") + Field + QStringLiteral(" Value : ") +
         Value;
}

void RefuseCareer(const QString& EmpNo, const QString& What, const QString& Field, const QString& Value) {
  // Always throws, so code after a RefuseCareer call only runs when the checked value was good.
  throw CareerRefusal(CareerErrorText(EmpNo, What, Field, Value));
}

void CancelCareerEdits(ImportSession& f) {
  // A failed unit may leave a dataset mid-edit or mid-insert. Those buffers are cancelled so the
  // next row starts clean; datasets in any other state are left alone.
  for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&f.AdsTableCareer, &f.AdsTableEmp, &f.TableUserAudit,
                                                             &f.AdsTableCode, &f.AdsTableEmploymt, &f.AdsTableEmpBank,
                                                             &f.AdsQueryDel_EmpALW, &f.wwTablecost})
    if (ds->State() == db::DatasetState::Edit || ds->State() == db::DatasetState::Insert) ds->Cancel();
}

namespace {

// The error rows a unit wrote belong to the run's report, not to its data: they are read before
// the unit is rolled back and written again after it.
struct ReportRows {
  QString table;
  QStringList columns;
  std::vector<std::vector<QVariant>> rows;
};

const QStringList kReportTables = {QStringLiteral("ERRORLOG"), QStringLiteral("ERRORLOGDETAIL")};

// The last report rows before a unit (-1 for a table the database lacks), through one cached
// statement: a unit per career row and per employee must not cost a dataset.
std::vector<qint64> reportMarks(db::Connection& c) {
  // Without an ERRORLOGDETAIL table its mark is -1, and reportRowsSince skips it.
  const bool detail = c.hasTable(kReportTables[1]);
  const std::vector<QVariant> row =
      c.firstRow(detail ? QStringLiteral("SELECT (SELECT MAX(rowid) FROM ERRORLOG), (SELECT MAX(rowid) FROM ERRORLOGDETAIL)")
                        : QStringLiteral("SELECT (SELECT MAX(rowid) FROM ERRORLOG), -1"));
  // This is called before the unit's try block, so this error reaches RunCareerUnit's caller and
  // the row is not run.
  if (row.size() < 2) throw db::DbError(QStringLiteral("ERRORLOG: no row count"));
  // An empty table gives MAX(rowid) NULL, which reads as 0. Every row written during the unit then
  // has a rowid above the mark and is saved.
  return {row[0].toLongLong(), detail ? row[1].toLongLong() : -1};
}

std::vector<ReportRows> reportRowsSince(db::Connection& c, const std::vector<qint64>& marks) {
  std::vector<ReportRows> saved;
  for (size_t i = 0; i < kReportTables.size() && i < marks.size(); ++i) {
    if (marks[i] < 0) continue;
    ReportRows r{kReportTables[i], {}, {}};
    // Every column of every row added after the mark is read in rowid order; tables with no new
    // rows are left out of the result.
    db::Query q(&c, QStringLiteral("SELECT * FROM %1 WHERE rowid > :MARK ORDER BY rowid").arg(db::quoteIdent(r.table)));
    q.ParamByName(QStringLiteral("MARK"), marks[i]);
    q.Open();
    r.columns = q.FieldNames();
    for (q.First(); !q.Eof(); q.Next()) {
      std::vector<QVariant> values;
      for (int k = 0; k < q.FieldCount(); ++k) values.push_back(q.FieldAt(k).Value());
      r.rows.push_back(std::move(values));
    }
    if (!r.rows.empty()) saved.push_back(std::move(r));
  }
  return saved;
}

// Each saved row is inserted again with its columns bound by position, as P0, P1 and so on.
void writeReportRows(db::Connection& c, const std::vector<ReportRows>& saved) {
  for (const ReportRows& r : saved) {
    QStringList names, params;
    for (int i = 0; i < r.columns.size(); ++i) {
      names << db::quoteIdent(r.columns[i]);
      params << QStringLiteral(":P%1").arg(i);
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(db::quoteIdent(r.table), names.join(u','), params.join(u','));
    for (const auto& row : r.rows) {
      std::map<QString, QVariant> values;
      for (int i = 0; i < static_cast<int>(row.size()); ++i) values[QStringLiteral("P%1").arg(i)] = row[i];
      c.execSql(sql, values);
    }
  }
}

}  // namespace

// The body's own report text, or the failure message, goes to the report as an ERROR after the
// unit. A body that returns a non-empty text is still committed. Returns whether the unit was
// committed.
bool RunCareerUnit(ImportSession& f, const QString& EmpNo, const QString& FileName, const std::function<QString()>& Body) {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  db::Connection& c = DataModule1->AdsConnection1;
  QString report;
  bool kept = false;
  std::vector<ReportRows> written;
  const std::vector<qint64> marks = reportMarks(c);
  {
    // The inner block ends the transaction before writeReportRows runs. This way the error rows
    // re-inserted after a failure are not undone with the unit.
    RowTransaction unit(c);
    try {
      report = Body();
      unit.commit();
      kept = true;
    } catch (const CareerRefusal& r) {
      CancelCareerEdits(f);
      report = r.message();
      // Read while the failed unit is still open, before its work is rolled back.
      written = reportRowsSince(c, marks);
    } catch (const std::exception& e) {
      CancelCareerEdits(f);
      report = QStringLiteral("Employee# ") + EmpNo + QStringLiteral("  ") + FailureText(e);
      written = reportRowsSince(c, marks);
    }
  }
  writeReportRows(c, written);
  if (!report.isEmpty()) f.WriteErrorLog(report, FileName, true, kError);
  return kept;
}

void SetCareerOrder(db::Table& Table, const QString& Fields) {
  // The index list is replaced only when it differs, ignoring case.
  if (Table.IndexFieldNames().compare(Fields, Qt::CaseInsensitive) != 0) Table.setIndexFieldNames(Fields);
}

QString ImportSession::CareerFileName() const { return State.Files.Career; }

void ImportSession::InitCareerDatasets() {
  bindDataset(adsqryCustomSQL);
  // The row is strictly before the given date, so a row on that date itself never counts as the
  // old salary.
  adsqryCustomSQL.SQL = {QStringLiteral("SELECT EMP_CODE,PAY_EFFECTIVE_DATE , NEW_SALARY  FROM EMP_PROS "),
                         QStringLiteral("WHERE EMP_CODE=:EMP_CODE AND PAY_EFFECTIVE_DATE<:DATE"),
                         // The latest earlier row; of two on one date, the one written last.
                         QStringLiteral("ORDER BY EMP_CODE,PAY_EFFECTIVE_DATE DESC, ID DESC LIMIT 1")};
}

// The career table is encrypted on a free-table connection: the import's queries name its password.
void ImportSession::careerPassword(db::Query& Query) {
  db::Connection* c = Query.connection();
  // Only a live connection that is not a dictionary connection gets the table passwords; otherwise
  // the query is left untouched.
  if (c && c->IsConnected() && !c->IsDictionary()) {
    Query.setTablePassword(QStringLiteral("EMP_PROS"), Secrets::queryPassword());
    Query.setTablePassword(QStringLiteral("EMP_PROS_INTF"), Secrets::queryPassword());
  }
}

// ---------------------------------------------------------------------------------------------
// The template-driven importer

void CareerImporter::ImportCareerByTemplate(ImportPass Pass) {
  // Both passes walk the template rows and map their codes. Only the import pass then checks and
  // writes the row.
  TemplateRows& rows = TemplateBuffer(State);
  db::Table& career = Session.AdsTableCareer;
  openIfClosed(career);
  SetCareerOrder(career, kCareerDateOrder);
  const ImportSwitches& sw = State.Switches;
  const QString comId = sw.value(QStringLiteral("COMID"));  // as stored

  CareerRowWork w;
  w.FileName = Session.CareerFileName();
  QString empNoAsRead;
  for (int i = 0; i < rows.count(); ++i) {
    TemplateRow& r = rows.at(i);
    rows.Current = i;
    // Mapping uses the employee number read so far. A coded row placed before EMP_CODE in the
    // template is mapped with an empty number.
    if (!r.Category.isEmpty()) r.Value = MapCode(TrimBoth(empNoAsRead), r.Category, r.Value, QString(), w.FileName);
    const QString& f = r.FieldName;
    const QString& v = r.Value;
    if (f == u"EMP_CODE") {
      empNoAsRead = v;
    } else if (f == u"CODE") {
      w.Code = v;
    } else if (f == u"CODE_DESC") {
      w.CodeDesc = v;
    } else if (f == u"PROGRESSION_DATE") {
      w.ProgressionRaw = v;
      w.ProgressionText = dayMonthYear(r.MapField, v);
    } else if (f == u"PAY_EFFECTIVE_DATE") {
      w.PayEffectiveRaw = v;
      w.PayEffectiveText = dayMonthYear(r.MapField, v);
    } else {
      for (const CodeColumn& c : kCodeColumns) {
        if (f == QLatin1String(c.column)) {
          w.Codes[f] = v;
        } else if (f == QLatin1String(c.desc)) {
          const QString column = QLatin1String(c.column);
          w.Texts[column] = v;
          // Two descriptions also name their code, looked up by description.
          if ((f == u"DEPT_DESC" && r.Category == u"DEP") || (f == u"CATE_DESC" && r.Category == u"CAT"))
            w.Codes[column] = MapCode(TrimBoth(empNoAsRead), r.Category, v, QString(), QStringLiteral("DESC"));
        }
      }
    }
  }
  // The validation pass stops here, so nothing is written for it.
  if (Pass != ImportPass::Import) return;

  w.EmpNo = TrimBoth(empNoAsRead);
  // With no progression date, the pay effective text and raw value stand in for it.
  if (w.ProgressionText.isEmpty()) {
    w.ProgressionText = w.PayEffectiveText;
    w.ProgressionRaw = w.PayEffectiveRaw;
  }
  // The row is checked before anything is written: a refused row costs no rollback.
  db::Table& emp = Session.AdsTableEmp;
  openIfClosed(emp);
  // An unknown employee skips the checks. The unit still runs, so the code lists are updated
  // before it reports the employee as not existing.
  const bool known = emp.FindKey({w.EmpNo});
  bool dropped = false;
  QStringList warnings;
  try {
    if (known) {
      // Customer rules on the two dates.
      const QString customId = sw.value(QStringLiteral("CUSTOMID"));
      // Under SG-INT, a row with both date texts blank is dropped without a report. Its code lists
      // are still upserted in the unit.
      dropped = customId == u"SG-INT" && w.ProgressionText.trimmed().isEmpty() && w.PayEffectiveText.trimmed().isEmpty();
      if (!dropped) {
        w.Progression = careerDate(w, w.ProgressionText, QStringLiteral("PROGRESSION_DATE"), w.ProgressionRaw);
        w.PayEffective = careerDate(w, w.PayEffectiveText, QStringLiteral("PAY_EFFECTIVE_DATE"), w.PayEffectiveRaw);
        // When both dates are valid, both become the later one. Progression on the 10th and pay
        // effective on the 20th give the 20th for both.
        if (customId == u"SALVORY") {
          if (w.Progression.isValid() && w.PayEffective.isValid()) {
            if (w.PayEffective < w.Progression) w.PayEffective = w.Progression;
            else w.Progression = w.PayEffective;
          }
        } else if (comId == u"QUENBY") {
          if (w.Progression.isValid()) w.PayEffective = w.Progression;
          if (w.PayEffective.isValid()) w.Progression = w.PayEffective;
        }
        // A progression date is required after the customer rules; the pay effective date falls
        // back to it.
        if (!w.Progression.isValid())
          RefuseCareer(w.EmpNo, QStringLiteral("Invalid date"), QStringLiteral("PROGRESSION_DATE"), w.ProgressionRaw);
        if (!w.PayEffective.isValid()) w.PayEffective = w.Progression;
        checkAgainstHire(w, emp);
        precheckTemplateColumns(w, rows, career);
      }
    }
  } catch (const CareerRefusal& r) {
    // A row refused here is reported without a unit, so its code lists are not upserted.
    WriteErrorLog(r.message(), w.FileName, true, kError);
    return;
  }
  RunCareerUnit(Session, w.EmpNo, w.FileName, [&]() -> QString {
    // The code lists follow the file's codes, also for a row that is then refused for its employee.
    for (const CodeList& l : kCodeLists) {
      const QString column = QLatin1String(l.column);
      const QString code = column.isEmpty() ? w.Code : w.code(column);
      const QString desc = column.isEmpty() ? w.CodeDesc : w.text(column);
      // An empty code adds nothing to its list.
      if (!code.isEmpty()) Session.UpsertCode(QLatin1String(l.category), code, desc);
    }
    if (!known) return EmployeeNotExistedText(w.EmpNo);
    if (dropped) return QString();
    // Duplicates are counted only for rows that reach the career table.
    noteDuplicate(seen_, w, Pass, warnings);

    const bool found = Session.LocateCareerRow(w.EmpNo, w.Code, w.Progression);
    if (!found) {
      // New rows start with PERCENT 100, DIVISION "NONE" and, where the column exists, IMPORT_YEAR
      // "9999". Template columns may overwrite these below.
      career.Append();
      career.FieldByName(QStringLiteral("EMP_CODE")).SetAsString(w.EmpNo);
      career.FieldByName(QStringLiteral("CODE")).SetAsString(w.Code);
      career.FieldByName(QStringLiteral("PROGRESSION_DATE")).SetAsDate(w.Progression);
      career.FieldByName(QStringLiteral("PERCENT")).SetAsInteger(100);
      career.FieldByName(QStringLiteral("DIVISION")).SetAsString(kNone);
      if (db::Field* year = career.FindField(QStringLiteral("IMPORT_YEAR"))) year->SetAsString(QStringLiteral("9999"));
    } else {
      career.Edit();
    }
    rememberAudited(w, career, !found);
    // The old salary is taken before the template can overwrite NEW_SALARY.
    w.OldSalary = found ? career.FieldByName(QStringLiteral("NEW_SALARY")).AsCurrency() : Currency();

    // The file's other columns, by name.
    for (const TemplateRow& r : rows.rows()) {
      const QString& name = r.FieldName;
      if (name.contains(QStringLiteral("_DESC")) || name == u"CODE" || name == u"DUMMY" || name == u"EMP_CODE" ||
          name == u"PROGRESSION_DATE")
        continue;
      if (name == u"PAY_EFFECTIVE_DATE") {
        // The resolved date is written, even when the file's value was empty or was replaced by a
        // customer rule.
        career.FieldByName(name).SetAsDate(w.PayEffective);
        continue;
      }
      // An empty value leaves the column as it stands.
      if (r.Value.isEmpty()) continue;
      db::Field* field = career.FindField(name);
      if (!field) RefuseCareer(w.EmpNo, QStringLiteral("Field not found in EMP_PROS"), name, r.Value);
      setCareerColumn(w, *field, r.Value);
    }
    markEmployee(Session, w.EmpNo);
    // Under QUENBY the row is posted as the file gives it. No employee codes are filled in, no
    // SALTYPE is set and no audit rows are written.
    if (comId == u"QUENBY") {
      career.Post();
      return QString();
    }
    Session.CompleteCareerRow(w);
    return QString();
  });
  // Warnings are written after the unit, outside its transaction. A duplicate noted in a unit that
  // later failed is still reported.
  for (const QString& warning : warnings) WriteErrorLog(warning, w.FileName, false, QStringLiteral("WARNING"));
}

bool ImportSession::LocateCareerRow(const QString& EmpCode, const QString& Code, const QDate& Date) {
  db::Table& career = AdsTableCareer;
  openIfClosed(career);
  // Any range left on the table would hide rows from FindKey.
  career.CancelRange();
  SetCareerOrder(career, kCareerDateOrder);
  // With this switch, any row of that employee and date matches whatever its code; otherwise the
  // code must match as well.
  if (State.Switches.is(QStringLiteral("CAREERINDEX"), QStringLiteral("EMPCODE;DATE"))) return career.FindKey({EmpCode, Date});
  return career.FindKey({EmpCode, Date, Code});
}

void ImportSession::CompleteCareerRow(CareerRowWork& w) {
  db::Table& career = AdsTableCareer;
  db::Table& emp = AdsTableEmp;
  // An invalid pay effective date is stored as the progression date.
  career.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).SetAsDate(w.PayEffective.isValid() ? w.PayEffective : w.Progression);
  static const CodePair fills[] = {{"OCCUPATION", "OCCUPATION_CODE"}, {"COMPANY", "COMPANY_CODE"},
                                   {"JOBGRADE", "JOB_GRADE_CODE"},    {"CATEGORY", "CATEGORY_CODE"},
                                   {"COST_CENTRE", "COST_CENTRE_CODE"}, {"DEPARTMENT", "DEPARTMENT_CODE"},
                                   {"SECTION", "SECTION_CODE"}};
  // Only empty career columns are filled from the employee record. An employee that cannot be
  // found leaves them empty.
  if (text(emp, "EMP_NO") == w.EmpNo || emp.FindKey({w.EmpNo}))
    for (const CodePair& p : fills) {
      db::Field& f = career.FieldByName(QLatin1String(p.career));
      if (f.AsString().isEmpty()) f.SetAsString(text(emp, p.employee));
    }
  career.FieldByName(QStringLiteral("SALTYPE")).SetAsString(QStringLiteral("M"));
  // The state is read before Post. A new row takes its old salary from the latest earlier career
  // row, while an edited row keeps the one read from itself.
  if (career.State() == db::DatasetState::Insert) {
    w.Operation = QStringLiteral("NEW");
    w.OldSalary = GetOldSalary(w.EmpNo, career.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).AsDate());
  } else {
    w.Operation = QStringLiteral("EDIT");
  }
  // Audited before Post, so the after values are the edit buffer's.
  auditCareerRow(*this, w);
  career.Post();
}

// No earlier row gives a zero salary.
Currency ImportSession::GetOldSalary(const QString& EmpCode, const QDate& Date) {
  db::Query& q = adsqryCustomSQL;
  q.Close();
  careerPassword(q);
  q.ParamByName(QStringLiteral("EMP_CODE"), EmpCode);
  q.ParamByName(QStringLiteral("DATE"), Date);
  q.Open();
  const Currency salary = q.IsEmpty() ? Currency() : q.FieldByName(QStringLiteral("NEW_SALARY")).AsCurrency();
  q.Close();
  return salary;
}

// ---------------------------------------------------------------------------------------------
// The fixed-column importers

namespace {

// The working values of a fixed-column row, by the template's field names.
CareerRowWork gatherFixedColumns(TemplateRows& rows, bool sheet) {
  // The sheet also reads company, remarks and reason columns. Only the employee number is trimmed.
  CareerRowWork w;
  w.Code.clear();
  for (const TemplateRow& r : rows.rows()) {
    const QString& f = r.FieldName;
    const QString& v = r.Value;
    if (f == u"EMP_CODE") w.EmpNo = v;
    else if (f == u"CODE") w.Code = v;
    else if (f == u"CODE_DESC") w.CodeDesc = v;
    else if (f == u"PROGRESSION_DATE") w.ProgressionRaw = v;
    else if (f == u"PAY_EFFECTIVE_DATE") w.PayEffectiveRaw = v;
    else if (f == u"NEW_SALARY") w.NewSalary = v;
    else if (f == u"DEPARTMENT") w.Codes[QStringLiteral("DEPARTMENT")] = v;
    else if (f == u"DEPT_DESC") w.Texts[QStringLiteral("DEPARTMENT")] = v;
    else if (f == u"COST_CENTRE") w.Codes[QStringLiteral("COST_CENTRE")] = v;
    else if (f == u"COST_DESC") w.Texts[QStringLiteral("COST_CENTRE")] = v;
    else if (f == u"CATEGORY") w.Codes[QStringLiteral("CATEGORY")] = v;
    else if (f == u"CATE_DESC") w.Texts[QStringLiteral("CATEGORY")] = v;
    else if (f == u"OCCUPATION") w.Codes[QStringLiteral("OCCUPATION")] = v;
    else if (f == u"OCCU_DESC") w.Texts[QStringLiteral("OCCUPATION")] = v;
    else if (sheet && f == u"COMPANY") w.Codes[QStringLiteral("COMPANY")] = v;
    else if (sheet && f == u"COMP_DESC") w.Texts[QStringLiteral("COMPANY")] = v;
    else if (sheet && f == u"REMARKS") w.Remarks = v;
    else if (sheet && f == u"REASON") w.Reasons = v;
  }
  w.EmpNo = TrimBoth(w.EmpNo);
  return w;
}

void importFixedCareerRow(ImportSession& f, CareerImporter::SeenRows& seen, bool sheet) {
  CareerRowWork w = gatherFixedColumns(TemplateBuffer(f.State), sheet);
  w.FileName = f.CareerFileName();
  db::Table& emp = f.AdsTableEmp;
  db::Table& career = f.AdsTableCareer;
  openIfClosed(emp);
  openIfClosed(career);
  // The sheet's own check reports a missing employee itself. For both kinds, an unknown number
  // below is reported without a unit, so no code lists are touched.
  if (sheet && !f.CheckEmployeeExists(w.FileName, w.EmpNo)) return;  // the check wrote its row
  // A career row of a number that is no employee would wait for whoever gets that number.
  if (!emp.FindKey({w.EmpNo})) {
    f.WriteErrorLog(EmployeeNotExistedText(w.EmpNo), w.FileName, true, kError);
    return;
  }
  // The row is checked before anything is written: a refused row costs no rollback.
  Currency salary;
  try {
    if (sheet) {
      // For the sheet, dashes become slashes and the file's pay effective column is replaced by
      // the progression text.
      w.ProgressionRaw.replace(u'-', u'/');
      w.PayEffectiveRaw = w.ProgressionRaw;
    }
    // A blank date text gives a null date here, which the next two checks refuse.
    w.Progression = careerDate(w, w.ProgressionRaw, QStringLiteral("PROGRESSION_DATE"), w.ProgressionRaw);
    w.PayEffective = careerDate(w, w.PayEffectiveRaw, QStringLiteral("PAY_EFFECTIVE_DATE"), w.PayEffectiveRaw);
    if (!w.Progression.isValid()) RefuseCareer(w.EmpNo, QStringLiteral("Invalid date"), QStringLiteral("PROGRESSION_DATE"), w.ProgressionRaw);
    if (!w.PayEffective.isValid())
      RefuseCareer(w.EmpNo, QStringLiteral("Invalid date"), QStringLiteral("PAY_EFFECTIVE_DATE"), w.PayEffectiveRaw);
    if (!ParseAmount(w.NewSalary, salary)) RefuseCareer(w.EmpNo, QStringLiteral("Invalid amount"), QStringLiteral("NEW_SALARY"), w.NewSalary);
    if (salary < Currency()) RefuseCareer(w.EmpNo, QStringLiteral("Negative wage"), QStringLiteral("NEW_SALARY"), w.NewSalary);
    // Rounded to two decimals only after the sign check.
    salary = Currency::fromDouble(RoundDecimals(2, salary.toDouble()));
    checkAgainstHire(w, emp);
  } catch (const CareerRefusal& r) {
    f.WriteErrorLog(r.message(), w.FileName, true, kError);
    return;
  }
  QStringList warnings;
  RunCareerUnit(f, w.EmpNo, w.FileName, [&]() -> QString {
    noteDuplicate(seen, w, ImportPass::Import, warnings);

    // For the sheet both dates come from one text, so either date finds the same row.
    const bool found = f.LocateCareerRow(w.EmpNo, w.Code, sheet ? w.PayEffective : w.Progression);
    if (!found) {
      w.OldSalary = Currency();
      career.Append();
      career.FieldByName(QStringLiteral("EMP_CODE")).SetAsString(w.EmpNo);
      career.FieldByName(QStringLiteral("CODE")).SetAsString(w.Code);
      career.FieldByName(QStringLiteral("PROGRESSION_DATE")).SetAsDate(w.Progression);
      career.FieldByName(QStringLiteral("PERCENT")).SetAsInteger(100);
      // The sheet writes the pay effective date only on a new row; the CSV path writes it on every
      // row below.
      if (sheet) career.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).SetAsDate(w.PayEffective);
    } else {
      career.Edit();
      // Read before NEW_SALARY is overwritten below. A new fixed-column row audits a zero old
      // salary, since no earlier row is looked up.
      w.OldSalary = career.FieldByName(QStringLiteral("NEW_SALARY")).AsCurrency();
    }
    rememberAudited(w, career, !found);
    if (!sheet) career.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).SetAsDate(w.PayEffective);
    else if (db::Field* year = career.FindField(QStringLiteral("IMPORT_YEAR"))) year->SetAsString(QStringLiteral("9999"));

    auto set = [&](const char* column, const QString& value) { career.FieldByName(QLatin1String(column)).SetAsString(value); };
    auto code = [&](const char* column) { return w.code(QLatin1String(column)); };
    auto desc = [&](const char* column) { return w.text(QLatin1String(column)); };
    set("OCCUPATION", code("OCCUPATION"));
    if (sheet) {
      set("REMARKS", w.Remarks);
      set("REASONS", w.Reasons);
    }
    f.UpsertCode(QStringLiteral("PRO"), w.Code, w.CodeDesc);
    f.UpsertCode(QStringLiteral("OCU"), code("OCCUPATION"), desc("OCCUPATION"));
    set("DEPARTMENT", code("DEPARTMENT"));
    f.UpsertCode(QStringLiteral("DEP"), code("DEPARTMENT"), desc("DEPARTMENT"));
    set("COST_CENTRE", code("COST_CENTRE"));
    f.UpsertCode(QStringLiteral("CST"), code("COST_CENTRE"), desc("COST_CENTRE"));
    set("CATEGORY", code("CATEGORY"));
    f.UpsertCode(QStringLiteral("CAT"), code("CATEGORY"), desc("CATEGORY"));
    set("OCCUPATION", code("OCCUPATION"));
    f.UpsertCode(QStringLiteral("OCU"), code("OCCUPATION"), desc("OCCUPATION"));
    // Takes the employee's value when the career column is empty. When noneIsEmpty is set, a
    // column holding "NONE" is treated as empty too.
    auto fromEmployee = [&](const char* column, const char* employeeColumn, bool noneIsEmpty) {
      db::Field& c = career.FieldByName(QLatin1String(column));
      if (c.AsString().isEmpty() || (noneIsEmpty && c.AsString() == kNone)) c.SetAsString(text(emp, employeeColumn));
    };
    if (sheet) {
      set("COMPANY", code("COMPANY"));
      f.UpsertCode(QStringLiteral("COM"), code("COMPANY"), desc("COMPANY"));
      fromEmployee("COMPANY", "COMPANY_CODE", false);
      fromEmployee("SECTION", "SECTION_CODE", false);
      fromEmployee("JOBGRADE", "JOB_GRADE_CODE", false);
    } else {
      set("COMPANY", text(emp, "COMPANY_CODE"));
      fromEmployee("SECTION", "SECTION_CODE", true);
      fromEmployee("JOBGRADE", "JOB_GRADE_CODE", true);
    }
    set("SALTYPE", QStringLiteral("M"));
    career.FieldByName(QStringLiteral("NEW_SALARY")).SetAsCurrency(salary);
    // Decided before Post, while the state still tells insert from edit.
    w.Operation = career.State() == db::DatasetState::Insert ? QStringLiteral("NEW") : QStringLiteral("EDIT");
    auditCareerRow(f, w);
    career.Post();
    // The mark comes after the career row is posted, within the same unit.
    markEmployee(f, w.EmpNo);
    return QString();
  });
  for (const QString& warning : warnings) f.WriteErrorLog(warning, w.FileName, false, QStringLiteral("WARNING"));
}

}  // namespace

// The pass is not looked at, so every call runs the whole fixed-column import.
void CareerImporter::ImportCareerCsvRow(ImportPass) {
  SetCareerOrder(Session.AdsTableCareer, kCareerDateOrder);
  importFixedCareerRow(Session, seen_, false);
}

void CareerImporter::ImportCareerSheetRow(ImportPass Pass) {
  // The sheet's validation pass does nothing.
  if (Pass == ImportPass::Validate) return;
  SetCareerOrder(Session.AdsTableCareer, kCareerDateOrder);
  importFixedCareerRow(Session, seen_, true);
}

}  // namespace vh
