// The check a database run makes before its first row: every table and column that its templates
// and the import write exists, so that a damaged or older database ends the run with a message
// naming what is missing instead of importing nothing, row error after row error.
#include "import/session/ImportSession.h"

#include <QSet>

#include "core/ServerMod.h"
#include "import/run/RunLogs.h"

namespace vh {

namespace {

// Columns the import uses only when the table has them.
bool optionalColumn(const QString& table, const QString& column) {
  static const QSet<QString> optional = {
      QStringLiteral("ERRORLOG.FILENAME"),        QStringLiteral("ERRORLOG.DOCUMENT_LOOP"),
      QStringLiteral("EMPLOYEE.INTERFACE_FIELD"), QStringLiteral("IMPORT.VALIDATION_RULE"),
      QStringLiteral("IMPORT.FORMAT"),            QStringLiteral("IMPORT.FUNCTION_NAME"),
      QStringLiteral("IMPORT.SUB_GROUP"),         QStringLiteral("IMPORT.STATUS")};
  return optional.contains(table.toUpper() + u'.' + column.toUpper());
}

// The tables each file kind's importer writes besides its template's own.
QStringList tablesWrittenBy(const QString& kind) {
  if (kind == u"EMPLOYEE" || kind == u"EMPMISC" || kind == u"APPROVAL")
    return {QStringLiteral("EMPLOYEE"), QStringLiteral("EMPMISC"), QStringLiteral("EMPLOYMT"), QStringLiteral("EMPSERV"),
            QStringLiteral("EMP_BNK"), QStringLiteral("FAMILY"), QStringLiteral("USERAUDIT"), QStringLiteral("EMP_PROS")};
  if (kind == u"EMP_PROS") return {QStringLiteral("EMP_PROS"), QStringLiteral("CODE"), QStringLiteral("USERAUDIT"), QStringLiteral("EMPLOYEE")};
  if (kind.startsWith(u"EMP_ALW")) return {QStringLiteral("EMP_ALW"), QStringLiteral("USERAUDIT")};
  if (kind == u"EMPLEAVE" || kind == u"TERMFILE") return {QStringLiteral("EMPLEAVE"), QStringLiteral("LEAV_TRX")};
  if (kind == u"FAMILY") return {QStringLiteral("FAMILY")};
  if (kind == u"EMPENT") return {QStringLiteral("EMPENT")};
  if (kind == u"ALLOWNCE") return {QStringLiteral("ALLOWNCE")};
  if (kind == u"CODE") return {QStringLiteral("CODE")};
  return {};
}

}  // namespace

// The kinds this run will read are those whose masks find files. For each: the tables its importer
// writes hold every column the schema gives them, and every template row's target table exists
// and holds its field wherever the schema gives that table the field. A field that the schema
// does not give its table either is a name the import handles itself (or a template error, which
// stays an error row of each line, as before).
void ImportSession::CheckImportSchema() {
  db::Connection& c = DataModule1->AdsConnection1;
  const ImportSwitches& sw = State.Switches;
  QStringList kinds;
  auto kindWithFiles = [&](const char* key, const QString& kind) {
    const QString k = QString::fromLatin1(key);
    if (sw.exists(k) && CountMaskFiles(sw.value(k)) > 0 && !kinds.contains(kind)) kinds << kind;
  };
  if (FileListBox1.Count() > 0) kinds << State.EmpKind;
  kindWithFiles("CAREER_FILE_AUTO", QStringLiteral("EMP_PROS"));
  kindWithFiles("FIXED_ALLOWANCE_AUTO", State.AlwKind.isEmpty() ? QStringLiteral("EMP_ALW") : State.AlwKind);
  kindWithFiles("ONETIME_ALLOW_AUTO", QStringLiteral("EMP_ALW_PAY"));
  kindWithFiles("LEAVE_AUTO", QStringLiteral("EMPLEAVE"));
  kindWithFiles("LEAVE_AUTO2", sw.exists(QStringLiteral("TERMFILE")) ? QStringLiteral("TERMFILE") : QStringLiteral("EMPLEAVE"));
  kindWithFiles("FAMILY_AUTO", QStringLiteral("FAMILY"));
  kindWithFiles("BF_AUTO", QStringLiteral("EMPENT"));
  kindWithFiles("ALLOWANCE_MASTER_AUTO", QStringLiteral("ALLOWNCE"));
  kindWithFiles("CODE_MASTER_AUTO", QStringLiteral("CODE"));

  const QString where = QStringLiteral(" in the payroll database ") + c.ConnectPath;
  auto requireTable = [&](const QString& table, const QString& why) {
    if (!c.findTable(table))
      throw RunFailure(QStringLiteral("Table ") + table + QStringLiteral(" does not exist") + where + why);
  };
  auto requireColumn = [&](const QString& table, const QString& column, const QString& why) {
    if (c.findTable(table)->columnIndex(column) < 0)
      throw RunFailure(QStringLiteral("Column ") + column + QStringLiteral(" of table ") + table +
                       QStringLiteral(" does not exist") + where + why);
  };

  QStringList written = {QStringLiteral("LOG"), QStringLiteral("ERRORLOG"), QStringLiteral("IMPORT")};
  for (const QString& kind : kinds)
    for (const QString& t : tablesWrittenBy(kind))
      if (!written.contains(t)) written << t;
  for (const QString& table : written) {
    requireTable(table, QString());
    for (const QString& column : db::schemaColumns(table).value_or(QStringList()))
      if (!optionalColumn(table, column)) requireColumn(table, column, QString());
  }

  for (const QString& kind : kinds) {
    db::Query rows(&c, QStringLiteral("SELECT SEQ_NO, \"Field Name\", DATABASE FROM IMPORT WHERE SECTION = :K ORDER BY SEQ_NO"));
    rows.ParamByName(QStringLiteral("K"), kind);
    rows.Open();
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const QString table = rows.FieldByName(QStringLiteral("DATABASE")).AsString().trimmed();
      const QString field = rows.FieldByName(QStringLiteral("Field Name")).AsString().trimmed();
      if (table.isEmpty()) continue;
      const QString why = QStringLiteral(" (template ") + kind + QStringLiteral(", SEQ_NO ") +
                          rows.FieldByName(QStringLiteral("SEQ_NO")).AsString() + QStringLiteral(", field ") + field + u')';
      requireTable(table, why);
      const std::optional<QStringList> declared = db::schemaColumns(table);
      if (field.isEmpty() || !declared) continue;
      if (declared->contains(field, Qt::CaseInsensitive)) requireColumn(table, field, why);
    }
  }
}

}  // namespace vh
