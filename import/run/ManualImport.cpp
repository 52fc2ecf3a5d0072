// The manual import: the screen's own button imports the file names entered on it, in the
// database the screen is connected to (the Interface page's file set, or one employee file on the
// Import File page), without logs, backup, copies, mail or deletions. Also the two pages' controls.
#include "import/session/ImportSession.h"

#include <QDir>

#include "core/ProgBar.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "import/logs/ImportLogs.h"
#include "import/run/FileSetDispatcher.h"
#include "import/run/RunLogs.h"
#include "import/read/TextReader.h"
#include "import/rules/RowChecks.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/files/OpenFile.h"
#include "platform/report/Preview.h"

namespace vh {

namespace {

const QString kCompleted = QStringLiteral("- IMPORT INBOUND DATA COMPLETED-");

TDataModule1& dataModule() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  return *DataModule1;
}

void deleteRunUserErrors() {
  dataModule().AdsConnection1.execSql(QStringLiteral("DELETE FROM ERRORLOG WHERE USERID=:USERID"),
                                      {{QStringLiteral("USERID"), dataModule().HostUserId()}});
}

}  // namespace

int ImportSession::RunManualImport(ManualPage Page, const QString& EmployeeFile) {
  UnstoppableWork unstoppable;  // as the unattended run: it goes on to its end
  PreviewListings = true;
  struct Previewed {
    bool& previewing;
    ~Previewed() { previewing = false; }
  } previewed{PreviewListings};
  OpenLogDatasets();  // "delete from LOG", the LOG query reopened
  State.LogFilesToMail.clear();
  // Each click is a run of its own: what an earlier click read or found wrong with a file is not
  // held against it now (a file delivered again under its name is a new file).
  State.FileOutcomes.clear();
  State.HubFiles.clear();
  CreateRulesEngine();
  struct Release {
    ImportSession* f;
    ~Release() { f->ReleaseRulesEngine(); }
  } release{this};

  const ImportSwitches& sw = State.Switches;
  if (sw.is(QStringLiteral("COMID"), QStringLiteral("TORNVAL"))) State.SwitchTableTag = 1;  // nothing resets it
  if (sw.exists(QStringLiteral("DIVISION"))) State.Division = sw.value(QStringLiteral("DIVISION"));
  if (!dataModule().AdsConnection1.IsDictionary()) {
    const QString password = Secrets::queryPassword();
    AdsQueryDel_EmpALW.setTablePassword(QStringLiteral("EMP_ALW"), password);
    AdsQueryDel_Career.setTablePassword(QStringLiteral("EMP_PROS"), password);
    AdsQueryCareer.setTablePassword(QStringLiteral("EMP_PROS"), password);
  }
  State.HeaderNotYes = false;
  State.PeriodText = QString::number(dataModule().HostPeriod());
  deleteRunUserErrors();

  db::Query custom(&dataModule().AdsConnection1, QStringLiteral("SELECT * FROM CUSTOM WHERE PROGRAM='IMPORT_EMAIL'"));
  custom.Open();
  if (custom.RecordCount() > 0) {
    ImportEmailFile(State.Files.Employee);
    CloseProgress();
    dialogs::showMessage(kCompleted);
    return -1;
  }

  deleteRunUserErrors();
  OpenImporterDatasets();
  int count = -1;
  if (Page == ManualPage::Interface) {
    State.HeaderNotYes = true;
    if (sw.exists(QStringLiteral("HEADER"))) State.HeaderNotYes = !sw.isYes(QStringLiteral("HEADER"));
    State.RowValues.resize(40);
    const QString& customer = State.CustomerField;
    if (customer == u"PELLAW" || customer == u"TALVERNE") {
      State.ReportOutputFile = FileSetErrorListingName(RunClock());
      ProcessFileSet();
    } else if (customer == u"BORLINDE") {
      RunFourFileSet(false);
    } else if (customer == u"MARSKEL") {
      RunBankFileSet();
    }
    CloseProgress();
    dialogs::showMessage(kCompleted);
  } else if (Page == ManualPage::ImportFile) {
    const QString& name = EmployeeFile;
    const FileReader reader = ReaderForFile(name);
    if (reader != FileReader::None) {
      // The file is a set of one: opened once, and both passes read that open file, never its
      // name again, so the rows imported are those validated.
      SetHubFiles::Scope openFiles(State.SetFiles);
      auto read = [&](ImportPass pass) {
        const QString which = reader == FileReader::Text ? QStringLiteral("TEXT") : QStringLiteral("WORKBOOK");
        count = ReadSetFile(*this, which, QStringLiteral("EMPLOYEE"), pass, name);
        if (View) View->fileCounted(QStringLiteral("LabelM1"), count);
      };
      read(ImportPass::Validate);
      if (ErrorLogRowCount() > 0) {
        ShowManualErrorListing();  // validation errors: nothing is imported
      } else {
        read(ImportPass::Import);
        if (ErrorLogRowCount() > 0)
          ShowManualErrorListing();
        else
          DoLeaveENT();
      }
    }
    CloseProgress();
    dialogs::showMessage(kCompleted);
  }
  FlushLogLines();
  return count;
}

