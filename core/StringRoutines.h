// Text routines shared by the import and the leave engine: trimming, cutting,
// padding, replacing, filtering, splitting into slots and the comma-list match.
#pragma once

#include <QString>
#include <array>

namespace vh {

// Texts are seen up to their first NUL character, and a blank is the space
// character only (a tab is not a blank).
QString TrimLeftStr(const QString& s);
QString TrimRightStr(const QString& s);  // blanks only: keeps one blank
QString TrimBoth(const QString& s);

// The longest beginning of value that fits in width (counted as the tables count a text's width)
// and ends where a character ends: a cut never splits a surrogate pair, nor parts a letter from
// its combining marks; a character that would pass the width is left out whole.
QString CutToWidth(const QString& value, int width);

// Start and Len are 8-bit values (0..255; larger values are taken as 255).
// Start counts from 1 (0 acts as 1); empty when s is shorter than Start.
QString MidStr(const QString& s, int start, int len);
QString PadLeftStr(const QString& s, int len, QChar ch);

// Every occurrence of oldText, left to right and without overlap, replaced by
// newText; the result is cut to the length of s; s of fewer than 2 characters
// is returned unchanged.
QString ReplaceAllStr(const QString& s, const QString& oldText, const QString& newText);

// Keeps digits, letters, : ; < = > ? @ [ \ ] ^ _ ` (codes 48 to 122), the comma,
// the hyphen-minus and the blank.
QString KeepAllowedChars(const QString& s);

// Copies Source onto Target (replacing it). On failure shows the reason with
// both names in a message box and returns false. Target only ever holds a
// complete copy: it is written under a temporary name and renamed.
bool CopyFileByStream(const QString& source, const QString& target);

// A text split at a one-character delimiter: 256 slots, all empty at the start.
using SplitSlots = std::array<QString, 256>;
void SplitToArray(const QString& s, const QString& delimiter, SplitSlots& parts);
// Number of slots from..255 whose text, trimmed of white space, differs from value.
int CountSlotsOtherThan(const SplitSlots& parts, int from, const QString& value);

// item when list equals item, or when list is a comma list of two or more
// non-empty entries one of which equals item exactly; otherwise list.
QString MatchInCommaList(const QString& list, const QString& item);

}  // namespace vh
