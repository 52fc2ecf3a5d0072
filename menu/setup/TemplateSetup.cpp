// The template grid: the import kind's columns with the field and category drop-downs, the
// export kind's code map, and the checks that keep a template row readable by the import.
#include "menu/setup/TemplateSetup.h"

#include "menu/setup/Categories.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::setup {

namespace {

// QStringList::contains compares case-sensitively here, so a DATABASE cell of "employee" or "
// EMPLOYEE" offers no fields.
const QStringList kFieldListTables = {QStringLiteral("EMPLOYEE"), QStringLiteral("EMPMISC"), QStringLiteral("EMPLOYMT"),
                                      QStringLiteral("EDUCATE"), QStringLiteral("EMP_PROS")};

// Compares the current text with the old value's text, so a null old value reads as ""; a field
// first set to "" does not count as changed.
bool changed(db::Dataset& row, const QString& field) {
  db::Field& f = row.FieldByName(field);
  return f.AsString() != f.OldValue().toString();
}

}  // namespace

TemplateSetup::TemplateSetup(db::Connection& connection) : connection_(connection) {
  // The hook makes every post of the grid's dataset pass through the template checks, whatever
  // starts the post.
  AdsQuery1.BeforePost = [this](db::Dataset& row) { AdsQuery1BeforePost(row); };
}

void TemplateSetup::FormShow() {
  std::vector<grid::GridColumn> columns;
  grid::GridSource source{&connection_, {}, {}, {}, {}};
  // Any kind other than exactly "EXPORT", including "export" or an empty text, gets the import
  // grid.
  if (TemplateKind == u"EXPORT") {
    source.table = QStringLiteral("PSINTERFACE");
    source.indexFields = QStringLiteral("QZCODE");
    // Only "QUENBY" gets its three fixed columns. Any other layout lists every PSINTERFACE column,
    // with a text column as wide as its declared width (CHAR(25) gives 25) and every other column
    // 10 wide. A table the schema lacks leaves no columns.
    if (ExportLayout == u"QUENBY") {
      for (const char* f : {"QZCODE", "PSCODE", "UNIT_VALUES"}) columns.push_back({QString::fromLatin1(f), {}, 10});
    } else {
      // Every column of the table, as wide as its field.
      if (auto info = connection_.tableInfo(source.table))
        for (const db::ColumnInfo& c : info->columns)
          columns.push_back({c.name, {}, c.type == db::FieldType::Text && c.width > 0 ? c.width : 10});
    }
  } else {
    // Fills the drop-down's list with EMPLOYEE's fields before the grid opens. Opening a row's
    // drop-down refills it from that row's own table.
    FillFieldList(QStringLiteral("EMPLOYEE"));
    source.table = QStringLiteral("IMPORT");
    source.indexFields = QStringLiteral("SECTION;SEQ_NO");
    grid::GridColumn field{QStringLiteral("Field Name"), {}, 40};
    // The items are computed each time the drop-down opens, for the row being edited, so they
    // follow that row's current DATABASE cell.
    field.dropDown = [this](int row) { return wwDBComboBoxFIELDDropDown(row); };
    grid::GridColumn category{QStringLiteral("CATEGORY"), {}, 40};
    category.lookup = TemplateCategories();
    category.freeText = false;
    category.mapped = true;
    columns = {{QStringLiteral("SECTION"), {}, 20},
               {QStringLiteral("SEQ_NO"), {}, 7},
               field,
               {QStringLiteral("TYPE"), QStringLiteral("Type"), 4},
               {QStringLiteral("SIZE"), QStringLiteral("Size"), 5},
               {QStringLiteral("VALUE"), {}, 29},
               category,
               {QStringLiteral("DATABASE"), {}, 20},
               {QStringLiteral("MAPFIELD"), {}, 40},
               {QStringLiteral("MAPFIELD2"), {}, 20},
               {QStringLiteral("BOOL"), {}, 5},
               {QStringLiteral("HRMS_FIELD"), {}, 50},
               {QStringLiteral("EXCEL_COL"), {}, 10}};
  }
  // The index fields set the row order: SECTION then SEQ_NO for the import, QZCODE for the export.
  AdsQuery1.open(source, std::move(columns));
}

bool TemplateSetup::FormCloseQuery() { return AdsQuery1.closeQuery(); }

void TemplateSetup::FillFieldList(const QString& table) {
  // The list is cleared first, so a table the schema does not know leaves it empty rather than
  // holding the previous table's fields.
  FieldList.clear();
  // The schema names the fields: no row of the table is read for them.
  if (auto info = connection_.tableInfo(table))
    for (const db::ColumnInfo& c : info->columns) FieldList << c.name;
}

QStringList TemplateSetup::wwDBComboBoxFIELDDropDown(int row) {
  // Cleared here as well, because FillFieldList is only called for the listed tables; any other
  // table must get an empty list, not the last one shown.
  FieldList.clear();
  // The cell text is used as stored, without trimming.
  const QString table = AdsQuery1.text(row, QStringLiteral("DATABASE"));
  if (kFieldListTables.contains(table)) FillFieldList(table);
  return FieldList;
}

void TemplateSetup::AdsQuery1BeforePost(db::Dataset& row) {
  // Export rows post without any check.
  if (TemplateKind == u"EXPORT") return;
  const bool isNew = row.State() == db::DatasetState::Insert;
  // A new row is always checked. An edited row is checked only when DATABASE or Field Name
  // changed, so editing other cells of an existing row never asks again about a field already
  // accepted.
  if (!isNew && !changed(row, QStringLiteral("DATABASE")) && !changed(row, QStringLiteral("Field Name"))) return;
  const QString table = row.FieldByName(QStringLiteral("DATABASE")).AsString().trimmed();
  const QString field = row.FieldByName(QStringLiteral("Field Name")).AsString().trimmed();
  // A row with no target table posts unchecked.
  if (table.isEmpty()) return;
  const QString where = QStringLiteral(" (section %1, row %2)")
                            .arg(row.FieldByName(QStringLiteral("SECTION")).AsString(),
                                 row.FieldByName(QStringLiteral("SEQ_NO")).AsString());
  auto info = connection_.tableInfo(table);
  // The exception stops the post. Its message names the row by section and sequence number, for
  // example "Table X does not exist in the payroll database (section A, row 3)."
  if (!info) throw db::DbError(QStringLiteral("Table %1 does not exist in the payroll database%2.").arg(table, where));
  // An empty field posts. So does a field that columnIndex finds: it trims the given name before
  // comparing.
  if (field.isEmpty() || info->columnIndex(field) >= 0) return;
  const QString text = QStringLiteral("Field %1 is not a column of table %2%3.").arg(field, info->name, where);
  // The question defaults to no. Refusing throws the statement alone, without the question, so the
  // post stops with that text.
  if (!dialogs::askYesNo(text + QStringLiteral(" Store the row anyway?"), false)) throw db::DbError(text);
}

}  // namespace vh::setup