void ImportSession::ShowManualErrorListing() {
  if (PreviewListings && report::CanPreview()) {
    const report::Report listing = Logs().ErrorListing();
    report::ShowPreview(listing, {QStringLiteral("ERROR LISTING"), 1.0, true});
    return;
  }
  QString folder = State.Switches.value(QStringLiteral("LOGDIR"));
  folder = folder.isEmpty() ? ImportFolder() : LocalPath(folder);
  const QString pdf = QDir(folder).filePath(FileSetErrorListingName(RunClock()));
  QString error;
  if (!PrintErrorListing(pdf, &error)) throw RunFailure(error);
  dialogs::showMessage(QStringLiteral("Error listing: ") + pdf, dialogs::Icon::Warning);
}

// The e-mail update file: one employee per line, his number and e-mail address separated by a
// comma (a quoted part may hold commas). An employee on file without an address takes the file's;
// one who has an address keeps it. Every line is accounted for: a line whose quote does not close,
// an address that is not one or is longer than the column, and an employee not on file are each
// an error row naming the file and the line, and the lines after it are still read. Nothing is
// stored cut.
void ImportSession::ImportEmailFile(const QString& FileName) {
  AdsTableEmp.Close();
  AdsTableEmp.Open();
  State.RowValues = QStringList(3);
  const QString name = QString(FileName).remove(u'"');
  QStringList lines;
  QString problem;
  // Never through a link, and never a second name of another file (the database's above all).
  const std::shared_ptr<files::OpenFile> file = files::OpenFile::open(name, &problem);
  if (!file) throw RunFailure(QStringLiteral("Cannot read file : ") + problem + QStringLiteral(" : ") + name);
  if (!ReadHubFileLines(file->reader(), lines, &problem)) throw RunFailure(problem + QStringLiteral(" : ") + name);
  const int width = AdsTableEmp.FieldByName(QStringLiteral("EMAIL_AC_NO")).Size();
  State.LineNo = 0;
  BlankLineRun blankLines(QStringLiteral("Blank line skipped. LINE : "));
  auto writeBlankLines = [&] {
    if (const QString row = blankLines.end(); !row.isEmpty()) WriteLogLine(row);
  };
  for (const QString& line : lines) {
    ++State.LineNo;
    State.CurrentLine = line;
    if (line.trimmed().isEmpty()) {
      blankLines.add(State.LineNo);
      continue;
    }
    writeBlankLines();
    const QString lineText = QStringLiteral(" LINE : ") + QString::number(State.LineNo);
    bool whole = true;
    const QStringList fields = SplitEmailUpdateLine(line, &whole);
    for (int i = 0; i < 3; ++i) State.RowValues[i] = fields.value(i);
    const QString& empNo = State.RowValues[0];
    const QString& email = State.RowValues[1];
    WriteLogLine(QStringLiteral("Update Employee# ") + empNo);
    AddRunMessage(View, QStringLiteral("Update Employee# ") + empNo);
    auto refuse = [&](const QString& why) {
      WriteErrorLog(QStringLiteral("Employee# ") + ControlCharsShown(empNo) + u' ' + why + lineText, name, true,
                    QStringLiteral("ERROR"));
    };
    if (!whole) {
      refuse(QStringLiteral("Quote not closed; the line is not imported"));
      continue;
    }
    if (const QString why = EmailAddressProblem(email); !why.isEmpty()) {
      refuse(why + QStringLiteral("; the e-mail address is not imported Value : ") + ControlCharsShown(email));
      continue;
    }
    if (width > 0 && email.size() > width) {
      refuse(QStringLiteral("E-mail address longer than ") + QString::number(width) +
             QStringLiteral(" characters; the e-mail address is not imported Value : ") + email);
      continue;
    }
    if (!AdsTableEmp.FindKey({empNo})) {
      refuse(QStringLiteral("is not on file; the e-mail address is not imported"));
      continue;
    }
    if (!AdsTableEmp.text(QStringLiteral("EMAIL_AC_NO")).isEmpty()) continue;
    try {
      AdsTableEmp.Edit();
      AdsTableEmp.FieldByName(QStringLiteral("EMAIL_AC_NO")).SetAsString(email);
      AdsTableEmp.Post();
    } catch (const std::exception& e) {
      if (AdsTableEmp.State() != db::DatasetState::Browse) AdsTableEmp.Cancel();
      refuse(QStringLiteral("E-mail address not imported: ") + FailureText(e));
    }
  }
  writeBlankLines();
  FlushLogLines();
}

}  // namespace vh
