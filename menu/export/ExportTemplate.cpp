// Reading the exports' line templates and code map.
#include "menu/export/ExportTemplate.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "core/FormatSettings.h"
#include "platform/files/SafeFiles.h"
#include "platform/files/WorkFolder.h"
#include "platform/workbook/Workbook.h"

namespace vh::menu {

namespace {

// A column the table lacks reads as empty text instead of failing. This covers the optional
// template and code-map fields.
QString text(db::Dataset& ds, const char* name) {
  db::Field* f = ds.FindField(QLatin1String(name));
  return f ? f->AsString() : QString();
}

}  // namespace

std::vector<ExportTemplateRow> ReadExportSection(db::Connection& connection, const QString& section) {
  db::Table t(&connection, QStringLiteral("EXPORT"));
  t.setIndexFieldNames(QStringLiteral("SECTION;NO"));
  t.Open();
  // SECTION is the first index field, and both range ends are equal. So only that section is
  // walked, in NO order by the second index field.
  t.SetRange({section}, {section});
  std::vector<ExportTemplateRow> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    ExportTemplateRow r;
    r.Section = section;
    r.No = static_cast<int>(t.FieldByName(QStringLiteral("NO")).AsInteger());
    // Only Column is trimmed. All other fields are kept exactly as stored.
    r.Column = text(t, "column").trimmed();
    r.Type = text(t, "TYPE");
    r.FieldName = text(t, "Field Name");
    r.Format = text(t, "FORMAT");
    r.Value = text(t, "value");
    r.Delimiter = text(t, "DELIMITER");
    rows.push_back(std::move(r));
  }
  return rows;
}

CodeMap ReadCodeMap(db::Connection& connection) {
  db::Table t(&connection, QStringLiteral("PSINTERFACE"));
  t.setIndexFieldNames(QStringLiteral("QZCODE"));
  t.Open();
  CodeMap map;
  for (t.First(); !t.Eof(); t.Next()) {
    CodeMapRow r;
    r.QZCODE = text(t, "QZCODE");
    r.PSCODE = text(t, "PSCODE");
    r.UNIT_VALUES = text(t, "UNIT_VALUES");
    r.DATA_FORMAT = text(t, "DATA_FORMAT");
    r.WAGE_CODE = text(t, "WAGE_CODE");
    r.WAGE_CODE_2 = text(t, "WAGE_CODE_2");
    // A code map without a WORKSHEET column leaves 0.
    if (db::Field* w = t.FindField(QStringLiteral("WORKSHEET"))) r.WORKSHEET = static_cast<int>(w->AsInteger());
    // emplace leaves an existing key untouched, so a later row with the same QZCODE is dropped.
    map.emplace(r.QZCODE, std::move(r));
  }
  return map;
}

QString CheckedHostFilter(const QString& filter) {
  // Only ";" is tested for. Any other text is returned unchanged.
  if (filter.contains(u';'))
    throw ExportError(QStringLiteral("The host's employee condition holds \";\" and is not one condition; nothing was exported. "
                                     "Condition: ") +
                      filter);
  return filter;
}

QString FieldText(db::Field& field) {
  // A null field of any type is written as empty text.
  if (field.IsNull()) return QString();
  switch (field.DataType()) {
    case db::FieldType::Date: return DateToStr(field.AsDate());
    // Date-time fields give the short date, a space, and the 24-hour time with seconds.
    case db::FieldType::DateTime: return DateToStr(field.AsDateTime().date()) + u' ' + field.AsDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    case db::FieldType::Float:
    case db::FieldType::Numeric:
    // All three numeric types share one number form.
    case db::FieldType::Money: return workbook::NumberText(field.AsFloat());
    default: return field.AsString();
  }
}

void CheckExportTarget(const QString& target) {
  // A name made only of spaces is refused as well as an empty one.
  if (target.trimmed().isEmpty()) throw ExportError(QStringLiteral("Enter the name of the export file; nothing was exported."));
  const QFileInfo info(target);
  // A relative target resolves against the working folder, and that folder must already exist.
  if (!QFileInfo(info.absolutePath()).isDir())
    throw ExportError(QStringLiteral("The folder ") + info.absolutePath() + QStringLiteral(" of the export file ") + target +
                      QStringLiteral(" does not exist; nothing was exported."));
  QString refused;
  // A missing or regular file is accepted. Every other kind sets the reason and reaches the throw
  // below.
  switch (files::KindOf(target)) {
    case files::Kind::Missing:
    case files::Kind::Regular: return;
    case files::Kind::Link: refused = QStringLiteral("is a symbolic link"); break;
    case files::Kind::Directory: refused = QStringLiteral("is a folder"); break;
    case files::Kind::Other: refused = QStringLiteral("is not a regular file (a FIFO, a socket or a device)"); break;
  }
  throw ExportError(QStringLiteral("The export file ") + target + u' ' + refused +
                    QStringLiteral("; it is neither written through nor replaced. Choose another name; nothing was exported."));
}

void RemoveDeadExportWork(const QString& target) {
  const QFileInfo info(target);
  // The file name is escaped so that dots and other pattern characters in it match only
  // themselves.
  files::RemoveLeftoverWorkFiles(info.absolutePath(), QRegularExpression::escape(info.fileName()), files::Owners::ThisAccount);
  // The program's dead work folders are cleared after the work files beside the target.
  files::RemoveDeadWorkFolders();
}

}  // namespace vh::menu
