// The main menu's decisions, kept apart from its widgets so that they run without a window.
#include "menu/MenuRules.h"

namespace vh {

// IMPORT is checked first and wins over any EXPORT value. A missing row compares unequal to "YES".
// A missing EXPORT row returns None with an empty caption. Any EXPORT value present other than the
// exact match, even an empty one, gives the leave export.
ExportButton ChooseExportButton(const SwitchLookup& switchValue) {
  if (switchValue(QStringLiteral("IMPORT")) == QStringLiteral("YES"))
    return {ExportRole::PayrollHistoryImport, QStringLiteral("Import Payroll")};
  const std::optional<QString> exportSwitch = switchValue(QStringLiteral("EXPORT"));
  if (!exportSwitch) return {};
  if (*exportSwitch == u"QUENBY") return {ExportRole::OutboundFile, QStringLiteral("MERRIN Export")};
  return {ExportRole::LeaveExport, QStringLiteral("RZ Export")};
}

// A missing EXPORT row also gives "RZ".
QString ExportTemplateLayout(const SwitchLookup& switchValue) {
  return switchValue(QStringLiteral("EXPORT")) == QStringLiteral("QUENBY") ? QStringLiteral("QUENBY") : QStringLiteral("RZ");
}

bool ShowsParameterSetup(const QString& hostUserId, const QString& lockUserId) {
  return !lockUserId.isEmpty() && hostUserId == lockUserId;
}

QString OutboundFileName(const QString& pattern, const QDate& today) {
  QString name = pattern;
  // The replacement works on a copy, so the pattern is unchanged. A pattern holding YYYYMMDD twice
  // gets the date in both places.
  return name.replace(QStringLiteral("YYYYMMDD"), today.toString(QStringLiteral("yyyyMMdd")), Qt::CaseSensitive);
}

// The number gets no padding: period 7 ends the caption in "7".
QString PeriodCaption(const QString& text, int period) { return text + QString::number(period); }

}  // namespace vh
