// One opener per screen of the hosted menu. A screen not built yet has no opener, and the menu
// says it is not part of this version. Wiring a screen is its one line here, for example
//   screens.CodeMappingSetup = [] { ShowModalScreen(FormSetup); };
// ShowModalScreen (menu/ModalScreen.h) creates the screen without an owner, keeps it in its
// global reference, runs its modal loop and releases it, also when the loop ends by an exception.
#include "menu/host/HostScreens.h"

#include "menu/ModalScreen.h"
#include "menu/audit/FormAudit.h"
#include "menu/history/FormPayImport.h"
#include "menu/export/FormExportRz.h"
#include "menu/host/EmployeeImport.h"
#include "menu/setup/ReindexTables.h"
#include "menu/setup/SetupForms.h"

namespace vh {

MenuScreens HostMenuScreens() {
  MenuScreens screens;
  screens.EmployeeImport = RunEmployeeImportFromMenu;
  screens.ParameterSetup = [] { ShowModalScreen(setup::FormParameter); };
  screens.CodeMappingSetup = [] { ShowModalScreen(setup::FormSetup); };
  screens.FieldTemplateSetup = [](const QString& kind, const QString& layout) {
    ShowModalScreen(setup::FormTemplate, [&](setup::TFormTemplate& form) {
      form.Logic.TemplateKind = kind;
      form.Logic.ExportLayout = layout;
    });
  };
  screens.AuditReport = [] { ShowModalScreen(FormAudit); };
  screens.PayrollHistoryImport = [] { ShowModalScreen(FormPayImport); };
  screens.ExportScreen = [](const ExportScreenSetup& s) {
    ShowModalScreen(FormEXPORT_RZ, [&s](TFormEXPORT_RZ& f) { f.Prepare(s.Tag, s.Caption, s.HideDatePickers, s.FileName); });
  };
  screens.ReindexTables = setup::ReindexTables;  // the menu then says it completed
  return screens;
}

}  // namespace vh
