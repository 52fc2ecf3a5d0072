// The payroll-history import: the run over a folder, one workbook in one unit of work, the column
// template and how each cell reaches P_HTRX, P_DTRXAW and YTDEMPL.
#include "menu/history/PayrollHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "core/AllowanceColumns.h"
#include "core/Cipher.h"
#include "core/Secrets.h"
#include "core/ProgBar.h"
#include "platform/files/SafeFiles.h"
#include "platform/workbook/Workbook.h"

namespace vh {

namespace {

constexpr int kLastColumn = 702;      // ZZ: the heading row is read to two-letter columns
constexpr int kCodeWidth = 20;        // P_DTRXAW.ALLW_DED_CODE
constexpr int kFieldCodeWidth = 40;   // EXCELTEMPLATE.FIELD_CODE
constexpr int kEmpCodeWidth = 12;     // P_HTRX.EMPCODE
constexpr int kUserWidth = 8;         // ERRORLOG.USERID
constexpr int kMsgWidth = 1000;       // ERRORLOG.MSG

// Header fields a workbook can fill, in the order of the insert below.
const QStringList kHeaderFields = {QStringLiteral("PAYDAY"), QStringLiteral("BASIC"), QStringLiteral("TOTAL_NPL"),
                                   QStringLiteral("FWL"), QStringLiteral("SDF"), QStringLiteral("CPF_WAGE"),
                                   QStringLiteral("GROSS_WAGE"), QStringLiteral("NETT_WAGE"), QStringLiteral("CPFEMPEE"),
                                   QStringLiteral("CPFEMPER")};
const QStringList kYtdFields = {QStringLiteral("CPFOWWAGE"), QStringLiteral("CPFAWWAGE"), QStringLiteral("ACTUAL_AW_PAID")};

QVariant money(const std::optional<Currency>& v) { return v ? QVariant(v->toDouble()) : QVariant(); }

Currency abs(Currency c) { return c < Currency() ? -c : c; }

// A period "YYYYMM" with a month from 1 to 12.
bool validPeriod(const QString& p) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{4}(0[1-9]|1[0-2])$"));
  return re.match(p).hasMatch();
}

// A cycle is one letter or digit.
bool validCycle(const QString& c) { return c.size() == 1 && c.at(0).isLetterOrNumber(); }

// A cell's text read as a number, as the target field reads it.
std::optional<double> number(const QString& text) {
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Stops the workbook: its unit of work is rolled back and the message becomes its error row.
struct WorkbookRefused {
  QString message;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Routing of a heading

HistoryTemplateRow RouteHeading(int seqNo, const QString& heading, const QString& columnLetters) {
  HistoryTemplateRow t;
  t.SeqNo = seqNo;
  t.ColumnNo = columnLetters;
  const QString h = heading.trimmed();
  t.FieldCode = h;
  static const std::map<QString, QString> renamed = {{QStringLiteral("NPL"), QStringLiteral("TOTAL_NPL")},
                                                     {QStringLiteral("NETT_WAGE"), QStringLiteral("NETT_WAGE")},
                                                     {QStringLiteral("PAYDAY"), QStringLiteral("PAYDAY")},
                                                     {QStringLiteral("SDL"), QStringLiteral("SDF")}};
  static const std::map<QString, QString> funds = {{QStringLiteral("MBMF"), QStringLiteral("MOSQ")},
                                                   {QStringLiteral("D56"), QStringLiteral("MOSQ")},
                                                   {QStringLiteral("D57"), QStringLiteral("COMC")},
                                                   {QStringLiteral("D58"), QStringLiteral("SINDA")},
                                                   {QStringLiteral("D59"), QStringLiteral("CDAC")},
                                                   {QStringLiteral("D60"), QStringLiteral("EUCF")}};
  static const QStringList header = {QStringLiteral("CPF_WAGE"), QStringLiteral("BASIC"), QStringLiteral("TOTAL_NPL"),
                                     QStringLiteral("CPFEMPEE"), QStringLiteral("CPFEMPER"), QStringLiteral("SDF"),
                                     QStringLiteral("FWL"), QStringLiteral("GROSS_WAGE")};
  if (auto it = renamed.find(h); it != renamed.end()) {
    t.FieldCode = it->second;
    t.TableName = QStringLiteral("P_HTRX");
  } else if (kYtdFields.contains(h)) {
    t.TableName = QStringLiteral("YTDEMPL");
  } else if (header.contains(h)) {
    t.TableName = QStringLiteral("P_HTRX");
  } else {
    t.TableName = QStringLiteral("P_DTRXAW");
    if (auto f = funds.find(h); f != funds.end()) t.AlterName = f->second;
  }
  return t;
}

QString HistoryRunMessage(const HistoryRunOutcome& o) {
  if (o.FolderIsFile)
    return QStringLiteral("\"%1\" is a file, not a folder; no payroll history was imported.").arg(files::LogSafe(o.Folder));
  if (o.FolderMissing)
    return QStringLiteral("The folder \"%1\" does not exist; no payroll history was imported.").arg(files::LogSafe(o.Folder));
  if (o.Workbooks == 0 && o.PassedOver == 0)
    return QStringLiteral("The folder \"%1\" holds no workbook (.XLS or .XLSX); no payroll history was imported.").arg(files::LogSafe(o.Folder));
  if (o.FailedWorkbooks == 0 && o.PassedOver == 0 && !o.Cancelled) return QStringLiteral("Conversion completed");
  QStringList lines{QStringLiteral("Conversion not completed.")};
  lines << QStringLiteral("%1 of %2 workbooks imported.").arg(o.Workbooks - o.FailedWorkbooks).arg(o.Workbooks + o.PassedOver);
  if (o.FailedWorkbooks > 0)
    lines << QStringLiteral("%1 could not be imported; the history stored for them is as it was (see the error listing).").arg(o.FailedWorkbooks);
  if (o.PassedOver > 0)
    lines << QStringLiteral("%1 not read: a link, a FIFO or a name that is not valid UTF-8 (see the error listing).").arg(o.PassedOver);
  if (o.Cancelled)
    lines << QStringLiteral("The totals were cancelled after %1 of %2 history headers; import the workbooks again to total the rest.")
                 .arg(o.HeadersTotalled)
                 .arg(o.HeadersWritten);
  else if (o.TotalsRun && o.HeadersWritten > 0)
    lines << QStringLiteral("The totals of the %1 history headers imported were recomputed.").arg(o.HeadersWritten);
  return lines.join(u'\n');
}

// ---------------------------------------------------------------------------------------------
// The module

// The values of one data row, gathered before anything of it is written.
struct TDataModule2::RowValues {
  int Row = 0;
  QString EmpCode, Period, Cycle;
  std::map<QString, double> Header;   // P_HTRX field -> value
  std::map<QString, double> Ytd;      // YTDEMPL field -> value
  std::vector<std::pair<QString, double>> Lines;
};

// The prepared writes of one workbook's rows.
struct TDataModule2::Writers {
  explicit Writers(db::Connection& c)
      : deleteHeader(&c, QStringLiteral("DELETE FROM P_HTRX WHERE EMPCODE=:EMPCODE AND PERIOD=:PERIOD AND CYCLE=:CYCLE")),
        deleteLines(&c, QStringLiteral("DELETE FROM P_DTRXAW WHERE EMPCODE=:EMPCODE AND PERIOD=:PERIOD AND CYCLE=:CYCLE")),
        deleteYtd(&c, QStringLiteral("DELETE FROM YTDEMPL WHERE EMPCODE=:EMPCODE AND PERIOD=:PERIOD AND CYCLE=:CYCLE")),
        addCycle(&c, QStringLiteral("INSERT INTO CYCLE (\"Period\", \"Cycle\") VALUES (:PERIOD, :CYCLE)")),
        addHeader(&c, QStringLiteral("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, ") + kHeaderFields.join(QStringLiteral(", ")) +
                          QStringLiteral(", BANKAMT, TOTAL_CPF) VALUES (:PERIOD, :CYCLE, :EMPCODE, :") +
                          kHeaderFields.join(QStringLiteral(", :")) + QStringLiteral(", :BANKAMT, :TOTAL_CPF)")),
        addYtd(&c, QStringLiteral("INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE, CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF) "
                                  "VALUES (:EMPCODE, :PERIOD, :CYCLE, :CPFOWWAGE, :CPFAWWAGE, :ACTUAL_AW_PAID, :EMPLOYEECPF, :EMPLOYERCPF)")),
        addLine(&c, QStringLiteral("INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT) "
                                   "VALUES (:EMPCODE, :PERIOD, :CYCLE, :CODE, :AMOUNT)")),
        addTemplate(&c, QStringLiteral("INSERT INTO EXCELTEMPLATE (DOCNAME, SEQ_NO, FIELD_CODE, COLUMN_NO, TABLENAME, ALTERNAME) "
                                       "VALUES ('IMPORTPA', :S, :F, :C, :T, :A)")),
        allowance(&c, QStringLiteral("SELECT COUNT(*) AS N FROM ALLOWNCE WHERE ALLOW_CODE = :C AND \"YEAR\" = :Y")) {
    db::Query q(&c, QStringLiteral("SELECT \"Period\" AS P, \"Cycle\" AS C FROM CYCLE"));
    q.Open();
    for (; !q.Eof(); q.Next()) cycles.insert({q.FieldByName(QStringLiteral("P")).AsString(), q.FieldByName(QStringLiteral("C")).AsString()});
  }
  db::Statement deleteHeader, deleteLines, deleteYtd, addCycle, addHeader, addYtd, addLine, addTemplate;
  db::Query allowance;
  std::set<std::pair<QString, QString>> cycles;  // (period, cycle) listed in CYCLE
};

TDataModule2::TDataModule2(db::Connection& connection) : conn_(connection) {}

TDataModule2::~TDataModule2() = default;

void TDataModule2::LogImportError(const QString& message) {
  db::Statement add(&conn_, QStringLiteral("INSERT INTO ERRORLOG (USERID, MSG) VALUES (:U, :M)"));
  add.bind(QStringLiteral("U"), UserId.left(kUserWidth));
  add.bind(QStringLiteral("M"), message.left(kMsgWidth));
  add.exec();
}

void TDataModule2::flushErrors() {
  const QStringList rows = std::exchange(pending_, {});
  for (const QString& m : rows) LogImportError(m);
}

int TDataModule2::ErrorRowCount() {
  db::Query q(&conn_, QStringLiteral("SELECT COUNT(*) AS N FROM ERRORLOG WHERE USERID = :U"));
  q.ParamByName(QStringLiteral("U"), UserId.left(kUserWidth));
  q.Open();
  return int(q.FieldByName(QStringLiteral("N")).AsInteger());
}

HistoryRunOutcome TDataModule2::ImportPayrollHistory() {
  HistoryRunOutcome out;
  // The history and employee tables are encrypted tables of a free-table database; a database
  // whose tables were encrypted under another password stops the run before anything is read.
  if (!conn_.IsDictionary())
    for (const char* name : {"P_HTRX", "YTDEMPL", "P_DTRXAW", "EMPLOYEE"}) {
      db::Table table(&conn_, QString::fromLatin1(name));
      table.AdsEnableEncryption(TablePassword());
    }
  // The run owns its user's error rows only; other users' rows (an import running elsewhere)
  // stay, and the rows of every workbook of this run are kept for the decision below.
  conn_.execSql(QStringLiteral("DELETE FROM ERRORLOG WHERE USERID = :U"), {{QStringLiteral("U"), UserId.left(kUserWidth)}});
  written_.clear();
  cancelled_ = false;

  out.Folder = ImportFolder;
  const QString folder = QString(ImportFolder).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    out.FolderMissing = true;
    out.FolderIsFile = !folder.isEmpty() && QFileInfo::exists(folder);
    CloseProgress();
    return out;
  }
  // Only regular files of the folder are read; a link, a FIFO or a name that is not valid
  // UTF-8 among the workbooks is named in the error listing and passed over.
  struct Found {
    QString name;
    QString refusal;
  };
  std::vector<Found> found;
  for (const files::Entry& e : files::ListFolder(folder)) {
    const QString suffix = QFileInfo(e.name).suffix().toUpper();
    if (suffix != QLatin1String("XLS") && suffix != QLatin1String("XLSX")) continue;
    if (e.kind == files::Kind::Directory) continue;
    found.push_back({e.name, files::RefusalReason(QDir(folder).filePath(e.name))});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const int c = a.name.compare(b.name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  for (const Found& f : found) {
    if (!f.refusal.isEmpty()) {
      ++out.PassedOver;
      LogImportError(QStringLiteral("Workbook %1 was not read: %2").arg(files::LogSafe(f.name), f.refusal));
      continue;
    }
    ++out.Workbooks;
    CurrentFile = QDir(folder).filePath(f.name);
    if (!ImportPayrollFile(CurrentFile)) ++out.FailedWorkbooks;
  }
  // The headers of every workbook imported get their totals, whatever happened to the others:
  // a refused workbook wrote nothing, so its stored history keeps the totals it had.
  out.HeadersWritten = int(written_.size());
  RecalculateHistoryTotals();
  RecomputeActualAwPaid();
  RebuildAllowanceColumns();
  out.TotalsRun = true;
  out.Cancelled = cancelled_;
  out.HeadersTotalled = totalled_;
  out.ErrorRows = ErrorRowCount();
  CloseProgress();
  return out;
}

void TDataModule2::RebuildAllowanceColumns() { vh::RebuildAllowanceColumns(conn_); }

bool TDataModule2::ImportPayrollFile(const QString& path) {
  const QString shown = QFileInfo(path).fileName();
  std::set<HistoryKey> keys;
  bool ok = true;
  conn_.beginTransaction();
  try {
    std::unique_ptr<workbook::Workbook> book;
    try {
      book = workbook::Workbook::open(path);
      if (book->sheetCount() < 1) throw workbook::WorkbookError(QStringLiteral("The workbook has no worksheet"));
    } catch (const workbook::WorkbookError& e) {
      // The listing line ends with the full path; the reader's own message names the file alone.
      throw WorkbookRefused{QString(e.message()).replace(path, shown) + QStringLiteral(" Filename : ") +
                            QString(path).remove(QLatin1Char('"'))};
    }
    workbook::Sheet& sheet = book->sheet(0);

    // The heading row becomes the template; the key columns must be where the rows are read from.
    std::vector<HistoryTemplateRow> columns;
    for (int c = 0; c < kLastColumn; ++c) {
      const QString heading = sheet.cell(1, c).text.trimmed();
      if (heading.isEmpty()) break;
      columns.push_back(RouteHeading(int(columns.size()) + 1, heading, workbook::ColumnLetters(c)));
    }
    if (columns.empty())
      throw WorkbookRefused{QStringLiteral("Workbook %1 has no heading row (cell A1 is empty); nothing of it was imported").arg(shown)};
    const QStringList keyHeadings = {QStringLiteral("EMPCODE"), QStringLiteral("PERIOD"), QStringLiteral("CYCLE")};
    QStringList found;
    for (int i = 0; i < 3; ++i) found << (i < int(columns.size()) ? columns[i].FieldCode : QString());
    if (found != keyHeadings)
      throw WorkbookRefused{QStringLiteral("Workbook %1 refused: columns A, B and C must be headed EMPCODE, PERIOD and CYCLE "
                                           "(found '%2', '%3', '%4'); nothing of it was imported")
                                .arg(shown, found[0], found[1], found[2])};
    for (const HistoryTemplateRow& t : columns) {
      const int width = t.TableName == u"P_DTRXAW" ? kCodeWidth : kFieldCodeWidth;
      if (t.FieldCode.size() > width)
        throw WorkbookRefused{QStringLiteral("Workbook %1 refused: the heading '%2' of column %3 is longer than %4 characters; "
                                             "nothing of it was imported")
                                  .arg(shown, t.FieldCode, t.ColumnNo)
                                  .arg(width)};
    }

    conn_.execSql(QStringLiteral("DELETE FROM EXCELTEMPLATE WHERE DOCNAME='IMPORTPA'"));
    Writers writers(conn_);
    for (const HistoryTemplateRow& t : columns) AddTemplateRow(t, writers);

    // The data rows, from row 2 to the first with an empty column A (a row past the sheet's last
    // is one). The sheet is read once, as its rows are reached.
    for (int r = 2;; ++r) {
      RowValues row;
      row.Row = r;
      row.EmpCode = sheet.cell(r, 0).text.trimmed();
      if (row.EmpCode.isEmpty()) break;
      row.Period = sheet.cell(r, 1).text.trimmed();
      row.Cycle = sheet.cell(r, 2).text.trimmed();
      const QString where = QStringLiteral("Workbook %1 row %2: ").arg(shown).arg(r);
      if (row.EmpCode.size() > kEmpCodeWidth) {
        queueError(where + QStringLiteral("the employee code '%1' is longer than %2 characters; the row was not imported")
                               .arg(row.EmpCode)
                               .arg(kEmpCodeWidth));
        continue;
      }
      if (!validPeriod(row.Period)) {
        queueError(where + QStringLiteral("the period '%1' is not a period YYYYMM; the row was not imported").arg(row.Period));
        continue;
      }
      if (!validCycle(row.Cycle)) {
        queueError(where + QStringLiteral("the cycle '%1' is not a one-character cycle; the row was not imported").arg(row.Cycle));
        continue;
      }
      for (const HistoryTemplateRow& t : columns) {
        if (t.FieldCode == u"EMPCODE" || t.FieldCode == u"PERIOD" || t.FieldCode == u"NONE" || t.FieldCode == u"CYCLE") continue;
        const QString text = sheet.cell(r, workbook::ColumnIndex(t.ColumnNo)).text;
        if (text.trimmed().isEmpty()) continue;  // a blank cell gives nothing, as an empty one
        if (!WriteHistoryValue(row, t, text))
          throw WorkbookRefused{QStringLiteral("Workbook %1 row %2 column %3 (%4): '%5' is not a number; nothing of the workbook was imported")
                                    .arg(shown)
                                    .arg(r)
                                    .arg(t.ColumnNo, t.FieldCode, text)};
      }
      DeleteHistoryRows(row, writers);
      PostHistoryRow(row, writers, keys);
    }
    // The rest of the sheet is read to its end before anything is kept: a damage below the rows
    // refuses the workbook as one within them does.
    (void)sheet.lastRow();
    conn_.commit();
  } catch (const WorkbookRefused& e) {
    conn_.rollback();
    pending_.clear();  // what the workbook found is moot once none of it is kept
    pending_ << e.message;
    ok = false;
  } catch (const std::exception& e) {
    conn_.rollback();
    pending_.clear();
    pending_ << QStringLiteral("Workbook %1: %2; nothing of it was imported").arg(shown, QString::fromUtf8(e.what()));
    ok = false;
  }
  flushErrors();
  if (ok) written_.insert(keys.begin(), keys.end());
  return ok;
}

// The template row of one heading; a heading that names an allowance or deduction code the
// allowance master lacks under the payroll year is reported, and its row is still written.
void TDataModule2::AddTemplateRow(const HistoryTemplateRow& t, Writers& w) {
  w.addTemplate.bind(QStringLiteral("S"), t.SeqNo);
  w.addTemplate.bind(QStringLiteral("F"), t.FieldCode);
  w.addTemplate.bind(QStringLiteral("C"), t.ColumnNo);
  w.addTemplate.bind(QStringLiteral("T"), t.TableName);
  w.addTemplate.bind(QStringLiteral("A"), t.AlterName.isEmpty() ? QVariant() : QVariant(t.AlterName));
  w.addTemplate.exec();
  if (t.TableName != u"P_DTRXAW" || t.FieldCode == u"EMPCODE" || t.FieldCode == u"PERIOD" || t.FieldCode == u"CYCLE") return;
  w.allowance.Close();
  w.allowance.ParamByName(QStringLiteral("C"), t.FieldCode);
  w.allowance.ParamByName(QStringLiteral("Y"), PayYear);
  w.allowance.Open();
  if (w.allowance.FieldByName(QStringLiteral("N")).AsInteger() == 0) queueError(QStringLiteral("Unable to locate Allowance:") + t.FieldCode);
}

// One cell's value into the row's values as its template row routes it; false when the text is
// not a number. A line of 0 is no line.
bool TDataModule2::WriteHistoryValue(RowValues& row, const HistoryTemplateRow& t, const QString& text) {
  const std::optional<double> v = number(text);
  if (!v) return false;
  if (t.TableName == u"YTDEMPL") row.Ytd[t.FieldCode] = *v;
  else if (t.TableName == u"P_HTRX") row.Header[t.FieldCode] = *v;
  else if (*v != 0) row.Lines.push_back({t.FieldCode, *v});
  return true;
}

namespace {
void bindKey(db::Statement& st, const QString& empCode, const QString& period, const QString& cycle) {
  st.bind(QStringLiteral("EMPCODE"), empCode);
  st.bind(QStringLiteral("PERIOD"), period);
  st.bind(QStringLiteral("CYCLE"), cycle);
}
}  // namespace

// The key's old history goes, and its period and cycle are listed in CYCLE.
void TDataModule2::DeleteHistoryRows(const RowValues& row, Writers& w) {
  for (db::Statement* st : {&w.deleteHeader, &w.deleteLines, &w.deleteYtd}) {
    bindKey(*st, row.EmpCode, row.Period, row.Cycle);
    st->exec();
  }
  if (w.cycles.insert({row.Period, row.Cycle}).second) {
    w.addCycle.bind(QStringLiteral("PERIOD"), row.Period);
    w.addCycle.bind(QStringLiteral("CYCLE"), row.Cycle);
    w.addCycle.exec();
  }
}

// One data row as the cell-by-cell writes leave it: a header when a header cell or a non-zero
// line was given (with its YTDEMPL row), a YTDEMPL row also for YTDEMPL cells alone, and one line
// per non-zero line cell.
void TDataModule2::PostHistoryRow(const RowValues& row, Writers& w, std::set<HistoryKey>& keys) {
  auto key = [&](db::Statement& st) { bindKey(st, row.EmpCode, row.Period, row.Cycle); };
  const bool headerCells = !row.Header.empty();
  const bool header = headerCells || !row.Lines.empty();
  if (!header && row.Ytd.empty()) return;

  // Header values: money to four decimals, the employee's contribution as a deduction.
  std::map<QString, std::optional<Currency>> h;
  for (const auto& [field, v] : row.Header) h[field] = Currency::fromDouble(v);
  if (h.count(QStringLiteral("CPFEMPEE"))) h[QStringLiteral("CPFEMPEE")] = -abs(*h[QStringLiteral("CPFEMPEE")]);
  auto get = [&](const char* f) -> std::optional<Currency> {
    auto it = h.find(QLatin1String(f));
    return it == h.end() ? std::nullopt : it->second;
  };
  if (header) {
    key(w.addHeader);
    for (const QString& f : kHeaderFields) {
      auto it = row.Header.find(f);
      if (it == row.Header.end()) w.addHeader.bind(f, QVariant());
      else if (f == u"PAYDAY") w.addHeader.bind(f, it->second);
      else w.addHeader.bind(f, money(h[f]));
    }
    w.addHeader.bind(QStringLiteral("BANKAMT"), money(get("NETT_WAGE")));
    std::optional<Currency> totalCpf;
    if (headerCells) totalCpf = abs(get("CPFEMPEE").value_or(Currency())) + get("CPFEMPER").value_or(Currency());
    w.addHeader.bind(QStringLiteral("TOTAL_CPF"), money(totalCpf));
    w.addHeader.exec();
    keys.insert({row.Period, row.Cycle, row.EmpCode});
  }
  key(w.addYtd);
  for (const QString& f : kYtdFields) {
    auto it = row.Ytd.find(f);
    w.addYtd.bind(f, it == row.Ytd.end() ? QVariant() : money(Currency::fromDouble(it->second)));
  }
  w.addYtd.bind(QStringLiteral("EMPLOYEECPF"), headerCells ? money(get("CPFEMPEE")) : QVariant());
  w.addYtd.bind(QStringLiteral("EMPLOYERCPF"), headerCells ? money(get("CPFEMPER")) : QVariant());
  w.addYtd.exec();
  for (const auto& [code, amount] : row.Lines) {
    key(w.addLine);
    w.addLine.bind(QStringLiteral("CODE"), code);
    w.addLine.bind(QStringLiteral("AMOUNT"), Currency::fromDouble(amount).toDouble());
    w.addLine.exec();
  }
}

}  // namespace vh
