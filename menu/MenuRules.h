// What the main menu decides without a window: the role of its switch-selected button, the
// layout of the export template, the administrative lock and the captions it gives screens.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace vh {

// The PARAMETER of the import switch INTERFAC/<key>, or nothing when PSPARA has no such row.
using SwitchLookup = std::function<std::optional<QString>(const QString& key)>;

// The role of the switch-selected button (the number is its tag: 0 leaves the button hidden).
enum class ExportRole { None = 0, PayrollHistoryImport = 98, OutboundFile = 99, LeaveExport = 100 };

struct ExportButton {
  ExportRole Role = ExportRole::None;
  QString Caption;
};

// INTERFAC/IMPORT "YES" makes it "Import Payroll"; otherwise INTERFAC/EXPORT "QUENBY" makes it
// "MERRIN Export" and any other INTERFAC/EXPORT "RZ Export". Comparisons are exact.
ExportButton ChooseExportButton(const SwitchLookup& switchValue);

// "QUENBY" when INTERFAC/EXPORT is exactly "QUENBY", "RZ" otherwise.
QString ExportTemplateLayout(const SwitchLookup& switchValue);

// The administrative item is shown to the lock user alone: exact comparison, letter case counts.
// An empty lock user matches nobody, so a blank setting never opens it to a host without a user.
bool ShowsParameterSetup(const QString& hostUserId, const QString& lockUserId);

// The outbound file name: every "YYYYMMDD" (upper case only) becomes the date as YYYYMMDD.
QString OutboundFileName(const QString& pattern, const QDate& today);

// A screen caption ending in the payroll period as decimal digits.
QString PeriodCaption(const QString& text, int period);

}  // namespace vh
