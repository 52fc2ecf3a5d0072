// What the "Parameters Setup" screen does, without a window: the import switches (the PSPARA
// rows of code "INTERFAC") in an editable grid of key, description and value.
#pragma once

#include "platform/db/Db.h"
#include "platform/grid/DatasetModel.h"

namespace vh::setup {

inline constexpr const char* kSwitchCode = "INTERFAC";

class ParameterSetup {
 public:
  explicit ParameterSetup(db::Connection& connection);

  grid::DatasetModel AdsQuery1;  // the grid's rows

  // Opens the switches: KEY, DESC and PARAMETER, 16, 30 and 80 characters wide.
  void FormShow();
  // The row in edit is posted (after asking); false keeps the screen open.
  bool FormClose();

  // A new row is a switch before anything is typed.
  void AdsQuery1NewRecord(db::Dataset& row);
  // A second row of a switch key would never be read (readers take the first): refused.
  void AdsQuery1BeforePost(db::Dataset& row);

 private:
  db::Connection& connection_;
};

}  // namespace vh::setup
