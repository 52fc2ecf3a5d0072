// The import's two PDF listings: the error listing of the run user's ERRORLOG rows (ppReport1)
// and the per-kind listing of the log report (ppReporLog), both landscape Letter.
#include <QDateTime>
#include <QPageSize>

#include <stdexcept>

#include "import/session/FileList.h"
#include "import/session/ImportState.h"
#include "import/logs/ImportLogs.h"
#include "platform/report/Report.h"

namespace vh {

namespace {

using report::Align;
using report::Font;
using report::Line;
using report::Text;

// Landscape Letter is 279.4 mm wide; less two 6.35 mm margins that leaves 266.7 mm.
constexpr double kWidthMm = 279.4 - 2 * 6.35;  // printable width of landscape Letter

// Both listings share this page setup.
report::Report letterLandscape() {
  report::Report r;
  r.pageSize = QPageSize(QPageSize::Letter);
  r.orientation = QPageLayout::Landscape;
  r.marginsMm = QMarginsF(6.35, 6.35, 6.35, 6.35);
  return r;
}

// The time is taken when the report is built, not when each page is drawn.
QString printedAt() { return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }

}  // namespace

// Returns the writer's success flag; on failure the reason goes into *error.
bool ImportLogs::PrintErrorListing(const QString& pdfPath, QString* error) { return ErrorListing().writePdf(pdfPath, error); }

report::Report ImportLogs::ErrorListing() {
  ErrorLogRowCount();  // re-reads the rows, those of the rule engine's error log included
  report::Report r = letterLandscape();
  r.documentTitle = QStringLiteral("ERROR LISTING");
  const Font title{QStringLiteral("Arial"), 12, true, true};
  // The company line is blank when no CompanyName callback is set.
  r.title = {Line{{Text{CompanyName ? CompanyName() : QString(), title, Align::Center}}},
             Line{{Text{QStringLiteral("ERROR LISTING"), title, Align::Center}}}};
  r.headingFont = Font{QStringLiteral("Arial"), 11, true, true};
  r.detailFont = Font{QStringLiteral("Arial"), 8};
  // One MSG column spans the whole printable width.
  r.columns = {{QStringLiteral("MSG"), kWidthMm, Align::Left, true}};
  r.pageHeader = {Line::rule(), r.headingLine()};
  const Font foot{QStringLiteral("Arial"), 9};
  Text page{QString(), foot, Align::Right};
  // The text is left empty; the page numbering comes from pageOfPages.
  page.pageOfPages = true;
  r.pageFooter = {Line::rule(), Line{{Text{printedAt(), foot, Align::Left, 0, 100}, page}}};
  // One detail row per ERRORLOG row that LOGFILE holds, in the dataset's order.
  for (LOGFILE.First(); !LOGFILE.Eof(); LOGFILE.Next()) r.addRow({LOGFILE.FieldByName(QStringLiteral("MSG")).AsString()});
  return r;
}

void ImportLogs::PrintKindListing(const QString& logDir, const QString& templateId, const QString& baseName) {
  adsqryLogging.Close();
  adsqryLogging.ParamByName(QStringLiteral("TEMPLATEID"), templateId);
  adsqryLogging.Open();
  // A blank detail row is added only when ERRORLOGHD has a header for this template, since
  // AddLogDetail returns without writing otherwise. This lets a file with no errors still print
  // its totals. The query is then reopened to see that row.
  if (adsqryLogging.IsEmpty()) AddLogDetail(templateId, QString(), QString(), QString(), QString(), QString());
  adsqryLogging.Close();
  adsqryLogging.Open();

  // The name is the base name plus a "yyyyMMdd hhmmss" stamp (with a space) and ".PDF".
  const QString name = baseName + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hhmmss")) + QStringLiteral(".PDF");
  // With no log directory, the bare name is used, relative to the working directory.
  const QString path = logDir.isEmpty() ? name : LocalPath(logDir) + u'/' + name;

  report::Report r = letterLandscape();
  r.documentTitle = QStringLiteral("EMPLOYEE FILE ERROR LISTING");
  const Font plain{QStringLiteral("Arial"), 10};
  const Font bold{QStringLiteral("Arial"), 10, true};
  r.headingFont = bold;
  r.detailFont = plain;
  // The four fixed columns take 28+30+35+65 = 158 mm, so ERROR MESSAGE gets 266.7 − 158 = 108.7
  // mm.
  r.columns = {{QStringLiteral("Company ID"), 28},
               {QStringLiteral("Employee#"), 30},
               {QStringLiteral("GPID#"), 35},
               {QStringLiteral("EMPLOYEE NAME"), 65},
               {QStringLiteral("ERROR MESSAGE"), kWidthMm - 158, Align::Left, true}};
  QString company = CompanyName ? CompanyName() : QString();
  if (company.isEmpty()) company = QStringLiteral("KORVOSOFT");
  Text page{QString(), plain, Align::Right};
  page.pageOfPages = true;
  r.pageHeader = {Line::rule(),
                  Line{{Text{company, plain, Align::Left, 0, 120}, Text{printedAt(), plain, Align::Right}}},
                  Line{{Text{QStringLiteral("EMPLOYEE FILE ERROR LISTING"), bold, Align::Left, 0, 120}, page}},
                  r.headingLine()};

  auto field = [this](const char* name) { return adsqryLogging.FieldByName(QString::fromLatin1(name)).AsString(); };
  QString group;
  // The first row always opens a group, even when its FILENAME is empty and equal to the initial
  // group text.
  bool first = true;
  report::Band footer;
  for (adsqryLogging.First(); !adsqryLogging.Eof(); adsqryLogging.Next()) {
    const QString file = field("FILENAME");
    if (first || file != group) {
      // The header totals repeat on every joined row, so the group's first row supplies the footer
      // figures for that file.
      footer = {Line{{Text{QStringLiteral("Processing  Status : "), bold}}},
                Line{{Text{QStringLiteral("Record Processed : ") + field("TOTAL_RECORDS"), plain}}},
                Line{{Text{QStringLiteral("Record Passed : ") + field("TOTAL_PASS"), plain}}},
                Line{{Text{QStringLiteral("Record Failed: ") + field("TOTAL_FAILED"), plain}}},
                Line{{Text{QStringLiteral("Processed Filename : ") + file, plain}}}};
      r.addGroup({}, footer);
      group = file;
      first = false;
    }
    // The company value is printed with a leading apostrophe.
    r.addRow({QStringLiteral("'") + field("COMPANY"), field("EMP_NO"), field("ALTERNATE_ID"), field("EMP_NAME"), field("ERROR")});
  }
  QString error;
  // A failed write throws with the path and the writer's message. Only a written listing is added
  // to the files to mail.
  if (!r.writePdf(path, &error)) throw std::runtime_error(("Cannot write the listing " + path + " : " + error).toStdString());
  state_.LogFilesToMail << path;
}

}  // namespace vh
