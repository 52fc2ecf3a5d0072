// The setup screens' opening functions: the screen lives exactly as long as its modal loop.
#include "menu/setup/SetupScreens.h"

#include <memory>

#include "core/ServerMod.h"
#include "menu/setup/ReindexTables.h"
#include "menu/setup/SetupForms.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::setup {

namespace {

// Keeps the global reference for the screen's life and clears it however the loop ends.
template <typename Form>
struct Shown {
  // The constructor publishes the form through the global reference before exec runs, so any code
  // that reaches the screen through that global during the modal loop finds it; form_ owns the
  // form from here on.
  Shown(Form*& global, Form* form) : global_(global), form_(form) { global_ = form; }
  // Runs whether exec returns or throws, and before form_ deletes the form (members are destroyed
  // after this body), so the global never points at a deleted form.
  ~Shown() { global_ = nullptr; }
  Form*& global_;
  std::unique_ptr<Form> form_;
};

// DataModule1 is tested before its connection, so a missing data module and a closed connection
// give the same message; each opener then returns -1 without building a form.
bool connected() {
  if (DataModule1 && DataModule1->AdsConnection1.IsConnected()) return true;
  dialogs::showMessage(QStringLiteral("No payroll database is connected."), dialogs::Icon::Error);
  return false;
}

}  // namespace

int openParameterSetup(QWidget* parent) {
  if (!connected()) return -1;
  Shown<TFormParameter> shown(FormParameter, new TFormParameter(DataModule1->AdsConnection1, parent));
  return shown.form_->exec();
}

int openCodeMappingSetup(QWidget* parent) {
  if (!connected()) return -1;
  Shown<TFormSetup> shown(FormSetup, new TFormSetup(DataModule1->AdsConnection1, DataModule1->HostPayYear(), parent));
  return shown.form_->exec();
}

int openTemplateSetup(QWidget* parent, const QString& templateKind, const QString& exportLayout) {
  if (!connected()) return -1;
  Shown<TFormTemplate> shown(FormTemplate, new TFormTemplate(DataModule1->AdsConnection1, parent));
  // Both are set between construction and exec, so the form's logic already holds the kind and
  // layout when the modal loop starts.
  shown.form_->Logic.TemplateKind = templateKind;
  shown.form_->Logic.ExportLayout = exportLayout;
  return shown.form_->exec();
}

int openReindexTables(QWidget*) {
  if (!connected()) return -1;
  try {
    ReindexTables(DataModule1->AdsConnection1.ConnectPath);
  } catch (const std::exception& e) {
    // A database error shows its own message text; any other standard exception shows what()
    // converted from the local 8-bit encoding.
    const auto* db = dynamic_cast<const db::DbError*>(&e);
    dialogs::showMessage(db ? db->message() : QString::fromLocal8Bit(e.what()), dialogs::Icon::Error);
    // Results: -1 not connected, 1 the reindex failed, 0 completed.
    return 1;
  }
  dialogs::showMessage(QStringLiteral("- reindex completed -"));
  return 0;
}

}  // namespace vh::setup
