// How the main menu opens its screens: one opener per screen. Each opener shows its screen
// modally (ShowModalScreen) and releases it when the screen's loop ends. An opener left empty
// means that its screen is not part of this version: the menu says so and does nothing else.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vh {

// What the menu sets on the export screen before showing it.
struct ExportScreenSetup {
  int Tag = 0;                      // 99 the outbound payroll file, 100 the leave workbook
  QString Caption;
  bool HideDatePickers = false;     // the outbound file hides both date pickers and their labels
  std::optional<QString> FileName;  // the outbound file name; none: the screen keeps its default
};

struct MenuScreens {
  std::function<void()> ParameterSetup;
  std::function<void()> CodeMappingSetup;
  // Template kind "IMPORT" or "EXPORT"; export layout "RZ" or "QUENBY".
  std::function<void(const QString& templateKind, const QString& exportLayout)> FieldTemplateSetup;
  std::function<void()> AuditReport;
  // The unattended import of the settings file's databases, under the import screen's caption.
  std::function<void(const QString& caption)> EmployeeImport;
  std::function<void()> PayrollHistoryImport;
  std::function<void(const ExportScreenSetup& setup)> ExportScreen;
  // Rebuilds the interface tables' indexes of the database at connectPath.
  std::function<void(const QString& connectPath)> ReindexTables;
};

}  // namespace vh
