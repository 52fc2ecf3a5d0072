// The audit-trail report: its selection, its query and its bands.
#include "menu/audit/AuditTrailReport.h"

#include "core/Cipher.h"
#include "core/Secrets.h"

namespace vh {

namespace {

using report::Align;
using report::Font;
using report::Line;
using report::Text;

// The bold 10-point title on the third header line, beside the period.
const QString kTitle = QStringLiteral("Audit trail Report (Basic Pay / Bank Act / CPF No) ");

// One employee is the usual choice; it is asked for by equality so that the date range also
// narrows the index walk, rather than reading every row the employee ever had.
QString auditSql(const AuditSelection& s) {
  // EMP_NO2 appears in the SQL only when the two ends differ, and the constructor binds it under
  // the same test. For example, EmpFrom and EmpTo both "E001" give "EMP_NO = :EMP_NO1". Each piece
  // ends in a space, so the concatenated text stays valid.
  const QString emp = s.EmpFrom == s.EmpTo ? QStringLiteral("EMP_NO = :EMP_NO1 ")
                                           : QStringLiteral("EMP_NO >= :EMP_NO1 AND EMP_NO <= :EMP_NO2 ");
  return QStringLiteral(
             "SELECT EMP_NO, EMP_NAME, CREATION_DATE, CREATION_TIMES, USERID, OPERATION, FIELD_NAME, OLD_VALUE, NEW_VALUE "
             "FROM USERAUDIT WHERE ") +
         emp +
         QStringLiteral(
             "AND USERID >= :USERID1 AND USERID <= :USERID2 "
             "AND CREATION_DATE >= :CREATION_DATE1 AND CREATION_DATE <= :CREATION_DATE2 "
             "ORDER BY EMP_NO, CREATION_DATE, CREATION_TIMES, ID");
}

// A date in the short date format; the usual "dd/MM/yyyy" straight from the stored "YYYY-MM-DD",
// made in one piece, as a report of many rows formats one per row.
QString dateText(db::Field& f, const QString& format) {
  // An empty stored value gives an empty cell, and no date conversion is tried.
  const QString stored = f.Value().toString();
  if (stored.isEmpty()) return stored;
  // The fast path is taken only for this exact pattern and a 10-character value. The characters at
  // positions 8–9 (day), 5–6 (month) and 0–3 (year) are copied around two slashes.
  if (format == u"dd/MM/yyyy" && stored.size() == 10) {
    QString out(10, Qt::Uninitialized);
    QChar* o = out.data();
    const QChar* d = stored.constData();
    o[0] = d[8], o[1] = d[9], o[2] = u'/', o[3] = d[5], o[4] = d[6], o[5] = u'/';
    o[6] = d[0], o[7] = d[1], o[8] = d[2], o[9] = d[3];
    return out;
  }
  // Any other pattern or length goes through a real date and QDate::toString.
  return f.AsDate().toString(format);
}

}  // namespace

AuditChoices LoadAuditChoices(db::Connection& connection) {
  AuditChoices out;
  // The tables are opened with the table password only when the connection is not a dictionary
  // connection.
  const bool encrypted = !connection.IsDictionary();
  {
    db::Table users(&connection, QStringLiteral("Pass.ADT"));
    users.setIndexFieldNames(QStringLiteral("ID"));
    users.Open();
    if (encrypted) users.AdsEnableEncryption(TablePassword());
    // The users are walked in ID index order, so the first and last entries are the lowest and
    // highest ids.
    for (users.First(); !users.Eof(); users.Next()) out.UserIds << users.FieldByName(QStringLiteral("ID")).AsString();
  }
  db::Query emp(&connection, QStringLiteral("SELECT  FUND_AC_NO,EMP_NO,EMP_NAME,HIRED_DATE,TERMINATION_DATE,PAY_GROUP  FROM EMPLOYEE ORDER BY EMP_NO"));
  if (encrypted) emp.setTablePassword(QStringLiteral("EMPLOYEE"), TablePassword());
  emp.Open();
  // Rows arrive in EMP_NO order from the query's ORDER BY. DefaultAuditSelection relies on this to
  // take front() and back() as the range ends.
  for (; !emp.Eof(); emp.Next())
    out.Employees.push_back({emp.FieldByName(QStringLiteral("EMP_NO")).AsString(), emp.FieldByName(QStringLiteral("EMP_NAME")).AsString(),
                             emp.FieldByName(QStringLiteral("HIRED_DATE")).AsDate(),
                             emp.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate()});
  return out;
}

AuditSelection DefaultAuditSelection(const AuditChoices& choices, const QDate& today) {
  AuditSelection s;
  // With no employees or no users, the matching texts stay empty.
  if (!choices.Employees.empty()) {
    s.EmpFrom = choices.Employees.front().EMP_NO;
    s.EmpTo = choices.Employees.back().EMP_NO;
  }
  if (!choices.UserIds.isEmpty()) {
    s.UserFrom = choices.UserIds.front();
    s.UserTo = choices.UserIds.back();
  }
  // For example, on the 17th of a month the range runs from the 1st to the 17th. On the 1st itself
  // both ends are the same day.
  s.DateFrom = QDate(today.year(), today.month(), 1);
  s.DateTo = today;
  return s;
}

AuditTrailRows::AuditTrailRows(db::Connection& connection, const AuditSelection& s) : query_(&connection, auditSql(s)) {
  // The password is set before Open, so the query can read USERAUDIT on a non-dictionary
  // connection.
  if (!connection.IsDictionary()) query_.setTablePassword(QStringLiteral("USERAUDIT"), TablePassword());
  query_.ParamByName(QStringLiteral("EMP_NO1"), s.EmpFrom);
  // This mirrors the test in auditSql: EMP_NO2 is bound only when the SQL contains it.
  if (s.EmpFrom != s.EmpTo) query_.ParamByName(QStringLiteral("EMP_NO2"), s.EmpTo);
  query_.ParamByName(QStringLiteral("USERID1"), s.UserFrom);
  query_.ParamByName(QStringLiteral("USERID2"), s.UserTo);
  // Whole days: a "To Date" carrying the time of day still takes in that day's rows.
  query_.ParamByName(QStringLiteral("CREATION_DATE1"), s.DateFrom);
  query_.ParamByName(QStringLiteral("CREATION_DATE2"), s.DateTo);
  query_.Open();
  // The format is read once here, not once per row in next().
  dateFormat_ = db::shortDateFormat();
}

// After rewind, the next call to next() reads the first row where it stands, without moving.
void AuditTrailRows::rewind() {
  query_.First();
  started_ = false;
}

bool AuditTrailRows::next(QStringList& cells) {
  // Every call but the first after a rewind advances first. So the calls go: row 1, Next then row
  // 2, and so on, until Eof returns false.
  if (started_) query_.Next();
  started_ = true;
  if (query_.Eof()) return false;
  const int n = query_.FieldCount();
  // There is one cell per selected field, in SELECT order: nine in all.
  cells.resize(n);
  for (int i = 0; i < n; ++i) {
    db::Field& f = query_.FieldAt(i);
    // Date fields go through dateText in the short date format. Every other type is sent as its
    // string.
    cells[i] = f.DataType() == db::FieldType::Date ? dateText(f, dateFormat_) : f.AsString();
  }
  return true;
}

report::Report AuditTrailReport(const AuditSelection& s, const QString& heading, const QDateTime& printedAt) {
  report::Report r;
  r.pageSize = QPageSize(QPageSize::A4);
  r.orientation = QPageLayout::Landscape;
  r.marginsMm = QMarginsF(6.35, 6.35, 6.35, 6.35);
  r.documentTitle = QStringLiteral("Audit Trial Report");
  r.headingFont = Font{QStringLiteral("Arial"), 8, true};
  r.detailFont = Font{QStringLiteral("Arial"), 8};
  r.columns = {{QStringLiteral("EMP_NO"), 16.9, Align::Left, false, 2.4},
               {QStringLiteral("EMP_NAME"), 54.5, Align::Left, false, 19.6},
               // A whole date needs about 17 mm in the sans font used where Arial is missing;
               // the time has room to spare, so it gives up what the date needs.
               {QStringLiteral("DATE"), 17.4, Align::Left, false, 75.4},
               {QStringLiteral("TIME"), 15.2, Align::Left, false, 93.6},
               {QStringLiteral("USERID"), 18.0, Align::Left, false, 109.8},
               {QStringLiteral("OPERATION"), 20.4, Align::Left, false, 128.6},
               {QStringLiteral("FIELD_NAME"), 32.8, Align::Left, false, 150.0},
               {QStringLiteral("OLD_VALUE"), 41.3, Align::Left, false, 183.9},
               {QStringLiteral("NEW_VALUE"), 41.3, Align::Left, false, 226.5}};
  const Font small{QStringLiteral("Arial"), 8};
  const Font bold10{QStringLiteral("Arial"), 10, true};
  // A right-aligned text flagged to hold the page-of-pages numbering.
  Text pageOfPages{QString(), small, Align::Right};
  pageOfPages.pageOfPages = true;
  // The period always uses dd/MM/yyyy, whatever short date format the rows use.
  const QString period = QStringLiteral("Period from : ") + s.DateFrom.toString(QStringLiteral("dd/MM/yyyy")) +
                         QStringLiteral(" to ") + s.DateTo.toString(QStringLiteral("dd/MM/yyyy"));
  // This runs before r.headingLine() below, so the heading line is built from the columns as
  // fitted.
  r.fitColumnsToCaptions();
  // The header has five lines: heading and print time, page of pages, title and period, column
  // captions, and a rule.
  r.pageHeader = {Line{{Text{heading, Font{QStringLiteral("Arial"), 14, true}, Align::Left, 0, 200},
                        Text{printedAt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), small, Align::Right}}},
                  Line{{pageOfPages}},
                  Line{{Text{kTitle, bold10, Align::Left, 0, 110}, Text{period, bold10, Align::Left, 110, 120}}},
                  r.headingLine(),
                  Line::rule()};
  r.summary = {Line{{Text{QStringLiteral("------- End of report ------"), Font{QStringLiteral("Arial"), 10}, Align::Center}}}};
  return r;
}

bool PrintAuditTrail(db::Connection& connection, const AuditSelection& selection, const QString& heading,
                     const QString& pdfPath, QString* error) {
  // rows stays alive until writePdf returns, so the query is open the whole time the report is
  // written.
  AuditTrailRows rows(connection, selection);
  return AuditTrailReport(selection, heading, QDateTime::currentDateTime()).writePdf(pdfPath, rows, error);
}

}  // namespace vh
