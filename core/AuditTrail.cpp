// The audit-trail writer, the salary-change record, the confirmation due date and the NRIC check.
#include "core/AuditTrail.h"

#include "core/DateRoutines.h"
#include "core/FormatSettings.h"
#include "core/StringRoutines.h"
#include "platform/types/Currency.h"

#include <array>

namespace vh {

namespace {

// A function-local static, created on first use; it stays empty, and AuditNow is used instead,
// until SetAuditClock installs a clock.
AuditClock& auditClock() {
  static AuditClock clock;
  return clock;
}

// Fifteen significant digits in 'g' form drop trailing zeros: 2.50 gives "2.5" and 1e20 gives
// "1e+20"; the point is then replaced by the configured separator, so "2.5" may become "2,5".
QString floatText(double v) {
  QString s = QString::number(v, 'g', 15);
  const QChar sep = FormatSettings::global().decimalSeparator();
  if (sep != u'.') s.replace(u'.', sep);
  return s;
}

// Only spaces are removed; tabs and other blanks at the end stay.
QString withoutTrailingBlanks(const QString& s) {
  qsizetype end = s.size();
  while (end > 0 && s[end - 1] == u' ') --end;
  return s.left(end);
}

// The audit trail must not shorten a value unnoticed: a text wider than its column keeps its
// start and ends in "..." so that the report shows it was cut.
QString fittedText(db::Field& field, const QString& text) {
  QString s = withoutTrailingBlanks(text);
  const int width = field.Size();
  // Only text columns wider than three characters are cut, leaving room for the dots. Example:
  // width 10 and a 14-character value give the first 7 characters as cut by CutToWidth, plus
  // "...". Other columns get the trimmed text unchanged.
  if (field.DataType() == db::FieldType::Text && width > 3 && s.size() > width)
    s = CutToWidth(s, width - 3) + QStringLiteral("...");
  return s;
}
void setFitted(db::Field& field, const QString& text) { field.SetAsString(fittedText(field, text)); }

// ALLOWNCE gives "A" for every operation; otherwise RENAME gives "R" for every table and PAYPARA1
// gives "P"; EMPLEAVE, EMPENT and EMPADJU keep the "L" set first only when no later branch
// replaces it; every other table gives the empty text.
QString salaryFieldLetter(const QString& tableName, const QString& operation) {
  QString letter;
  if (tableName == u"EMPLEAVE" || tableName == u"EMPENT" || tableName == u"EMPADJU") letter = QStringLiteral("L");
  if (tableName == u"ALLOWNCE")
    letter = QStringLiteral("A");
  else if (operation == u"RENAME")
    letter = QStringLiteral("R");
  else if (tableName == u"PAYPARA1")
    letter = QStringLiteral("P");
  return letter;
}

}  // namespace

void SetAuditClock(AuditClock clock) { auditClock() = std::move(clock); }

QString AuditValueText(const QVariant& value) {
  // Invalid and null variants both give the empty text, so a null compares equal to an empty
  // string in the change test.
  if (!value.isValid() || value.isNull()) return QString();
  switch (value.typeId()) {
    case QMetaType::QString:
      return value.toString();
    case QMetaType::QDate:
      return DateToStr(value.toDate());
    case QMetaType::QDateTime: {
      const QDateTime dt = value.toDateTime();
      QString s = DateToStr(dt.date());
      if (dt.time() != QTime(0, 0)) s += dt.time().toString(QStringLiteral(" HH:mm:ss"));
      return s;
    }
    case QMetaType::Double:
    case QMetaType::Float:
      return floatText(value.toDouble());
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
      // Currency is a user type whose id is known only at run time, so it is tested here rather
      // than as a case label; it is shown as a double like the other numbers.
      if (value.typeId() == QMetaType::fromType<Currency>().id()) return floatText(value.value<Currency>().toDouble());
      return value.toString();
  }
}

// The local time of an audit row. Reading the local clock consults the time zone rules on every
// call, which an import pays per audited field; the offset from UTC is read once a minute instead
// and applied to the UTC clock (a change of offset shows at most a minute late).
static QDateTime AuditNow() {
  static QDateTime offsetReadAt;
  static int offset = 0;
  const QDateTime utc = QDateTime::currentDateTimeUtc();
  // The offset is read again on the first call, once a minute has passed, or when the UTC clock
  // went back behind the last reading.
  if (!offsetReadAt.isValid() || offsetReadAt.secsTo(utc) >= 60 || utc < offsetReadAt) {
    offset = QDateTime::currentDateTime().offsetFromUtc();
    offsetReadAt = utc;
  }
  // The UTC instant, expressed in the cached offset, gives the local date and time for both
  // stamps.
  return utc.toOffsetFromUtc(offset);
}

bool WriteAuditTrail(const QString& UserId, const QVariant& Operation, const QVariant& TableName,
                     const QVariant& FieldName, const QVariant& OldValue, const QVariant& NewValue,
                     db::Dataset& AuditTable, db::Dataset* Employee) {
  const QString oldText = AuditValueText(OldValue);  // a null old value is the empty text
  const QString newText = AuditValueText(NewValue);
  const QString operation = AuditValueText(Operation);
  const QString tableName = AuditValueText(TableName);
  // Compared trimmed on both sides: "ABC " against "ABC" writes nothing, while NEW and RENAME
  // write a row even when the values match.
  if (TrimBoth(oldText) == TrimBoth(newText) && operation != u"RENAME" && operation != u"NEW") return false;

  // One reading of the clock for both stamps, so a row written across midnight stays consistent.
  const QDateTime now = auditClock() ? auditClock()() : AuditNow();

  AuditTable.Append();
  setFitted(AuditTable.FieldByName(QStringLiteral("OPERATION")), operation);
  setFitted(AuditTable.FieldByName(QStringLiteral("USERID")), UserId);
  setFitted(AuditTable.FieldByName(QStringLiteral("TABLE_NAME")), tableName);
  setFitted(AuditTable.FieldByName(QStringLiteral("FIELD_NAME")), AuditValueText(FieldName));
  setFitted(AuditTable.FieldByName(QStringLiteral("OLD_VALUE")), oldText);
  setFitted(AuditTable.FieldByName(QStringLiteral("NEW_VALUE")), newText);
  AuditTable.FieldByName(QStringLiteral("CREATION_DATE")).SetAsDate(now.date());
  AuditTable.FieldByName(QStringLiteral("CREATION_TIMES")).SetAsString(now.time().toString(QStringLiteral("HH:mm:ss")));
  // Without Employee, EMP_NAME and EMP_NO are not set by this call.
  if (Employee) {
    setFitted(AuditTable.FieldByName(QStringLiteral("EMP_NAME")), Employee->FieldByName(QStringLiteral("EMP_NAME")).AsString());
    setFitted(AuditTable.FieldByName(QStringLiteral("EMP_NO")), Employee->FieldByName(QStringLiteral("EMP_NO")).AsString());
  }
  const QString letter = salaryFieldLetter(tableName, operation);
  // SALARY_FIELD is assigned only when a letter applies; otherwise this call leaves it unassigned.
  if (!letter.isEmpty()) AuditTable.FieldByName(QStringLiteral("SALARY_FIELD")).SetAsString(letter);
  AuditTable.Post();
  return true;
}

namespace {
// The columns an audit row is written with, in the order AuditRows gathers their values.
constexpr const char* kAuditColumns[] = {"OPERATION", "USERID",         "TABLE_NAME", "FIELD_NAME", "OLD_VALUE",   "NEW_VALUE",
                                         "CREATION_DATE", "CREATION_TIMES", "EMP_NAME",   "EMP_NO",     "SALARY_FIELD"};
}  // namespace

AuditRows::AuditRows(const QString& UserId, db::Dataset& AuditTable, db::Dataset* Employee)
    : user_(UserId), audit_(AuditTable), employee_(Employee) {
  // Each column index is looked up once here, so Add can reach a field by position; fields_
  // follows kAuditColumns, entry k for column k.
  for (const char* name : kAuditColumns) {
    const QString column = QLatin1String(name);
    audit_.FieldByName(column);  // a missing column fails as WriteAuditTrail's would
    fields_.push_back(audit_.FieldIndex(column));
  }
}

bool AuditRows::Add(const QVariant& Operation, const QVariant& TableName, const QVariant& FieldName, const QVariant& OldValue,
                    const QVariant& NewValue) {
  const QString oldText = AuditValueText(OldValue);
  const QString newText = AuditValueText(NewValue);
  const QString operation = AuditValueText(Operation);
  const QString tableName = AuditValueText(TableName);
  if (TrimBoth(oldText) == TrimBoth(newText) && operation != u"RENAME" && operation != u"NEW") return false;
  const QDateTime now = auditClock() ? auditClock()() : AuditNow();
  // k indexes fields_, which has the order of kAuditColumns, so fitted(k) must sit at slot k of
  // row.
  auto fitted = [&](int k, const QString& text) { return QVariant(fittedText(audit_.FieldAt(fields_[size_t(k)]), text)); };
  // Unlike WriteAuditTrail, SALARY_FIELD always gets a value here, the empty text when no letter
  // applies, and the date and time are stored without fitting.
  std::vector<QVariant> row{fitted(0, operation),
                            fitted(1, user_),
                            fitted(2, tableName),
                            fitted(3, AuditValueText(FieldName)),
                            fitted(4, oldText),
                            fitted(5, newText),
                            QVariant(now.date()),
                            QVariant(now.time().toString(QStringLiteral("HH:mm:ss"))),
                            fitted(8, employee_ ? employee_->FieldByName(QStringLiteral("EMP_NAME")).AsString() : QString()),
                            fitted(9, employee_ ? employee_->FieldByName(QStringLiteral("EMP_NO")).AsString() : QString()),
                            QVariant(salaryFieldLetter(tableName, operation))};
  rows_.push_back(std::move(row));
  return true;
}

void AuditRows::Write() {
  // Nothing gathered means no statement at all.
  if (rows_.empty()) return;
  std::vector<std::vector<QVariant>> rows;
  // rows_ is emptied before writing, so rows whose write throws are dropped rather than written
  // again by a later Write.
  rows.swap(rows_);
  audit_.AppendRows(fields_, rows);
}

void UpdateSalaryChangeRecord(const QString& UserId, db::Table& ServiceTable, db::Dataset& Employee, db::Dataset& Career) {
  const QString empNo = Employee.FieldByName(QStringLiteral("EMP_NO")).AsString();
  // The index is set only when it differs, ignoring case, since FindKey searches by it: the key is
  // employee number then user.
  if (ServiceTable.IndexFieldNames().compare(QStringLiteral("EMP_NO;USERID"), Qt::CaseInsensitive) != 0)
    ServiceTable.setIndexFieldNames(QStringLiteral("EMP_NO;USERID"));
  if (ServiceTable.FindKey({empNo, UserId}))
    ServiceTable.Edit();
  else
    ServiceTable.Append();

  auto target = [&](const char* name) -> db::Field& { return ServiceTable.FieldByName(QLatin1String(name)); };
  auto source = [&](const char* name) -> db::Field& { return Career.FieldByName(QLatin1String(name)); };
  auto asFloat = [&](const char* to, const char* from) { target(to).SetAsFloat(source(from).AsFloat()); };
  auto asDate = [&](const char* to, const char* from) { target(to).SetAsDate(source(from).AsDate()); };
  auto asText = [&](const char* to, const char* from) { target(to).SetAsString(source(from).AsString()); };
  // asValue copies the raw value, null included, where asFloat, asDate and asText convert it to
  // the target type.
  auto asValue = [&](const char* to, const char* from) { target(to).SetValue(source(from).Value()); };
  // Columns behind has() are optional in EMPSERV; every other column named here is written without
  // such a check.
  auto has = [&](const char* name) { return ServiceTable.HasField(QLatin1String(name)); };

  target("USERID").SetAsString(UserId);
  target("EMP_NO").SetAsString(empNo);
  asFloat("OLD_SALARY", "OLD_SALARY");
  asFloat("INCREMENT_SALARY", "INCREMENT_AMT");
  asFloat("NEW_SALARY", "NEW_SALARY");
  asDate("EFFECTIVE_DATE", "PROGRESSION_DATE");
  asDate("PAYMENT_DATE", "PAY_EFFECTIVE_DATE");
  for (const char* c : {"CATEGORY", "OCCUPATION", "SECTION", "DEPARTMENT", "COST_CENTRE", "GRADE"}) asText(c, c);
  asValue("NVCAMT", "NVC");
  for (const char* c : {"ANNUALINC", "AIPERCENT", "NVCPERCENT", "NVCACCUM", "NVCMAX"}) asText(c, c);
  if (has("SVC")) asFloat("SVC", "SVC");
  if (has("PERCENT")) asValue("PERCENT", "PERCENT");
  asText("COMPANY", "COMPANY");
  if (has("OLD_DIVISION")) asText("OLD_DIVISION", "OLD_DIVISION");
  if (has("DIVISION")) asText("DIVISION", "DIVISION");
  // OLD_CATEGORY stands for the whole group: when it exists, all ten OLD_ columns are copied.
  if (has("OLD_CATEGORY")) {
    for (const char* c : {"OLD_CATEGORY", "OLD_DEPARTMENT", "OLD_OCCUPATION", "OLD_SECTION", "OLD_COMPANY",
                          "OLD_COST_CENTRE", "OLD_JOBGRADE", "OLD_GRADE", "OLD_PROGRESSION", "OLD_SCALE"})
      asText(c, c);
  }
  ServiceTable.Post();
}

void SetConfirmDueDate(db::Dataset& Employee, bool Skip, const ErrorSink& Errors) {
  if (Skip) return;
  const QDate hired = Employee.FieldByName(QStringLiteral("HIRED_DATE")).AsDate();
  const int period = static_cast<int>(Employee.FieldByName(QStringLiteral("PROBATION_PRD")).AsInteger());
  const QString unit = Employee.FieldByName(QStringLiteral("IC_CHECK_NO")).AsString();

  const bool months = unit.isEmpty() || unit == u"M";
  // The unit is checked before Edit, so a bad unit leaves the record unchanged even when Errors is
  // empty.
  if (!months && unit != u"D" && unit != u"W") {
    if (Errors)
      Errors(QStringLiteral("Employee# %1 FIELD : IC_CHECK_NO Invalid probation unit : %2")
                 .arg(Employee.FieldByName(QStringLiteral("EMP_NO")).AsString(), unit));
    return;
  }
  // Without a hire date there is no due date (rather than a day of the year 1900).
  QDate due;
  // Example in weeks: hired 1 March with PROBATION_PRD 2 gives 1 March plus 14 days, 15 March,
  // less one day, 14 March. The product is taken in 64 bits, as addDays expects.
  if (hired.isValid()) due = (months ? IncMonths(period, hired) : hired.addDays((unit == u"W" ? 7LL : 1LL) * period)).addDays(-1);
  // The record is left in edit mode; this routine does not post it.
  Employee.Edit();
  Employee.FieldByName(QStringLiteral("CONFIRM_DUE_DATE")).SetAsDate(due);
}

bool CheckNric(const QString& Nric, QString& CheckDigit, QString& CheckLetter, QString& Digits) {
  static constexpr std::array<int, 7> kWeights{2, 7, 6, 5, 4, 3, 2};
  static const QString kLetters = QStringLiteral("ABCDEFGHIZJ");  // by check number 1..11
  static const QString kDigitOfLetter = QStringLiteral("1234567890-");  // A..I, J, Z
  // Digits is cleared first; on a later failure it keeps the prefix and the digits read so far,
  // while CheckDigit and CheckLetter are left untouched.
  Digits.clear();
  if (Nric.isEmpty()) return false;
  const QChar first = Nric[0].toUpper();
  if (first != u'S' && first != u'T') return false;
  // Digits keeps the first letter as typed, lower case included.
  Digits = Nric[0];

  int count = 0, sum = 0;
  // Reading stops at a slash or after the seventh digit; anything after that is not examined.
  for (qsizetype i = 1; i < Nric.size() && count < 7; ++i) {
    const QChar c = Nric[i];
    if (c == u'/') break;
    if (c < u'0' || c > u'9') return false;
    sum += kWeights[count++] * (c.unicode() - u'0');
    Digits += c;
  }
  if (count < 7) return false;
  if (Nric[0] == u'T') sum += 4;  // only a capital T carries the bonus

  // sum % 11 lies in 0..10, so r lies in 1..11 and always indexes kLetters. Example: S1234567
  // gives 2+14+18+20+20+18+14 = 106, 106 % 11 = 7, r = 4, letter "D", CheckLetter ".D".
  const int r = 11 - sum % 11;
  const QChar letter = kLetters[r - 1];
  CheckLetter = QStringLiteral(".") + letter;
  // The letter's place in "ABCDEFGHIJZ" picks its digit; for "D", place 3, kDigitOfLetter gives
  // "4", so CheckDigit is ".4".
  const qsizetype at = QStringLiteral("ABCDEFGHIJZ").indexOf(letter);
  CheckDigit = QStringLiteral(".") + kDigitOfLetter[at];
  return true;
}

void PickEmployee(QWidget* /*Owner*/, QString& /*EmpNo*/) {}

}  // namespace vh
