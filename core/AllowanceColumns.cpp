// The allowance report columns rebuilt from ALLOWNCE in one unit of work.
#include "core/AllowanceColumns.h"

#include <map>
#include <utility>
#include <vector>

namespace vh {

namespace {

// Runs inside the transaction opened by RebuildAllowanceColumns; every "ALLW" row is deleted
// first, so a code no longer in ALLOWNCE loses its column.
void rebuild(db::Connection& c) {
  c.execSql(QStringLiteral("DELETE FROM RTABLE WHERE DATABASE1='ALLW'"));
  struct Allowance {
    qint64 RowId;
    QString Code, Desc;
  };
  std::vector<Allowance> allowances;
  {
    // Sorting by code, then year, then rowid keeps all years of a code together and puts its last
    // year last. Example: A/2020, A/2021, B/2020 give A the number 1500 with the 2021 description
    // as heading, and B 1501.
    db::Query q(&c, QStringLiteral("SELECT rowid AS RID, ALLOW_CODE, \"DESC\" FROM ALLOWNCE ORDER BY ALLOW_CODE, \"YEAR\", rowid"));
    q.Open();
    for (; !q.Eof(); q.Next())
      allowances.push_back({q.FieldByName(QStringLiteral("RID")).AsInteger(), q.FieldByName(QStringLiteral("ALLOW_CODE")).AsString(),
                            q.FieldByName(QStringLiteral("DESC")).AsString()});
  }
  int number = 1500;
  std::map<QString, QString> headings;  // code -> description of its last year
  std::vector<std::pair<QString, int>> order;
  for (size_t i = 0; i < allowances.size(); ++i) {
    const Allowance& a = allowances[i];
    if (i > 0 && a.Code != allowances[i - 1].Code) ++number;
    c.execSql(QStringLiteral("UPDATE ALLOWNCE SET TRNNO=:N WHERE rowid=:R"), {{QStringLiteral("N"), number}, {QStringLiteral("R"), a.RowId}});
    // A code enters order only on its first row, so order holds each code once, in code order,
    // with its number.
    if (!headings.count(a.Code)) order.push_back({a.Code, number});
    headings[a.Code] = a.Desc;
  }
  db::Statement insert(&c, QStringLiteral("INSERT INTO RTABLE (\"NO\", HEADING, DATABASE1, FIELD, CODE, WIDTH, TYPE1, HIDE_WAGE) "
                                          "VALUES (:N, :H, 'ALLW', :F, 'AMOUNT', 12, 'N', 'T')"));
  for (const auto& [code, no] : order) {
    insert.bind(QStringLiteral("N"), no);
    insert.bind(QStringLiteral("H"), headings[code].left(30));
    insert.bind(QStringLiteral("F"), code);
    insert.exec();
  }
  // execSql returns the affected row count here; zero means TRNNO has no row yet, so one is
  // inserted.
  if (c.execSql(QStringLiteral("UPDATE TRNNO SET TRNNO=:N WHERE rowid=(SELECT MIN(rowid) FROM TRNNO)"), {{QStringLiteral("N"), number}}) == 0)
    c.execSql(QStringLiteral("INSERT INTO TRNNO (TRNNO) VALUES (:N)"), {{QStringLiteral("N"), number}});
}

}  // namespace

void RebuildAllowanceColumns(db::Connection& connection) {
  connection.beginTransaction();
  try {
    rebuild(connection);
  } catch (...) {
    try {
      connection.rollback();
    } catch (...) {
      // The failure that stopped the rebuild is the one to report.
    }
    throw;
  }
  connection.commit();
}

}  // namespace vh
