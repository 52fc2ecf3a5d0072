// Date texts by pattern, written and read by our own code (never by the locale):
// D/DD day, M/MM month (never minutes), YY/YYYY/CCYY year, letters in any case.
#pragma once

#include <QDate>
#include <QString>

namespace vh {

// The system's text for an empty date.
inline const QString kEmptyDateText = QStringLiteral("00/00/0000");

// Any character other than the pattern letters is written as it stands.
// An empty (null) date gives an empty text.
QString FormatDateText(const QDate& date, const QString& pattern);

// Reads text by pattern; true with a valid date, or true with an empty (null)
// date for a blank text or one whose day, month and year are all zero
// ("00/00/0000"); false for anything else. A number followed by a separator
// may have fewer digits ("4/3/2021"); numbers written without a separator
// between them ("DDMMYY") take exactly their width. A year of one or two digits
// falls in the 100 years that start 50 years before the current year.
bool TryParseDateText(const QString& text, const QString& pattern, QDate& date);

// The 100-year window for two-digit years.
int ExpandTwoDigitYear(int year);

}  // namespace vh
