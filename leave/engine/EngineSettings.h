// The settings the leave engine reads once, when it is created: the CUSTOM rows of the leave
// module and the customer identifications, turned into the fields of the engine state.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "leave/engine/EngineState.h"

namespace vh::leave {

// PARAMETER_VALUE of the CUSTOM row of (module, parameter); empty when there is none.
using SettingReader = std::function<QString(const QString& module, const QString& parameter)>;

struct CustomerIds {
  QString CustIdParam, CustId1Param, CustId2Param;
};

// Fills the creation-time settings of the state. A day setting (LEAVE/ECHILDLV_DAY,
// LEAVE/CHILDLVE) that is not a number raises ConvertError naming the setting.
void ReadEngineSettings(EngineState& state, const SettingReader& read, const CustomerIds& ids);

// The leave codes of LEAVE/PRORATE, a list written for an SQL IN clause ('NPL','ABSENT'): each
// entry loses its blanks and quotes. The codes are bound as values, never pasted into SQL.
QStringList ParseProrateCodes(const QString& setting);

}  // namespace vh::leave
