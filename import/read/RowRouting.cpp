// The routing table of template kinds to importers, and the session's importers.
#include "import/read/RowRouting.h"

#include <map>

#include "import/kinds/AllowanceImport.h"
#include "import/kinds/BankFileImport.h"
#include "import/kinds/CareerImport.h"
#include "import/kinds/CarriedForwardImport.h"
#include "import/kinds/EmployeeRows.h"
#include "import/kinds/FamilyImport.h"
#include "import/kinds/LeaveRecordsImport.h"
#include "import/kinds/MasterImport.h"
#include "import/session/ImportSession.h"

namespace vh {

// Exact, case-sensitive lookup. A kind not in the table, such as "emp_alw", gives None.
KindImporter ImporterOfKind(const QString& kind) {
  // The table is built once, on the first call, and shared by every call after.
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

// EMPMISC shares the Employee importer but gives false here. Resignation, the two master kinds,
// CarriedForward and None give false as well.
bool TextReaderImportsKind(const QString& kind) {
  switch (ImporterOfKind(kind)) {
    case KindImporter::Employee: return kind == u"EMPLOYEE";
    case KindImporter::Approval:
    case KindImporter::Career:
    case KindImporter::Leave:
    case KindImporter::Allowance:
    case KindImporter::OneTimeAllowance:
    case KindImporter::StagedAllowance:
    case KindImporter::Bank:
    case KindImporter::Family: return true;
    default: return false;
  }
}

void RouteCareerRow(RowImporters& importers, const QString& careerMode, ImportPass pass, bool sheetRow) {
  // In POPULATED mode the row is not routed at all.
  if (careerMode == u"POPULATED") return;  // the career rows are populated elsewhere
  // STD routes by template whatever `sheetRow` says. Any other mode picks the sheet or the CSV
  // importer by where the row came from.
  if (careerMode == u"STD")
    importers.ImportCareerByTemplate(pass);
  else if (sheetRow)
    importers.ImportCareerSheetRow(pass);
  else
    importers.ImportCareerCsvRow(pass);
}

void RouteAllowanceRow(RowImporters& importers, const QString& comId, ImportPass pass, const QString& kind) {
  // Only the company id VESTRANE gets the by-position importer, which also takes the kind. Every
  // other company id goes to ImportAllowanceRow.
  if (comId == u"VESTRANE")
    importers.ImportAllowanceByPosition(pass, kind);
  else
    importers.ImportAllowanceRow(pass);
}

namespace {

// The session's importers of one file: each kind's importer is made on the file's first row that
// needs it and kept until the file ends.
class SessionFileImporters final : public RowImporters {
 public:
  explicit SessionFileImporters(ImportSession& s) : s_(s) {}
  // The employee rows' own batch is committed; a row left open keeps nothing.
  void EndFile() override {
    // EndFile commits only if an employee row was met in this file; otherwise no employee importer
    // exists.
    if (employee_) employee_->FinishFile();
  }
  void ProcessEmployeeRow(const QString& FileName, ImportPass Pass) override { made(employee_).ProcessEmployeeRow(FileName, Pass); }
  void WriteEmployeeRecord(const QString& FileName, ImportPass Pass) override { made(employee_).WriteEmployeeRecord(FileName, Pass); }
  void WriteSelfServiceAccount(const QString& EmpNo, const QString& Company, const QString& SwitchRight,
                               const QString& CreateFlag) override {
    // This goes straight to the session, so no importer is made.
    s_.WriteSelfServiceAccount(EmpNo, Company, SwitchRight, CreateFlag);
  }
  // Flags an employee's IS_CHG_SOCSO with "L". The table is opened if closed and left open. An
  // EmpNo that FindKey does not find changes nothing.
  void MarkEmployeeUpdated(const QString& EmpNo) override {
    db::Table& emp = s_.AdsTableEmp;
    if (!emp.Active()) emp.Open();
    if (!emp.FindKey({EmpNo})) return;
    emp.Edit();
    emp.FieldByName(QStringLiteral("IS_CHG_SOCSO")).SetAsString(QStringLiteral("L"));
    emp.Post();
  }
  void ImportCareerByTemplate(ImportPass Pass) override { made(career_).ImportCareerByTemplate(Pass); }
  void ImportCareerCsvRow(ImportPass Pass) override { made(career_).ImportCareerCsvRow(Pass); }
  void ImportCareerSheetRow(ImportPass Pass) override { made(career_).ImportCareerSheetRow(Pass); }
  void ImportLeaveRow(ImportPass Pass) override { made(leave_).ImportLeaveRow(Pass); }
  void ImportAllowanceRow(ImportPass Pass) override { made(allowances_).ImportAllowanceRow(Pass); }
  // The kind and pass are passed in the reverse order of this method's own parameters.
  void ImportAllowanceByPosition(ImportPass Pass, const QString& Kind) override { made(allowances_).ImportAllowanceByPosition(Kind, Pass); }
  void ImportCustomerAllowanceRow(ImportPass Pass) override { made(allowances_).ImportCustomerAllowanceRow(Pass); }
  void ImportBankFileRow(ImportPass Pass) override { made(bank_).ImportBankFileRow(Pass); }
  void ImportFamilyRow(ImportPass Pass, TemplateRows& Rows) override { made(family_).ImportFamilyRow(Pass, Rows); }
  void ImportCodeMasterRow(ImportPass Pass) override { made(masters_).ImportCodeMasterRow(Pass); }
  void ImportAllowanceMasterRow(ImportPass Pass) override { made(masters_).ImportAllowanceMasterRow(Pass); }
  void ImportCarriedForwardRow(ImportPass Pass) override { made(carriedForward_).ImportCarriedForwardRow(Pass); }

 private:
  // Makes the importer on its first use and keeps it until this object goes away, so later rows of
  // the file reuse it.
  template <typename Importer>
  Importer& made(std::unique_ptr<Importer>& importer) {
    if (!importer) importer = std::make_unique<Importer>(s_);
    return *importer;
  }

  ImportSession& s_;
  // Members are destroyed in reverse order, so employee_ goes first and masters_ last.
  std::unique_ptr<MasterImporter> masters_;
  std::unique_ptr<CarriedForwardImporter> carriedForward_;
  std::unique_ptr<FamilyImporter> family_;
  std::unique_ptr<BankFileImporter> bank_;
  std::unique_ptr<LeaveRecordsImporter> leave_;
  std::unique_ptr<AllowanceImporter> allowances_;
  std::unique_ptr<CareerImporter> career_;
  std::unique_ptr<EmployeeImporter> employee_;
};

}  // namespace

FileImporters::FileImporters(ImportSession& session) {
  // A RowHook set on the session replaces the session's importers. own_ stays null, so neither
  // end() nor the destructor calls EndFile on the hook.
  if (session.RowHook) {
    importers_ = session.RowHook;
  } else {
    own_ = std::make_unique<SessionFileImporters>(session);
    importers_ = own_.get();
  }
}

void FileImporters::end() {
  // ended_ is set before EndFile, so an EndFile that throws is not run again by the destructor.
  ended_ = true;
  if (own_) own_->EndFile();
}

FileImporters::~FileImporters() {
  // The file is ended here only when end() was never reached, as when the read threw before it.
  if (!own_ || ended_) return;
  try {
    own_->EndFile();
  } catch (const std::exception&) {
    // A failure of the read itself is the one reported.
  }
}

}  // namespace vh
