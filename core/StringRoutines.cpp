// Text routines shared by the import and the leave engine.
#include "core/StringRoutines.h"

#include "platform/dialogs/Dialogs.h"

#include <QFile>
#include <QSaveFile>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vh {

namespace {

// The routines work on null-terminated copies of their arguments.
QString untilNul(const QString& s) {
  // A string "AB\0C" is seen as "AB"; one without a NUL is returned whole.
  const qsizetype nul = s.indexOf(QChar(u'\0'));
  return nul < 0 ? s : s.left(nul);
}

// White space in the Pascal sense: every character up to the blank.
QString trimControl(const QString& s) {
  // Codes 0 to 32 count, so tabs, line breaks and NULs are trimmed along with blanks.
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 32) ++b;
  while (e > b && s[e - 1].unicode() <= 32) --e;
  return s.mid(b, e - b);
}

// Clamps to 0..255: -5 becomes 0 and 300 becomes 255.
int byteValue(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

QString TrimLeftStr(const QString& s) {
  const QString t = untilNul(s);
  qsizetype i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  return t.mid(i);
}

QString TrimRightStr(const QString& s) {
  const QString t = untilNul(s);
  qsizetype end = t.size();
  while (end > 0 && t[end - 1] == u' ') --end;
  // For example, "   " gives " ", while an empty text stays empty.
  if (end == 0 && !t.isEmpty()) return QStringLiteral(" ");  // a text of blanks keeps its first blank
  return t.left(end);
}

QString TrimBoth(const QString& s) { return TrimLeftStr(TrimRightStr(s)); }

QString MidStr(const QString& s, int start, int len) {
  const QString t = untilNul(s);
  start = byteValue(start);
  len = byteValue(len);
  // MidStr("ABCDE", 0, 2) reads from position 1 and gives "AB"; MidStr("ABC", 4, 1) is empty.
  if (start == 0) start = 1;
  if (t.size() < start) return QString();
  return t.mid(start - 1, len);
}

QString PadLeftStr(const QString& s, int len, QChar ch) {
  const QString t = untilNul(s);
  len = byteValue(len);
  // A text already len characters or longer is never cut: PadLeftStr("7", 3, '0') gives "007", and
  // PadLeftStr("1234", 3, '0') gives "1234".
  if (t.size() >= len) return t;
  return QString(len - t.size(), ch) + t;
}

QString ReplaceAllStr(const QString& s, const QString& oldText, const QString& newText) {
  const QString t = untilNul(s);
  const QString from = untilNul(oldText);
  const QString to = untilNul(newText);
  // An empty oldText would match everywhere, so the text is returned unchanged instead.
  if (t.size() < 2 || from.isEmpty()) return t;
  QString out;
  out.reserve(t.size());
  qsizetype i = 0;
  while (i < t.size()) {
    if (t[i] == from[0] && QStringView(t).mid(i).startsWith(from)) {
      out += to;
      i += from.size();
    } else {
      out += t[i];
      ++i;
    }
  }
  // Cutting can drop replacement text: replacing "a" with "xyz" in "ab" builds "xyzb" and returns
  // "xy".
  return out.left(t.size());
}

QString KeepAllowedChars(const QString& s) {
  // Input beyond 65535 characters is dropped before filtering.
  const QString t = untilNul(s).left(65535);
  QString out;
  out.reserve(t.size());
  for (QChar c : t) {
    const char16_t u = c.unicode();
    if ((u >= 48 && u <= 122) || u == u',' || u == u'-' || u == u' ') out += c;
  }
  return out;
}

bool CopyFileByStream(const QString& source, const QString& target) {
  QString error;
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("Cannot open file \"%1\". %2").arg(source, in.errorString());
  } else {
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
      error = QStringLiteral("Cannot create file \"%1\". %2").arg(target, out.errorString());
    } else {
      char buffer[65536];
      while (error.isEmpty()) {
        const qint64 n = in.read(buffer, sizeof buffer);
        // A negative count is a read error and zero is end of file; both stop the loop, but only
        // the first sets an error.
        if (n < 0) error = in.errorString();
        if (n <= 0) break;
        if (out.write(buffer, n) != n) error = out.errorString();
      }
      if (error.isEmpty() && !out.commit()) error = out.errorString();
      // On any failure the temporary file is discarded, so an existing target keeps its old
      // content.
      if (!error.isEmpty()) out.cancelWriting();
    }
  }
  if (error.isEmpty()) return true;
  vh::dialogs::showMessage(error + QStringLiteral("Source File ") + source + QStringLiteral(" Target File ") + target,
                           vh::dialogs::Icon::Error);
  return false;
}

void SplitToArray(const QString& s, const QString& delimiter, SplitSlots& parts) {
  // Every slot is cleared first, so pieces from an earlier call never remain.
  parts.fill(QString());
  QString rest = untilNul(s);
  // Only the first delimiter character counts; with none, the whole text lands in slot 0. For
  // example, "a,b,,c" fills slots "a", "b", "", "c".
  const QString delim = untilNul(delimiter).left(1);
  for (std::size_t slot = 0;; ++slot) {
    const qsizetype p = delim.isEmpty() ? -1 : rest.indexOf(delim);
    // Pieces beyond the last slot are not told apart: the last slot keeps the rest.
    if (p < 0 || slot == parts.size() - 1) {
      parts[slot] = rest;
      return;
    }
    parts[slot] = rest.left(p);
    rest = rest.mid(p + 1);
  }
}

int CountSlotsOtherThan(const SplitSlots& parts, int from, const QString& value) {
  int n = 0;
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(parts.size()); ++i)
    if (trimControl(parts[i]) != value) ++n;
  return n;
}

QString MatchInCommaList(const QString& list, const QString& item) {
  if (list.isEmpty()) return list;
  if (list == item) return item;
  if (list.contains(u',')) {
    SplitSlots parts;
    SplitToArray(list, QStringLiteral(","), parts);
    // n counts the slots that are not blank after trimming codes up to 32, so "A," gives n = 1 and
    // returns the list. Entries are compared untrimmed, so "A, B" does not match "B".
    const int n = CountSlotsOtherThan(parts, 0, QString());
    if (n > 1)
      for (int i = 0; i < n; ++i)
        if (parts[i] == item) return item;
  }
  return list;
}

QString CutToWidth(const QString& value, int width) {
  if (value.size() <= width) return value;
  if (width <= 0) return QString();
  // Only where one character ends and the next begins: never inside a surrogate pair, and never
  // between a letter and the marks that belong to it.
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, value);
  characters.setPosition(width);
  // When the width falls inside a character, the cut steps back to that character's start: "e"
  // plus a combining accent at width 1 gives an empty text. The max keeps a missing boundary's -1
  // at 0.
  const qsizetype end = characters.isAtBoundary() ? width : characters.toPreviousBoundary();
  return value.left(std::max<qsizetype>(end, 0));
}

}  // namespace vh
