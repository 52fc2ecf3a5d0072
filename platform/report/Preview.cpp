// The preview window: Qt's print preview over a printer laid out as the report's pages.
#include "platform/report/Preview.h"

#include <QDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QVBoxLayout>

#include "platform/dialogs/Dialogs.h"

namespace vh::report {

namespace {
PreviewHandler& handler() {
  static PreviewHandler h;
  return h;
}
}  // namespace

void setPreviewHandler(PreviewHandler h) { handler() = std::move(h); }

void ShowPreview(const Report& report, RowSource& rows, const PreviewOptions& options, QWidget* parent) {
  if (handler()) {
    handler()(report, rows, options);
    return;
  }
  if (!dialogs::isInteractive()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(report.pageLayout());
  printer.setDocName(options.caption);
  QDialog window(parent);
  window.setWindowTitle(options.caption);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new QPrintPreviewWidget(&printer, &window);
  layout->addWidget(view);
  QObject::connect(view, &QPrintPreviewWidget::paintRequested, &window,
                   [&](QPrinter* p) { report.print(*p, rows); });
  view->setZoomMode(QPrintPreviewWidget::CustomZoom);
  view->setZoomFactor(options.zoom);
  window.resize(1100, 800);
  if (options.maximised) window.setWindowState(Qt::WindowMaximized);
  window.exec();
}

}  // namespace vh::report
