// The screen preview of a band report: its pages as they will print, maximised at 100 %, with
// buttons to print them, write them as a PDF file, and close.
#pragma once

#include <QDialog>

#include "platform/report/Report.h"

class QPrinter;
class QPrintPreviewWidget;

namespace vh::report {

class ReportPreview : public QDialog {
  Q_OBJECT
 public:
  // The report must outlive the preview.
  explicit ReportPreview(const Report& report, QWidget* parent = nullptr);
  ~ReportPreview() override;

  QPrintPreviewWidget* preview() const { return preview_; }
  int pageCount() const;
  // Writes the report to a PDF file; a failure is shown.
  bool savePdf(const QString& path);

 private:
  const Report& report_;
  std::unique_ptr<QPrinter> printer_;
  QPrintPreviewWidget* preview_;
};

}  // namespace vh::report
