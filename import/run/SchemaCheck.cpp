// The check a database run makes before it reads, writes or deletes anything: every table and
// column that a step of the run reads or writes exists, so that a damaged or older database ends
// the run with a message naming what is missing instead of importing nothing (or undoing leave)
// and then deleting the hub's files as if all were well.
#include "import/session/ImportSession.h"

#include <QSet>

#include "core/ServerMod.h"
#include "import/run/RunLogs.h"
#include "leave/batch/LeaveHandOver.h"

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

// The default-value rules are optional: a database without PS_DEFAULT imports all the same, but
// one that has it must have it whole.
bool optionalTable(const QString& table) { return table.compare(u"PS_DEFAULT", Qt::CaseInsensitive) == 0; }

// The tables each file kind's importer writes or reads besides its template's own and the
// session's datasets.
QStringList tablesWrittenBy(const QString& kind) {
  if (kind == u"EMPLOYEE" || kind == u"EMPMISC" || kind == u"APPROVAL")
    return {QStringLiteral("EMPLOYEE"), QStringLiteral("EMPMISC"), QStringLiteral("EMPLOYMT"), QStringLiteral("EMPSERV"),
            QStringLiteral("EMP_BNK"), QStringLiteral("FAMILY"), QStringLiteral("USERAUDIT"), QStringLiteral("EMP_PROS"),
            QStringLiteral("EMP_CLD")};
  if (kind == u"EMP_PROS") return {QStringLiteral("EMP_PROS"), QStringLiteral("CODE"), QStringLiteral("USERAUDIT"), QStringLiteral("EMPLOYEE")};
  if (kind.startsWith(u"EMP_ALW")) return {QStringLiteral("EMP_ALW"), QStringLiteral("USERAUDIT")};
  if (kind == u"EMPLEAVE" || kind == u"TERMFILE") return {QStringLiteral("EMPLEAVE"), QStringLiteral("LEAV_TRX")};
  if (kind == u"FAMILY") return {QStringLiteral("FAMILY")};
  if (kind == u"EMPENT") return {QStringLiteral("EMPENT")};
  if (kind == u"ALLOWNCE") return {QStringLiteral("ALLOWNCE"), QStringLiteral("RTABLE"), QStringLiteral("TRNNO")};
  if (kind == u"CODE") return {QStringLiteral("CODE")};
  return {};
}

// The file kinds whose masks the switches give (the employee file's always), each once.
QStringList configuredKinds(const ImportSwitches& sw, const QString& empKind, const QString& alwKind) {
  QStringList kinds = {empKind};
  auto kindOfSwitch = [&](const char* key, const QString& kind) {
    if (sw.exists(QString::fromLatin1(key)) && !kinds.contains(kind)) kinds << kind;
  };
  kindOfSwitch("CAREER_FILE_AUTO", QStringLiteral("EMP_PROS"));
  kindOfSwitch("FIXED_ALLOWANCE_AUTO", alwKind.isEmpty() ? QStringLiteral("EMP_ALW") : alwKind);
  kindOfSwitch("ONETIME_ALLOW_AUTO", QStringLiteral("EMP_ALW_PAY"));
  kindOfSwitch("LEAVE_AUTO", QStringLiteral("EMPLEAVE"));
  kindOfSwitch("LEAVE_AUTO2", sw.exists(QStringLiteral("TERMFILE")) ? QStringLiteral("TERMFILE") : QStringLiteral("EMPLEAVE"));
  kindOfSwitch("FAMILY_AUTO", QStringLiteral("FAMILY"));
  kindOfSwitch("BF_AUTO", QStringLiteral("EMPENT"));
  kindOfSwitch("ALLOWANCE_MASTER_AUTO", QStringLiteral("ALLOWNCE"));
  kindOfSwitch("CODE_MASTER_AUTO", QStringLiteral("CODE"));
  return kinds;
}

// The table a dataset names, as the schema knows it.
QString tableOf(const db::Table& t) { return db::tableNameFromSql(t.TableName).toUpper(); }

}  // namespace

// The kinds a database's switches configure, each with the tables its importer writes; the
// session's own datasets; the logs, switches, templates and journal, and the record of encrypted
// deliveries and of the decryption's work files; the leave hand-over's tables when INTERFAC/ENTLV
// hands imported employees to the leave engine; the mail profile when the logs are mailed; the
// decryption settings when PGPFILES names files to decrypt.
QStringList ImportSession::TablesOfRun() {
  const ImportSwitches& sw = State.Switches;
  const QStringList kinds = configuredKinds(sw, State.EmpKind, State.AlwKind);
  QStringList tables = {QStringLiteral("PSPARA"),        QStringLiteral("LOG"),           QStringLiteral("ERRORLOG"),
                        QStringLiteral("ERRORLOGHD"),    QStringLiteral("ERRORLOGDETAIL"), QStringLiteral("IMPORT"),
                        QStringLiteral("IMPORTED_FILE"), QStringLiteral("PSMAPCODE"), QStringLiteral("ENCRYPTED_FILE"),
                        QStringLiteral("DECRYPTION_WORK_FILE")};
  auto add = [&](const QString& table) {
    if (!table.isEmpty() && !tables.contains(table, Qt::CaseInsensitive)) tables << table.toUpper();
  };
  for (const db::Table* t : {&AdsTableEmp, &AdsTableEmpserv, &wwTablecost, &AdsTableEmpAllw, &AdsTableEmploymt, &AdsTableEmpMISC,
                             &AdsTableEmpBank, &TableUserAudit, &AdsTableCode, &AdsTableBank, &wwTableEmpWeeklySetup,
                             &wwTableGroup, &wwTableEmpCalender, &wwTablePH, &wwTableCoPayGrpWeeklySetup, &AdsTableFamily,
                             &AdsTableSETUP, &adstblESETUP})
    add(tableOf(*t));
  if (DataModule1) add(tableOf(DataModule1->AdsTablePara));
  add(tableOf(AdsTableDefault));
  for (const QString& kind : kinds)
    for (const QString& t : tablesWrittenBy(kind)) add(t);
  if (sw.isYes(QStringLiteral("ENTLV")))
    for (const QString& t : leave::TablesOfHandOver()) add(t);
  if (!sw.is(QStringLiteral("MAIL_LOG"), QStringLiteral("NO"))) add(QStringLiteral("EMAILPROFILE"));
  if (sw.exists(QStringLiteral("PGPFILES"))) add(QStringLiteral("PGPSETUP"));
  return tables;
}

// Every table of the run holds every column the schema gives it, and every template row of a
// configured kind names a table that exists and holds its field wherever the schema gives that
// table the field. A field that the schema does not give its table either is a name the import
// handles itself (or a template error, which stays an error row of each line, as before).
void ImportSession::CheckImportSchema() {
  db::Connection& c = DataModule1->AdsConnection1;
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

  const QStringList tables = TablesOfRun();
  for (const QString& table : tables) {
    if (optionalTable(table) && !c.findTable(table)) continue;
    requireTable(table, QString());
    for (const QString& column : db::schemaColumns(table).value_or(QStringList()))
      if (!optionalColumn(table, column)) requireColumn(table, column, QString());
  }

  for (const QString& kind : configuredKinds(State.Switches, State.EmpKind, State.AlwKind)) {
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
