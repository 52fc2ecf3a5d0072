// Checks of a hub file's row that need no database: amounts read exactly and within the range the
// payroll stores, keys without line breaks or control characters, four-digit years.
#pragma once

#include <QString>

#include "platform/types/Currency.h"

namespace vh {

class TemplateRows;
namespace db { class Field; }

// The largest amount the import stores, as the fixed-point type's raw value: 2^53, so that every
// amount with four decimals up to it is held exactly by the payroll's money columns
// (900,719,925,474.0992). Anything beyond it is refused, never stored rounded.
constexpr std::int64_t kMaxAmountRaw = std::int64_t{1} << 53;

// An amount text of a hub file ("5200", "5200.5", "-12.3456", blanks around it): true with its
// value; an empty text is 0. Decimals beyond the fourth are rounded half to even. False for any
// other text (thousands separators, letters, two points, an exponent) and for an amount beyond
// kMaxAmountRaw either way (then *OutOfRange, when given, is set).
bool ParseAmount(const QString& Text, Currency& Value, bool* OutOfRange = nullptr);

// Whether a number text lies beyond the range the payroll stores (kMaxAmountRaw either way): a
// plain decimal, or another form a number column would still read ("1E+20"). A text that is no
// number at all is left to the column's own conversion.
bool NumberBeyondRange(const QString& Text);

// A file's text about to be written into a column: when the column holds numbers and the text
// lies beyond the range the payroll stores, ConvertError ("Amount out of range FIELD : name
// Value : text"); the column is left as it was. Every number column a hub file fills is checked
// so, as wages and allowance amounts are.
void CheckNumberInRange(const db::Field& Column, const QString& Text);

// Whether the text holds a line break or another control character (C0, DEL, C1, or the Unicode
// line and paragraph separators).
bool HoldsControlChar(const QString& Text);

// Whether a field of the kind is a key or a code: an employee number, a code, a master key, a leave
// code, a year of a key, or a description that the import files in the code list.
bool IsKeyField(const QString& Kind, const QString& FieldName, const QString& Category);

// The first template row whose field is a key (IsKeyField) and whose value holds a control
// character; -1 when none.
int KeyWithControlChar(const TemplateRows& Rows);

// Whether the text is a year of four digits ("2024"); blanks around it are allowed.
bool IsFourDigitYear(const QString& Text);

// The text with its control characters written as \n, \r, \t or \xNN, so that an error row
// showing it stays one line.
QString ControlCharsShown(const QString& Text);

// Why a text is not an e-mail address the payroll may store; empty when it is one. An address
// holds exactly one "@" with text on both sides, no blank and no control character, and does
// not begin with a character that a spreadsheet opening a listing takes for a formula.
QString EmailAddressProblem(const QString& Address);

// The error row of a key that holds a control character, the value shown with its control
// characters written as \n, \r, \t or \xNN so that the row stays one line.
QString KeyControlCharText(const QString& EmpNo, const QString& FieldName, const QString& Value);

}  // namespace vh
