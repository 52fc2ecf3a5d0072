// One opener per screen of the hosted menu. A screen not built yet has no opener, and the menu
// says it is not part of this version. Wiring a screen is its one line here, for example
//   screens.CodeMappingSetup = [] { ShowModalScreen(FormSetup); };
// ShowModalScreen (menu/ModalScreen.h) creates the screen without an owner, keeps it in its
// global reference, runs its modal loop and releases it, also when the loop ends by an exception.
#include "menu/host/HostScreens.h"

#include "menu/ModalScreen.h"
#include "menu/audit/FormAudit.h"
#include "menu/export/FormExportRz.h"
#include "menu/history/FormPayImport.h"
#include "menu/host/EmployeeImport.h"

namespace vh {

MenuScreens HostMenuScreens() {
  MenuScreens screens;
  screens.EmployeeImport = RunEmployeeImportFromMenu;
  screens.ParameterSetup = nullptr;        // TFormParameter, in FormParameter
  screens.CodeMappingSetup = nullptr;      // TFormSetup, in FormSetup
  screens.FieldTemplateSetup = nullptr;    // TFormTemplate, in FormTemplate: template kind and export layout
  screens.AuditReport = [] { ShowModalScreen(FormAudit); };
  screens.PayrollHistoryImport = [] { ShowModalScreen(FormPayImport); };
  screens.ExportScreen = [](const ExportScreenSetup& setup) {
    ShowModalScreen(FormEXPORT_RZ, [&](TFormEXPORT_RZ& screen) {
      screen.Prepare(setup.Tag, setup.Caption, setup.HideDatePickers, setup.FileName);
    });
  };
  screens.ReindexTables = nullptr;         // ReindexTables(connectPath); the menu then says it completed
  return screens;
}

}  // namespace vh
