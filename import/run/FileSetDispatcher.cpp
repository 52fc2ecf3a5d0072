// The file-set dispatcher: one file set through a validation pass, an import pass and the
// post-steps (staging replace, error listing, leave hand-over, career post-processing).
#include "import/run/FileSetDispatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "import/session/ImportSession.h"
#include "core/Secrets.h"
#include "import/read/RowRouting.h"
#include "import/run/ImportedFiles.h"
#include "import/run/RunLogs.h"
#include "import/session/FileList.h"
#include "platform/files/SafeFiles.h"

namespace vh {

namespace {

// One file slot of the set: its file name, the kind string that selects its template rows, its
// count label on the Interface page, and the reader its name chooses.
struct Slot {
  const QString* file = nullptr;
  QString kind;
  QString label;
  QString workbookTest = QStringLiteral(".XLS");
  bool customerReader = false;  // a text fixed-allowance file of the customer "ZORA"

  QString name() const { return file ? *file : QString(); }
  FileReader reader() const { return ReaderForFile(name(), workbookTest); }
};

QString rankedOutcome(const QString& was, const QString& now) {
  auto rank = [](const QString& o) { return o == kFileFailed ? 2 : o == kFileRead ? 1 : 0; };
  return was.isEmpty() || rank(now) > rank(was) ? now : was;
}

void showCount(ImportSession& f, const QString& label, int count) {
  f.State.FileCounts[label] = count;
  if (f.View) f.View->fileCounted(label, count);
}

// What became of a file in this set: the run log's outcome (the worst of the set) and the run's
// ledger (the worst of the run), with the reason. Every reader's outcome goes this one way.
void recordOutcome(ImportSession& f, const QString& name, const QString& outcome, const QString& reason) {
  QString& logged = f.State.FileOutcomes[name];
  logged = rankedOutcome(logged, outcome);
  f.State.HubFiles.recordOutcome(name, outcome, reason);
}

// A file that is no longer what the run read: it failed and is kept, with one error row the first
// time the set fails it.
void recordChangedFile(ImportSession& f, const QString& name) {
  if (f.State.FileOutcomes[name] != kFileFailed)
    f.WriteErrorLog(QStringLiteral("File changed while the run was reading it; it is kept for the next run"), name, true,
                    QStringLiteral("ERROR"));
  recordOutcome(f, name, kFileFailed, kChangedWhileRead);
}

}  // namespace

// Hands one file to its reader and records what became of it. The file is opened once for its
// whole set (by the set, or here the first time the set names it), and every reader of the set
// reads that open file, never its name again. A file that is gone or unreadable, or that its
// reader refused or read only in part, failed; the first pass that finds it gone or unreadable
// writes its error row. A text file of a kind that the text reader imports nothing of is read, but
// not taken: no reader of this run took it, so it stays for one that does. A file that is no
// longer the one its set opened (written to, or another file at its name) fails the whole set.
int ReadSetFile(ImportSession& f, const QString& reader, const QString& kind, ImportPass pass, const QString& fileName) {
  const QString name = QString(fileName).remove(u'"');
  f.State.ReaderRefusedFile = false;
  f.State.ReaderRefusal.clear();
  f.State.ReaderSha256.clear();
  SetHubFile& file = f.State.SetFiles.open(name);
  if (!file.File) {
    // A link, anything but a regular file, or a name that is not UTF-8 is never read: it fails
    // and stays where it is.
    if (f.State.FileOutcomes[name] != kFileFailed)
      f.WriteErrorLog(file.Refused ? QStringLiteral("File refused : ") + files::LogSafe(name) + QStringLiteral(" (") + file.Why + u')'
                                   : QStringLiteral("File not found or unreadable : ") + files::LogSafe(name),
                      files::LogSafe(name), true, QStringLiteral("ERROR"));
    const QString unreadable =
        file.Why.isEmpty() ? QStringLiteral("not found or unreadable") : QStringLiteral("not found or unreadable: ") + file.Why;
    recordOutcome(f, name, kFileFailed, file.Refused ? file.Why : unreadable);
    return 0;
  }
  if (const QString why = file.File->whyChanged(); !why.isEmpty()) f.FailSetOfChangedFile(name, why);
  // What the reader holds the file to was taken when the set opened it, by its name; a reader
  // that needs what the name did not ask for takes it now, of the same bytes.
  if (!f.ReaderHook && !SetHubFiles::takeForReader(file, reader == u"WORKBOOK", reader != u"WORKBOOK"))
    f.FailSetOfChangedFile(name, kReaderReadOtherBytes);
  TestPausePoint("before-read");
  int count = 0;
  try {
    if (f.ReaderHook)
      count = f.ReaderHook(reader, kind, pass, fileName);
    else if (reader == u"TEXT")
      count = f.ReadTextFile(kind, pass, fileName, file.File.get(), &*file.Text);
    else if (reader == u"WORKBOOK")
      count = f.ReadWorkbookFile(kind, pass, fileName, file.File.get(), file.Pieces);
    else
      count = f.ReadCustomerAllowanceCsv(kind, pass, fileName, file.File.get(), &*file.Text);
  } catch (const std::exception& e) {
    recordOutcome(f, name, kFileFailed, QStringLiteral("its reader failed: ") + QString::fromUtf8(e.what()));
    throw;
  } catch (...) {
    recordOutcome(f, name, kFileFailed, QStringLiteral("its reader failed"));
    throw;
  }
  TestPausePoint("after-read");
  file.ReadByReader = true;
  // The rows came from the open file; they stand only while its name still names that file, as
  // it was opened, and the bytes a reader hashed on its way are the bytes the set opened.
  if (const QString why = file.File->whyChanged(); !why.isEmpty()) f.FailSetOfChangedFile(name, why);
  if ((!f.State.ReaderSha256.isEmpty() && f.State.ReaderSha256 != file.Read.Sha256) || (file.Pieces && file.Pieces->OtherBytes))
    f.FailSetOfChangedFile(name, kReaderReadOtherBytes);
  // A file that an earlier set of the run (another database's) read with other bytes is not the
  // file that was imported there: it is kept.
  if (!f.State.HubFiles.recordRead(name, file.Read)) {
    recordChangedFile(f, name);
  } else if (f.State.ReaderRefusedFile) {
    recordOutcome(f, name, kFileFailed,
                  f.State.ReaderRefusal.isEmpty() ? QStringLiteral("refused by its reader")
                                                  : QStringLiteral("refused by its reader: ") + f.State.ReaderRefusal);
  } else if (reader == u"TEXT" && !TextReaderImportsKind(kind)) {
    recordOutcome(f, name, kFileSkipped,
                  QStringLiteral("no reader of this run imports a text file of the kind ") + kind);
  } else {
    recordOutcome(f, name, kFileRead, QString());
  }
  return count;
}

namespace {

int readText(ImportSession& f, const Slot& s, ImportPass pass) {
  return ReadSetFile(f, s.customerReader ? QStringLiteral("CUSTOMER") : QStringLiteral("TEXT"), s.kind, pass, s.name());
}

int readWorkbook(ImportSession& f, const Slot& s, ImportPass pass) {
  return ReadSetFile(f, QStringLiteral("WORKBOOK"), s.kind, pass, s.name());
}

// Reads the slot with the reader its name chooses, when that reader is `only` (or any reader).
void readSlot(ImportSession& f, const Slot& s, ImportPass pass, FileReader only = FileReader::None) {
  const FileReader r = s.reader();
  if (r == FileReader::None || (only != FileReader::None && r != only)) return;
  const int count = r == FileReader::Text ? readText(f, s, pass) : readWorkbook(f, s, pass);
  showCount(f, s.label, count);
}

// The code master: a text file once, a workbook once per sheet up to CODE_WH.
void readCodeMaster(ImportSession& f, const Slot& s, ImportPass pass) {
  const FileReader r = s.reader();
  if (r == FileReader::Text) {
    showCount(f, s.label, readText(f, s, pass));
  } else if (r == FileReader::Workbook) {
    int total = 0;
    showCount(f, s.label, total);
    const int last = static_cast<qint16>(f.State.LastCodeSheet);
    for (int sheet = 0; sheet <= last; ++sheet) {
      f.State.SheetIndex = sheet;
      total += readWorkbook(f, s, pass);
      showCount(f, s.label, total);
    }
    f.State.SheetIndex = 0;
  }
}

}  // namespace

FileReader ReaderForFile(const QString& fileName, const QString& workbookTest) {
  const QString up = OwnFileName(fileName).toUpper();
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

void ImportSession::FailSetOfChangedFile(const QString& FileName, const QString& Why) {
  const QString name = QString(FileName).remove(u'"');
  recordChangedFile(*this, name);
  throw RunFailure(QStringLiteral("File changed while the run was reading it (") + Why +
                   QStringLiteral("); its file set ends here : ") + files::LogSafe(name));
}

void ImportSession::ProcessFileSet() {
  SetHubFiles::Scope openFiles(State.SetFiles);
  const ImportSwitches& sw = State.Switches;
  try {
    if (!AdsTableDefault.Active()) AdsTableDefault.Open();
  } catch (const std::exception&) {
    // Without PS_DEFAULT the default-value rules have nothing to apply; the set goes on.
  }
  ClearLogReport();
  State.ForgetFileSet();
  if (sw.exists(QStringLiteral("HEADER"))) State.HeaderNotYes = !sw.isYes(QStringLiteral("HEADER"));
  State.SheetIndex = 0;
  if (GenerateTemplate && !CheckFileHeadings()) return;

  // Every set starts on the main career and allowance tables, whatever an earlier set staged.
  AdsTableCareer.Close();
  AdsTableCareer.TableName = QStringLiteral("EMP_PROS");
  AdsTableCareer.Open();
  AdsTableEmpAllw.Close();
  AdsTableEmpAllw.TableName = QStringLiteral("EMP_ALW");
  AdsTableEmpAllw.setIndexFieldNames(QStringLiteral("EMP_NO;ALLOW_CODE;START_MTH;START_YEAR"));
  AdsTableEmpAllw.Open();

  FileSetNames& files = State.Files;
  for (QString* name : {&files.Employee, &files.Career, &files.FixedAllowance}) name->remove(u'"');

  CheckFileName(QStringLiteral("VALIDATE_EMPL"), files.Employee);
  CheckFileName(QStringLiteral("VALIDATE_CAREER"), files.Career);
  CheckFileName(QStringLiteral("VALIDATE_FAMILY"), files.Family);
  CheckFileName(QStringLiteral("VALIDATE_FIXALLW"), files.FixedAllowance);

  const bool termFile = sw.exists(QStringLiteral("TERMFILE"));
  const Slot emp{&files.Employee, State.EmpKind, QStringLiteral("lblHalvane1")};
  const Slot career{&files.Career, QStringLiteral("EMP_PROS"), QStringLiteral("LabelHalvane2")};
  const Slot fixAllow{&files.FixedAllowance, State.AlwKind, QStringLiteral("LabelHalvane3"), QStringLiteral(".XLS"),
                      State.ComId == u"ZORA"};
  const Slot approval{&files.Approval, QStringLiteral("APPROVAL"), QStringLiteral("lblAPPPR1")};
  const Slot oneTime{&files.OneTimeAllowance, QStringLiteral("EMP_ALW_PAY"), QStringLiteral("lblOneTime1")};
  const Slot leave{&files.Leave, QStringLiteral("EMPLEAVE"), QStringLiteral("LabelHalvane4")};
  const Slot leave2{&files.LeaveFile, termFile ? QStringLiteral("TERMFILE") : QStringLiteral("EMPLEAVE"),
                    QStringLiteral("lblLV2COUNT"), termFile ? QStringLiteral(".XLSX") : QStringLiteral(".XLS")};
  const Slot family{&files.Family, QStringLiteral("FAMILY"), QStringLiteral("lblFAMILY_COUNT")};
  const Slot carriedForward{&files.CarriedForward, QStringLiteral("EMPENT"), QStringLiteral("lblbfCOUNT")};
  const Slot allowanceMaster{&files.AllowanceMaster, QStringLiteral("ALLOWNCE"), QStringLiteral("lblALLOWANCECOUNT")};
  const Slot codeMaster{&files.CodeMaster, QStringLiteral("CODE"), QStringLiteral("lblCODEECOUNT")};

  // Validation pass: rows are checked, nothing is written to the payroll tables. Its errors only
  // go to the error log; the import pass follows whatever it found.
  for (const Slot* s : {&emp, &career, &fixAllow, &approval, &oneTime, &leave, &leave2, &family, &carriedForward,
                        &allowanceMaster})
    readSlot(*this, *s, ImportPass::Validate);
  readCodeMaster(*this, codeMaster, ImportPass::Validate);
  TestPausePoint("between-passes");

  // Import pass: the text files of the three leading slots before their workbooks.
  for (const Slot* s : {&emp, &career, &fixAllow}) readSlot(*this, *s, ImportPass::Import, FileReader::Text);
  for (const Slot* s : {&emp, &career, &fixAllow}) readSlot(*this, *s, ImportPass::Import, FileReader::Workbook);
  for (const Slot* s : {&approval, &oneTime, &family, &leave, &leave2, &carriedForward}) readSlot(*this, *s, ImportPass::Import);
  readSlot(*this, allowanceMaster, ImportPass::Import);
  if (allowanceMaster.reader() == FileReader::Workbook) RebuildAllowanceReportColumns();
  readCodeMaster(*this, codeMaster, ImportPass::Import);

  // Post-steps.
  if (sw.exists(QStringLiteral("A100"))) CleanCareerImportYear();
  const FileReader fixReader = fixAllow.reader();
  if ((fixReader == FileReader::Workbook && sw.isYes(QStringLiteral("EMP_ALW_INTF"))) ||
      (fixReader == FileReader::Text && sw.isYes(QStringLiteral("EMP_ALW_INTFNEW"))))
    ReplaceFromStaging(QStringLiteral("EMP_NO"), QStringLiteral("EMP_ALW_INTF"), QStringLiteral("EMP_ALW"));

  WriteLogLine(QStringLiteral("ppReport1 LOGFILE"));
  if (ErrorLogRowCount() > 0 && PreviewListings) {
    ShowManualErrorListing();
  } else if (ErrorLogRowCount() > 0) {
    const QString listing = QDir(ImportFolder()).filePath(State.ReportOutputFile);  // a bare name lands there
    QString error;
    if (!PrintErrorListing(listing, &error)) throw RunFailure(error);
  }

  WriteLogLine(QStringLiteral("before DoLeaveENT"));
  if (sw.isYes(QStringLiteral("ENTLV")) && (!files.Employee.isEmpty() || !files.Leave.isEmpty()))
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
// The customer file-set runners


// The four-file runner: employee, career, fixed-allowance and leave files through the text
// reader whatever their extensions, a name of the wrong kind refused before anything is read;
// then the employees take their new career codes and the rows of this import their year.
void ImportSession::RunFourFileSet(bool Quiet) {
  SetHubFiles::Scope openFiles(State.SetFiles);
  State.ForgetFileSet();
  State.HeaderNotYes = false;
  FileSetNames& files = State.Files;
  struct FourSlot {
    QString* file;
    const char* mark;
    const char* what;
    QString kind;
    const char* label;
  };
  const FourSlot fileSlots[] = {
      {&files.Employee, "EEMASTER", "Employee", QStringLiteral("EMPLOYEE"), "lblHalvane1"},
      {&files.Career, "CPRO", "Career", QStringLiteral("EMP_PROS"), "LabelHalvane2"},
      {&files.FixedAllowance, "ALLOWANCE", "Allowance", State.AlwKind, "LabelHalvane3"},
      {&files.Leave, "LEAVE", "Leave", QStringLiteral("EMPLEAVE"), "LabelHalvane4"},
  };
  for (const FourSlot& s : fileSlots) {
    s.file->remove(u'"');
    if (!s.file->isEmpty() && !OwnFileName(*s.file).toUpper().contains(QLatin1String(s.mark)))
      throw RunFailure(QStringLiteral("Invalid File format. ") + QLatin1String(s.what) + QStringLiteral(" File : ") + *s.file);
  }
  for (const ImportPass pass : {ImportPass::Validate, ImportPass::Import})
    for (const FourSlot& s : fileSlots) {
      if (s.file->isEmpty()) continue;
      State.RowFileName = *s.file;
      showCount(*this, QLatin1String(s.label), ReadSetFile(*this, QStringLiteral("TEXT"), s.kind, pass, *s.file));
    }
  State.RowFileName.clear();
  ApplyCareerCodesToEmployees();
  RollImportYear();
  RefreshSalaryChangeRecords();
  if (!Quiet && ErrorLogRowCount() > 0) ShowManualErrorListing();
}

// The employee, career and bank runner: its text files are validated first, and imported only
// when the validation found no error; the employees' change steps follow.
void ImportSession::RunBankFileSet() {
  SetHubFiles::Scope openFiles(State.SetFiles);
  State.ForgetFileSet();
  db::Connection& c = *AdsTableEmp.connection();
  {
    db::Query clear(&c, QStringLiteral("update EMPLOYEE SET INC_DATE=NULL"));
    if (!c.IsDictionary()) clear.setTablePassword(QStringLiteral("EMPLOYEE"), Secrets::queryPassword());
    clear.ExecSQL();
  }
  FileSetNames& files = State.Files;
  const std::pair<QString*, QString> fileSlots[] = {{&files.Employee, QStringLiteral("EMPLOYEE")},
                                                {&files.Career, QStringLiteral("EMP_PROS")},
                                                {&files.FixedAllowance, QStringLiteral("EMP_BNK")}};  // the bank file
  for (const auto& [file, kind] : fileSlots) file->remove(u'"');
  auto readAll = [&](ImportPass pass) {
    for (const auto& [file, kind] : fileSlots)
      if (OwnFileName(*file).toUpper().contains(QStringLiteral(".CSV"))) ReadSetFile(*this, QStringLiteral("TEXT"), kind, pass, *file);
  };
  readAll(ImportPass::Validate);
  if (ErrorLogRowCount() > 0) {
    ShowManualErrorListing();  // validation errors: nothing is imported
    return;
  }
  readAll(ImportPass::Import);
  PostProcessEmployees();
  if (ErrorLogRowCount() > 0) ShowManualErrorListing();
}



}  // namespace vh
