// The leave carried-forward import: per employee, financial year and leave code, the balances
// the hub brings forward into EMPENT; the leave engine owns the rest of that table.
#include "import/kinds/CarriedForwardImport.h"

#include "core/ServerMod.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/rules/RowChecks.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

namespace vh {

namespace {
const QString kError = QStringLiteral("ERROR");
}

void CarriedForwardImporter::ImportCarriedForwardRow(ImportPass Pass) {
  TemplateRows& rows = TemplateBuffer(State);
  QString empCode, leaveCode, finPeriod;
  for (int i = 0; i < rows.count(); ++i)
    if (rows.at(i).FieldName == u"EMPCODE") empCode = rows.at(i).Value;
  for (int i = 0; i < rows.count(); ++i) {
    const TemplateRow& r = rows.at(i);
    rows.Current = i;
    if (r.FieldName == u"LEAVE_CODE")
      // Mapped through the leave category as the leave records are, so balances and days meet.
      leaveCode = r.Category.isEmpty() ? r.Value : MapCode(empCode, QStringLiteral("LEA"), r.Value, QString(), QString());
    else if (r.FieldName == u"FIN_PERIOD")
      finPeriod = r.Value;
  }
  if (Pass != ImportPass::Import) {
    if (!empCode.trimmed().isEmpty() && !EmployeeOnFileOrInSet(empCode))
      WriteErrorLog(UnableToLocateEmployeeText(empCode), State.ReadingFile, false, kError);
    return;
  }
  const QString label = QStringLiteral("Employee# ") + empCode + QStringLiteral(" Leave ") + leaveCode +
                        QStringLiteral(" Year ") + finPeriod;
  if (empCode.trimmed().isEmpty() || leaveCode.trimmed().isEmpty() || finPeriod.trimmed().isEmpty()) {
    WriteErrorLog(label + QStringLiteral(" carried forward: employee, leave code and year are needed; not imported."),
                  QString(), true, kError);
    return;
  }
  // The year is part of the key the leave engine looks balances up by: four digits or nothing.
  if (!IsFourDigitYear(finPeriod)) {
    WriteErrorLog(label + QStringLiteral(" carried forward: the year must have four digits; not imported. FIELD : FIN_PERIOD Value : ") +
                      finPeriod + State.ReadingPlace,
                  State.ReadingFile, true, kError);
    return;
  }
  // Balances of an employee not on file would wait for whoever gets the number.
  if (!EmployeeExists(empCode)) {
    WriteErrorLog(UnableToLocateEmployeeText(empCode), State.ReadingFile, true, kError);
    return;
  }
  db::Connection& c = DataModule1->AdsConnection1;
  try {
    RowTransaction unit(c);
    db::Query q(&c, QStringLiteral("SELECT * FROM EMPENT WHERE EMPCODE=:E AND FIN_PERIOD=:Y AND LEAVE_CODE=:L"));
    q.RequestLive = true;
    q.ParamByName(QStringLiteral("E"), empCode);
    q.ParamByName(QStringLiteral("Y"), finPeriod);
    q.ParamByName(QStringLiteral("L"), leaveCode);
    q.Open();
    if (q.Eof()) {
      q.Append();
      q.FieldByName(QStringLiteral("EMPCODE")).SetAsString(empCode);
      q.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(leaveCode);
      q.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(finPeriod);
    } else {
      q.Edit();
    }
    CopyTemplateValues(QStringLiteral("EMPCODE"), QStringLiteral("LEAVE_CODE"), QStringLiteral("FIN_PERIOD"), QString(), q);
    q.Post();
    unit.commit();
  } catch (const std::exception& e) {
    WriteErrorLog(label + QStringLiteral(" carried forward not imported: ") + FailureText(e), QString(), true, kError);
  }
}

}  // namespace vh
