// The one routing of the import's readers: which importer a template kind's rows go to, and the
// importers a reader hands its rows to. The text, workbook and customer readers all route by it.
#pragma once

#include <QString>

#include <memory>

#include "import/session/ImportPass.h"

namespace vh {

class ImportSession;
class TemplateRows;

// The importer of a template kind.
enum class KindImporter {
  None,              // no importer (the row is read and dropped)
  Employee,          // "EMPLOYEE", "EMPMISC": the employee row processing and writer
  Approval,          // "APPROVAL": approvers of employees on file
  Resignation,       // "TERMFILE": resignations of employees on file (workbooks)
  Career,            // "EMP_PROS", "EMP_PROS_INTF"
  Leave,             // "EMPLEAVE"
  Allowance,         // "EMP_ALW"
  OneTimeAllowance,  // "EMP_ALW_PAY"
  StagedAllowance,   // "EMP_ALW_INTF"
  Bank,              // "EMP_BNK"
  Family,            // "FAMILY"
  CodeMaster,        // "CODE"
  AllowanceMaster,   // "ALLOWNCE"
  CarriedForward,    // "EMPENT"
};

// The routing table: the importer of a kind; None for a kind no importer takes.
KindImporter ImporterOfKind(const QString& kind);

// Whether the text reader hands a kind's rows to an importer. EMPMISC, TERMFILE, EMPENT, ALLOWNCE
// and CODE rows are imported from workbooks only: a text file of such a kind is read and nothing
// of it is stored, so the run must not take it as imported.
bool TextReaderImportsKind(const QString& kind);

// The importers a row is handed to, by kind and pass. The session's set is made for one file and
// holds that file's importers; the benchmarks and the reader tests put a recording set in its place.
class RowImporters {
 public:
  virtual ~RowImporters() = default;
  // The file's rows are all handed on: what the importers keep open for the file is closed.
  virtual void EndFile() {}
  virtual void ProcessEmployeeRow(const QString& FileName, ImportPass Pass) = 0;
  virtual void WriteEmployeeRecord(const QString& FileName, ImportPass Pass) = 0;
  virtual void WriteSelfServiceAccount(const QString& EmpNo, const QString& Company, const QString& SwitchRight,
                                       const QString& CreateFlag) = 0;
  // UPDATEC: the employee's IS_CHG_SOCSO := "L", posted through the session's employee table.
  virtual void MarkEmployeeUpdated(const QString& EmpNo) = 0;
  virtual void ImportCareerByTemplate(ImportPass Pass) = 0;
  virtual void ImportCareerCsvRow(ImportPass Pass) = 0;
  virtual void ImportCareerSheetRow(ImportPass Pass) = 0;
  virtual void ImportLeaveRow(ImportPass Pass) = 0;
  virtual void ImportAllowanceRow(ImportPass Pass) = 0;
  virtual void ImportAllowanceByPosition(ImportPass Pass, const QString& Kind) = 0;
  virtual void ImportCustomerAllowanceRow(ImportPass Pass) = 0;
  virtual void ImportBankFileRow(ImportPass Pass) = 0;
  virtual void ImportFamilyRow(ImportPass Pass, TemplateRows& Rows) = 0;
  virtual void ImportCodeMasterRow(ImportPass Pass) = 0;
  virtual void ImportAllowanceMasterRow(ImportPass Pass) = 0;
  virtual void ImportCarriedForwardRow(ImportPass Pass) = 0;
};

// A career row by the database's career mode: none while "POPULATED", the template under "STD",
// otherwise the fixed columns of a text line or of a sheet row.
void RouteCareerRow(RowImporters& importers, const QString& careerMode, ImportPass pass, bool sheetRow);
// A fixed or one-time allowance row of the import pass: by column position for the customer
// "VESTRANE", through the template otherwise.
void RouteAllowanceRow(RowImporters& importers, const QString& comId, ImportPass pass, const QString& kind);

// The importers of one file, the one set every reader of a session uses: made when a reader opens
// its file and dropped when the file ends (after EndFile), so that nothing an importer keeps of one
// file reaches the next. The session's RowHook, when set, is used in their place.
class FileImporters {
 public:
  explicit FileImporters(ImportSession& session);
  ~FileImporters();  // ends a file whose read failed; a failure then is not reported over the read's own
  // The read went through: the file's importers close what they keep open (the employee rows'
  // own batch is committed here), and a failure of that is the file's failure.
  void end();
  FileImporters(const FileImporters&) = delete;
  FileImporters& operator=(const FileImporters&) = delete;
  RowImporters& get() { return *importers_; }

 private:
  std::unique_ptr<RowImporters> own_;
  RowImporters* importers_ = nullptr;
  bool ended_ = false;
};

}  // namespace vh
