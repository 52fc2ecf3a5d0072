// Creation-time settings of the leave engine.
#include "leave/base/EngineSettings.h"

#include "core/CoreErrors.h"

namespace vh::leave {

namespace {

const QString kLeave = QStringLiteral("LEAVE");

// The match is exact and case-sensitive: "yes" or " YES" count as no.
bool isYes(const QString& v) { return v == QLatin1String("YES"); }

// A day quantity setting: days x 10000, rounded to the nearest unit (ties to even); 0 when empty.
vh::Currency daySetting(const SettingReader& read, const QString& parameter) {
  const QString text = read(kLeave, parameter);
  // A missing CUSTOM row reads as empty and gives 0 days rather than an error.
  if (text.isEmpty()) return vh::Currency();
  bool ok = false;
  // Blanks are trimmed before parsing, but the error message quotes the text as it was stored.
  const double days = text.trimmed().toDouble(&ok);
  if (!ok)
    throw ConvertError(QStringLiteral("'%1' is not a valid number (setting %2/%3)").arg(text, kLeave, parameter));
  return vh::Currency::fromDouble(days);
}

}  // namespace

EngineSettings ReadEngineSettings(const SettingReader& read) {
  EngineSettings s;
  s.LvAllocation = read(kLeave, QStringLiteral("LVALLOCATION"));
  s.ProcessCancel = isYes(read(kLeave, QStringLiteral("PROCESS_CANCEL")));
  s.SickLvEnt = isYes(read(kLeave, QStringLiteral("SICKLVENT")));
  s.IgnoreNationality = isYes(read(kLeave, QStringLiteral("IGNORE_NATIONALITY")));
  // Service counts from hire unless the value is exactly "EFFDATE", including when the row is
  // missing.
  s.ServiceFromHire = read(QStringLiteral("SERVICE_MTD"), QStringLiteral("SERVICE_MTD")) != QLatin1String("EFFDATE");
  const QString prorate = read(kLeave, QStringLiteral("PRORATE")).left(255);
  // Any non-empty text counts as set, even ",," which yields no codes, so that no code reduces a
  // prorated entitlement.
  s.ProrateSet = !prorate.isEmpty();
  s.ProrateCodes = ParseProrateCodes(prorate);
  s.ProrateEnt = read(kLeave, QStringLiteral("PRORATE_ENT")).left(255);
  // Both of these are fixed at creation whatever CUSTOM holds; fields not assigned here keep their
  // defaults.
  s.RecalcAnnuFull = true;
  s.EChildLvDays = daySetting(read, QStringLiteral("ECHILDLV_DAY"));
  s.ChildLvDays = daySetting(read, QStringLiteral("CHILDLVE"));
  s.ChildLvMethod = read(kLeave, QStringLiteral("CHILDLV_MTD"));
  s.ChildAgeBasis = QStringLiteral("CALENDAR_MONTH");
  return s;
}

QStringList ParseProrateCodes(const QString& setting) {
  QStringList codes;
  for (QString entry : setting.split(u',')) {
    entry = entry.trimmed();
    // A quote is removed only when both ends carry the same one: 'NPL' becomes NPL, 'NPL stays as
    // it is, and '' becomes empty and is dropped.
    if (entry.size() >= 2 && (entry.front() == u'\'' || entry.front() == u'"') && entry.back() == entry.front())
      entry = entry.mid(1, entry.size() - 2);
    if (!entry.isEmpty()) codes << entry;
  }
  return codes;
}

}  // namespace vh::leave
