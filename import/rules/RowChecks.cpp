// Checks of a hub file's row that need no database (see the header).
#include "import/rules/RowChecks.h"

#include <QSet>

#include <cmath>

#include "core/CoreErrors.h"
#include "import/session/TemplateRows.h"
#include "platform/db/Db.h"

namespace vh {

// Reads an optional sign, whole digits, then up to four decimals; the fifth decimal becomes the
// round digit, and later non-zero digits only mark a tie as broken. Value is reset first, so a
// false return leaves it zero.
bool ParseAmount(const QString& Text, Currency& Value, bool* OutOfRange) {
  Value = Currency();
  if (OutOfRange) *OutOfRange = false;
  const QString t = Text.trimmed();
  if (t.isEmpty()) return true;
  qsizetype i = 0;
  bool negative = false;
  if (t[i] == u'+' || t[i] == u'-') negative = t[i++] == u'-';
  constexpr std::int64_t kMaxWhole = kMaxAmountRaw / Currency::Scale;
  std::int64_t whole = 0;
  int wholeDigits = 0;
  bool tooLarge = false;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++wholeDigits) {
    // Testing before multiplying keeps whole within 64 bits however many digits follow; the range
    // test after the loop refuses it.
    if (whole > kMaxWhole) tooLarge = true;  // kept from growing; the text is still read to its end
    else whole = whole * 10 + (t[i].unicode() - u'0');
  }
  std::int64_t fraction = 0;  // scaled by 10000
  int fractionDigits = 0;
  int roundDigit = -1;
  bool beyond = false;  // digits after the fifth decimal that are not zero
  if (i < t.size() && t[i] == u'.') {
    for (++i; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++fractionDigits) {
      const int d = t[i].unicode() - u'0';
      if (fractionDigits < 4) fraction = fraction * 10 + d;
      else if (fractionDigits == 4) roundDigit = d;
      else if (d != 0) beyond = true;
    }
  }
  // A character left unread, such as the comma of "1,000" or the "e" of "1e5", refuses the text;
  // ".5" and "5." pass with one digit each, and a lone sign does not.
  if (i != t.size() || wholeDigits + fractionDigits == 0) return false;
  auto beyondRange = [&] {
    if (OutOfRange) *OutOfRange = true;
    return false;
  };
  if (tooLarge || whole > kMaxWhole) return beyondRange();
  // "5200.5" gives fraction 5, padded to 5000, so raw is 52005000.
  for (int k = fractionDigits; k < 4; ++k) fraction *= 10;
  // "12.34565" gives raw 123456 and round digit 5 with nothing beyond; raw is even, so it stays
  // 12.3456. "12.34575" gives odd raw 123457, which becomes 123458.
  std::int64_t raw = whole * Currency::Scale + fraction;
  // Half to even at the fifth decimal, as the column's four decimals store a computed value.
  if (roundDigit > 5 || (roundDigit == 5 && (beyond || raw % 2 != 0))) ++raw;
  // Checked again because rounding up can carry a value just under the limit past it.
  if (raw > kMaxAmountRaw) return beyondRange();
  Value = Currency::fromRaw(negative ? -raw : raw);
  return true;
}

bool NumberBeyondRange(const QString& Text) {
  Currency value;
  bool outOfRange = false;
  if (ParseAmount(Text, value, &outOfRange)) return false;
  if (outOfRange) return true;
  bool ok = false;
  const double d = Text.trimmed().toDouble(&ok);
  // The negated comparison also counts a NaN result as beyond the range.
  return ok && !(std::fabs(d) <= static_cast<double>(kMaxAmountRaw) / Currency::Scale);
}

// Only integer, float, numeric and money columns are checked. The throw comes before any write, so
// the column keeps its value.
void CheckNumberInRange(const db::Field& Column, const QString& Text) {
  switch (Column.DataType()) {
    case db::FieldType::Integer:
    case db::FieldType::Float:
    case db::FieldType::Numeric:
    case db::FieldType::Money:
      if (NumberBeyondRange(Text))
        throw ConvertError(QStringLiteral("Amount out of range FIELD : ") + Column.FieldName() + QStringLiteral(" Value : ") +
                           Text.trimmed());
      break;
    default:
      break;
  }
}

bool HoldsControlChar(const QString& Text) {
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    // Each UTF-16 unit is tested alone: a tab counts, a non-breaking space (0xA0) does not.
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) return true;
  }
  return false;
}

