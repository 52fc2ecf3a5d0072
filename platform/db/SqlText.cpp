// SQL text helpers of the dataset layer.
#include "platform/db/SqlText.h"

#include <QRegularExpression>
#include <QSet>

namespace vh::db::sqltext {

namespace {
// QChar::isLetterOrNumber is Unicode-aware, so non-ASCII letters and digits also count as
// identifier characters.
bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// A trigger's body holds statements of its own: its ";" ends nothing until the closing END.
bool insideTriggerBody(const QString& statement) {
  // Leading comments are stripped before this test runs, so a comment written before CREATE does
  // not hide the trigger.
  static const QRegularExpression trigger(QStringLiteral("^\\s*CREATE\\s+(TEMP\\s+|TEMPORARY\\s+)?TRIGGER\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  // Only the text collected so far is tested, and that text never includes the current ";". So in
  // "CREATE TRIGGER t ... BEGIN UPDATE x SET a=1;" the ";" stays inside the statement, while the
  // ";" after "... END" ends it.
  static const QRegularExpression end(QStringLiteral("\\bEND\\s*$"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression leadingComments(QStringLiteral("^(\\s*(--[^\\n]*(\\n|$)|/\\*.*?\\*/))*"),
                                                   QRegularExpression::DotMatchesEverythingOption);
  QString text = statement;
  text.remove(leadingComments);
  return trigger.match(text).hasMatch() && !end.match(text).hasMatch();
}
}  // namespace

std::vector<QString> splitStatements(const QString& sql) {
  std::vector<QString> out;
  QString cur;
  enum { Normal, Single, Double, Bracket, Line, Block } st = Normal;
  for (int i = 0; i < sql.size(); ++i) {
    QChar c = sql[i];
    // Past the last character n is a null QChar, so a trailing "-" or "/" never opens a comment.
    QChar n = i + 1 < sql.size() ? sql[i + 1] : QChar();
    switch (st) {
      case Normal:
        if (c == '\'') st = Single;
        else if (c == '"') st = Double;
        else if (c == '[') st = Bracket;
        else if (c == '-' && n == '-') st = Line;
        else if (c == '/' && n == '*') st = Block;
        else if (c == ';' && !insideTriggerBody(cur)) {
          // Text that is only whitespace between two ";" yields no statement. For example, ";;"
          // produces nothing.
          if (!cur.trimmed().isEmpty()) out.push_back(cur.trimmed());
          cur.clear();
          // Skipping the append leaves the statement-ending ";" out of every statement, while a
          // ";" inside a trigger body falls through and is kept.
          continue;
        }
        break;
      // A doubled quote ('') leaves the string and at once re-enters it, which has the same effect
      // as staying inside.
      case Single: if (c == '\'') st = Normal; break;
      case Double: if (c == '"') st = Normal; break;
      case Bracket: if (c == ']') st = Normal; break;
      case Line: if (c == '\n') st = Normal; break;
      case Block: if (c == '*' && n == '/') { cur += c; cur += n; ++i; st = Normal; continue; } break;
    }
    cur += c;
  }
  QString rest = cur.trimmed();
  // A trailing comment alone is no statement.
  QString probe = rest;
  // Only "--" comments are removed for this test, so a remainder that holds only a block comment
  // is still pushed.
  probe.remove(QRegularExpression(QStringLiteral("--[^\\n]*")));
  if (!probe.trimmed().isEmpty()) out.push_back(rest);
  return out;
}

QString translate(const QString& sql, std::vector<QString>* names) {
  QString out;
  out.reserve(sql.size());
  enum { Normal, Single, Double, Bracket, Line, Block } st = Normal;
  // For example, "EMP.ADT x" drops the four characters and leaves "EMP x". "EMP.ADTX" is kept
  // because an identifier character follows.
  auto dropAdt = [&](int j) -> int {  // j: index just after an identifier; returns chars to skip
    if (j + 4 <= sql.size() && sql.mid(j, 4).compare(QStringLiteral(".ADT"), Qt::CaseInsensitive) == 0 &&
        (j + 4 == sql.size() || !identChar(sql[j + 4])))
      return 4;
    return 0;
  };
  for (int i = 0; i < sql.size(); ++i) {
    QChar c = sql[i];
    QChar n = i + 1 < sql.size() ? sql[i + 1] : QChar();
    if (st == Normal) {
      if (c == '\'') st = Single;
      else if (c == '"') st = Double;
      else if (c == '[') st = Bracket;
      else if (c == '-' && n == '-') st = Line;
      else if (c == '/' && n == '*') st = Block;
      else if (c == ':' && (n.isLetter() || n == '_') && (i == 0 || (sql[i - 1] != ':' && !identChar(sql[i - 1])))) {
        int j = i + 1;
        while (j < sql.size() && identChar(sql[j])) ++j;
        // For example, "id=:Id OR p=:id" becomes "id=? OR p=?" with names {"ID","ID"}.
        if (names) names->push_back(sql.mid(i + 1, j - i - 1).toUpper());
        out += QLatin1Char('?');
        // Setting i to j-1 lets the loop's ++i land on the first character after the name.
        i = j - 1;
        continue;
      } else if (c.isLetter() || c == '_') {
        int j = i;
        while (j < sql.size() && identChar(sql[j])) ++j;
        // Whole identifiers are copied at once, so a ".ADT" is tested only where an identifier
        // ends.
        out += sql.mid(i, j - i);
        j += dropAdt(j);
        i = j - 1;
        continue;
      }
      out += c;
      continue;
    }
    if ((st == Double && c == '"') || (st == Bracket && c == ']')) {
      // "EMPLOYEE.ADT" names the table EMPLOYEE.
      int k = out.size();
      // The test runs before the closing quote is appended. For example, "\"EMPLOYEE.ADT\""
      // becomes "\"EMPLOYEE\"".
      if (k >= 4 && out.mid(k - 4).compare(QStringLiteral(".ADT"), Qt::CaseInsensitive) == 0) out.chop(4);
      st = Normal;
    } else if ((st == Single && c == '\'') || (st == Line && c == '\n')) {
      st = Normal;
    } else if (st == Block && c == '*' && n == '/') {
      out += c;
      out += n;
      ++i;
      st = Normal;
      continue;
    }
    out += c;
  }
  return out;
}

bool isSelect(const QString& sql) {
  // Leading whitespace is allowed but a leading comment is not, and SQL inside a WITH is not
  // inspected.
  static const QRegularExpression re(QStringLiteral("^\\s*(SELECT|WITH|PRAGMA)\\b"), QRegularExpression::CaseInsensitiveOption);
  return re.match(sql).hasMatch();
}

bool singleTable(const QString& sql, QString* table, QString* alias) {
  // On a false result after a FROM match, table may still hold the matched name.
  table->clear();
  alias->clear();
  static const QRegularExpression from(
      QStringLiteral("\\bFROM\\s+(?:\"([^\"]+)\"|\\[([^\\]]+)\\]|([A-Za-z_]\\w*))(?:\\s+(?:AS\\s+)?([A-Za-z_]\\w*))?"),
      QRegularExpression::CaseInsensitiveOption);
  auto m = from.match(sql);
  if (!m.hasMatch()) return false;
  *table = !m.captured(1).isEmpty() ? m.captured(1) : (!m.captured(2).isEmpty() ? m.captured(2) : m.captured(3));
  static const QSet<QString> keywords{"WHERE", "ORDER", "GROUP", "HAVING", "LIMIT", "JOIN", "LEFT", "INNER", "RIGHT",
                                      "OUTER", "CROSS", "UNION", "NATURAL", "ON", "FULL"};
  QString a = m.captured(4);
  // The alias group also captures the next keyword. For example, "FROM t WHERE" captures "WHERE",
  // which is rejected here.
  if (!a.isEmpty() && !keywords.contains(a.toUpper())) *alias = a;
  static const QRegularExpression multi(QStringLiteral("\\b(JOIN|DISTINCT|GROUP\\s+BY|UNION)\\b"), QRegularExpression::CaseInsensitiveOption);
  // This searches the whole text, including strings and subqueries.
  if (multi.match(sql).hasMatch()) return false;
  QString after = sql.mid(m.capturedEnd()).trimmed();
  // A comma after the table means a comma join such as "FROM a, b".
  if (after.startsWith(',')) return false;
  static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
  return select.match(sql).hasMatch();
}

QString withRowid(const QString& sql, const QString& qualifier) {
  static const QRegularExpression select(QStringLiteral("^(\\s*SELECT\\b)"), QRegularExpression::CaseInsensitiveOption);
  QString out = sql;
  auto m = select.match(out);
  if (!m.hasMatch()) return sql;
  // For example, "SELECT a FROM t" with qualifier "t" becomes "SELECT t.rowid AS \"__VH_ROWID\", a
  // FROM t".
  out.insert(m.capturedEnd(1), QStringLiteral(" %1.rowid AS \"__VH_ROWID\",").arg(qualifier));
  return out;
}

QString writtenTable(const QString& sql) {
  static const QRegularExpression re(
      QStringLiteral("^\\s*(?:INSERT\\s+(?:OR\\s+\\w+\\s+)?INTO|REPLACE\\s+INTO|UPDATE(?:\\s+OR\\s+\\w+)?|DELETE\\s+FROM)\\s+(?:\"([^\"]+)\"|\\[([^\\]]+)\\]|([A-Za-z_]\\w*))"),
      QRegularExpression::CaseInsensitiveOption);
  auto m = re.match(sql);
  // Statements of any other form, including a leading comment, give an empty name.
  if (!m.hasMatch()) return {};
  return !m.captured(1).isEmpty() ? m.captured(1) : (!m.captured(2).isEmpty() ? m.captured(2) : m.captured(3));
}

bool whereClause(const QString& sql, QString* where, int* marks) {
  int depth = 0;
  bool single = false, dbl = false;
  int found = -1;
  for (int i = 0; i < sql.size(); ++i) {
    QChar c = sql[i];
    // Characters inside quotes are skipped, so a WHERE inside a string or a quoted identifier is
    // not taken.
    if (single) { if (c == '\'') single = false; continue; }
    if (dbl) { if (c == '"') dbl = false; continue; }
    if (c == '\'') single = true;
    else if (c == '"') dbl = true;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (depth == 0 && found < 0 && (c == 'W' || c == 'w') && i + 5 <= sql.size() &&
             sql.mid(i, 5).compare(QStringLiteral("WHERE"), Qt::CaseInsensitive) == 0 &&
             (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == '_')) &&
             (i + 5 == sql.size() || !(sql[i + 5].isLetterOrNumber() || sql[i + 5] == '_'))) {
      // found points just past the keyword. For example, "DELETE FROM t WHERE id=?" gives " id=?"
      // and 1 mark.
      found = i + 5;
    }
  }
  if (found < 0) return false;
  *where = sql.mid(found);
  int n = 0;
  single = dbl = false;
  // The "?" characters are counted outside quotes only, so a "?" in a string literal is not a
  // mark.
  for (QChar c : *where) {
    if (single) { if (c == '\'') single = false; continue; }
    if (dbl) { if (c == '"') dbl = false; continue; }
    if (c == '\'') single = true;
    else if (c == '"') dbl = true;
    else if (c == '?') ++n;
  }
  *marks = n;
  return true;
}

}  // namespace vh::db::sqltext
