// The setup screens' windows, headless: opened and released by their opening functions, Enter
// in a cell, F4, and a close that a refused post keeps open.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "core/ServerMod.h"
#include "menu/setup/SetupForms.h"
#include "menu/host/HostScreens.h"
#include "SetupFixture.h"

using namespace vh;
using namespace vh::setup;

namespace {

// The cell editor open in the grid (in its frozen columns or its own).
QLineEdit* openEditor(QWidget* grid) {
  // Returns the first visible line editor under the grid, or nullptr when no cell is being edited.
  for (QLineEdit* e : grid->findChildren<QLineEdit*>())
    if (e->isVisible()) return e;
  return nullptr;
}

void key(QWidget* target, int k) {
  // sendEvent delivers the key at once to the given widget, whatever has focus.
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

}  // namespace

class SetupForms : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    // Two switches and two BRH mappings. The opening test checks these counts of two.
    sql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'ENTLV', 'YES'), ('INTERFAC', 'AUTO', 'YES')");
    sql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('BRH', 'A', 'HQ'), ('BRH', 'B', 'WEST')");
  }
};

TEST_F(SetupForms, TheMenuOpensEachScreenOnItsDatabaseAndReleasesIt) {
  TDataModule1 module;
  DataModule1 = &module;
  module.AdsConnection1.ConnectPath = dir.path();
  module.AdsConnection1.connect();
  module.HostWord(12) = 2024;
  const MenuScreens screens = HostMenuScreens();
  bool seen = false;
  // Each screen call returns only once its screen closes. The zero-delay timer therefore checks
  // the open screen from inside its event loop and closes it, and after the call the global
  // pointer must be nullptr again.
  QTimer::singleShot(0, [&] {
    seen = FormSetup != nullptr && FormSetup->isVisible() && FormSetup->Logic.AdsQueryCode.rowCount() == 2;
    FormSetup->close();
  });
  screens.CodeMappingSetup();
  EXPECT_TRUE(seen);
  EXPECT_EQ(FormSetup, nullptr);
  QTimer::singleShot(0, [&] {
    seen = FormTemplate && FormTemplate->Logic.TemplateKind == "EXPORT" && FormTemplate->Logic.ExportLayout == "QUENBY" &&
           FormTemplate->Logic.AdsQuery1.columnCount() == 3;
    FormTemplate->close();
  });
  screens.FieldTemplateSetup("EXPORT", "QUENBY");
  EXPECT_TRUE(seen);
  EXPECT_EQ(FormTemplate, nullptr);
  QTimer::singleShot(0, [&] {
    seen = FormParameter && FormParameter->Logic.AdsQuery1.rowCount() == 2;
    FormParameter->close();
  });
  screens.ParameterSetup();
  EXPECT_TRUE(seen);
  EXPECT_EQ(FormParameter, nullptr);
  EXPECT_NO_THROW(screens.ReindexTables(module.AdsConnection1.ConnectPath));
  // Cleared because the module is a local that is about to be destroyed.
  DataModule1 = nullptr;
}

TEST_F(SetupForms, EnterInACellStoresItAndMovesToTheNextColumn) {
  TFormParameter form(conn);
  form.show();
  auto* grid = form.wwDBGrid1;
  // Row 0 is AUTO, the first in key order, and column 1 is its DESC.
  grid->setCurrentIndex(form.Logic.AdsQuery1.index(0, 1));
  grid->edit(grid->currentIndex());
  auto* editor = openEditor(grid);
  ASSERT_NE(editor, nullptr);
  editor->setText("Recompute leave");
  key(editor, Qt::Key_Return);
  // Lets any queued move of the current cell take effect before it is checked.
  QApplication::processEvents();
  EXPECT_EQ(grid->currentIndex(), form.Logic.AdsQuery1.index(0, 2));
  EXPECT_EQ(form.Logic.AdsQuery1.text(0, "DESC"), "Recompute leave");
  // From the last column Enter goes on to the next row's first, posting the row it leaves.
  grid->edit(grid->currentIndex());
  editor = openEditor(grid);
  ASSERT_NE(editor, nullptr);
  editor->setText("NO");
  key(editor, Qt::Key_Return);
  QApplication::processEvents();
  // Leaving the last column moves to row 1, column 0, and posts row 0, so the model is no longer
  // editing.
  EXPECT_EQ(grid->currentIndex(), form.Logic.AdsQuery1.index(1, 0));
  EXPECT_FALSE(form.Logic.AdsQuery1.editing());
  EXPECT_EQ(rows("SELECT \"DESC\", PARAMETER FROM PSPARA WHERE \"KEY\" = 'AUTO'"), QStringList{"Recompute leave|NO"});
}

TEST_F(SetupForms, ARefusedPostAtCloseKeepsTheScreenOpen) {
  TFormParameter form(conn);
  form.show();
  auto& m = form.Logic.AdsQuery1;
  ASSERT_TRUE(m.insertRow(2));
  ASSERT_TRUE(m.setData(m.index(2, 0), "ENTLV"));  // a second row of a switch
  // "Yes" to storing the row on close. The post is then refused for the clash, the refusal is
  // shown, and the form stays visible.
  answer = true;
  form.close();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(boxes.last().contains("INTERFAC/ENTLV")) << boxes.join('\n').toStdString();
  answer = false;  // "No": the row is dropped and the screen closes
  form.close();
  EXPECT_FALSE(form.isVisible());
  // Only the two seeded rows remain.
  EXPECT_EQ(rows("SELECT count(*) FROM PSPARA"), QStringList{"2"});
}

TEST_F(SetupForms, F4AsksAndDeletesTheCurrentMapping) {
  TFormSetup form(conn, 2024);
  form.show();
  form.wwDBGrid1->setCurrentIndex(form.Logic.AdsQueryCode.index(0, 0));
  answer = true;
  key(form.wwDBGrid1, Qt::Key_F4);
  // Row 0 is the HQ mapping, so only WEST is left, and the current row stays at 0.
  EXPECT_EQ(boxes, QStringList{"Delete Record?"});
  EXPECT_EQ(rows("SELECT QZCODE FROM PSMAPCODE"), QStringList{"WEST"});
  EXPECT_EQ(form.wwDBGrid1->currentIndex().row(), 0);
}
