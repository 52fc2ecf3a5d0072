// The main-menu screen's creation; its buttons and setup screens are added with the hosted menu.
#include "menu/MainMenu.h"

namespace vh {

TFormMainSr* FormMainSr = nullptr;

TFormMainSr::TFormMainSr(QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("FormMainSr"));
  resize(356, 430);
  FormCreate();
}

TFormMainSr::~TFormMainSr() {
  if (FormMainSr == this) FormMainSr = nullptr;
}

void TFormMainSr::FormCreate() { setWindowTitle(QStringLiteral("Halvane Interface Version 1.02 14/04/2012")); }

}  // namespace vh
