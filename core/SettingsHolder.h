// The settings holder `FormMain`: a form never shown that reads the customer identifications of
// CUSTOM for the leave engine. Its datasets bind to the leave engine's FormCompany.AdsConnection1.
#pragma once

#include <QString>
#include <QWidget>

#include "platform/db/Db.h"

class QLineEdit;

namespace vh {

class TFormMain : public QWidget {
  Q_OBJECT
 public:
  explicit TFormMain(QWidget* parent = nullptr);  // runs FormCreate
  ~TFormMain() override;

  QLineEdit* EditPeriod;  // the processing period "YYYYMM", set by whoever creates the holder

  db::Table TableAuditHD;   // AUDITDET, handed to the empty audit hooks; never opened
  db::Table TableAuditDet;  // AUDITDTL, likewise
  db::Table TableCustom;    // CUSTOM
  db::Table adsTableCode;   // CODE by CATEGORY;CODE
  db::Table TableCoSetup;   // PAYPARA1
  db::Query adsqrySetting;  // the CUSTOM settings query that ReadCustomSetting runs

  // Customer identifications: PARAMETER and PARAMETER_VALUE of the CUSTOM rows whose PROGRAM is
  // "CUSTOMID", "CUSTOMID1" and "CUSTOMID2" (a later row of the same PROGRAM wins).
  QString CustIdParam, CustIdValue;
  QString CustId1Param, CustId1Value;
  QString CustId2Param, CustId2Value;

  // Settings the leave engine reads and nothing in this system sets: empty and false.
  bool PlimsoMode = false;
  bool UseOriginalHireDate = false;
  QString AccessEmpNo, EmateMode, FullEntMode, CutOffMode, AuditMode, PayGroupFilter, StartEmpNo,
      RestrictMode, SettingsUserId, SettingsYear, EmpFilterSql1, EmpFilterSql2;

 private:
  void FormCreate();
};

// The one settings holder; nullptr outside a leave hand-over.
extern TFormMain* FormMain;

// The name of the leave engine's connection every dataset of the holder is bound to.
inline const QString kEngineConnectionName = QStringLiteral("FormCompany.AdsConnection1");

}  // namespace vh
