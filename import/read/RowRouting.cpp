// The routing table of template kinds to importers, and the session's importers.
#include "import/read/RowRouting.h"

#include <map>

#include "import/session/ImportSession.h"

namespace vh {

KindImporter ImporterOfKind(const QString& kind) {
  static const std::map<QString, KindImporter> kTable = {
      {QStringLiteral("EMPLOYEE"), KindImporter::Employee},
      {QStringLiteral("EMPMISC"), KindImporter::Employee},
      {QStringLiteral("APPROVAL"), KindImporter::Approval},
      {QStringLiteral("TERMFILE"), KindImporter::Resignation},
      {QStringLiteral("EMP_PROS"), KindImporter::Career},
      {QStringLiteral("EMP_PROS_INTF"), KindImporter::Career},
      {QStringLiteral("EMPLEAVE"), KindImporter::Leave},
      {QStringLiteral("EMP_ALW"), KindImporter::Allowance},
      {QStringLiteral("EMP_ALW_PAY"), KindImporter::OneTimeAllowance},
      {QStringLiteral("EMP_ALW_INTF"), KindImporter::StagedAllowance},
      {QStringLiteral("EMP_BNK"), KindImporter::Bank},
      {QStringLiteral("FAMILY"), KindImporter::Family},
      {QStringLiteral("CODE"), KindImporter::CodeMaster},
      {QStringLiteral("ALLOWNCE"), KindImporter::AllowanceMaster},
      {QStringLiteral("EMPENT"), KindImporter::CarriedForward},
  };
  const auto it = kTable.find(kind);
  return it == kTable.end() ? KindImporter::None : it->second;
}

void RouteCareerRow(RowImporters& importers, const QString& careerMode, ImportPass pass, bool sheetRow) {
  if (careerMode == u"POPULATED") return;  // the career rows are populated elsewhere
  if (careerMode == u"STD")
    importers.ImportCareerByTemplate(pass);
  else if (sheetRow)
    importers.ImportCareerSheetRow(pass);
  else
    importers.ImportCareerCsvRow(pass);
}

void RouteAllowanceRow(RowImporters& importers, const QString& comId, ImportPass pass, const QString& kind) {
  if (comId == u"VESTRANE")
    importers.ImportAllowanceByPosition(pass, kind);
  else
    importers.ImportAllowanceRow(pass);
}

namespace {

class SessionRowImporters final : public RowImporters {
 public:
  explicit SessionRowImporters(ImportSession& s) : s_(s) {}
  void ProcessEmployeeRow(const QString& FileName, ImportPass Pass) override { s_.ProcessEmployeeRow(FileName, Pass); }
  void WriteEmployeeRecord(const QString& FileName, ImportPass Pass) override { s_.WriteEmployeeRecord(FileName, Pass); }
  void WriteSelfServiceAccount(const QString& EmpNo, const QString& Company, const QString& SwitchRight,
                               const QString& CreateFlag) override {
    s_.WriteSelfServiceAccount(EmpNo, Company, SwitchRight, CreateFlag);
  }
  void MarkEmployeeUpdated(const QString& EmpNo) override {
    db::Table& emp = s_.AdsTableEmp;
    if (!emp.Active()) emp.Open();
    if (!emp.FindKey({EmpNo})) return;
    emp.Edit();
    emp.FieldByName(QStringLiteral("IS_CHG_SOCSO")).SetAsString(QStringLiteral("L"));
    emp.Post();
  }
  void ImportCareerByTemplate(ImportPass Pass) override { s_.ImportCareerByTemplate(Pass); }
  void ImportCareerCsvRow(ImportPass Pass) override { s_.ImportCareerCsvRow(Pass); }
  void ImportCareerSheetRow(ImportPass Pass) override { s_.ImportCareerSheetRow(Pass); }
  void ImportLeaveRow(ImportPass Pass) override { s_.ImportLeaveRow(Pass); }
  void ImportAllowanceRow(ImportPass Pass) override { s_.ImportAllowanceRow(Pass); }
  void ImportAllowanceByPosition(ImportPass Pass, const QString& Kind) override { s_.ImportAllowanceByPosition(Kind, Pass); }
  void ImportCustomerAllowanceRow(ImportPass Pass) override { s_.ImportCustomerAllowanceRow(Pass); }
  void ImportBankFileRow(ImportPass Pass) override { s_.ImportBankFileRow(Pass); }
  void ImportFamilyRow(ImportPass Pass, TemplateRows& Rows) override { s_.ImportFamilyRow(Pass, Rows); }
  void ImportCodeMasterRow(ImportPass Pass) override { s_.ImportCodeMasterRow(Pass); }
  void ImportAllowanceMasterRow(ImportPass Pass) override { s_.ImportAllowanceMasterRow(Pass); }
  void ImportCarriedForwardRow(ImportPass Pass) override { s_.ImportCarriedForwardRow(Pass); }

 private:
  ImportSession& s_;
};

}  // namespace

RowImporters& SessionImporters(ImportSession& session) {
  if (session.RowHook) return *session.RowHook;
  if (!session.sessionImporters_) session.sessionImporters_ = std::make_shared<SessionRowImporters>(session);
  return *session.sessionImporters_;
}

}  // namespace vh
