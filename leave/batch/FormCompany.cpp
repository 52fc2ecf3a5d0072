// The connection holder: user and password of its connections; the database comes from the caller.
#include "leave/batch/FormCompany.h"

#include <QLineEdit>

#include "core/Cipher.h"
#include "core/Secrets.h"

namespace vh::leave {

TFormCompany* FormCompany = nullptr;

TFormCompany::TFormCompany(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormCompany"));
  EditPeriod = new QLineEdit(this);
  EditPeriod->setObjectName(QStringLiteral("EditPeriod"));
  FormCreate();
}

TFormCompany::~TFormCompany() {
  // Datasets bound by name reconnect to nothing once the holder is gone.
  AdsConnection1.disconnect();
  PAYROLL.disconnect();
  AdsConnection2.disconnect();
}

void TFormCompany::FormCreate() {
  for (db::Connection* c : {&AdsConnection1, &PAYROLL, &AdsConnection2}) {
    c->Password = DatabasePassword();
    c->Username = Secrets::dbUser();
  }
}

void TFormCompany::PointAt(const QString& connectPath) {
  for (db::Connection* c : {&AdsConnection1, &AdsConnection2, &PAYROLL}) {
    c->disconnect();
    c->ConnectPath = connectPath;
  }
}

}  // namespace vh::leave