bool IsKeyField(const QString& Kind, const QString& FieldName, const QString& Category) {
  // Codes and keys by name, whatever the kind.
  static const QSet<QString> kKeys = {
      QStringLiteral("EMP_NO"),          QStringLiteral("EMPCODE"),        QStringLiteral("EMP_CODE"),
      QStringLiteral("CODE"),            QStringLiteral("ALLOW_CODE"),     QStringLiteral("LEAVE_CODE"),
      QStringLiteral("CATEGORY"),        QStringLiteral("FIN_PERIOD"),     QStringLiteral("TRANS_ID"),
      // employee codes the code list is kept from whose names do not end in "_CODE"
      QStringLiteral("LEAVE_SCHEME"),    QStringLiteral("BENEFIT_SCHEME"), QStringLiteral("TENURE_SERV"),
      QStringLiteral("EMG_CONTACT_RELATION"), QStringLiteral("SERVICE_GRADE"), QStringLiteral("EDUCATION_C0DE")};
  // The career row's organisation codes, each filed in the code list.
  static const QSet<QString> kCareerCodes = {
      QStringLiteral("DEPARTMENT"), QStringLiteral("COST_CENTRE"), QStringLiteral("SECTION"),
      QStringLiteral("COMPANY"),    QStringLiteral("OCCUPATION"),  QStringLiteral("JOBGRADE"),
      QStringLiteral("DIVISION"),   QStringLiteral("JOBLEVEL"),    QStringLiteral("SALARY_SCALE")};
  // The first test that holds decides: a listed name or a "_CODE" suffix is a key in every kind.
  if (kKeys.contains(FieldName) || FieldName.endsWith(QLatin1String("_CODE"))) return true;
  // A row with a category is a mapped code whatever its name; a category of blanks does not count.
  if (!Category.trimmed().isEmpty()) return true;  // a mapped code
  if ((Kind == u"EMP_PROS" || Kind == u"EMP_PROS_INTF") && kCareerCodes.contains(FieldName)) return true;
  // Descriptions filed in the code list (a cut-off line would become a code's description).
  if (FieldName.endsWith(QLatin1String("_DESC"))) return true;
  return Kind == u"CODE" && FieldName == u"DESC";
}

// The index follows the rows' stored order, so the first offending key is reported.
int KeyWithControlChar(const TemplateRows& Rows) {
  for (int i = 0; i < Rows.count(); ++i) {
    const TemplateRow& r = Rows.at(i);
    if (HoldsControlChar(r.Value) && IsKeyField(Rows.kind(), r.FieldName, r.Category)) return i;
  }
  return -1;
}

bool IsFourDigitYear(const QString& Text) {
  const QString t = Text.trimmed();
  // Only ASCII digits pass and no range is checked, so "0000" is accepted.
  if (t.size() != 4) return false;
  for (const QChar c : t)
    if (c < u'0' || c > u'9') return false;
  return true;
}

QString ControlCharsShown(const QString& Text) {
  QString out;
  for (const QChar c : Text) {
    // Tab, CR and LF get short escapes before the general test; others use at least two lowercase
    // hex digits, so 0x1B shows as \x1b and U+2028 as \x2028.
    const char16_t u = c.unicode();
    if (u == u'\n') out += QStringLiteral("\\n");
    else if (u == u'\r') out += QStringLiteral("\\r");
    else if (u == u'\t') out += QStringLiteral("\\t");
    else if (HoldsControlChar(QString(c))) out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    else out += c;
  }
  return out;
}

QString EmailAddressProblem(const QString& Address) {
  // Only the first problem found is returned.
  if (Address.isEmpty()) return QStringLiteral("No e-mail address");
  if (HoldsControlChar(Address)) return QStringLiteral("Control character in the e-mail address");
  for (const QChar c : Address)
    if (c.isSpace()) return QStringLiteral("Blank in the e-mail address");
  // The empty address has already returned, so front() is safe; a leading @ is caught here,
  // leaving the later tests to look after the @.
  const QChar first = Address.front();
  if (first == u'=' || first == u'+' || first == u'-' || first == u'@')
    return QStringLiteral("E-mail address begins with ") + first + QStringLiteral(", which a spreadsheet takes for a formula");
  const qsizetype at = Address.indexOf(u'@');
  if (at < 0 || Address.count(u'@') != 1) return QStringLiteral("E-mail address must hold exactly one @");
  if (at == Address.size() - 1) return QStringLiteral("E-mail address has nothing after the @");
  return QString();
}

QString KeyControlCharText(const QString& EmpNo, const QString& FieldName, const QString& Value) {
  // The employee number and the value are escaped; the field name is shown as it is.
  return QStringLiteral("Employee# ") + ControlCharsShown(EmpNo) +
         QStringLiteral(" Line break or control character in a key; the row is not imported FIELD : ") + FieldName +
         QStringLiteral(" Value : ") + ControlCharsShown(Value);
}

}  // namespace vh
