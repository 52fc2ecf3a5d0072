// The report preview: the report drawn on a printer's pages by the same layout as its PDF.
#include "platform/report/ReportPreview.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "platform/dialogs/Dialogs.h"

namespace vh::report {

ReportPreview::ReportPreview(const Report& report, QWidget* parent)
    : QDialog(parent), report_(report), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setObjectName(QStringLiteral("ReportPreview"));
  setWindowTitle(report.documentTitle.isEmpty() ? QStringLiteral("Print Preview") : report.documentTitle);
  printer_->setPageLayout(QPageLayout(report.pageSize, report.orientation, report.marginsMm, QPageLayout::Millimeter));
  printer_->setDocName(report.documentTitle);
  preview_ = new QPrintPreviewWidget(printer_.get(), this);
  // The preview draws pages by asking the report to print itself on the printer it is given, so
  // what is shown comes from the same drawing code as a printout. A failed drawing is shown as a
  // message, not thrown out of the signal.
  connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
    QString error;
    if (!report_.print(*printer, &error)) dialogs::showMessage(error, dialogs::Icon::Error);
  });
  // A custom zoom at factor 1.0 shows the pages at 100 % instead of fitting them to the window.
  preview_->setZoomMode(QPrintPreviewWidget::CustomZoom);
  preview_->setZoomFactor(1.0);

  auto* print = new QPushButton(QStringLiteral("&Print..."), this);
  auto* pdf = new QPushButton(QStringLiteral("Save as P&DF..."), this);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  connect(print, &QPushButton::clicked, this, [this] {
    // The dialog edits printer_ in place, so the pages are printed on the printer and settings the
    // user chose.
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() == QDialog::Accepted) preview_->print();
  });
  connect(pdf, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"), QString(), QStringLiteral("PDF files (*.pdf)"));
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty()) savePdf(path);
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(print);
  buttons->addWidget(pdf);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  // Stretch factor 1 gives the preview all spare height, and the button row keeps its natural
  // size.
  layout->addWidget(preview_, 1);
  // Maximised; a display without a window manager takes the size itself.
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
  setWindowState(windowState() | Qt::WindowMaximized);
}

ReportPreview::~ReportPreview() = default;

int ReportPreview::pageCount() const {
  // The pages are laid out anew first, so the count comes from a current drawing.
  preview_->updatePreview();
  return preview_->pageCount();
}

bool ReportPreview::savePdf(const QString& path) {
  QString error;
  // writePdf receives only the path, so print-dialog settings on printer_ do not reach the PDF.
  if (report_.writePdf(path, &error)) return true;
  dialogs::showMessage(error, dialogs::Icon::Error);
  return false;
}

}  // namespace vh::report
