// The screen's manual import: its Import File and Import Template pages, and its button, which hands
// the file names on the screen to the session's manual import.
#include "import/run/FormImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/ProgBar.h"
#include "platform/dialogs/Dialogs.h"

namespace vh {

namespace {

constexpr int kImportFilePage = 0;
constexpr int kInterfacePage = 2;

}  // namespace

void TFormImport::ButtonDownloadClick() {
  if (running_) return;
  // "IMPORT PROCESS" is the unattended run itself, started now rather than by the timer: a
  // manual import of the empty pages would report an import that did not happen.
  if (importProcess_) {
    if (Timer1.isActive()) Timer1Timer();
    return;
  }
  // The timer waits until the manual import is over: its run must not start inside this one.
  const bool armed = Timer1.isActive();
  Timer1.stop();
  running_ = true;
  struct Done {
    TFormImport* screen;
    bool armed;
    ~Done() {
      screen->running_ = false;
      if (armed) screen->Timer1.start();
    }
  } done{this, armed};
  // One progress window through the import's phases.
  ProgressHold hold;
  const int page = PageControl1->currentIndex();
  Session.State.Files = FileSetOnScreen();
  Session.GenerateTemplate = GenerateTemplateChecked();
  Session.RunManualImport(page == kInterfacePage    ? ImportSession::ManualPage::Interface
                          : page == kImportFilePage ? ImportSession::ManualPage::ImportFile
                                                    : ImportSession::ManualPage::Other,
                          FilenameEdit1->text());
}

// The "Import Template" page: the chosen kind's template from the chosen file (CODE does nothing).
void TFormImport::Button1Click() {
  if (running_) return;  // the screen stays live while a run works; its templates are in use
  const QString kind = wwDBComboBox1->currentData().toString();
  if (kind.isEmpty() || kind == u"CODE") return;
  Session.BuildImportTemplate(QStringLiteral("Y"), kind, FilenameEdit3->text());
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
