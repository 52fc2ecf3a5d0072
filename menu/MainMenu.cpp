// The main menu: its picture buttons and setup menu, the choices it makes when shown, and one
// handler per button or item that opens its screen through the menu's openers.
#include "menu/MainMenu.h"

#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "menu/PayrollTransfer.h"
#include "platform/dialogs/Dialogs.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

#include <exception>

namespace vh {

// The menu the host entry shows. The destructor clears it only when it still names the menu being
// destroyed.
TFormMainSr* FormMainSr = nullptr;

namespace {

// The CODE half of every switch key looked up in PSPARA; the switch name, such as IMPORT or
// EXPORT, is the KEY half.
const QString kInterface = QStringLiteral("INTERFAC");

// Every handler reaches the shared data module through this. When the module is absent, the
// DbError thrown here is caught by guarded and shown as a message, so the module is never
// dereferenced as null.
TDataModule1& dataModule() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  return *DataModule1;
}

// A shaped picture button: teal, its picture above a white bold caption that wraps onto a
// second line rather than being cut where the display's font is wider than Arial.
class PictureButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  // The style draws the frame and background with its own text and icon cleared, so they cannot
  // overlap what follows. The picture is then centred at the top of an inset area. Example: a
  // 123-wide button gives the area left 6 and right 116, centre 61, so the 52-pixel picture starts
  // at x 35.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QRect area = rect().adjusted(6, 8, -6, -6);
    const QPixmap picture = icon().pixmap(iconSize());
    painter.drawPixmap(area.center().x() - iconSize().width() / 2, area.top(), picture);
    painter.setPen(Qt::white);
    // The caption starts 2 pixels below the picture, 54 pixels under the area's top. Word wrap
    // lets a long caption such as "Audit Trial Report" take a second line instead of being
    // clipped.
    painter.drawText(area.adjusted(0, iconSize().height() + 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     text());
  }
};

// The parent owns the button. Every picture button gets the same 52-pixel picture size, 13-pixel
// bold Arial and teal style sheet, with its own shades for hover, pressed and focus.
QToolButton* pictureButton(QWidget* parent, const QString& name, const QString& caption, const QString& picture,
                           const QRect& geometry) {
  auto* button = new PictureButton(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setIcon(QIcon(picture));
  button->setIconSize(QSize(52, 52));
  button->setGeometry(geometry);
  button->setCursor(Qt::PointingHandCursor);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  font.setBold(true);
  button->setFont(font);
  button->setStyleSheet(QStringLiteral(
      "QToolButton { background-color: #008080; border: 2px solid #005f5f; border-radius: 14px; }"
      "QToolButton:hover { background-color: #009999; }"
      "QToolButton:pressed { background-color: #006666; }"
      "QToolButton:focus { border-color: white; }"));
  return button;
}

}  // namespace

// Ampersands are removed so that a mnemonic marker in a caption does not appear in the message.
// Example: "&Reports" gives "Reports is not part of this version."
QString NotInThisVersionText(const QString& caption) {
  QString shown = caption;
  shown.remove(u'&');
  return shown + QStringLiteral(" is not part of this version.");
}

// The widgets are built before FormCreate runs. The parameter table is only configured here and
// first opened in FormShow, so a menu that is created but never shown does not open PSPARA.
TFormMainSr::TFormMainSr(QWidget* owner, MenuScreens screens) : QDialog(owner), Screens(std::move(screens)) {
  setObjectName(QStringLiteral("FormMainSr"));
  TransferFolder = SystemModuleFolder();
  AdsTablePara.setConnectionName(QStringLiteral("DataModule1.AdsConnection1"));
  AdsTablePara.setIndexFieldNames(QStringLiteral("CODE;KEY"));
  buildScreen();
  FormCreate();
}

// The global is compared first, so destroying a menu the host entry did not show leaves the host's
// pointer in place.
TFormMainSr::~TFormMainSr() {
  if (FormMainSr == this) FormMainSr = nullptr;
}

void TFormMainSr::FormCreate() { setWindowTitle(QStringLiteral("Halvane Interface Version 1.02 14/04/2012")); }

