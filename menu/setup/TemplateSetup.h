// What the "Template Field Setup" screen does, without a window: the import templates (IMPORT)
// or, for the exports, their code map (PSINTERFACE) in an editable grid.
#pragma once

#include <QStringList>

#include "platform/db/Db.h"
#include "platform/grid/DatasetModel.h"

namespace vh::setup {

class TemplateSetup {
 public:
  explicit TemplateSetup(db::Connection& connection);

  // Set by the menu before the screen is shown.
  QString TemplateKind = QStringLiteral("IMPORT");  // "IMPORT" or "EXPORT"
  QString ExportLayout = QStringLiteral("RZ");      // "RZ" or "QUENBY"

  grid::DatasetModel AdsQuery1;  // the grid's rows
  QStringList FieldList;         // the items of the "Field Name" drop-down

  // Opens the kind's rows with its columns; the import kind offers EMPLOYEE's fields.
  void FormShow();
  // The row in edit is posted (after asking); false keeps the screen open.
  bool FormCloseQuery();

  // The field names of a table as the schema declares them, in field order.
  void FillFieldList(const QString& table);
  // Opening the "Field Name" drop-down of a row: the fields of the row's target table when it
  // is one of EMPLOYEE, EMPMISC, EMPLOYMT, EDUCATE or EMP_PROS (exactly so written), else none.
  QStringList wwDBComboBoxFIELDDropDown(int row);

  // The import builds its field access from these rows: a target table the database lacks is
  // refused; a field its table lacks is stored only when the user confirms it (the import
  // handles some names itself).
  void AdsQuery1BeforePost(db::Dataset& row);

 private:
  db::Connection& connection_;
};

}  // namespace vh::setup
