// The screen preview of a report, opened only where someone can see it: a modal window over the
// report drawn on a printer; tests and unattended runs install a handler instead.
#pragma once

#include <QString>

#include <functional>

#include "platform/report/Report.h"

class QWidget;

namespace vh::report {

struct PreviewOptions {
  QString caption;
  double zoom = 1.0;   // 0.8 shows the page at 80 %
  bool maximised = true;
};

// Receives each preview instead of the window (tests write the report to a PDF to read it back).
using PreviewHandler = std::function<void(const Report&, const PreviewOptions&)>;
void setPreviewHandler(PreviewHandler handler);  // empty function removes it

// Whether ShowPreview shows anything: a handler is installed or someone can see the window.
bool CanPreview();

// Shows the preview modally and returns when it is closed. Without a handler and without an
// interactive display it shows nothing and returns at once, so an unattended run never waits.
void ShowPreview(const Report& report, const PreviewOptions& options, QWidget* parent = nullptr);
// The same for a report whose detail rows are streamed from rows.
void ShowPreview(const Report& report, RowSource& rows, const PreviewOptions& options, QWidget* parent = nullptr);

}  // namespace vh::report