void TFormMainSr::buildScreen() {
  // The size is fixed because the background label takes rect() once below and is never resized.
  setFixedSize(356, 430);
  setWindowIcon(QIcon(QStringLiteral(":/menu/images/appicon.png")));
  // Image1 is created before the buttons, so it lies beneath them in the stacking order.
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(QPixmap(QStringLiteral(":/menu/images/background.jpg")));
  Image1->setScaledContents(true);
  Image1->setGeometry(rect());

  // Three rows of two: set-up and import, report and the switch-selected button, reindex and transfer.
  const int left = 37, right = 196, width = 123;
  Profiles = pictureButton(this, QStringLiteral("Profiles"), QStringLiteral("Code Setup"),
                           QStringLiteral(":/menu/images/setup.png"), QRect(left, 29, width, 105));
  Utitlity = pictureButton(this, QStringLiteral("Utitlity"), QStringLiteral("Import Employee"),
                           QStringLiteral(":/menu/images/import.png"), QRect(right, 29, width, 105));
  Reportitem = pictureButton(this, QStringLiteral("Reportitem"), QStringLiteral("Audit Trial Report"),
                             QStringLiteral(":/menu/images/report.png"), QRect(left, 163, width, 104));
  fcshpbtnEXPORT = pictureButton(this, QStringLiteral("fcshpbtnEXPORT"), QString(),
                                 QStringLiteral(":/menu/images/export.png"), QRect(right, 163, width, 104));
  fcShapeBtn_REINDEX = pictureButton(this, QStringLiteral("fcShapeBtn_REINDEX"), QStringLiteral("Reindex Tables"),
                                     QStringLiteral(":/menu/images/reindex.png"), QRect(left, 296, width, 105));
  fcShapeBtn2 = pictureButton(this, QStringLiteral("fcShapeBtn2"), QStringLiteral("Payroll Transfer"),
                              QStringLiteral(":/menu/images/transfer.png"), QRect(right, 296, width, 105));
  // The switch-selected button stays hidden until FormShow finds it a role. Nothing shown here
  // makes the transfer button visible.
  fcshpbtnEXPORT->hide();
  fcShapeBtn2->hide();

  PopupMenuSetup = new QMenu(this);
  PopupMenuSetup->setObjectName(QStringLiteral("PopupMenuSetup"));
  auto item = [this](const QString& name, const QString& caption) {
    QAction* action = PopupMenuSetup->addAction(caption);
    action->setObjectName(name);
    return action;
  };
  FieldMappingSetup1 = item(QStringLiteral("FieldMappingSetup1"), QStringLiteral("Parameter Setup"));
  MenuItem2 = item(QStringLiteral("MenuItem2"), QStringLiteral("Code Mapping Setup"));
  FieldTemplateSetup2 = item(QStringLiteral("FieldTemplateSetup2"), QStringLiteral("Field Template Setup"));
  FieldTemplateSetup1 = item(QStringLiteral("FieldTemplateSetup1"), QStringLiteral("Field Template Setup - Export"));
  // Parameter Setup stays hidden until FormShow finds the lock user.
  FieldMappingSetup1->setVisible(false);

  connect(Profiles, &QToolButton::clicked, this, &TFormMainSr::ProfilesClick);
  connect(Utitlity, &QToolButton::clicked, this, &TFormMainSr::UtitlityClick);
  connect(Reportitem, &QToolButton::clicked, this, &TFormMainSr::ReportitemClick);
  connect(fcshpbtnEXPORT, &QToolButton::clicked, this, &TFormMainSr::fcshpbtnEXPORTClick);
  connect(fcShapeBtn_REINDEX, &QToolButton::clicked, this, &TFormMainSr::fcShapeBtn_REINDEXClick);
  connect(fcShapeBtn2, &QToolButton::clicked, this, &TFormMainSr::fcShapeBtn2Click);
  connect(FieldMappingSetup1, &QAction::triggered, this, &TFormMainSr::FieldMappingSetup1Click);
  connect(MenuItem2, &QAction::triggered, this, &TFormMainSr::MenuItem2Click);
  connect(FieldTemplateSetup2, &QAction::triggered, this, &TFormMainSr::FieldTemplateSetup2Click);
  connect(FieldTemplateSetup1, &QAction::triggered, this, &TFormMainSr::FieldTemplateSetup1Click);
}

// std::exception and every other exception are caught, so a failing handler does not propagate out
// of a slot into the event loop. The message is the exception's what() text decoded as UTF-8.
template <class Handler>
void TFormMainSr::guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    dialogs::showMessage(QString::fromUtf8(e.what()), dialogs::Icon::Error);
  } catch (...) {
    dialogs::showMessage(QStringLiteral("Unknown failure"), dialogs::Icon::Error);
  }
}

// ---------------------------------------------------------------------------------------------
// Showing: the lock, the switch table and the export button's role

