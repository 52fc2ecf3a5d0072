// The import screen's side of the switches: its title and pages, and the Interface page that shows
// the file kinds a database's switches turn on.
#include "import/run/FormImport.h"


#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace vh {

namespace {

// A control group follows its switch only when the switch is present: "YES" shows it, any
// other value hides it, and an absent switch leaves it as it was.
void followSwitch(const ImportSwitches& sw, const QString& key, FileKindRow& row) {
  if (sw.exists(key)) row.setShown(sw.isYes(key));
}

}  // namespace

void FileKindRow::setShown(bool shown) {
  if (Edit) Edit->setVisible(shown);
  for (QLabel* label : Labels) label->setVisible(shown);
}

bool FileKindRow::shown() const { return Edit && !Edit->isHidden(); }

void TFormImport::ShowCareerControls(bool visible) { CareerRow.setShown(visible); }

bool TFormImport::GenerateTemplateChecked() const {
  return !chkGenerate_Template->isHidden() && chkGenerate_Template->isChecked();
}

void TFormImport::LoadSwitches() { Session.LoadSwitches(); }

void TFormImport::ConfigureInterfaceTab() { Session.ConfigureInterfaceTab(); }

// The screen's part of the switch loading: its title, its pages and the rows it shows.
void TFormImport::switchesLoaded(const ImportSwitches& sw) {
  setWindowTitle(QStringLiteral("DRAVEL VERSION 1.01 13/10/2020"));
  PageControl1->setTabVisible(PageControl1->indexOf(tsHalvane), false);
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
  if (sw.exists(QStringLiteral("PROID"))) {
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet1), false);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
    PageControl1->setTabVisible(PageControl1->indexOf(tsHalvane), true);
    EmpRow.setShown(sw.is(QStringLiteral("PROID"), QStringLiteral("EMPLOYEE")));
  }
  followSwitch(sw, QStringLiteral("EMPLOYEE"), EmpRow);
  ShowCareerControls(false);
  if (sw.exists(QStringLiteral("CAREER"))) ShowCareerControls(true);
  if (sw.exists(QStringLiteral("AUTOTMPL"))) chkGenerate_Template->setVisible(sw.isYes(QStringLiteral("AUTOTMPL")));
  PageControl1->setCurrentWidget(tsHalvane);
  noteShownKinds();
}

// The Interface page of the database's switches: which file kinds it shows, their labels and
// default extensions, and the file names the switches give.
void TFormImport::interfaceConfigured(const ImportSwitches& sw) {
  LeaveRow.setShown(false);
  for (QWidget* page : {TabSheet1, TabSheet2, TabSheet3}) PageControl1->setTabVisible(PageControl1->indexOf(page), false);
  PageControl1->setTabVisible(PageControl1->indexOf(tsHalvane), true);

  if (sw.exists(QStringLiteral("EMPMISC"))) {
    // EMPMISC: the employee file alone.
    EmpRow.setShown(sw.isYes(QStringLiteral("EMPMISC")));
    noteShownKinds();
    return;
  }
  followSwitch(sw, QStringLiteral("EMPLOYEE"), EmpRow);
  if (sw.exists(QStringLiteral("ID1"))) FilenameEmp->setText(sw.value(QStringLiteral("ID1")));
  if (sw.exists(QStringLiteral("ID2"))) edtFilenameCareer->setText(sw.value(QStringLiteral("ID2")));

  CareerRow.setShown(sw.isYes(QStringLiteral("A002")));
  followSwitch(sw, QStringLiteral("CAREER"), CareerRow);
  FixAllowRow.setShown(false);
  followSwitch(sw, QStringLiteral("A003"), FixAllowRow);
  followSwitch(sw, QStringLiteral("EMP_ALW_INTF"), FixAllowRow);
  followSwitch(sw, QStringLiteral("A004"), LeaveRow);
  followSwitch(sw, QStringLiteral("LEAVE"), LeaveRow);
  followSwitch(sw, QStringLiteral("FAMILY"), FamilyRow);
  followSwitch(sw, QStringLiteral("BF"), BfRow);
  if (sw.exists(QStringLiteral("LVFILE")))
    followSwitch(sw, QStringLiteral("LVFILE"), LvFileRow);
  else
    followSwitch(sw, QStringLiteral("TERMFILE"), LvFileRow);
  followSwitch(sw, QStringLiteral("PAYALW"), PayAlwRow);
  followSwitch(sw, QStringLiteral("LVAPPR"), LvApprRow);
  followSwitch(sw, QStringLiteral("ALW"), AllowanceMasterRow);
  followSwitch(sw, QStringLiteral("CODE"), CodeMasterRow);

  if (!sw.exists(QStringLiteral("LVFILE")) && sw.exists(QStringLiteral("TERMFILE"))) {
    lblLVFILE->setText(QStringLiteral("Resignation File"));
    lblLV2->setText(QStringLiteral("[Resignation File] record processed:"));
  }

  const QString ext = sw.value(QStringLiteral("EXT"));
  if (sw.exists(QStringLiteral("EXT")) && (ext == u"TXT" || ext == u"XLS")) {
    for (FileKindRow* r : {&EmpRow, &CareerRow, &FixAllowRow, &LeaveRow}) {
      r->DefaultExt = ext;
      r->FilterIndex = ext == u"TXT" ? 3 : 2;
    }
  }
  noteShownKinds();
}

// The kinds whose rows the page hides are left out of the template heading check.
void TFormImport::noteShownKinds() {
  const QList<std::pair<const FileKindRow*, const char*>> kinds = {
      {&EmpRow, "EMPLOYEE"}, {&CareerRow, "EMP_PROS"},  {&FixAllowRow, "EMP_ALW"}, {&FamilyRow, "FAMILY"},
      {&LeaveRow, "EMPLEAVE"}, {&BfRow, "EMPENT"}, {&AllowanceMasterRow, "ALLOWNCE"}, {&CodeMasterRow, "CODE"}};
  Session.KindsHidden.clear();
  for (const auto& [row, kind] : kinds)
    if (!row->shown()) Session.KindsHidden.insert(QString::fromLatin1(kind));
  Session.GenerateTemplate = GenerateTemplateChecked();
}

}  // namespace vh
