// The main menu `TFormMainSr`: six picture buttons over a background picture and a pop-up setup
// menu. A host entry shows it modally with the openers of its screens; the import drivers create
// one that they never show (only its creation runs).
#pragma once

#include <QDialog>

#include "menu/MenuRules.h"
#include "menu/MenuScreens.h"
#include "platform/db/Db.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace vh {

class TFormMainSr : public QDialog {
  Q_OBJECT
 public:
  // Runs FormCreate. The screens' openers start empty: every screen then says it is not part of
  // this version.
  explicit TFormMainSr(QWidget* owner = nullptr, MenuScreens screens = {});
  ~TFormMainSr() override;

  // Destroys the screen once pending events have been handled.
  void Release() { deleteLater(); }

  MenuScreens Screens;
  // The folder the payroll-transfer library is loaded from (the system's own by default).
  QString TransferFolder;

  QLabel* Image1 = nullptr;                 // the background picture, stretched
  QToolButton* Profiles = nullptr;          // "Code Setup"
  QToolButton* Utitlity = nullptr;          // "Import Employee"
  QToolButton* Reportitem = nullptr;        // "Audit Trial Report"
  QToolButton* fcshpbtnEXPORT = nullptr;    // its role is chosen when the menu is shown
  QToolButton* fcShapeBtn_REINDEX = nullptr;  // "Reindex Tables"
  QToolButton* fcShapeBtn2 = nullptr;       // "Payroll Transfer", never visible
  QMenu* PopupMenuSetup = nullptr;
  QAction* FieldMappingSetup1 = nullptr;    // "Parameter Setup", for the lock user only
  QAction* MenuItem2 = nullptr;             // "Code Mapping Setup"
  QAction* FieldTemplateSetup2 = nullptr;   // "Field Template Setup"
  QAction* FieldTemplateSetup1 = nullptr;   // "Field Template Setup - Export"
  // PSPARA on DataModule1.AdsConnection1, by CODE;KEY; opened when the menu is shown.
  db::Table AdsTablePara;
  // The export button's role (98, 99, 100; 0 none), kept as the table's tag.
  ExportRole ExportButtonRole() const { return exportRole_; }

  // The event handlers, each guarded: a failure is shown as a message and the menu goes on.
  void ProfilesClick();
  void UtitlityClick();
  void ReportitemClick();
  void fcshpbtnEXPORTClick();
  void fcShapeBtn_REINDEXClick();
  void fcShapeBtn2Click();
  void FieldMappingSetup1Click();
  void MenuItem2Click();
  void FieldTemplateSetup2Click();
  void FieldTemplateSetup1Click();

  // A close (Esc, the window manager's) asked for while the menu's own work runs (the reindex)
  // takes effect once that work has ended.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void buildScreen();
  std::optional<QString> interfaceSwitch(const QString& key);
  void openPara();
  // Runs a handler: an exception ends up in a message box, as the application's handler shows it.
  template <class Handler>
  void guarded(Handler&& handler);

  ExportRole exportRole_ = ExportRole::None;
  // The menu's own work is running; a close was asked for meanwhile.
  bool working_ = false;
  bool closeRequested_ = false;
};

// The menu that the host entry shows. The import drivers keep their own hidden menu apart from
// it, so that the host entry always releases the menu it showed and never one already gone.
extern TFormMainSr* FormMainSr;

// The message of a button or item whose screen this version does not have.
QString NotInThisVersionText(const QString& caption);

}  // namespace vh