void TFormMainSr::showEvent(QShowEvent* event) {
  // Spontaneous show events, such as the window system restoring the window, return before
  // centring and FormShow. The switch table is therefore read only on shows the application makes.
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // Centred on the screen, not over whichever host window happens to be active.
  if (QScreen* display = screen()) move(display->availableGeometry().center() - frameGeometry().center() + pos());
  // FormShow is guarded, so a missing data module or a table error still leaves the menu on screen
  // with a message.
  guarded([this] { FormShow(); });
}

void TFormMainSr::FormShow() {
  // The lock check is repeated on every show, so the item follows the current host user.
  FieldMappingSetup1->setVisible(ShowsParameterSetup(dataModule().HostUserId(), Secrets::menuLockUser()));
  openPara();
  // The role is stored for fcshpbtnEXPORTClick. The click then acts on the switch values read at
  // show time, even if PSPARA changes later.
  const ExportButton button = ChooseExportButton([this](const QString& key) { return interfaceSwitch(key); });
  exportRole_ = button.Role;
  if (button.Role != ExportRole::None) {
    fcshpbtnEXPORT->setText(button.Caption);
    fcshpbtnEXPORT->show();
  }
}

void TFormMainSr::openPara() {
  // The table is closed before it is reopened, so each show starts from a fresh open of PSPARA.
  AdsTablePara.Close();
  AdsTablePara.TableName = QStringLiteral("PSPARA");
  AdsTablePara.Open();
}

