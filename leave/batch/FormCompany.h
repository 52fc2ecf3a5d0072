// The leave engine's connection holder `FormCompany`: the three connections every dataset of the
// engine and of the settings holder binds to by name, and the period box. Never shown by the
// leave run; shown, it is the database transfer screen (the transfer is in DatabaseTransfer.h).
#pragma once

#include <QWidget>

#include "leave/batch/DatabaseTransfer.h"
#include "platform/db/Db.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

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

  // Database transfer screen
  QLineEdit* DirectoryEditLeave;    // the self-service leave database's folder
  QLineEdit* DirectoryEditPayroll;  // "Payroll Directory"
  QComboBox* wwDBComboBox1;         // "Option": "CLAIM RECORD", "EMPLOYEE RECORD", "ALL"
  QCheckBox* DBCheckBox1;           // update the self-service database (TRF.OPTION1)
  QCheckBox* DBCheckBox2;           // update the passwords (TRF.OPTION2)
  QCheckBox* DBCheckBox3;           // "Update Supervisor?" (TRF.OPTION3)
  QLineEdit* Edit1;                 // status line
  QPushButton* BitBtn2;             // "&Transfer"
  QTimer* Timer1;                   // 5 seconds, disabled
  db::Table TableTRF;               // the settings row TRF, on AdsConnection2
  // Points AdsConnection2 at the company folder of the settings ([TRANSFER] COMPANYPATH) when
  // one is set, opens TRF and shows its switches. Run when the screen is shown.
  void OpenTransferSettings();
  TransferOutcome BitBtn2Click();   // the transfer; an error that ends it is shown
  void FormClose();
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void buildTransferScreen();
  void setOption(const char* field, bool ticked);
};

// The one connection holder; nullptr outside a leave hand-over.
extern TFormCompany* FormCompany;

}  // namespace vh::leave
