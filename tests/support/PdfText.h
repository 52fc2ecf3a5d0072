// Reading a PDF back in tests: its page count and each page's text as poppler lays it out.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

namespace vhtest {

// Both poppler tools are needed, because pdfPages reads the count from pdfinfo and pdfPageText
// reads the text from pdftotext.
inline bool havePoppler() {
  return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

inline QString popplerRun(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(tool), args);
  // Any failure gives an empty string, whether it is a run not finished within 30 s or a non-zero
  // exit, so callers cannot tell it from a page with no text.
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Gives -1 where pdfinfo failed or printed no "Pages:" line; a line "Pages:          3" gives 3.
inline int pdfPages(const QString& pdf) {
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(popplerRun(QStringLiteral("pdfinfo"), {pdf}));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString pdfPageText(const QString& pdf, int page) {
  const QString n = QString::number(page);
  // With -f and -l both set to `page`, only that page is read (pages count from 1); "-" sends the
  // text to standard output, where popplerRun reads it.
  return popplerRun(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdf, QStringLiteral("-")});
}

}  // namespace vhtest
