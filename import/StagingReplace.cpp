// The staging replace after a staged allowance file: every employee the staging table holds gets
// exactly its staged rows in the target table; the other employees keep theirs.
#include <QStringList>

#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "import/EmployeeCompanions.h"
#include "import/FormImport.h"
#include "platform/db/Database.h"

namespace vh {

namespace {

// The columns both tables have, the target's own row number excepted (it numbers its own rows:
// a staged number could fall on another employee's row).
QStringList sharedColumns(db::Database& d, const QString& source, const QString& target) {
  const db::TableInfo* s = d.findTable(source);
  const db::TableInfo* t = d.findTable(target);
  if (!s || !t) throw db::DbError(QStringLiteral("Staging replace: table %1 or %2 does not exist").arg(source, target));
  QStringList out;
  for (const db::ColumnInfo& c : t->columns) {
    if (t->autoIncColumn >= 0 && &c == &t->columns[t->autoIncColumn]) continue;
    if (s->columnIndex(c.name) >= 0) out << c.name;
  }
  return out;
}

QString quoted(const QString& name) { return u'"' + name + u'"'; }

}  // namespace

void TFormImport::ReplaceFromStaging(const QString& KeyField, const QString& Source, const QString& Target) {
  db::Connection& c = DataModule1->AdsConnection1;
  db::Database& d = c.database();
  // Names reach the SQL text only once the schema knows them.
  const QStringList columns = sharedColumns(d, Source, Target);
  if (d.findTable(Source)->columnIndex(KeyField) < 0 || d.findTable(Target)->columnIndex(KeyField) < 0)
    throw db::DbError(QStringLiteral("Staging replace: no column %1 in %2 or %3").arg(KeyField, Source, Target));
  QStringList q;
  for (const QString& n : columns) q << quoted(n);
  const QString list = q.join(QStringLiteral(", "));

  db::Query keys(&c, QStringLiteral("SELECT DISTINCT ") + quoted(KeyField) + QStringLiteral(" AS K FROM ") + quoted(Source));
  keys.Open();
  QStringList values;
  for (keys.First(); !keys.Eof(); keys.Next()) values << keys.FieldByName(QStringLiteral("K")).AsString();
  keys.Close();

  const QString del = QStringLiteral("DELETE FROM ") + quoted(Target) + QStringLiteral(" WHERE ") + quoted(KeyField) + QStringLiteral("=:K");
  const QString copy = QStringLiteral("INSERT INTO ") + quoted(Target) + QStringLiteral(" (") + list + QStringLiteral(") SELECT ") + list +
                       QStringLiteral(" FROM ") + quoted(Source) + QStringLiteral(" WHERE ") + quoted(KeyField) +
                       QStringLiteral("=:K") +
                       (d.findTable(Source)->columnIndex(QStringLiteral("ID")) >= 0 ? QStringLiteral(" ORDER BY \"ID\"") : QString());
  ShowProgress(static_cast<int>(values.size()), QStringLiteral("Updating Table : ") + Source);
  for (const QString& k : values) {
    if (!StepProgress()) break;
    // An employee with a refused row in this file set keeps his stored rows: replacing them by the
    // rows that were accepted would drop the refused allowance without a trace.
    if (const auto r = State.AlwStagingRefused.find(k); r != State.AlwStagingRefused.end() && r->second == State.FileLoopId) {
      WriteErrorLog(QStringLiteral("Employee# ") + k + QStringLiteral(" ") + Target + QStringLiteral(" rows not replaced from ") +
                        Source + QStringLiteral(": a row of the file was refused."),
                    QString(), true, QStringLiteral("ERROR"));
      continue;
    }
    // One employee at a time, whole: his old rows go only together with the new ones coming in.
    RowTransaction tx(c);
    c.execSql(del, {{QStringLiteral("K"), k}});
    c.execSql(copy, {{QStringLiteral("K"), k}});
    tx.commit();
  }
  CloseProgress();
  State.AlwStagingRefused.clear();
  // The open allowance table sees the replaced rows at its next movement.
}

}  // namespace vh