std::optional<QString> TFormMainSr::interfaceSwitch(const QString& key) {
  // The table is reopened when it is not active, for example after a failed reopen following the
  // import run.
  if (!AdsTablePara.Active()) openPara();
  // A missing row yields nullopt rather than an empty string. Callers can then tell a switch that
  // does not exist from an empty parameter.
  if (!AdsTablePara.FindKey({kInterface, key})) return std::nullopt;
  return AdsTablePara.FieldByName(QStringLiteral("PARAMETER")).AsString();
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TFormMainSr::ProfilesClick() {
  // The setup menu pops up along the button's bottom edge, overlapping it by 2 pixels.
  PopupMenuSetup->popup(Profiles->mapToGlobal(QPoint(0, Profiles->height() - 2)));
}

void TFormMainSr::UtitlityClick() {
  guarded([this] {
    if (!Screens.EmployeeImport) {
      dialogs::showMessage(NotInThisVersionText(Utitlity->text()));
      return;
    }
    const QString caption = PeriodCaption(QStringLiteral("EMPLOYEE INDOUND INTERFACE PROCESS FOR THE PERIOD "),
                                          dataModule().HostPeriod());
    // The run moves the connection from database to database: the switch table lets go of it
    // first and is opened again on the host's database when the run has given it back.
    AdsTablePara.Close();
    // The destructor reopens PSPARA whether the import returns or throws. Its own failure goes
    // through guarded, so no exception leaves the destructor. An error from the run is shown by
    // the outer guarded after the reopen has been tried.
    struct Reopen {
      TFormMainSr& menu;
      ~Reopen() {
        TFormMainSr& m = menu;
        m.guarded([&m] { m.openPara(); });
      }
    } reopen{*this};
    Screens.EmployeeImport(caption);
  });
}

void TFormMainSr::ReportitemClick() {
  guarded([this] {
    // Returning the result of the void message call ends the lambda right after the message.
    if (!Screens.AuditReport) return dialogs::showMessage(NotInThisVersionText(Reportitem->text()));
    Screens.AuditReport();
  });
}

void TFormMainSr::fcshpbtnEXPORTClick() {
  guarded([this] {
    const int period = dataModule().HostPeriod();
    // The role comes from the last FormShow, not from a fresh switch lookup.
    switch (exportRole_) {
      case ExportRole::PayrollHistoryImport:
        if (!Screens.PayrollHistoryImport) return dialogs::showMessage(NotInThisVersionText(fcshpbtnEXPORT->text()));
        Screens.PayrollHistoryImport();
        return;
      case ExportRole::OutboundFile: {
        if (!Screens.ExportScreen) return dialogs::showMessage(NotInThisVersionText(fcshpbtnEXPORT->text()));
        ExportScreenSetup setup;
        // The tags 99 and 100 equal the matching ExportRole values.
        setup.Tag = 99;
        setup.Caption = PeriodCaption(QStringLiteral("MERRIN OUTBOUND INTERFAC FOR THE PERIOD "), period);
        setup.HideDatePickers = true;
        // Without an OUTBOUNDFILE row, FileName stays empty and the screen keeps its default name.
        // With one, every upper-case YYYYMMDD in the row becomes today's date.
        if (const std::optional<QString> file = interfaceSwitch(QStringLiteral("OUTBOUNDFILE")))
          setup.FileName = OutboundFileName(*file, QDate::currentDate());
        Screens.ExportScreen(setup);
        return;
      }
      case ExportRole::LeaveExport: {
        if (!Screens.ExportScreen) return dialogs::showMessage(NotInThisVersionText(fcshpbtnEXPORT->text()));
        ExportScreenSetup setup;
        setup.Tag = 100;
        setup.Caption = PeriodCaption(QStringLiteral("RZ LEAVE INTERFAC FOR THE PERIOD "), period);
        Screens.ExportScreen(setup);
        return;
      }
      // None leaves the button hidden, so no click is expected here; nothing is done.
      case ExportRole::None:
        return;
    }
  });
}

void TFormMainSr::fcShapeBtn_REINDEXClick() {
  // The reindex handles events while it runs, so a second click can arrive here; it returns at
  // once.
  if (working_) return;
  // The reindex handles the window system's events while the engine builds each index, when the
  // database takes no other statement: the menu's buttons wait until it has ended, and so does a
  // close of the menu.
  struct Working {
    TFormMainSr& menu;
    QList<QToolButton*> waiting;
    explicit Working(TFormMainSr& m) : menu(m) {
      menu.working_ = true;
      menu.closeRequested_ = false;
      // Only buttons enabled at this moment are disabled and remembered. Buttons disabled for
      // other reasons therefore stay disabled afterwards.
      for (QToolButton* b : menu.findChildren<QToolButton*>())
        if (b->isEnabled()) {
          b->setEnabled(false);
          waiting << b;
        }
    }
    // This runs even when the reindex throws, so the buttons come back and working_ clears before
    // guarded shows the error.
    ~Working() {
      for (QToolButton* b : waiting) b->setEnabled(true);
      menu.working_ = false;
    }
  };
  guarded([this] {
    if (!Screens.ReindexTables) return dialogs::showMessage(NotInThisVersionText(fcShapeBtn_REINDEX->text()));
    {
      Working working(*this);
      Screens.ReindexTables(dataModule().AdsConnection1.ConnectPath);
    }
    // This message appears only when ReindexTables returns normally.
    dialogs::showMessage(QStringLiteral("- reindex completed -"));
  });
  // A close asked for during the reindex is carried out here, after the message, whether the
  // reindex succeeded or failed. Working resets the flag at its start, so a close asked for before
  // the run does not count.
  if (closeRequested_) reject();
}

void TFormMainSr::reject() {
  // While the reindex runs, Esc or the window manager's close is only recorded;
  // fcShapeBtn_REINDEXClick acts on it afterwards.
  if (working_) {
    closeRequested_ = true;
    return;
  }
  QDialog::reject();
}

void TFormMainSr::fcShapeBtn2Click() {
  // The transfer has no opener check. It uses TransferFolder, which the constructor sets from
  // SystemModuleFolder.
  guarded([this] { CallPayrollTransfer(dataModule(), TransferFolder); });
}

// ---------------------------------------------------------------------------------------------
// Setup menu items

void TFormMainSr::FieldMappingSetup1Click() {
  guarded([this] {
    if (!Screens.ParameterSetup) return dialogs::showMessage(NotInThisVersionText(FieldMappingSetup1->text()));
    Screens.ParameterSetup();
  });
}

void TFormMainSr::MenuItem2Click() {
  guarded([this] {
    if (!Screens.CodeMappingSetup) return dialogs::showMessage(NotInThisVersionText(MenuItem2->text()));
    Screens.CodeMappingSetup();
  });
}

void TFormMainSr::FieldTemplateSetup2Click() {
  guarded([this] {
    if (!Screens.FieldTemplateSetup) return dialogs::showMessage(NotInThisVersionText(FieldTemplateSetup2->text()));
    // The import template takes no export layout, so the second argument is empty.
    Screens.FieldTemplateSetup(QStringLiteral("IMPORT"), QString());
  });
}

void TFormMainSr::FieldTemplateSetup1Click() {
  guarded([this] {
    if (!Screens.FieldTemplateSetup) return dialogs::showMessage(NotInThisVersionText(FieldTemplateSetup1->text()));
    // The layout is read from the switch at click time, not from what was read at show time.
    const QString layout = ExportTemplateLayout([this](const QString& key) { return interfaceSwitch(key); });
    Screens.FieldTemplateSetup(QStringLiteral("EXPORT"), layout);
  });
}

}  // namespace vh
