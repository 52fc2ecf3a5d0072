// The settings holder: reads the customer identifications of CUSTOM when it is created.
#include "core/SettingsHolder.h"

#include <QLineEdit>

namespace vh {

TFormMain* FormMain = nullptr;

// Every dataset is bound and named before FormCreate runs, since FormCreate opens CUSTOM and
// queries it on the engine connection during construction.
TFormMain::TFormMain(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("FormMain"));
  // The edit starts out holding the text "EditPeriod"; the period it should carry is written by
  // whoever creates the holder.
  EditPeriod = new QLineEdit(QStringLiteral("EditPeriod"), this);
  EditPeriod->setObjectName(QStringLiteral("EditPeriod"));

  // All six datasets share the one engine connection named by kEngineConnectionName, including the
  // audit tables that are never opened.
  for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&TableAuditHD, &TableAuditDet, &TableCustom, &adsTableCode,
                                                              &TableCoSetup, &adsqrySetting})
    ds->setConnectionName(kEngineConnectionName);
  TableAuditHD.TableName = QStringLiteral("AUDITDET.ADT");
  TableAuditHD.setIndexFieldNames(QStringLiteral("USERID;DATE;TIME;TRNNO"));
  TableAuditDet.TableName = QStringLiteral("AUDITDTL.ADT");
  TableAuditDet.setIndexFieldNames(QStringLiteral("TRNNO;ID"));
  TableCustom.TableName = QStringLiteral("CUSTOM.ADT");
  adsTableCode.TableName = QStringLiteral("CODE");
  adsTableCode.setIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
  TableCoSetup.TableName = QStringLiteral("PAYPARA1");
  // The two lines form a single statement with MODULE and PARAMETER placeholders; it is only set
  // here, not opened.
  adsqrySetting.SQL = QStringList{QStringLiteral("select PARAMETER_VALUE from  CUSTOM"),
                                  QStringLiteral("where MODULE=:MODULE AND parameter=:PARAMETER")};
  FormCreate();
}

TFormMain::~TFormMain() = default;

// The identifications are few rows among the module settings: one indexed query for the three
// programs, in table order, rather than a walk over every CUSTOM row.
void TFormMain::FormCreate() {
  TableCustom.Open();  // stays open, as the holder keeps it
  db::Query ids;
  ids.setConnectionName(kEngineConnectionName);
  // Rows come in table order, so when two rows share a PROGRAM, the later row's PARAMETER and
  // value overwrite the earlier ones; for example, a second CUSTOMID row wins.
  ids.SQL = QStringList{QStringLiteral("SELECT PROGRAM, PARAMETER, PARAMETER_VALUE FROM CUSTOM"),
                        QStringLiteral("WHERE PROGRAM IN (:P0, :P1, :P2) ORDER BY rowid")};
  ids.ParamByName(QStringLiteral("P0"), QStringLiteral("CUSTOMID"));
  ids.ParamByName(QStringLiteral("P1"), QStringLiteral("CUSTOMID1"));
  ids.ParamByName(QStringLiteral("P2"), QStringLiteral("CUSTOMID2"));
  ids.Open();
  // A PROGRAM with no row leaves its pair of fields empty; the query already restricts PROGRAM to
  // the three names the chain tests.
  for (ids.First(); !ids.Eof(); ids.Next()) {
    const QString program = ids.FieldByName(QStringLiteral("PROGRAM")).AsString();
    const QString param = ids.FieldByName(QStringLiteral("PARAMETER")).AsString();
    const QString value = ids.FieldByName(QStringLiteral("PARAMETER_VALUE")).AsString();
    if (program == QLatin1String("CUSTOMID")) {
      CustIdParam = param;
      CustIdValue = value;
    } else if (program == QLatin1String("CUSTOMID1")) {
      CustId1Param = param;
      CustId1Value = value;
    } else if (program == QLatin1String("CUSTOMID2")) {
      CustId2Param = param;
      CustId2Value = value;
    }
  }
}

}  // namespace vh
