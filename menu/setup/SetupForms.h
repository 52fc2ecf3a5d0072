// The setup screens' windows: each a thin view over its logic (ParameterSetup, TemplateSetup,
// CodeMappingSetup), with the controls named as the screens name them.
#pragma once

#include <QDialog>

#include "menu/setup/CodeMappingSetup.h"
#include "menu/setup/ParameterSetup.h"
#include "menu/setup/TemplateSetup.h"
#include "platform/grid/DatasetGrid.h"

class QComboBox;
class QPushButton;

namespace vh::setup {

// A setup screen's common frame: its grid, its Close button, and closing only when the row in
// edit is settled.
class SetupForm : public QDialog {
  Q_OBJECT
 public:
  grid::DatasetGrid* wwDBGrid1;
  QPushButton* BitBtnClose;

  void reject() override;

 protected:
  explicit SetupForm(QWidget* parent);
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  virtual void FormShow() = 0;
  virtual bool CloseQuery() = 0;

 private:
  bool shown_ = false;
};

// The screens the menu opens (created without an owner) work on the first data module's
// connection; the code-mapping screen takes the host's payroll year from it too.
db::Connection& MenuConnection();

class TFormParameter : public SetupForm {
  Q_OBJECT
 public:
  TFormParameter() : TFormParameter(MenuConnection()) {}
  explicit TFormParameter(db::Connection& connection, QWidget* parent = nullptr);
  ParameterSetup Logic;

 protected:
  void FormShow() override;
  bool CloseQuery() override;
};

class TFormTemplate : public SetupForm {
  Q_OBJECT
 public:
  TFormTemplate() : TFormTemplate(MenuConnection()) {}
  explicit TFormTemplate(db::Connection& connection, QWidget* parent = nullptr);
  TemplateSetup Logic;  // the menu sets Logic.TemplateKind and Logic.ExportLayout first

 protected:
  void FormShow() override;
  bool CloseQuery() override;
};

class TFormSetup : public SetupForm {
  Q_OBJECT
 public:
  TFormSetup();
  TFormSetup(db::Connection& connection, int payYear, QWidget* parent = nullptr);
  CodeMappingSetup Logic;
  QComboBox* wwDBComboBox1;  // "Selection"
  QComboBox* wwDBComboBox2;  // "Sort keys"
  QPushButton* BitBtn2;      // "Report"

  void wwDBComboBox1CloseUp(int index);
  void wwDBComboBox2Change(int index);
  void BitBtn2Click();

 protected:
  void FormShow() override;
  bool CloseQuery() override;
  bool eventFilter(QObject* watched, QEvent* event) override;  // F4 in the grid
};

// The screens while they are shown; nullptr otherwise.
extern TFormParameter* FormParameter;
extern TFormTemplate* FormTemplate;
extern TFormSetup* FormSetup;

}  // namespace vh::setup
