// The file-set dispatcher: one file set through a validation pass, an import pass and the
// post-steps (staging replace, error listing, leave hand-over, career post-processing).
#include "import/run/FileSetDispatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "import/run/FormImport.h"
#include "import/run/RunLogs.h"

namespace vh {

namespace {

const QString kValidate = QStringLiteral("TRUE");
const QString kImport = QStringLiteral("FALSE");

// One file slot of the screen: its box, the kind string that selects its template rows, its
// count label, and the reader its name chooses.
struct Slot {
  QLineEdit* edit = nullptr;
  QString kind;
  QString label;
  QString workbookTest = QStringLiteral(".XLS");
  bool customerReader = false;  // a text fixed-allowance file of the customer "ZORA"

  QString name() const { return edit ? edit->text() : QString(); }
  FileReader reader() const { return ReaderForFile(name(), workbookTest); }
};

bool readable(const QString& name) {
  QFile f(name);
  return QFileInfo(name).isFile() && f.open(QIODevice::ReadOnly);
}

QString rankedOutcome(const QString& was, const QString& now) {
  auto rank = [](const QString& o) { return o == kFileFailed ? 2 : o == kFileRead ? 1 : 0; };
  return was.isEmpty() || rank(now) > rank(was) ? now : was;
}

QLabel* countLabel(TFormImport& f, const QString& name) {
  auto* label = f.findChild<QLabel*>(name);
  if (!label) {  // a count label the Interface page has no row for
    label = new QLabel(f.tsHalvane);
    label->setObjectName(name);
    label->hide();
  }
  return label;
}

// Hands one file to its reader and records what became of it for the run log and the run's
// ledger. A file that is gone or unreadable, or that its reader refused, failed; the first pass
// that finds it gone or unreadable writes its error row.
int readFile(TFormImport& f, const QString& reader, const QString& kind, const QString& pass, const QString& fileName) {
  const QString name = QString(fileName).remove(u'"');
  QString& outcome = f.State.FileOutcomes[name];
  f.State.ReaderLeftFileUnread = false;
  f.State.ReaderRefusedFile = false;
  int count = 0;
  try {
    if (f.ReaderHook)
      count = f.ReaderHook(reader, kind, pass, fileName);
    else if (reader == u"TEXT")
      count = f.ReadTextFile(kind, pass, fileName);
    else if (reader == u"WORKBOOK")
      count = f.ReadWorkbookFile(kind, pass, fileName);
    else
      count = f.ReadCustomerAllowanceCsv(kind, pass, fileName);
  } catch (...) {
    outcome = kFileFailed;
    f.State.HubFiles.recordFailure(name, QStringLiteral("its reader failed"));
    throw;
  }
  const bool missing = !readable(name);
  if (missing && outcome != kFileFailed)
    f.WriteErrorLog(QStringLiteral("File not found or unreadable : ") + name, name, true, QStringLiteral("ERROR"));
  const QString now = missing ? kFileFailed
                      : f.State.ReaderRefusedFile ? kFileFailed
                      : f.State.ReaderLeftFileUnread ? kFileSkipped
                                                     : kFileRead;
  outcome = rankedOutcome(outcome, now);
  f.State.HubFiles.recordOutcome(name, now);
  if (now == kFileFailed && f.State.HubFiles.find(name)->FailureReason.isEmpty())
    f.State.HubFiles.recordFailure(name, missing ? QStringLiteral("not found or unreadable") : QStringLiteral("refused by its reader"));
  return count;
}

int readText(TFormImport& f, const Slot& s, const QString& pass) {
  return readFile(f, s.customerReader ? QStringLiteral("CUSTOMER") : QStringLiteral("TEXT"), s.kind, pass, s.name());
}

int readWorkbook(TFormImport& f, const Slot& s, const QString& pass) {
  return readFile(f, QStringLiteral("WORKBOOK"), s.kind, pass, s.name());
}

// Reads the slot with the reader its name chooses, when that reader is `only` (or any reader).
void readSlot(TFormImport& f, const Slot& s, const QString& pass, FileReader only = FileReader::None) {
  const FileReader r = s.reader();
  if (r == FileReader::None || (only != FileReader::None && r != only)) return;
  const int count = r == FileReader::Text ? readText(f, s, pass) : readWorkbook(f, s, pass);
  countLabel(f, s.label)->setText(QString::number(count));
}

// The code master: a text file once, a workbook once per sheet up to CODE_WH.
void readCodeMaster(TFormImport& f, const Slot& s, const QString& pass) {
  const FileReader r = s.reader();
  QLabel* label = countLabel(f, s.label);
  if (r == FileReader::Text) {
    label->setText(QString::number(readText(f, s, pass)));
  } else if (r == FileReader::Workbook) {
    label->setText(QStringLiteral("0"));
    const int last = static_cast<qint16>(f.State.LastCodeSheet);
    for (int sheet = 0; sheet <= last; ++sheet) {
      f.State.SheetIndex = sheet;
      const int count = readWorkbook(f, s, pass);
      label->setText(QString::number(label->text().toInt() + count));
    }
    f.State.SheetIndex = 0;
  }
}

}  // namespace

FileReader ReaderForFile(const QString& fileName, const QString& workbookTest) {
  const QString up = fileName.toUpper();
  const bool text = up.contains(QStringLiteral(".CSV"));
  const bool workbook = up.contains(workbookTest.toUpper());
  if (text && workbook) {
    const QString ext = up.mid(up.lastIndexOf(u'.'));
    if (ext == u".CSV") return FileReader::Text;
    return ext.startsWith(workbookTest.toUpper()) ? FileReader::Workbook : FileReader::None;
  }
  if (text) return FileReader::Text;
  if (workbook) return FileReader::Workbook;
  return FileReader::None;
}

// ---------------------------------------------------------------------------------------------

void TFormImport::ProcessFileSet() {
  const ImportSwitches& sw = State.Switches;
  try {
    if (!AdsTableDefault.Active()) AdsTableDefault.Open();
  } catch (const std::exception&) {
    // Without PS_DEFAULT the default-value rules have nothing to apply; the set goes on.
  }
  ClearLogReport();
  if (sw.exists(QStringLiteral("HEADER"))) State.HeaderNotYes = !sw.isYes(QStringLiteral("HEADER"));
  State.SheetIndex = 0;
  if (GenerateTemplateChecked() && !CheckFileHeadings()) return;

  // Every set starts on the main career and allowance tables, whatever an earlier set staged.
  AdsTableCareer.Close();
  AdsTableCareer.TableName = QStringLiteral("EMP_PROS");
  AdsTableCareer.Open();
  AdsTableEmpAllw.Close();
  AdsTableEmpAllw.TableName = QStringLiteral("EMP_ALW");
  AdsTableEmpAllw.setIndexFieldNames(QStringLiteral("EMP_NO;ALLOW_CODE;START_MTH;START_YEAR"));
  AdsTableEmpAllw.Open();

  for (QLineEdit* edit : {FilenameEmp, edtFilenameCareer, edtFilenameFixAllow}) edit->setText(edit->text().remove(u'"'));

  CheckFileName(QStringLiteral("VALIDATE_EMPL"), FilenameEmp->text());
  CheckFileName(QStringLiteral("VALIDATE_CAREER"), edtFilenameCareer->text());
  CheckFileName(QStringLiteral("VALIDATE_FAMILY"), FilenameFAMILY->text());
  CheckFileName(QStringLiteral("VALIDATE_FIXALLW"), edtFilenameFixAllow->text());

  const bool termFile = sw.exists(QStringLiteral("TERMFILE"));
  const Slot emp{FilenameEmp, State.EmpKind, QStringLiteral("lblHalvane1")};
  const Slot career{edtFilenameCareer, QStringLiteral("EMP_PROS"), QStringLiteral("LabelHalvane2")};
  const Slot fixAllow{edtFilenameFixAllow, State.AlwKind, QStringLiteral("LabelHalvane3"), QStringLiteral(".XLS"),
                      State.ComId == u"ZORA"};
  const Slot approval{LvApprRow.Edit, QStringLiteral("APPROVAL"), QStringLiteral("lblAPPPR1")};
  const Slot oneTime{FilenamePAYALW, QStringLiteral("EMP_ALW_PAY"), QStringLiteral("lblOneTime1")};
  const Slot leave{FilenameEditLV, QStringLiteral("EMPLEAVE"), QStringLiteral("LabelHalvane4")};
  const Slot leave2{edtFilenameLVFILE, termFile ? QStringLiteral("TERMFILE") : QStringLiteral("EMPLEAVE"),
                    QStringLiteral("lblLV2COUNT"), termFile ? QStringLiteral(".XLSX") : QStringLiteral(".XLS")};
  const Slot family{FilenameFAMILY, QStringLiteral("FAMILY"), QStringLiteral("lblFAMILY_COUNT")};
  const Slot carriedForward{BfRow.Edit, QStringLiteral("EMPENT"), QStringLiteral("lblbfCOUNT")};
  const Slot allowanceMaster{AllowanceMasterRow.Edit, QStringLiteral("ALLOWNCE"), QStringLiteral("lblALLOWANCECOUNT")};
  const Slot codeMaster{CodeMasterRow.Edit, QStringLiteral("CODE"), QStringLiteral("lblCODEECOUNT")};

  // Validation pass: rows are checked, nothing is written to the payroll tables. Its errors only
  // go to the error log; the import pass follows whatever it found.
  for (const Slot* s : {&emp, &career, &fixAllow, &approval, &oneTime, &leave, &leave2, &family, &carriedForward,
                        &allowanceMaster})
    readSlot(*this, *s, kValidate);
  readCodeMaster(*this, codeMaster, kValidate);

  // Import pass: the text files of the three leading slots before their workbooks.
  for (const Slot* s : {&emp, &career, &fixAllow}) readSlot(*this, *s, kImport, FileReader::Text);
  for (const Slot* s : {&emp, &career, &fixAllow}) readSlot(*this, *s, kImport, FileReader::Workbook);
  for (const Slot* s : {&approval, &oneTime, &family, &leave, &leave2, &carriedForward}) readSlot(*this, *s, kImport);
  readSlot(*this, allowanceMaster, kImport);
  if (allowanceMaster.reader() == FileReader::Workbook) RebuildAllowanceReportColumns();
  readCodeMaster(*this, codeMaster, kImport);

  // Post-steps.
  if (sw.exists(QStringLiteral("A100"))) CleanCareerImportYear();
  const FileReader fixReader = fixAllow.reader();
  if ((fixReader == FileReader::Workbook && sw.isYes(QStringLiteral("EMP_ALW_INTF"))) ||
      (fixReader == FileReader::Text && sw.isYes(QStringLiteral("EMP_ALW_INTFNEW"))))
    ReplaceFromStaging(QStringLiteral("EMP_NO"), QStringLiteral("EMP_ALW_INTF"), QStringLiteral("EMP_ALW"));

  WriteLogLine(QStringLiteral("ppReport1 LOGFILE"));
  if (ErrorLogRowCount() > 0) {
    const QString listing = QDir(ImportFolder()).filePath(State.ReportOutputFile);  // a bare name lands there
    QString error;
    if (!PrintErrorListing(listing, &error)) throw RunFailure(error);
  }

  WriteLogLine(QStringLiteral("before DoLeaveENT"));
  if (sw.isYes(QStringLiteral("ENTLV")) && (!FilenameEmp->text().isEmpty() || !FilenameEditLV->text().isEmpty()))
    DoLeaveENT();
  WriteLogLine(QStringLiteral("after DoLeaveENT"));

  if (sw.isYes(QStringLiteral("INTF"))) {
    ApplyCareerStaging();
    PostProcessStaged();
  } else {
    PostProcessEmployees();
  }
  WriteLogLine(QStringLiteral("DO DOPROCESSEMP"));
}

// ---------------------------------------------------------------------------------------------
// Readers and steps built later


}  // namespace vh
