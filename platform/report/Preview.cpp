// The preview's entry: the handler when one is installed, else the preview window when someone
// can see it.
#include "platform/report/Preview.h"

#include <QPrintPreviewWidget>

#include "platform/dialogs/Dialogs.h"
#include "platform/report/ReportPreview.h"

namespace vh::report {

namespace {
// A function-local static exists on first use and is the one handler read by setPreviewHandler,
// CanPreview and ShowPreview.
PreviewHandler& handler() {
  static PreviewHandler h;
  return h;
}
}  // namespace

void setPreviewHandler(PreviewHandler h) { handler() = std::move(h); }

bool CanPreview() { return static_cast<bool>(handler()) || dialogs::isInteractive(); }

void ShowPreview(const Report& report, const PreviewOptions& options, QWidget* parent) {
  // An installed handler wins even on an interactive display, so no window is built.
  if (handler()) {
    handler()(report, options);
    return;
  }
  if (!dialogs::isInteractive()) return;
  ReportPreview window(report, parent);
  if (!options.caption.isEmpty()) window.setWindowTitle(options.caption);
  window.preview()->setZoomFactor(options.zoom);
  // Only a false maximised changes the state; true keeps whatever state the preview window sets
  // itself.
  if (!options.maximised) window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
  window.exec();
}

void ShowPreview(const Report& report, RowSource& rows, const PreviewOptions& options, QWidget* parent) {
  // The streamed copy lives only for this call, so rows outlives it as withRows requires.
  ShowPreview(report.withRows(rows), options, parent);
}

}  // namespace vh::report
