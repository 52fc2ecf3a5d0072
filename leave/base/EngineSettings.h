// The settings the leave engine reads once, when it is created: the CUSTOM rows of the leave
// module, turned into the engine's settings.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "leave/base/EngineState.h"

namespace vh::leave {

// PARAMETER_VALUE of the CUSTOM row of (module, parameter); empty when there is none.
using SettingReader = std::function<QString(const QString& module, const QString& parameter)>;

// The creation-time settings. A day setting (LEAVE/ECHILDLV_DAY, LEAVE/CHILDLVE) that is not a
// number raises ConvertError naming the setting.
EngineSettings ReadEngineSettings(const SettingReader& read);

// The leave codes of LEAVE/PRORATE, a list written for an SQL IN clause ('NPL','ABSENT'): each
// entry loses its blanks and quotes. The codes are bound as values, never pasted into SQL.
QStringList ParseProrateCodes(const QString& setting);

}  // namespace vh::leave
