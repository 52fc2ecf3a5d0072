// What the "Code Mapping Setup" screen does, without a window: the PSMAPCODE rows of a chosen
// category in an editable grid, filled with a row for every payroll code of the category, and
// the "Code Mapping Report" of the whole table.
#pragma once

#include "platform/db/Db.h"
#include "platform/grid/DatasetModel.h"
#include "platform/report/Report.h"

namespace vh::setup {

class CodeMappingSetup {
 public:
  // payYear: the host's payroll year, the year of the allowance and levy lists.
  CodeMappingSetup(db::Connection& connection, int payYear);

  grid::DatasetModel AdsQueryCode;  // the grid's rows: the selected category

  // The "Selection" list (wwDBComboBox1) and the "Sort keys" list (wwDBComboBox2).
  int CategoryIndex = 0;
  int SortIndex = 1;  // 0 "PSCODE", 1 "QZCODE"
  QString CategoryCode() const;
  static QStringList SortKeys();

  // Shows the first category's rows, without a fill.
  void FormShow();
  // A category chosen (also the same one again): its rows, then the fill from the payroll side.
  // The fill is one unit of work: when it fails nothing of it stays and false is returned with
  // the reason in lastError().
  bool wwDBComboBox1CloseUp(int index);
  // The grid's order: "PSCODE" or "QZCODE" after the category.
  void wwDBComboBox2Change(int index);
  // F4 in the grid: "Delete Record?" and Yes deletes the row.
  bool DeleteRecord(int row);
  // The row in edit is posted (after asking); false keeps the screen open.
  bool FormCloseQuery();
  QString lastError() const { return lastError_; }

  // The fill of the selected category.
  void FillPayItems();
  void FillLevyClasses();
  void FillCategoryCodes();
  void AddPayItemMapping(const QString& code, const QString& desc);
  void AddLevyMapping(const QString& category, const QString& code, const QString& desc);
  void AddCodeMapping(const QString& category, const QString& code, const QString& desc);

  // The "Code Mapping Report": every row by category (a page each), hub code and sequence. The
  // rows are read from the table as it is printed, never held all at once.
  report::Report CodeMappingReport();

 private:
  void openCategory();
  db::Table& fillTable();
  void addMapping(const QString& category, const QString& code, const QString& desc, bool alwaysQzDesc,
                  bool pscodeFromDesc);

  db::Connection& connection_;
  int payYear_;
  std::unique_ptr<db::Table> fill_;
  QString lastError_;
};

}  // namespace vh::setup
