// The fixed and one-time allowance import: one EMP_ALW row (or staging EMP_ALW_INTF row) per data
// row, with the code mapping, the closing of open allowances, the checks of the row and its audit.
// Each row is one unit of work: it is written whole (row, closings, audit rows) or not at all.
#include "import/kinds/AllowanceImport.h"


#include <cmath>
#include <stdexcept>

#include "core/AuditTrail.h"
#include "core/CoreErrors.h"
#include "core/DateRoutines.h"
#include "core/DateText.h"
#include "core/FormatSettings.h"
#include "core/GlobalFunctions.h"
#include "core/ServerMod.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/rules/RowChecks.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"
#include "platform/types/Currency.h"

namespace vh {

namespace {

const QString kStaging = QStringLiteral("EMP_ALW_INTF");
const QString kByDateIndex = QStringLiteral("EMP_NO;ALLOW_CODE;STARTDATE");
const QString kByPositionIndex = QStringLiteral("EMP_NO;ALLOW_CODE;START_MTH;START_YEAR;END_MTH;END_YEAR;EFFDATE;ENDDATE");
const QString kError = QStringLiteral("ERROR");

// A row the checks refuse: reported with the row's employee, code and value; nothing is written.
class RowRefused : public std::runtime_error {
 public:
  explicit RowRefused(const QString& m) : std::runtime_error(m.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};

QString rowLabel(const QString& empNo, const QString& code) {
  return QStringLiteral("Employee# ") + empNo + QStringLiteral(" Allowance ") + code;
}

QString refusal(const QString& empNo, const QString& code, const QString& reason, const QString& field, const QString& value) {
  return rowLabel(empNo, code) + u' ' + reason + QStringLiteral(" FIELD : ") + field + QStringLiteral(" Value : ") + value;
}

QString dmy(const QDate& d) { return d.isValid() ? FormatDateText(d, QStringLiteral("DD/MM/YYYY")) : QString(); }

// An amount as its decimal text gives it, never through a binary double: a text that is no plain
// decimal number, beyond the range the payroll stores, or negative refuses the row.
Currency readAmount(const QString& empNo, const QString& code, const QString& text) {
  Currency a;
  bool outOfRange = false;
  if (!ParseAmount(text, a, &outOfRange))
    throw RowRefused(refusal(empNo, code, outOfRange ? QStringLiteral("Amount out of range.") : QStringLiteral("Invalid amount."),
                             QStringLiteral("AMT"), text));
  if (a < Currency()) throw RowRefused(refusal(empNo, code, QStringLiteral("Negative amount."), QStringLiteral("AMT"), text));
  return a;
}

// A row that would edit a stored allowance must carry what the allowance cannot be without: an
// empty start date or amount would blank the stored one.
void refuseBlanking(const QString& empNo, const QString& code, bool hasStart, const QString& startText, bool hasAmount) {
  if (!hasStart)
    throw RowRefused(refusal(empNo, code, QStringLiteral("No start date; the stored allowance is kept."),
                             QStringLiteral("STARTDATE"), startText));
  if (!hasAmount)
    throw RowRefused(refusal(empNo, code, QStringLiteral("No amount; the stored allowance is kept."), QStringLiteral("AMT"), QString()));
}

// The working values of one template-driven row, as the file gives them.
struct AllowanceValues {
  QString EmpNo, AllowCode, StartDate, EffDate, EndDate, Amount, Frequency;
  QString StartMth, StartYear, EndMth, EndYear, PayMonthly;
};

// The row once checked: dates and amount read, the end date computed for a frequency.
struct CheckedAllowance {
  QDate Start, Eff, End;
  bool HasAmount = false;
  Currency Amount;
  qint64 Payments = 0;  // fixed point, four decimals
};

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<QDate> BuiltDate(const QString& text) {
  QDate d;
  if (!TryParseDateText(text.trimmed(), QStringLiteral("DD/MM/YYYY"), d)) return std::nullopt;
  return d;
}

bool EndFromFrequency(const QDate& effective, const QString& frequency, FrequencyEnd& out) {
  double f = 0;
  if (!TryStrToFloat(frequency, f) || !std::isfinite(f) || std::fabs(f) > 1e9) return false;
  out.Payments = static_cast<qint64>(std::llround(f * 10000.0));
  QDate d = effective;
  if (out.Payments == 120000 || out.Payments == 130000) {
    d = IncMonths(999, d);
    out.Payments = 9990000;
  } else {
    d = IncMonths(static_cast<int>(WholePayments(out.Payments)), d);
  }
  out.EndDate = d.isValid() ? d.addDays(-1) : QDate();
  return true;
}

qint64 WholePayments(qint64 p) {
  const qint64 whole = p / 10000, rest = p % 10000;
  if (rest >= 5000) return whole + 1;
  if (rest <= -5000) return whole - 1;
  return whole;
}

bool PeriodsOverlap(const QDate& s1, const QDate& e1, const QDate& s2, const QDate& e2) {
  const bool firstEndsBefore = e1.isValid() && s2.isValid() && e1 < s2;
  const bool secondEndsBefore = e2.isValid() && s1.isValid() && e2 < s1;
  return !firstEndsBefore && !secondEndsBefore;
}

// ---------------------------------------------------------------------------------------------

namespace {

class AllowanceWriter {
 public:
  AllowanceWriter(ImportSession& f, AllowanceImporter& importer, AllowanceImporter::FileRows& file)
      : f_(f), imp_(importer), file_(file), t_(f.AdsTableEmpAllw), rows_(TemplateBuffer(f.State)) {}

