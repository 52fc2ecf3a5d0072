// The customer's own fixed-allowance text reader ("ZORA"): comma- or TAB-separated lines, quoted
// parts, each complete line handed to the customer allowance importer.
#include "import/read/CustomerAllowanceReader.h"

#include <QFileInfo>

#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/logs/ImportLogs.h"
#include "import/rules/RowChecks.h"
#include "import/session/TemplateRows.h"
#include "import/read/TextReader.h"

namespace vh {

namespace {

// The severity every error row of this reader is written with, whether the line was rejected here
// or the whole file failed.
const QString kError = QStringLiteral("ERROR");

// Any code point up to and including space counts as blank, so NUL, TAB, CR and other control
// characters are all cut from the ends of a line.
bool isBlank(QChar c) { return c.unicode() <= 32; }

// Moves two indexes inward and copies once. For example "\t 1,2 \r" gives "1,2". A TAB at either
// end goes too, so a trailing TAB adds no empty field.
QString trimmedLine(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.mid(b, e - b);
}

QString lineLabel(const QString& empNo, int lineNo) {
  return QStringLiteral("Employee# ") + empNo + QStringLiteral(" LINE : ") + QString::number(lineNo);
}

}  // namespace

// Each quote flips the quoted state, so a separator inside quotes is kept as text. For example
// `"a,b",c` gives ["a,b", "c"], `a,,b` gives ["a", "", "b"], `a,` gives ["a"], and an empty line
// gives no field.
QStringList SplitCustomerAllowanceLine(const QString& line, bool* OpenQuote) {
  QStringList fields;
  QString f;
  bool quoted = false;
  bool pending = false;  // characters (or quotes) seen since the last separator
  for (const QChar c : line) {
    // A NUL leaves `pending` as it was, so a line of NULs alone gives no field.
    if (c.unicode() == 0) continue;
    if (c == u'"') {
      quoted = !quoted;
      // A quote counts as content, so `""` alone gives one empty field rather than none.
      pending = true;
      continue;
    }
    if (!quoted && (c == u',' || c == u'\t')) {
      fields << f;
      f.clear();
      pending = false;
      continue;
    }
    f += c;
    pending = true;
  }
  // The last field is added only when something followed the last separator.
  if (pending) fields << f;
  if (OpenQuote) *OpenQuote = quoted;
  return fields;
}

// Returns how many non-blank lines after any header were seen, counting rejected ones. It returns
// 0 when a named file does not exist. After a failure it returns the lines counted so far.
int ImportSession::ReadCustomerAllowanceCsv(const QString& Kind, ImportPass Pass, const QString& FileName, const files::OpenFile* File,
                                            const TextEncoding* Encoding) {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  ImportRunState& st = State;
  ImportLogs& logs = Logs();
  const ImportSwitches& sw = st.Switches;
  FileImporters fileImporters(*this);  // this file's importers, dropped when it ends
  RowImporters& importers = fileImporters.get();
  TextReaderParts parts{DataModule1->AdsConnection1, st, logs, importers, &AdsTableCareer, &AdsTableEmpAllw, View, File};
  TemplateRows& rows = TemplateBuffer(st);
  // logKind keeps the kind as passed for the log header and listing, even when `kind` switches to
  // EMP_ALW_INTF below.
  const QString logKind = Kind;
  QString kind = Kind;
  // The double quotes are stripped from the name used in every error row and log header.
  QString fileName = QString(FileName).remove(u'"');
  int count = 0;
  int lineNo = 0;

  // Before the file is open: a failure is this file's error row, and the run goes on.
  HubFileLineReader in;  // the file's lines, read as the rows go
  try {
    // The counters are reset per file, so the closing header's totals are this file's alone.
    st.RowFailed = 0;
    st.FailedRecords = 0;
    st.TotalRecords = 0;
    if (st.LogReport) {
      st.LogKind = logKind;
      // The Validate pass writes the header with zero totals before reading; the totals follow
      // after the loop.
      if (Pass == ImportPass::Validate) logs.WriteLogHeader(logKind, fileName, 0, 0);
    }
    // Only "||" changes anything: each one on a line is replaced by a comma before splitting. For
    // example "A||B" becomes "A,B".
    const QString delimiter = sw.exists(QStringLiteral("DELIMITER")) ? sw.value(QStringLiteral("DELIMITER")) : QStringLiteral(",");
    // With this switch the staging table is emptied for any kind, not just EMP_ALW.
    if (sw.isYes(QStringLiteral("EMP_ALW_INTF"))) DataModule1->AdsConnection1.execSql(QStringLiteral("DELETE FROM EMP_ALW_INTF"));
    // EMP_ALW rows are sent to the staging table instead. The allowance table dataset is reopened
    // on EMP_ALW_INTF with no index, and the template rows loaded below are those of EMP_ALW_INTF.
    if (kind == u"EMP_ALW" && sw.isYes(QStringLiteral("EMP_ALW_INTFNEW"))) {
      kind = QStringLiteral("EMP_ALW_INTF");
      DataModule1->AdsConnection1.execSql(QStringLiteral("DELETE FROM EMP_ALW_INTF"));
      AdsTableEmpAllw.Close();
      AdsTableEmpAllw.TableName = QStringLiteral("EMP_ALW_INTF");
      AdsTableEmpAllw.setIndexFieldNames(QString());
      AdsTableEmpAllw.Open();
    }
    ClearRunMessages(View);
    ReadingScope reading(st, fileName);
    // This return is inside the try, so no error row is written. The closing header and listing
    // below are skipped too.
    if (!File && !QFileInfo(fileName).isFile()) return 0;
    QString problem;
    std::unique_ptr<QIODevice> file = HubFileReader(File, fileName, &problem);
    // The given encoding is used only with an already open file; a file opened by name is judged
    // by the reader itself.
    if (!file || !in.open(std::move(file), &problem, File ? Encoding : nullptr)) throw db::DbError(problem);
    StartRunProgress(View, 0);  // lines are counted as they come
    rows.load(DataModule1->AdsConnection1, kind);
    // A kind with no template rows fails here; the catch below logs it and refuses the file.
    if (rows.isEmpty()) throw db::DbError(QStringLiteral("No template rows in IMPORT for the file kind ") + kind);

    for (QString raw; in.next(raw);) {
      ++lineNo;  // a full int: a long file never wraps
      StepRunProgress(View);
      st.LineNo = lineNo;
      st.ReadingPlace = QStringLiteral(" LINE : ") + QString::number(lineNo);
      st.CurrentLine = raw;
      // The replacement happens before quotes are looked at, so a "||" inside quotes also becomes
      // a comma.
      if (delimiter == u"||") st.CurrentLine.replace(QStringLiteral("||"), QStringLiteral(","));
      // Unless HeaderNotYes is set, the first line is a header and is skipped before it is
      // counted.
      if (!st.HeaderNotYes && lineNo == 1) continue;
      // Values are cleared on every line, so a rejected or blank line carries nothing into the
      // next one.
      ResetRowRecord();
      rows.clearValues();
      // Leading blanks do not cut the line's end; a blank line is passed over, not the file's end.
      const QString line = trimmedLine(st.CurrentLine);
      if (line.isEmpty()) continue;
      ++count;

      bool openQuote = false;
      const QStringList fields = SplitCustomerAllowanceLine(line, &openQuote);
      // The employee number is taken from the raw split so a rejected line's error row can still
      // name it. It is empty when the template has no EMP_NO or the line is too short.
      const int empAt = rows.indexOf(QStringLiteral("EMP_NO"));
      st.RowEmpNo = empAt >= 0 && empAt < fields.size() ? fields[empAt].trimmed() : QString();
      QString problemText;
      // An open quote is checked first, so such a line is rejected even when its field count
      // matches.
      if (openQuote)
        problemText = QStringLiteral(" A double quote is left open; the line is not imported.");
      else if (fields.size() != rows.count())
        problemText = QStringLiteral(" Line has ") + QString::number(fields.size()) + QStringLiteral(" fields, template ") + kind +
                      QStringLiteral(" has ") + QString::number(rows.count()) + QStringLiteral(" fields; the line is not imported.");
      if (!problemText.isEmpty()) {
        // Rejections are forced rows, so they are written even while unforced rows are held back,
        // and they count as both total and failed.
        logs.WriteErrorLog(lineLabel(st.RowEmpNo, lineNo) + problemText, fileName, true, kError);
        ++st.TotalRecords;
        ++st.FailedRecords;
        st.RowFailed = 0;
        continue;
      }
      st.RowEmpNo.clear();
      st.ReadPosition = 0;
      // ReadPosition is 1-based: field 0 is stored with ReadPosition 1.
      for (int i = 0; i < fields.size(); ++i) {
        ++st.ReadPosition;
        StoreTemplateField(parts, i, fields[i], true, false, fileName);
      }
      rows.Current = 0;
      // A key field holding a control character rejects the row before any importer sees it.
      if (const int key = KeyWithControlChar(rows); key >= 0) {
        logs.WriteErrorLog(KeyControlCharText(st.RowEmpNo, rows.at(key).FieldName, rows.at(key).Value) + QStringLiteral(" LINE : ") +
                               QString::number(lineNo),
                           fileName, true, kError);
        ++st.TotalRecords;
        ++st.FailedRecords;
        st.RowFailed = 0;
        continue;
      }

      if (FormMsg)
        ShowProgress(AdsTableEmp.Active() ? AdsTableEmp.RecordCount() : 0,
                     QStringLiteral("Employee ") + st.RowEmpNo +
                         (Pass == ImportPass::Validate ? QStringLiteral(" Validate Employee record in progress!")
                                        : QStringLiteral(" Import Employee record in progress!")));
      // The Import pass writes the row through the customer allowance importer. Validate runs only
      // the employee row check and the code mapping.
      if (Pass == ImportPass::Import) {
        importers.ImportCustomerAllowanceRow(Pass);
      } else {
        importers.ProcessEmployeeRow(fileName, ImportPass::Validate);
        // The row check above maps the code under the template row's category; the import pass
        // maps it under "PAY", so a template naming another category is checked under "PAY" too.
        const int at = rows.indexOf(QStringLiteral("ALLOW_CODE"));
        if (at >= 0 && !rows.at(at).Category.isEmpty() && rows.at(at).Category != u"PAY") {
          // Current points at the ALLOW_CODE row while the code is mapped, then goes back to the
          // first row.
          rows.Current = at;
          MapCode(st.RowEmpNo, QStringLiteral("PAY"), rows.at(at).Value, QString(), QStringLiteral("CODE"));
          rows.Current = 0;
        }
      }
      ++st.TotalRecords;
      // A stored row counts as failed only when RowFailed is 1 after the importer ran. The flag is
      // reset for the next line.
      if (st.RowFailed == 1) ++st.FailedRecords;
      st.RowFailed = 0;
    }
    // A read failure after the loop reaches the catch, which names the last line read.
    if (in.failed()) throw db::DbError(in.error());
    // The hash is kept only when every byte was read and handed out as lines.
    if (in.atEnd()) st.ReaderSha256 = in.sha256();
    // Ending inside the try means a failing commit of the employee batch is logged and refuses the
    // file like any other failure.
    fileImporters.end();
  } catch (const std::exception& e) {
    const QString where = lineNo > 0 ? QStringLiteral(" LINE : ") + QString::number(lineNo) : QString();
    logs.WriteErrorLog(FailureText(e) + where, fileName, true, kError);
    // The file was not read, or not to its end: it is kept for the next run.
    st.RefuseFile(FailureText(e) + where);
  }

  // This runs after success and after a caught failure alike, with the totals reached so far.
  if (st.LogReport && Pass == ImportPass::Validate) {
    logs.WriteLogHeader(logKind, fileName, st.TotalRecords, st.FailedRecords);
    logs.PrintKindListing(st.LogDir, logKind, logKind + QStringLiteral("_LOG"));
  }
  return count;
}

}  // namespace vh
