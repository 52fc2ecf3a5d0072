// The leave engine's connection holder `FormCompany`: the three connections every dataset of the
// engine and of the settings holder binds to by name, and the period box. Never shown.
#pragma once

#include <QWidget>

#include "platform/db/Db.h"

class QLineEdit;

namespace vh::leave {

class TFormCompany : public QWidget {
  Q_OBJECT
 public:
  explicit TFormCompany(QWidget* parent = nullptr);  // runs FormCreate
  ~TFormCompany() override;

  db::Connection AdsConnection1{QStringLiteral("FormCompany.AdsConnection1")};
  db::Connection PAYROLL{QStringLiteral("FormCompany.PAYROLL")};
  db::Connection AdsConnection2{QStringLiteral("FormCompany.AdsConnection2")};
  QLineEdit* EditPeriod;  // the processing period "YYYYMM", set by the caller

  // Closes the three connections and gives each the path, in the order AdsConnection1,
  // AdsConnection2, PAYROLL; they connect again when their datasets open.
  void PointAt(const QString& connectPath);

 private:
  void FormCreate();
};

// The one connection holder; nullptr outside a leave hand-over.
extern TFormCompany* FormCompany;

}  // namespace vh::leave
