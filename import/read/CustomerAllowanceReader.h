// The customer's own fixed-allowance text reader ("ZORA"): comma- or TAB-separated lines, quoted
// parts, each complete line handed to the customer allowance importer.
#pragma once

#include <QString>
#include <QStringList>

namespace vh {

// One line's fields as the customer's files write them: "," and TAB separate fields outside
// double quotes, quotes are never part of a value, a NUL is passed over, a separator at the end
// of the line ends the last field (no empty field follows). OpenQuote tells of a quote left open.
QStringList SplitCustomerAllowanceLine(const QString& line, bool* OpenQuote);

}  // namespace vh