  void templateRow(bool customer);
  void positionRow(const QString& kind);

 private:
  ImportSession& f_;
  AllowanceImporter& imp_;
  AllowanceImporter::FileRows& file_;  // what the importer keeps of its file's rows
  db::Table& t_;
  TemplateRows& rows_;

  QString fileName() const {
    const FileSetNames& files = f_.State.Files;
    return QString(rows_.kind() == u"EMP_ALW_PAY" ? files.OneTimeAllowance : files.FixedAllowance).remove(u'"');
  }
  bool staging() const { return t_.TableName.compare(kStaging, Qt::CaseInsensitive) == 0; }
  void openTables();
  AllowanceValues gather();
  CheckedAllowance check(AllowanceValues& v);
  bool employeeKnown(const QString& empNo);
  bool storedAllowance(const QString& empNo, const QString& code);
  void setText(const char* column, const QString& value) { t_.FieldByName(QString::fromLatin1(column)).SetAsString(value); }
  void setDate(const char* column, const QDate& d) { t_.FieldByName(QString::fromLatin1(column)).SetAsDate(d); }
  void setAmount(const CheckedAllowance& c) {
    db::Field& amt = t_.FieldByName(QStringLiteral("AMT"));
    if (c.HasAmount) amt.SetAsCurrency(c.Amount);
    else amt.Clear();
  }
  void refuseOverlap(const QString& empNo, const QString& code, const QDate& start, const QDate& end);
  void audit(const QStringList& fields);
  void refused(const QString& text);
  void failed(const QString& empNo, const QString& code, const QString& failure);
  void noteStagedRefusal(const QString& empNo);
  template <class Body>
  void unit(const QString& empNo, const QString& code, Body body);
};

void AllowanceWriter::openTables() {
  for (db::Table* t : {&t_, &f_.TableUserAudit, &f_.AdsTableEmp})
    if (!t->Active()) t->Open();
  if (f_.AdsTableEmp.IndexFieldNames() != u"EMP_NO") f_.AdsTableEmp.setIndexFieldNames(QStringLiteral("EMP_NO"));
}

// The template rows by "Field Name"; RowValues holds them in slots 1 to 12.
AllowanceValues AllowanceWriter::gather() {
  ImportRunState& st = f_.State;
  st.RowValues = QStringList(kRowValueSlots, QString());
  AllowanceValues v;
  for (int i = 0; i < rows_.count(); ++i) {
    const TemplateRow& r = rows_.at(i);
    const QString& n = r.FieldName;
    if (n == u"EMP_NO") v.EmpNo = r.Value;
    else if (n == u"ALLOW_CODE")
      v.AllowCode = r.Category.isEmpty() ? r.Value
                                         : f_.MapAllowanceCode(QString(), v.EmpNo, QStringLiteral("PAY"), r.Value, QStringLiteral("CODE"));
    else if (n == u"STARTDATE") v.StartDate = r.Value;
    else if (n == u"EFFDATE") v.EffDate = r.Value;
    else if (n == u"ENDDATE") v.EndDate = r.Value;
    else if (n == u"AMT") v.Amount = r.Value;
    else if (n == u"FREQUENCY") v.Frequency = r.Value;
    else if (n == u"START_MTH") v.StartMth = r.Value;
    else if (n == u"START_YEAR") v.StartYear = r.Value;
    else if (n == u"END_MTH") v.EndMth = r.Value;
    else if (n == u"END_YEAR") v.EndYear = r.Value;
    else if (n == u"IS_PAY_MONTHLY") v.PayMonthly = r.Value;
  }
  if (v.EffDate.isEmpty()) v.EffDate = v.StartDate;
  if (v.PayMonthly.isEmpty()) v.PayMonthly = QStringLiteral("T");
  int s = 1;
  for (const QString* p : {&v.EmpNo, &v.AllowCode, &v.StartDate, &v.EffDate, &v.EndDate, &v.Amount, &v.Frequency, &v.StartMth,
                           &v.StartYear, &v.EndMth, &v.EndYear, &v.PayMonthly})
    st.RowValues[s++] = *p;
  return v;
}

// Dates as the file gives them (the short date format), the amount, the frequency's end date.
CheckedAllowance AllowanceWriter::check(AllowanceValues& v) {
  CheckedAllowance c;
  auto date = [&](const QString& text, const char* field) {
    QDate d;
    if (text.trimmed().isEmpty()) return d;
    if (!TryStrToDate(text, d)) throw RowRefused(refusal(v.EmpNo, v.AllowCode, QStringLiteral("Invalid date."), QString::fromLatin1(field), text));
    // A two-digit year would be a guess at the century.
    if (!IsImportDateText(text))
      throw RowRefused(refusal(v.EmpNo, v.AllowCode, QStringLiteral("A year must have four digits."), QString::fromLatin1(field), text));
    return d;
  };
  c.Start = date(v.StartDate, "STARTDATE");
  c.Eff = date(v.EffDate, "EFFDATE");
  c.End = date(v.EndDate, "ENDDATE");
  if (!v.Amount.trimmed().isEmpty()) {
    c.Amount = readAmount(v.EmpNo, v.AllowCode, v.Amount);
    c.HasAmount = true;
  }
  if (f_.State.ComId == u"ZORA" && !v.Frequency.isEmpty()) {
    if (!c.Eff.isValid())
      throw RowRefused(refusal(v.EmpNo, v.AllowCode, QStringLiteral("A frequency needs an effective date."), QStringLiteral("EFFDATE"), v.EffDate));
    FrequencyEnd fe;
    if (!EndFromFrequency(c.Eff, v.Frequency, fe))
      throw RowRefused(refusal(v.EmpNo, v.AllowCode, QStringLiteral("Invalid frequency."), QStringLiteral("FREQUENCY"), v.Frequency));
    c.End = fe.EndDate;
    c.Payments = fe.Payments;
    v.EndDate = dmy(c.End);
    c.Eff = c.Start;
    v.EffDate = v.StartDate;
  }
  // The month and year columns are part of the allowance's key: a year has four digits.
  for (const auto& [text, field] : {std::pair{&v.StartYear, "START_YEAR"}, std::pair{&v.EndYear, "END_YEAR"}})
    if (!text->trimmed().isEmpty() && !IsFourDigitYear(*text))
      throw RowRefused(refusal(v.EmpNo, v.AllowCode, QStringLiteral("A year must have four digits."), QString::fromLatin1(field), *text));
  if (c.Start.isValid() && c.End.isValid() && c.End < c.Start)
    throw RowRefused(refusal(v.EmpNo, v.AllowCode, QStringLiteral("End date before start date ") + dmy(c.Start) + u'.',
                             QStringLiteral("ENDDATE"), dmy(c.End)));
  return c;
}

// The audit rows name the row's own employee: the employee dataset stands on him.
bool AllowanceWriter::employeeKnown(const QString& empNo) {
  return !empNo.trimmed().isEmpty() && f_.AdsTableEmp.FindKey({empNo});
}

bool AllowanceWriter::storedAllowance(const QString& empNo, const QString& code) {
  db::Query q(t_.connection(), QStringLiteral("SELECT 1 FROM EMP_ALW WHERE EMP_NO=:E AND ALLOW_CODE=:C LIMIT 1"));
  q.ParamByName(QStringLiteral("E"), empNo);
  q.ParamByName(QStringLiteral("C"), code);
  q.Open();
  return !q.Eof();
}

// Another row of the employee and code whose period shares a day with this one would pay twice.
void AllowanceWriter::refuseOverlap(const QString& empNo, const QString& code, const QDate& start, const QDate& end) {
  const qint64 self = t_.State() == db::DatasetState::Edit ? t_.FieldByName(QStringLiteral("ID")).AsInteger() : -1;
  db::Query q(t_.connection(), QStringLiteral("SELECT ID, STARTDATE, ENDDATE FROM ") + (staging() ? kStaging : QStringLiteral("EMP_ALW")) +
                                    QStringLiteral(" WHERE EMP_NO=:E AND ALLOW_CODE=:C"));
  q.ParamByName(QStringLiteral("E"), empNo);
  q.ParamByName(QStringLiteral("C"), code);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    if (q.FieldByName(QStringLiteral("ID")).AsInteger() == self) continue;
    const QDate s = q.FieldByName(QStringLiteral("STARTDATE")).AsDate(), e = q.FieldByName(QStringLiteral("ENDDATE")).AsDate();
    if (PeriodsOverlap(start, end, s, e))
      throw RowRefused(refusal(empNo, code,
                               QStringLiteral("Period overlaps the allowance from ") + dmy(s) + QStringLiteral(" to ") +
                                   (e.isValid() ? dmy(e) : QStringLiteral("(open)")) + u'.',
                               QStringLiteral("STARTDATE"), dmy(start) + QStringLiteral(" - ") + dmy(end)));
  }
}

void AllowanceWriter::audit(const QStringList& fields) {
  const bool isNew = t_.State() == db::DatasetState::Insert;
  const QString op = isNew ? QStringLiteral("NEW") : QStringLiteral("EDIT");
  const QString user = DataModule1 ? DataModule1->HostUserId() : QString();
  for (const QString& name : fields) {
    db::Field& fld = t_.FieldByName(name);
    WriteAuditTrail(user, op, QString::fromLatin1(kAllowanceAuditTable), name, isNew ? QVariant(QString()) : fld.OldValue(), fld.Value(),
                    f_.TableUserAudit, &f_.AdsTableEmp);
  }
}

void AllowanceWriter::refused(const QString& text) { f_.WriteErrorLog(text, fileName(), true, kError); }

void AllowanceWriter::failed(const QString& empNo, const QString& code, const QString& failure) {
  f_.WriteErrorLog(rowLabel(empNo, code) + QStringLiteral("  ") + failure, fileName(), true, kError);
}

// A staged employee whose file row was refused would lose that allowance in the replace.
void AllowanceWriter::noteStagedRefusal(const QString& empNo) {
  if (staging() && !empNo.isEmpty()) f_.State.AlwStagingRefused[empNo] = f_.State.FileLoopId;
}

// One row's unit of work: on any failure the pending records are given up, everything the row
// wrote (closings and audit rows included) is rolled back, and the row is reported.
template <class Body>
void AllowanceWriter::unit(const QString& empNo, const QString& code, Body body) {
  auto cancelPending = [&] {
    for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&t_, &f_.TableUserAudit})
      if (ds->State() == db::DatasetState::Edit || ds->State() == db::DatasetState::Insert) ds->Cancel();
  };
  try {
    RowTransaction tx(*t_.connection());
    try {
      body();
    } catch (...) {
      cancelPending();
      throw;
    }
    tx.commit();
  } catch (const RowRefused& r) {
    noteStagedRefusal(empNo);
    refused(r.text());
  } catch (const std::exception& e) {
    noteStagedRefusal(empNo);
    failed(empNo, code, FailureText(e));
  }
}

void AllowanceWriter::templateRow(bool customer) {
  openTables();
  AllowanceValues v;
  CheckedAllowance c;
  try {
    v = gather();
    // The customer's rows without a start date or an amount are not allowances of the file.
    if (customer && f_.State.ComId == u"ZORA" && (v.StartDate.isEmpty() || v.Amount.isEmpty())) return;
    if (!employeeKnown(v.EmpNo)) throw RowRefused(rowLabel(v.EmpNo, v.AllowCode) + QStringLiteral(" Employee not existed! FIELD : EMP_NO Value : ") + v.EmpNo);
    c = check(v);
  } catch (const RowRefused& r) {
    noteStagedRefusal(v.EmpNo);
    refused(r.text());
    return;
  }
  unit(v.EmpNo, v.AllowCode, [&] {
    if (staging()) {
      // The staged rows replace the employee's stored rows of the code.
      if ((!c.Start.isValid() || !c.HasAmount) && storedAllowance(v.EmpNo, v.AllowCode))
        refuseBlanking(v.EmpNo, v.AllowCode, c.Start.isValid(), v.StartDate, c.HasAmount);
      t_.Append();
      setText("EMP_NO", v.EmpNo);
      setText("ALLOW_CODE", v.AllowCode);
    } else if (imp_.FindAllowanceRow(v.EmpNo, v.AllowCode, c.Start)) {
      refuseBlanking(v.EmpNo, v.AllowCode, c.Start.isValid(), v.StartDate, c.HasAmount);
      t_.Edit();
    } else {
      if (!customer && f_.State.EmpAlwEndDate && c.Eff.isValid()) imp_.EndOpenAllowances(v.EmpNo, v.AllowCode, c.Eff);
      t_.Append();
      setText("EMP_NO", v.EmpNo);
      setText("ALLOW_CODE", v.AllowCode);
    }
    setText("IS_PAY_MONTHLY", v.PayMonthly);
    setDate("STARTDATE", c.Start);
    setDate("EFFDATE", c.Eff);
    setDate("ENDDATE", c.End);
    setText("IS_PCB", QStringLiteral("A"));
    setAmount(c);
    t_.FieldByName(QStringLiteral("REPAYMENT_TIMES")).SetAsInteger(WholePayments(c.Payments));
    if (customer) setText("FREQ", v.Frequency);
    setText("START_MTH", v.StartMth);
    setText("START_YEAR", v.StartYear);
    setText("END_MTH", v.EndMth);
    setText("END_YEAR", v.EndYear);
    refuseOverlap(t_.FieldByName(QStringLiteral("EMP_NO")).AsString(), t_.FieldByName(QStringLiteral("ALLOW_CODE")).AsString(), c.Start, c.End);
    audit({QStringLiteral("ALLOW_CODE"), QStringLiteral("STARTDATE"), QStringLiteral("EFFDATE"), QStringLiteral("ENDDATE"),
           QStringLiteral("AMT"), QStringLiteral("START_MTH"), QStringLiteral("START_YEAR"), QStringLiteral("END_MTH"),
           QStringLiteral("END_YEAR")});
    t_.Post();
  });
}

void AllowanceWriter::positionRow(const QString& kind) {
  openTables();
  ImportRunState& st = f_.State;
  if (t_.IndexFieldNames() != kByPositionIndex) t_.setIndexFieldNames(kByPositionIndex);

  // One slot per template row; a template longer than the slots is reported once per file.
  st.RowValues = QStringList(kRowValueSlots, QString());
  for (int i = 0; i < rows_.count(); ++i) {
    const int n = i + 1;
    if (n >= kRowValueSlots) {
      const QString key = fileName() + u'|' + kind + u'|' + QString::number(st.FileLoopId);
      if (file_.ExtraRowsReported != key) {
        file_.ExtraRowsReported = key;
        refused(QStringLiteral("Template ") + kind + QStringLiteral(" has ") + QString::number(rows_.count()) +
                QStringLiteral(" rows; the rows after row ") + QString::number(kRowValueSlots - 1) + QStringLiteral(" are not read."));
      }
      break;
    }
    const TemplateRow& r = rows_.at(i);
    QString value = r.Value;
    if (!r.MapField.isEmpty() && !r.Value.isEmpty()) {
      QString converted;
      ToDDMMYYYY(r.MapField, r.Value, converted);
      if (!converted.isEmpty()) value = converted;  // a format it does not know keeps the text as given
    }
    st.RowValues[n] = value;
  }
  const QString empNo = st.RowValues[2];
  const QString code = f_.MapAllowanceCode(QString(), empNo, QStringLiteral("PAY"), st.RowValues[3], QStringLiteral("CODE"));
  const bool oneTime = kind == u"EMP_ALW_PAY";

  QDate start, end;
  Currency amount;
  bool hasAmount = false;
  try {
    if (!employeeKnown(empNo)) throw RowRefused(rowLabel(empNo, code) + QStringLiteral(" Employee not existed! FIELD : EMP_NO Value : ") + empNo);
    const QString amountText = st.RowValues[4];
    if (!amountText.trimmed().isEmpty()) {
      amount = readAmount(empNo, code, amountText);
      hasAmount = true;
    }
    if (oneTime) {
      // The month of the first one-time pay period that ends on or after today; the file's dates
      // are not used. No such period ends the file (every line would fail alike).
      st.RowValues[5] = FormatDateText(f_.RunClock().date(), QStringLiteral("DD/MM/YYYY"));
      const QString p = imp_.GetOneTimePayPeriod(st.RowValues[5]);
      const int year = p.left(4).toInt(), month = p.mid(4, 2).toInt();
      start = QDate(year, month, 1);
      end = start.isValid() ? QDate(year, month, DaysPerMonth(year, month)) : QDate();
      if (!start.isValid()) throw std::runtime_error(("Invalid pay period of pay group OTP: " + p).toStdString());
      st.RowValues[5] = dmy(start);
      st.RowValues[6] = dmy(end);
    } else {
      const auto s = BuiltDate(st.RowValues[5]), e = BuiltDate(st.RowValues[6]);
      if (!s) throw RowRefused(refusal(empNo, code, QStringLiteral("Invalid date."), QStringLiteral("STARTDATE"), st.RowValues[5]));
      if (!e) throw RowRefused(refusal(empNo, code, QStringLiteral("Invalid date."), QStringLiteral("ENDDATE"), st.RowValues[6]));
      start = *s;
      end = *e;
      if (start.isValid() && end.isValid() && end < start)
        throw RowRefused(refusal(empNo, code, QStringLiteral("End date before start date ") + dmy(start) + u'.', QStringLiteral("ENDDATE"), dmy(end)));
    }
  } catch (const RowRefused& r) {
    refused(r.text());
    return;
  }

  unit(empNo, code, [&] {
    bool found = false;
    if (oneTime) {
      // A second import of the same file must not pay twice: the n-th line of an employee, code,
      // period and amount in this file is the n-th such stored row.
      const QString fileKey = fileName() + u'|' + QString::number(st.FileLoopId);
      if (file_.OccurrenceFile != fileKey) {
        file_.OccurrenceFile = fileKey;
        file_.Occurrences.clear();
      }
      const QString key = empNo + u'|' + code + u'|' + dmy(start) + u'|' + QString::number(hasAmount ? amount.raw() : -1);
      const int nth = file_.Occurrences[key]++;
      db::Query q(t_.connection(), QStringLiteral("SELECT ID, AMT FROM EMP_ALW WHERE EMP_NO=:E AND ALLOW_CODE=:C AND STARTDATE=:S "
                                                  "AND ENDDATE=:N ORDER BY ID"));
      q.ParamByName(QStringLiteral("E"), empNo);
      q.ParamByName(QStringLiteral("C"), code);
      q.ParamByName(QStringLiteral("S"), start);
      q.ParamByName(QStringLiteral("N"), end);
      q.Open();
      int seen = 0;
      for (q.First(); !q.Eof(); q.Next()) {
        const db::Field& a = q.FieldByName(QStringLiteral("AMT"));
        if (a.IsNull() != !hasAmount || (hasAmount && a.AsCurrency().raw() != amount.raw())) continue;
        if (seen++ == nth) {
          found = t_.GotoRowId(q.FieldByName(QStringLiteral("ID")).AsInteger());
          break;
        }
      }
    } else if (end.isValid()) {
      found = t_.FindKey({empNo, code, QString(), QString(), QString(), QString(), start});
    } else {
      // Without an end date the row is keyed by its effective date as well, so that importing the
      // same file again edits the row instead of adding a second payment.
      found = t_.FindKey({empNo, code, QString(), QString(), QString(), QString(), start, QVariant()});
    }
    if (found) {
      if (!oneTime) refuseBlanking(empNo, code, start.isValid(), st.RowValues[5], hasAmount);
      t_.Edit();
    } else {
      t_.Append();
      setText("EMP_NO", empNo);
      setText("IS_PAY_MONTHLY", QStringLiteral("T"));
      setText("ALLOW_CODE", code);
    }
    setDate("STARTDATE", start);
    setDate("EFFDATE", start);
    setDate("ENDDATE", end);
    setText("IS_PCB", QStringLiteral("A"));
    CheckedAllowance c;
    c.HasAmount = hasAmount;
    c.Amount = amount;
    setAmount(c);
    if (!oneTime) refuseOverlap(empNo, code, start, end);
    audit({QStringLiteral("ALLOW_CODE"), QStringLiteral("STARTDATE"), QStringLiteral("EFFDATE"), QStringLiteral("ENDDATE"),
           QStringLiteral("AMT")});
    t_.Post();
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The screen's allowance importers

void AllowanceImporter::ImportAllowanceRow(ImportPass Pass) {
  if (Pass != ImportPass::Import) return;
  AllowanceWriter(Session, *this, file_).templateRow(false);
}

void AllowanceImporter::ImportCustomerAllowanceRow(ImportPass Pass) {
  if (Pass != ImportPass::Import) return;
  AllowanceWriter(Session, *this, file_).templateRow(true);
}

void AllowanceImporter::ImportAllowanceByPosition(const QString& Kind, ImportPass Pass) {
  if (Pass != ImportPass::Import) return;
  AllowanceWriter(Session, *this, file_).positionRow(Kind);
}

// Only the employee's rows of that code are walked (a key search on the table's index).
bool AllowanceImporter::FindAllowanceRow(const QString& EmpNo, const QString& AllowCode, const QDate& StartDate) {
  db::Table& t = Session.AdsTableEmpAllw;
  if (State.EmpAlwByDate) {
    if (t.IndexFieldNames() != kByDateIndex) t.setIndexFieldNames(kByDateIndex);
    if (!StartDate.isValid()) return t.FindKey({EmpNo, AllowCode});
    return t.FindKey({EmpNo, AllowCode, StartDate});
  }
  if (!t.IndexFieldNames().startsWith(QStringLiteral("EMP_NO;ALLOW_CODE")))
    t.setIndexFieldNames(QStringLiteral("EMP_NO;ALLOW_CODE;START_MTH;START_YEAR"));
  return t.FindKey({EmpNo, AllowCode});
}

// Every open row of the employee and code ends the day before EffDate; closed rows stay. An open
// row that starts on or after EffDate cannot end before it starts: the new row is refused, naming
// both, and that row keeps running.
void AllowanceImporter::EndOpenAllowances(const QString& EmpNo, const QString& AllowCode, const QDate& EffDate) {
  db::Table& t = Session.AdsTableEmpAllw;
  if (t.IndexFieldNames() != kByDateIndex) t.setIndexFieldNames(kByDateIndex);
  const QDate end = EffDate.addDays(-1);
  t.SetRange({EmpNo, AllowCode}, {EmpNo, AllowCode});
  struct Uncover {
    db::Table& t;
    ~Uncover() { t.CancelRange(); }
  } uncover{t};
  for (t.First(); !t.Eof(); t.Next()) {
    if (!t.FieldByName(QStringLiteral("ENDDATE")).IsNull()) continue;
    const QDate start = t.FieldByName(QStringLiteral("STARTDATE")).AsDate();
    if (start.isValid() && end < start)
      throw RowRefused(refusal(EmpNo, AllowCode,
                               QStringLiteral("Starts on or before the open allowance from ") + dmy(start) +
                                   QStringLiteral(", which would end before it starts; that allowance is left as it is."),
                               QStringLiteral("EFFDATE"), dmy(EffDate)));
  }
  for (t.First(); !t.Eof(); t.Next()) {
    if (!t.FieldByName(QStringLiteral("ENDDATE")).IsNull()) continue;
    t.Edit();
    t.FieldByName(QStringLiteral("ENDDATE")).SetAsDate(end);
    t.FieldByName(QStringLiteral("END_MTH")).SetAsString(FormatDateText(end, QStringLiteral("MM")));
    t.FieldByName(QStringLiteral("END_YEAR")).SetAsString(FormatDateText(end, QStringLiteral("YYYY")));
    t.Post();
  }
}

QString AllowanceImporter::GetOneTimePayPeriod(const QString& DateText) {
  const auto date = BuiltDate(DateText);
  if (!date || !date->isValid()) throw ConvertError(QStringLiteral("'") + DateText + QStringLiteral("' is not a valid date"));
  db::Query q(&DataModule1->AdsConnection1,
              QStringLiteral("SELECT * FROM PGRP_TRX WHERE PAY_GROUP=:PAY_GROUP AND END_DATE>=:DATE  ORDER BY END_DATE ASC"));
  q.ParamByName(QStringLiteral("PAY_GROUP"), QStringLiteral("OTP"));
  q.ParamByName(QStringLiteral("DATE"), *date);
  q.Open();
  if (q.IsEmpty()) throw std::runtime_error("Unable to locate Pay Group : OTP!");
  return q.FieldByName(QStringLiteral("PERIOD")).AsString();
}

}  // namespace vh
