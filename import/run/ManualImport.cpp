// The manual import: the screen's own button imports the file names entered on it, in the
// database the screen is connected to (the Interface page's file set, or one employee file on the
// Import File page), without logs, backup, copies, mail or deletions. Also the two pages' controls.
#include "import/run/FormImport.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/ProgBar.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "import/run/FileSetDispatcher.h"
#include "import/run/RunLogs.h"
#include "platform/dialogs/Dialogs.h"

namespace vh {

namespace {

const QString kCompleted = QStringLiteral("- IMPORT INBOUND DATA COMPLETED-");
constexpr int kImportFilePage = 0;
constexpr int kInterfacePage = 2;

TDataModule1& dataModule() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  return *DataModule1;
}

void deleteRunUserErrors() {
  dataModule().AdsConnection1.execSql(QStringLiteral("DELETE FROM ERRORLOG WHERE USERID=:USERID"),
                                      {{QStringLiteral("USERID"), dataModule().HostUserId()}});
}

}  // namespace

void TFormImport::ButtonDownloadClick() {
  OpenLogDatasets();  // "delete from LOG", the LOG query reopened
  State.LogFilesToMail.clear();
  CreateRulesEngine();
  struct Release {
    TFormImport* f;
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
    ImportEmailFile(FilenameEmp->text());
    CloseProgress();
    dialogs::showMessage(kCompleted);
    return;
  }

  deleteRunUserErrors();
  OpenImporterDatasets();
  const int page = PageControl1->currentIndex();
  if (page == kInterfacePage) {
    State.HeaderNotYes = true;
    if (sw.exists(QStringLiteral("HEADER"))) State.HeaderNotYes = !sw.isYes(QStringLiteral("HEADER"));
    State.RowValues.resize(40);
    const QString& customer = State.CustomerField;
    if (customer == u"PELLAW" || customer == u"TALVERNE") {
      State.ReportOutputFile = FileSetErrorListingName(RunClock());
      ProcessFileSet();
    } else if (customer == u"BORLINDE" || customer == u"MARSKEL") {
      // The customer runners are not part of this system; nothing is imported for them.
      throw RunFailure(QStringLiteral("The file-set runner of the customer ") + customer + QStringLiteral(" is not available"));
    }
    CloseProgress();
    dialogs::showMessage(kCompleted);
  } else if (page == kImportFilePage) {
    const QString name = FilenameEdit1->text();
    const FileReader reader = ReaderForFile(name);
    if (reader != FileReader::None) {
      auto read = [&](const QString& pass) {
        const QString which = reader == FileReader::Text ? QStringLiteral("TEXT") : QStringLiteral("WORKBOOK");
        const int count = ReaderHook ? ReaderHook(which, QStringLiteral("EMPLOYEE"), pass, name)
                          : reader == FileReader::Text ? ReadTextFile(QStringLiteral("EMPLOYEE"), pass, name)
                                                       : ReadWorkbookFile(QStringLiteral("EMPLOYEE"), pass, name);
        LabelM1->setText(QString::number(count));
      };
      read(QStringLiteral("TRUE"));
      if (ErrorLogRowCount() > 0) {
        ShowManualErrorListing();  // validation errors: nothing is imported
      } else {
        read(QStringLiteral("FALSE"));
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
}

// The listing of the run user's error rows. There is no preview window: it is printed to a PDF
// file in the log folder (the import folder without one) and the operator is told where.
void TFormImport::ShowManualErrorListing() {
  QString folder = State.Switches.value(QStringLiteral("LOGDIR"));
  folder = folder.isEmpty() ? ImportFolder() : LocalPath(folder);
  const QString pdf = QDir(folder).filePath(FileSetErrorListingName(RunClock()));
  QString error;
  if (!PrintErrorListing(pdf, &error)) throw RunFailure(error);
  dialogs::showMessage(QStringLiteral("Error listing: ") + pdf, dialogs::Icon::Warning);
}

// The e-mail update import of the customer settings is not part of this system yet: the click
// fails with a clear message instead of reporting an import that did not happen.
void TFormImport::ImportEmailFile(const QString&) {
  throw RunFailure(QStringLiteral("The e-mail update import (CUSTOM IMPORT_EMAIL) is not available"));
}

void TFormImport::BuildManualImportPages() {
  auto* importPage = new QVBoxLayout(TabSheet1);
  auto* line = new QHBoxLayout;
  FilenameEdit1 = new QLineEdit(TabSheet1);
  FilenameEdit1->setObjectName(QStringLiteral("FilenameEdit1"));
  LabelM1 = new QLabel(TabSheet1);
  LabelM1->setObjectName(QStringLiteral("LabelM1"));
  LabelM1->setTextFormat(Qt::PlainText);
  line->addWidget(FilenameEdit1, 1);
  line->addWidget(LabelM1);
  importPage->addLayout(line);
  importPage->addStretch(1);

  auto* templatePage = new QVBoxLayout(TabSheet3);
  FilenameEdit3 = new QLineEdit(TabSheet3);
  FilenameEdit3->setObjectName(QStringLiteral("FilenameEdit3"));
  wwDBComboBox1 = new QComboBox(TabSheet3);
  wwDBComboBox1->setObjectName(QStringLiteral("wwDBComboBox1"));
  const std::pair<const char*, const char*> kinds[] = {
      {"EMPLOYEE", "EMPLOYEE"},          {"CAREER", "EMP_PROS"},      {"ALLOWNCE", "ALLOWNCE"},
      {"CODE", "CODE"},                  {"LEAVE BF", "EMPENT"},      {"RECURRING ALLOWANCE", "EMP_ALW"},
      {"LEAVE RECORD", "EMPLEAVE"},      {"FAMILY RECORD", "FAMILY"}};
  for (const auto& [shown, kind] : kinds) wwDBComboBox1->addItem(QString::fromLatin1(shown), QString::fromLatin1(kind));
  Button1 = new QPushButton(QStringLiteral("IMPORT TEMPLATE"), TabSheet3);
  Button1->setObjectName(QStringLiteral("Button1"));
  templatePage->addWidget(FilenameEdit3);
  templatePage->addWidget(wwDBComboBox1);
  templatePage->addWidget(Button1);
  templatePage->addStretch(1);

  auto guarded = [this](void (TFormImport::*handler)()) {
    return [this, handler] {
      try {
        (this->*handler)();
      } catch (const std::exception& e) {
        dialogs::showMessage(FailureText(e), dialogs::Icon::Error);
      }
    };
  };
  connect(ButtonDownload, &QPushButton::clicked, this, guarded(&TFormImport::ButtonDownloadClick));
  connect(Button1, &QPushButton::clicked, this, guarded(&TFormImport::Button1Click));
}

}  // namespace vh
