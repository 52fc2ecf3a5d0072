// The main-menu screen `TFormMainSr`: for now only what the import drivers need of it, a
// screen they create without showing it (its creation sets the caption) and release.
#pragma once

#include <QWidget>

namespace vh {

class TFormMainSr : public QWidget {
  Q_OBJECT
 public:
  explicit TFormMainSr(QWidget* owner = nullptr);
  ~TFormMainSr() override;

  // Destroys the screen once pending events have been handled.
  void Release() { deleteLater(); }

 private:
  void FormCreate();
};

// The menu that the host entry shows. The import drivers keep their own hidden menu apart from
// it, so that the host entry always releases the menu it showed and never one already gone.
extern TFormMainSr* FormMainSr;

}  // namespace vh
