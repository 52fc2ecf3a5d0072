// The leave records import: one leave application per row into EMPLEAVE, one LEAV_TRX row per
// leave day, the employee marked for the leave hand-over, and the customer rules around them.
#include "import/kinds/LeaveRecordsImport.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/FormatSettings.h"
#include "core/ServerMod.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/rules/RowChecks.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

namespace vh {

namespace {

const QString kError = QStringLiteral("ERROR");
const QString kWarning = QStringLiteral("Warning");

QString iso(const QDate& d) { return d.toString(Qt::ISODate); }

// A refused row: its text is the error row, nothing of the row is kept.
struct LeaveRefusal {
  QString Message;
  QString FileName = QString();  // named by the refusals that name their file
};

// The application as stored: what the day rows are written from.
struct LeaveApplication {
  qint64 Autoinc = 0;
  QString EmpCode, LeaveCode, AmPm, Approved, Status;
  bool HasStatus = false;  // the table has a STATUS column
  QDate Start, End;
  Currency Day, Hour;
};

Currency dayAmount(const QString& text, bool* ok) {
  bool good = false;
  const double v = text.trimmed().toDouble(&good);
  if (ok) *ok = good;
  return good ? Currency::fromDouble(v) : Currency();
}

LeaveApplication readApplication(db::Connection& c, qint64 autoinc) {
  db::Query q(&c, QStringLiteral("SELECT * FROM EMPLEAVE WHERE AUTOINC=:A"));
  q.ParamByName(QStringLiteral("A"), autoinc);
  q.Open();
  LeaveApplication a;
  if (q.Eof()) return a;
  a.Autoinc = autoinc;
  a.EmpCode = q.FieldByName(QStringLiteral("EMPCODE")).AsString();
  a.LeaveCode = q.FieldByName(QStringLiteral("LEAVE_CODE")).AsString();
  a.AmPm = q.FieldByName(QStringLiteral("AMPM")).AsString();
  a.Approved = q.FieldByName(QStringLiteral("APRROVED")).AsString();
  a.HasStatus = q.HasField(QStringLiteral("STATUS"));
  if (a.HasStatus) a.Status = q.FieldByName(QStringLiteral("STATUS")).AsString();
  a.Start = q.FieldByName(QStringLiteral("START_DATE")).AsDate();
  a.End = q.FieldByName(QStringLiteral("END_DATE")).AsDate();
  a.Day = q.FieldByName(QStringLiteral("DAY")).AsCurrency();
  a.Hour = q.FieldByName(QStringLiteral("HOUR")).AsCurrency();
  return a;
}

// The day rows' status and approval letter from the application's stored STATUS. The stored
// application carries "A", "R" or "Z"; the status letters "Y" and "N" mean the same.
void dayApproval(const LeaveApplication& a, QString& status, QString& approved) {
  approved = a.Approved;
  status.clear();
  if (a.Status == u"A" || a.Status == u"Y") {
    status = QStringLiteral("A");
    approved = QStringLiteral("Y");
  } else if (a.Status == u"Z") {
    status = QStringLiteral("C");
    approved = QStringLiteral("Z");
  } else if (a.Status == u"R" || a.Status == u"N") {
    status = QStringLiteral("R");
    approved = QStringLiteral("N");
  }
}

bool hasIndex(db::Connection& c, const QString& name) {
  db::Query q(&c, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name=:N"));
  q.ParamByName(QStringLiteral("N"), name);
  q.Open();
  return !q.Eof();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Leave years

std::vector<LeaveRecordsImporter::LeaveYearRow> LeaveRecordsImporter::LoadLeaveYears() {
  std::vector<LeaveYearRow> years;
  db::Query q(&DataModule1->AdsConnection1,
              QStringLiteral("SELECT PERIOD, START_DATE, END_DATE FROM LEAVESET ORDER BY PERIOD, SCHEME"));
  q.Open();
  for (; !q.Eof(); q.Next())
    years.push_back({q.FieldByName(QStringLiteral("PERIOD")).AsString(), q.FieldByName(QStringLiteral("START_DATE")).AsDate(),
                     q.FieldByName(QStringLiteral("END_DATE")).AsDate()});
  return years;
}

// The leave year of a day, as the leave engine locates its setup (the first row in PERIOD, SCHEME
// order whose dates cover it): its financial year and the month within it (1 the first).
static bool LeaveYearOf(const std::vector<LeaveRecordsImporter::LeaveYearRow>& years, const QDate& day, QString& finYear, int& month) {
  for (const auto& y : years) {
    if (!y.Start.isValid() || !y.End.isValid() || day < y.Start || day > y.End) continue;
    finYear = y.FinYear;
    month = (day.year() - y.Start.year()) * 12 + day.month() - y.Start.month() + 1;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The row

QString LeaveRecordsImporter::ExpandDdmmyyDate(const QString& Format, const QString& Text) {
  if (Format != u"DDMMYY") return Text;
  return Text.mid(0, 2) + u'/' + Text.mid(2, 2) + QStringLiteral("/20") + Text.mid(4, 2);
}

void LeaveRecordsImporter::ImportLeaveRow(ImportPass Pass) {
  TemplateRows& rows = TemplateBuffer(State);
  LeaveRow_ = LeaveRowValues{};
  LeaveRowValues& v = LeaveRow_;
  QString halfDayText;
  // The employee code is needed by the mapping's error rows whatever the column order.
  for (int i = 0; i < rows.count(); ++i)
    if (rows.at(i).FieldName == u"EMPCODE") v.EmpCode = rows.at(i).Value;
  const bool hasFormat = rows.hasColumn(QStringLiteral("FORMAT"));
  for (int i = 0; i < rows.count(); ++i) {
    TemplateRow& r = rows.at(i);
    rows.Current = i;
    const QString& f = r.FieldName;
    if (f == u"COMPANY_CODE") {
      v.Company = r.Value;
    } else if (f == u"EMPCODE") {
      v.EmpCode = r.Value;
    } else if (f == u"LEAVE_CODE") {
      v.LeaveCode = r.Category.isEmpty() ? r.Value : MapCode(v.EmpCode, QStringLiteral("LEA"), r.Value, QString(), QString());
    } else if (f == u"START_DATE") {
      if (hasFormat) {
        v.StartText = ExpandDdmmyyDate(r.Format, r.Value);
      } else {
        v.StartText = r.Value;
        v.EndText = r.Value;
      }
    } else if (f == u"END_DATE") {
      v.EndText = hasFormat ? ExpandDdmmyyDate(r.Format, r.Value) : r.Value;
    } else if (f == u"DAY") {
      v.DayText = r.Value;
    } else if (f == u"TRANS_ID") {
      v.TransId = r.Value;
    } else if (f == u"APRROVED") {
      v.Status = r.Category.isEmpty() ? r.Value : MapCode(v.EmpCode, QStringLiteral("APP"), r.Value, QString(), QString());
      if (v.Status.isEmpty()) {
        v.Status = QStringLiteral("Y");
        r.Value = QStringLiteral("Y");
      }
    } else if (f == u"REMARKS") {
      v.Remarks = r.Value;
    } else if (f == u"REASONS") {
      v.Reasons = r.Value;
    } else if (f == u"AMPM") {
      halfDayText = r.Value;
      v.Marker = r.Value;
      bool ok = false;
      const Currency d = dayAmount(v.DayText, &ok);
      if (ok && d == Currency::fromRaw(5000) && r.Value.isEmpty()) v.Marker = QStringLiteral("AM");
    } else if (f == u"AM") {
      if (r.Value == u"X") {
        halfDayText = QStringLiteral("AM_XX");
        v.Marker = QStringLiteral("AM");
      } else {
        halfDayText = QStringLiteral("Full_XX");
        v.Marker.clear();
      }
      r.Value = QStringLiteral("AM");
    } else if (f == u"PM") {
      if (halfDayText.isEmpty()) halfDayText = r.Value;
      if (r.Value == u"X") {
        halfDayText = QStringLiteral("PM_XX");
        v.Marker = QStringLiteral("PM");
      } else if (halfDayText != u"AM_XX") {
        halfDayText = QStringLiteral("Full_XX");
        v.Marker.clear();
      }
      r.Value = QStringLiteral("PM");
    }
  }
  v.HalfDayText = halfDayText;
  // A file without an end date column holds one-day applications.
  if (!rows.has(QStringLiteral("END_DATE"))) v.EndText = v.StartText;

  if (Pass != ImportPass::Import) {
    if (!EmployeeOnFileOrInSet(v.EmpCode)) WriteErrorLog(UnableToLocateEmployeeText(v.EmpCode), State.ReadingFile, false, kError);
    return;
  }

  // One application is one unit: a refused or failed row keeps nothing and the file goes on.
  db::Connection& c = DataModule1->AdsConnection1;
  QString failure, failedFile;
  try {
    RowTransaction unit(c);
    ImportLeaveApplication();
    unit.commit();
  } catch (const LeaveRefusal& r) {
    failure = r.Message;
    failedFile = r.FileName;
  } catch (const std::exception& e) {
    failure = LeaveLabel() + QStringLiteral(" not imported: ") + FailureText(e);
  }
  if (!failure.isEmpty()) WriteErrorLog(failure, failedFile, true, kError);
}

// "Employee# E001 Leave ANNU 01/03/2024-03/03/2024 ID T123": who and which application a row is.
QString LeaveRecordsImporter::LeaveLabel() const {
  const LeaveRowValues& v = LeaveRow_;
  QString s = QStringLiteral("Employee# ") + v.EmpCode + QStringLiteral(" Leave ") + v.LeaveCode + u' ' + v.StartText +
              u'-' + v.EndText;
  if (!v.TransId.isEmpty()) s += QStringLiteral(" ID ") + v.TransId;
  return s;
}

void LeaveRecordsImporter::ImportLeaveApplication() {
  LeaveRowValues& v = LeaveRow_;
  db::Connection& c = DataModule1->AdsConnection1;
  const QString customId = State.Switches.value(QStringLiteral("CUSTOMID"));
  auto refuse = [&](const QString& what, const QString& value) {
    throw LeaveRefusal{LeaveLabel() + u' ' + what + QStringLiteral(" Value : ") + value};
  };

  // The row is checked before anything is written.
  if (v.EmpCode.trimmed().isEmpty()) refuse(QStringLiteral("has no employee code."), v.EmpCode);
  // Leave of an employee not on file would wait for whoever gets the number: nothing is stored.
  if (!EmployeeExists(v.EmpCode)) throw LeaveRefusal{UnableToLocateEmployeeText(v.EmpCode), State.ReadingFile};
  QDate start, end;
  if (!TryStrToDate(v.StartText, start) || !start.isValid()) refuse(QStringLiteral("START_DATE is not a date."), v.StartText);
  if (!TryStrToDate(v.EndText, end) || !end.isValid()) refuse(QStringLiteral("END_DATE is not a date."), v.EndText);
  // A two-digit year would be a guess at the century.
  for (const auto& [text, field] : {std::pair{&v.StartText, "START_DATE"}, std::pair{&v.EndText, "END_DATE"}})
    if (!IsImportDateText(*text))
      throw LeaveRefusal{LeaveLabel() + u' ' + QString::fromLatin1(field) + QStringLiteral(" must carry its year in four digits. Value : ") +
                             *text + State.ReadingPlace,
                         State.ReadingFile};
  // The day count comes from the DAY column, or else from the half-day marks.
  bool dayOk = false;
  Currency rowDay = dayAmount(v.DayText, &dayOk);
  if (!TemplateBuffer(State).has(QStringLiteral("DAY"))) {
    dayOk = !v.HalfDayText.isEmpty();
    rowDay = v.HalfDayText == u"Full_XX" ? Currency::fromWhole(1) : Currency::fromRaw(5000);
  }
  if (!dayOk || rowDay < Currency()) refuse(QStringLiteral("DAY is not a day count."), v.DayText);
  if (end < start) refuse(QStringLiteral("ends before it starts."), v.EndText);
  {
    db::Query q(&c, QStringLiteral("SELECT CODE FROM CODE WHERE CATEGORY='LEA' AND CODE=:C"));
    q.ParamByName(QStringLiteral("C"), v.LeaveCode);
    q.Open();
    if (q.Eof()) refuse(QStringLiteral("has an unknown leave code."), v.LeaveCode);
  }
  LeaveYears_ = LoadLeaveYears();
  for (QDate d = start; d <= end; d = d.addDays(1)) {
    QString fin;
    int month = 0;
    if (!LeaveYearOf(LeaveYears_, d, fin, month)) refuse(QStringLiteral("falls outside every leave year."), DateToStr(d));
  }
  // The day count must fit the application: at most one day per calendar day (the last working day
  // takes what the off days before it leave over), and some working day to hold it.
  {
    const qint64 calendarDays = start.daysTo(end) + 1;
    if (rowDay > Currency::fromWhole(calendarDays))
      refuse(QStringLiteral("DAY is more than the ") + QString::number(calendarDays) + QStringLiteral(" days of the application."),
             v.DayText);
    db::Query q(&c, QStringLiteral("SELECT COUNT(*) AS N FROM EMP_CLD WHERE EMP_NO=:E AND \"DATE\">=:S AND \"DATE\"<=:T "
                                   "AND WORKCODE='O'"));
    q.ParamByName(QStringLiteral("E"), v.EmpCode);
    q.ParamByName(QStringLiteral("S"), iso(start));
    q.ParamByName(QStringLiteral("T"), iso(end));
    q.Open();
    if (rowDay > Currency() && calendarDays - q.FieldByName(QStringLiteral("N")).AsInteger() <= 0)
      refuse(QStringLiteral("has no working day for its days."), v.DayText);
  }
  // The same application twice in one file.
  const QString seenKey = QString::number(State.FileLoopId) + u'|' + State.Files.Leave + u'|' + State.Files.LeaveFile;
  if (State.LeaveSeenFile != seenKey) State.LeaveSeenRows.clear();
  State.LeaveSeenFile = seenKey;
  const QString rowKey = QStringList{v.EmpCode, v.LeaveCode, iso(start), iso(end), v.Marker, v.HalfDayText, v.Status,
                                     v.TransId, v.DayText}.join(QChar(0x1F));
  if (State.LeaveSeenRows.count(rowKey)) refuse(QStringLiteral("is a duplicate of an earlier row of the file."), v.DayText);
  State.LeaveSeenRows.insert(rowKey);

  // The customer JDW keeps applications whose days were already paid.
  if (customId == u"JDW" && IsLeaveProcessed(start, end)) {
    WriteErrorLog(QStringLiteral("Employee# ") + v.EmpCode + QStringLiteral(" Leave Code : NPL Date : ") + v.StartText +
                      QStringLiteral(" Day : ") + v.DayText + QStringLiteral(" Status : ") + v.Status +
                      QStringLiteral(" record has been processed"),
                  QString(), false, kWarning);
    return;
  }

  db::Query app(&c);
  app.RequestLive = true;
  const qint64 found = FindLeaveApplication(start, end);
  app.setSql(QStringLiteral("SELECT * FROM EMPLEAVE WHERE AUTOINC=:A"));
  app.ParamByName(QStringLiteral("A"), found);
  app.Open();
  const bool existing = found > 0 && !app.Eof();
  // A cancellation of an application that was never stored has nothing to cancel.
  if (!existing && (v.Status == u"C" || v.Status == u"Z"))
    refuse(QStringLiteral("cancels an application that does not exist."), v.Status);
  if (existing) {
    app.Edit();
  } else {
    app.Append();
    app.FieldByName(QStringLiteral("EMPCODE")).SetAsString(v.EmpCode);
    app.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(v.LeaveCode);
  }
  app.FieldByName(QStringLiteral("START_DATE")).SetAsDate(start);
  app.FieldByName(QStringLiteral("END_DATE")).SetAsDate(end);
  app.FieldByName(QStringLiteral("PERIOD")).SetAsString(QString::number(start.year()));
  app.FieldByName(QStringLiteral("MODIFIED_DATE")).SetAsDateTime(Session.RunClock());
  app.FieldByName(QStringLiteral("AMPM")).SetAsString(v.Marker);
  QString halfDay = v.HalfDayText;
  if (halfDay == u"AM_XX" || halfDay == u"PM_XX") {
    app.FieldByName(QStringLiteral("DAY")).SetAsCurrency(Currency::fromRaw(5000));
    halfDay = halfDay.left(2);
  } else if (halfDay == u"Full_XX") {
    app.FieldByName(QStringLiteral("DAY")).SetAsCurrency(Currency::fromWhole(1));
    halfDay.clear();
  }
  bool partialCancel = false;
  QString letter = v.Status;
  if (app.HasField(QStringLiteral("STATUS"))) {
    const Currency stored = app.FieldByName(QStringLiteral("DAY")).AsCurrency();
    if (letter == u"C" && existing && rowDay != stored) {
      // Part of the application is cancelled: the rest stays approved.
      if (rowDay > stored) refuse(QStringLiteral("cancels more days than the application holds."), v.DayText);
      app.FieldByName(QStringLiteral("DAY")).SetAsCurrency(stored - rowDay);
      partialCancel = true;
      letter = QStringLiteral("Y");
    }
    const QString status = letter == u"Y" ? QStringLiteral("A")
                           : letter == u"N" ? QStringLiteral("R")
                           : (letter == u"C" || letter == u"Z") ? QStringLiteral("Z")
                                                                 : QString();
    if (!status.isEmpty()) app.FieldByName(QStringLiteral("STATUS")).SetAsString(status);
  }
  if (!halfDay.isEmpty()) app.FieldByName(QStringLiteral("AMPM")).SetAsString(halfDay);
  // A partial cancellation keeps the remaining days: the row's day count is what was cancelled.
  CopyTemplateValues(QStringLiteral("EMPCODE"), QStringLiteral("LEAVE_CODE"), QStringLiteral("START_DATE"),
                     QStringLiteral("END_DATE"), app, partialCancel ? QStringLiteral("DAY") : QString());
  app.Post();
  const qint64 autoinc = app.FieldByName(QStringLiteral("AUTOINC")).AsInteger();
  app.Edit();
  app.FieldByName(QStringLiteral("ID")).SetAsString(QString::number(autoinc));
  if (app.FieldByName(QStringLiteral("DAY")).AsCurrency() == Currency::fromRaw(5000) &&
      app.FieldByName(QStringLiteral("AMPM")).AsString().isEmpty())
    app.FieldByName(QStringLiteral("AMPM")).SetAsString(QStringLiteral("AM"));
  app.Post();
  app.Close();

  WriteLeaveDays(autoinc);

  db::Table& emp = Session.AdsTableEmp;
  if (!emp.Active()) emp.Open();
  if (emp.FindKey({v.EmpCode})) {
    emp.Edit();
    emp.FieldByName(State.FlagField).SetAsString(QStringLiteral("C"));
    emp.Post();
  }
  CancelUnapprovedApplications(start, end, autoinc);
  RefuseDaysBookedElsewhere(autoinc);
}

// A day the application books that another standing (not cancelled) application of the employee
// and leave code books too would count twice: the row is refused (the hub cancels the other one
// first). A morning and an afternoon half of one day are two bookings of that day, not one twice.
void LeaveRecordsImporter::RefuseDaysBookedElsewhere(qint64 ID) {
  db::Connection& c = DataModule1->AdsConnection1;
  const LeaveApplication a = readApplication(c, ID);
  if (a.Autoinc == 0 || a.Status == u"Z") return;
  if (!a.HasStatus && (a.Approved == u"C" || a.Approved == u"Z")) return;
  const QString standing = a.HasStatus ? QStringLiteral("COALESCE(L.STATUS,'')<>'Z'")
                                     : QStringLiteral("COALESCE(L.APRROVED,'') NOT IN ('C','Z')");
  db::Query q(&c, QStringLiteral("SELECT T.\"DATE\" AS BOOKED, T.\"DAY\" AS OWN_DAY, T.AM_PM AS OWN_AMPM, O.\"DAY\" AS OTHER_DAY, "
                                 "O.AM_PM AS OTHER_AMPM, L.AUTOINC AS OTHER, L.TRANS_ID AS OTHER_TRANS, L.START_DATE AS OTHER_START, "
                                 "L.END_DATE AS OTHER_END FROM LEAV_TRX T JOIN LEAV_TRX O ON O.LEAVE_CODE=T.LEAVE_CODE AND "
                                 "O.EMPCODE=T.EMPCODE AND O.\"DATE\"=T.\"DATE\" AND O.ID<>T.ID JOIN EMPLEAVE L ON L.AUTOINC=O.ID AND "
                                 "L.EMPCODE=O.EMPCODE WHERE T.EMPCODE=:E AND T.ID=:I AND ") +
                  standing + QStringLiteral(" ORDER BY T.\"DATE\", L.AUTOINC"));
  q.ParamByName(QStringLiteral("E"), a.EmpCode);
  q.ParamByName(QStringLiteral("I"), ID);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const QString ownHalf = q.FieldByName(QStringLiteral("OWN_AMPM")).AsString();
    const QString otherHalf = q.FieldByName(QStringLiteral("OTHER_AMPM")).AsString();
    const bool twoHalves = !ownHalf.isEmpty() && !otherHalf.isEmpty() && ownHalf != otherHalf &&
                           q.FieldByName(QStringLiteral("OWN_DAY")).AsCurrency() + q.FieldByName(QStringLiteral("OTHER_DAY")).AsCurrency() <=
                               Currency::fromWhole(1);
    if (twoHalves) continue;
    const QDate day = q.FieldByName(QStringLiteral("BOOKED")).AsDate();
    const QString trans = q.FieldByName(QStringLiteral("OTHER_TRANS")).AsString();
    throw LeaveRefusal{LeaveLabel() + QStringLiteral(" books ") + DateToStr(day) + QStringLiteral(", already booked by application ") +
                       q.FieldByName(QStringLiteral("OTHER")).AsString() + (trans.isEmpty() ? QString() : QStringLiteral(" ID ") + trans) +
                       QStringLiteral(" (") + DateToStr(q.FieldByName(QStringLiteral("OTHER_START")).AsDate()) + u'-' +
                       DateToStr(q.FieldByName(QStringLiteral("OTHER_END")).AsDate()) +
                       QStringLiteral("); cancel that application first. Value : ") + DateToStr(day)};
  }
}

// Copies the template's values into Target's columns of the same name, the keys (and the COMPANY_
// CODE and DUMMY columns) excepted. Target must be in edit or insert state; nothing is posted. A
// number beyond the stored range raises ConvertError before the column is set.
void ImportSession::CopyTemplateValues(const QString& Key1, const QString& Key2, const QString& Key3, const QString& Key4,
                                     db::Dataset& Target, const QString& Key5) {
  TemplateRows& rows = TemplateBuffer(State);
  for (int i = 0; i < rows.count(); ++i) {
    const TemplateRow& r = rows.at(i);
    const QString& f = r.FieldName;
    if (f == Key1 || f == Key2 || f == Key3 || f == Key4 || (!Key5.isEmpty() && f == Key5) || f == u"COMPANY_CODE" ||
        f == u"DUMMY")
      continue;
    if (db::Field* column = Target.FindField(f)) {
      CheckNumberInRange(*column, r.Value);
      column->SetAsString(r.Value);
    }
  }
}

// The application of the current row, by the lookup the switches choose; 0 when none.
qint64 LeaveRecordsImporter::FindLeaveApplication(const QDate& Start, const QDate& End) {
  LeaveRowValues& v = LeaveRow_;
  db::Connection& c = DataModule1->AdsConnection1;
  const QString customId = State.Switches.value(QStringLiteral("CUSTOMID"));
  const QString keyed = QStringLiteral("SELECT AUTOINC FROM EMPLEAVE WHERE EMPCODE=:E AND LEAVE_CODE=:L AND START_DATE=:S "
                                       "AND END_DATE=:T");
  auto lookup = [&](const QString& extra, const std::vector<std::pair<QString, QString>>& params) -> qint64 {
    db::Query q(&c, keyed + extra + QStringLiteral(" ORDER BY AUTOINC LIMIT 1"));
    q.ParamByName(QStringLiteral("E"), v.EmpCode);
    q.ParamByName(QStringLiteral("L"), v.LeaveCode);
    q.ParamByName(QStringLiteral("S"), iso(Start));
    q.ParamByName(QStringLiteral("T"), iso(End));
    for (const auto& [name, value] : params) q.ParamByName(name, value);
    q.Open();
    return q.Eof() ? 0 : q.FieldByName(QStringLiteral("AUTOINC")).AsInteger();
  };
  const QString withAmPm = QStringLiteral(" AND COALESCE(AMPM,'')=COALESCE(:M,'')");
  const QString withApproval = withAmPm + QStringLiteral(" AND COALESCE(APRROVED,'')=COALESCE(:P,'')");
  bool ok = false;
  const Currency day = dayAmount(v.DayText, &ok);
  if (customId == u"JDW") {
    if (day == Currency::fromWhole(1)) {
      if (const qint64 id = lookup(withApproval, {{QStringLiteral("M"), QStringLiteral("AM")}, {QStringLiteral("P"), v.Status}}))
        return id;
    } else {
      v.Marker = QStringLiteral("AM");
    }
    return lookup(withApproval, {{QStringLiteral("M"), v.Marker}, {QStringLiteral("P"), v.Status}});
  }
  // An empty transaction id names no application: the row is matched by its key instead. An id
  // found only under another employee is not this row's application (hubs number applications
  // per employee): the row is refused rather than change that employee's leave.
  if (State.TransId && !v.TransId.trimmed().isEmpty()) {
    db::Query q(&c, QStringLiteral("SELECT AUTOINC, EMPCODE FROM EMPLEAVE WHERE TRANS_ID=:I "
                                   "ORDER BY CASE WHEN EMPCODE=:E THEN 0 ELSE 1 END, AUTOINC LIMIT 1"));
    q.ParamByName(QStringLiteral("I"), v.TransId);
    q.ParamByName(QStringLiteral("E"), v.EmpCode);
    q.Open();
    if (q.Eof()) return 0;
    const QString owner = q.FieldByName(QStringLiteral("EMPCODE")).AsString();
    if (owner != v.EmpCode)
      throw LeaveRefusal{LeaveLabel() + QStringLiteral(" Application id ") + v.TransId + QStringLiteral(" belongs to Employee# ") +
                         owner + QStringLiteral(", not to Employee# ") + v.EmpCode + QStringLiteral(". Value : ") + v.TransId};
    return q.FieldByName(QStringLiteral("AUTOINC")).AsInteger();
  }
  if (hasIndex(c, QStringLiteral("EMPLEAVE#START_DATE_AMPM"))) return lookup(withAmPm, {{QStringLiteral("M"), v.Marker}});
  return lookup(QString(), {});
}

// JDW: an application whose day rows already carry a pay period was paid and stays as it is.
bool LeaveRecordsImporter::IsLeaveProcessed(const QDate& Start, const QDate& End) {
  LeaveRowValues& v = LeaveRow_;
  db::Connection& c = DataModule1->AdsConnection1;
  bool ok = false;
  if (dayAmount(v.DayText, &ok) == Currency::fromRaw(5000)) v.Marker = QStringLiteral("AM");
  QString id;
  for (const QString& ampm : {QStringLiteral("AM"), QString()}) {
    db::Query q(&c, QStringLiteral("SELECT ID FROM EMPLEAVE WHERE EMPCODE=:E AND LEAVE_CODE=:L AND START_DATE=:S AND "
                                   "END_DATE=:T AND COALESCE(AMPM,'')=COALESCE(:M,'') AND COALESCE(APRROVED,'')=COALESCE(:P,'') ORDER BY AUTOINC LIMIT 1"));
    q.ParamByName(QStringLiteral("E"), v.EmpCode);
    q.ParamByName(QStringLiteral("L"), v.LeaveCode);
    q.ParamByName(QStringLiteral("S"), iso(Start));
    q.ParamByName(QStringLiteral("T"), iso(End));
    q.ParamByName(QStringLiteral("M"), ampm);
    q.ParamByName(QStringLiteral("P"), v.Status);
    q.Open();
    if (!q.Eof()) {
      id = q.FieldByName(QStringLiteral("ID")).AsString();
      break;
    }
  }
  if (id.isEmpty()) return false;
  db::Query q(&c, QStringLiteral("SELECT PAYPERIOD FROM LEAV_TRX WHERE EMPCODE=:EMPCODE AND ID=:ID ORDER BY rowid LIMIT 1"));
  q.ParamByName(QStringLiteral("EMPCODE"), v.EmpCode);
  q.ParamByName(QStringLiteral("ID"), id.toLongLong());
  q.Open();
  return !q.Eof() && !q.FieldByName(QStringLiteral("PAYPERIOD")).AsString().isEmpty();
}

// Rewrites the day rows of the application ID: one row per working day, the last day taking the
// rest of the day count. YEAR and MONTH are the day's leave year and its month within that year,
// as the leave engine reads them.
void LeaveRecordsImporter::WriteLeaveDays(qint64 ID) {
  db::Connection& c = DataModule1->AdsConnection1;
  const LeaveApplication a = readApplication(c, ID);
  if (a.Autoinc == 0) return;
  if (LeaveYears_.empty()) LeaveYears_ = LoadLeaveYears();
  const bool jdw = State.Switches.value(QStringLiteral("CUSTOMID")) == u"JDW";
  QString payPeriod, payCycle;
  {
    db::Query q(&c, QStringLiteral("SELECT rowid AS RID, PAYPERIOD, PAYCYCLE FROM LEAV_TRX WHERE EMPCODE=:EMPCODE AND ID=:ID "
                                   "ORDER BY rowid"));
    q.ParamByName(QStringLiteral("EMPCODE"), a.EmpCode);
    q.ParamByName(QStringLiteral("ID"), ID);
    q.Open();
    if (jdw && !q.Eof()) {
      payPeriod = q.FieldByName(QStringLiteral("PAYPERIOD")).AsString();
      payCycle = q.FieldByName(QStringLiteral("PAYCYCLE")).AsString();
      c.execSql(QStringLiteral("DELETE FROM LEAV_TRX WHERE rowid=:R"), {{QStringLiteral("R"), q.FieldByName(QStringLiteral("RID")).AsInteger()}});
    } else if (!jdw && !q.Eof()) {
      c.execSql(QStringLiteral("DELETE FROM LEAV_TRX WHERE EMPCODE=:E AND ID=:I"),
                {{QStringLiteral("E"), a.EmpCode}, {QStringLiteral("I"), ID}});
    }
  }
  QString status, approved;
  dayApproval(a, status, approved);
  const QVariant statusValue = status.isEmpty() ? QVariant() : QVariant(status);

  auto yearOf = [&](const QDate& d, QString& fin, int& month) {
    if (!LeaveYearOf(LeaveYears_, d, fin, month))
      throw LeaveRefusal{QStringLiteral("Employee# ") + a.EmpCode + QStringLiteral(" Leave ") + a.LeaveCode + u' ' +
                         DateToStr(a.Start) + u'-' + DateToStr(a.End) + QStringLiteral(" falls outside every leave year. Value : ") +
                         DateToStr(d)};
  };
  db::Statement insert(&c, QStringLiteral(
      "INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", ID, \"YEAR\", \"MONTH\", PERIOD, PAYPERIOD, PAYCYCLE, CYCLE, "
      "c_l_type, \"DAY\", \"HOUR\", AM_PM, APPROVED, STATUS) VALUES (:E, :L, :D, :I, :Y, :M, :P, :PP, :PC, 'E', 'C', :DAY, "
      ":H, :AP, :A, :ST)"));
  auto bindCommon = [&](db::Statement& s, const QDate& d, const Currency& day, const Currency& hour) {
    QString fin;
    int month = 0;
    yearOf(d, fin, month);
    s.bind(QStringLiteral("E"), a.EmpCode);
    s.bind(QStringLiteral("L"), a.LeaveCode);
    s.bind(QStringLiteral("D"), iso(d));
    s.bind(QStringLiteral("I"), ID);
    s.bind(QStringLiteral("Y"), fin);
    s.bind(QStringLiteral("M"), month);
    s.bind(QStringLiteral("P"), d.toString(QStringLiteral("yyyyMM")));
    s.bind(QStringLiteral("DAY"), day.toDouble());
    s.bind(QStringLiteral("H"), hour.toDouble());
    s.bind(QStringLiteral("A"), approved.isEmpty() ? QVariant() : QVariant(approved));
    s.bind(QStringLiteral("ST"), statusValue);
  };

  if (a.Day <= Currency::fromWhole(1)) {
    bindCommon(insert, a.Start, a.Day, a.Hour);
    insert.bind(QStringLiteral("PP"), payPeriod.isEmpty() ? QVariant() : QVariant(payPeriod));
    insert.bind(QStringLiteral("PC"), payCycle.isEmpty() ? QVariant() : QVariant(payCycle));
    insert.bind(QStringLiteral("AP"), a.AmPm.isEmpty() ? QVariant() : QVariant(a.AmPm));
    insert.exec();
    return;
  }

  // Off days of the employee's calendar within the application.
  std::vector<QDate> offDays;
  {
    db::Query q(&c, QStringLiteral("SELECT \"DATE\" FROM EMP_CLD WHERE EMP_NO=:E AND \"DATE\">=:S AND \"DATE\"<=:T AND WORKCODE='O'"));
    q.ParamByName(QStringLiteral("E"), a.EmpCode);
    q.ParamByName(QStringLiteral("S"), iso(a.Start));
    q.ParamByName(QStringLiteral("T"), iso(a.End));
    q.Open();
    for (; !q.Eof(); q.Next()) offDays.push_back(q.FieldByName(QStringLiteral("DATE")).AsDate());
  }
  db::Statement update(&c, QStringLiteral(
      "UPDATE LEAV_TRX SET \"YEAR\"=:Y, \"MONTH\"=:M, PERIOD=:P, CYCLE='E', c_l_type='C', \"DAY\"=:DAY, \"HOUR\"=:H, "
      "APPROVED=:A, STATUS=:ST WHERE LEAVE_CODE=:L AND EMPCODE=:E AND \"DATE\"=:D AND ID=:I"));
  Currency remaining = a.Day;
  for (QDate d = a.Start; d <= a.End; d = d.addDays(1)) {
    if (std::find(offDays.begin(), offDays.end(), d) != offDays.end()) continue;
    if (remaining <= Currency()) break;
    const Currency day = d == a.End ? remaining : remaining >= Currency::fromWhole(1) ? Currency::fromWhole(1) : remaining;
    const Currency hour = d == a.End ? a.Hour : Currency();
    // Only this application's own row of the day is taken over (the JDW rule keeps its rows).
    bindCommon(update, d, day, hour);
    if (update.exec() == 0) {
      bindCommon(insert, d, day, hour);
      insert.bind(QStringLiteral("PP"), QVariant());
      insert.bind(QStringLiteral("PC"), QVariant());
      insert.bind(QStringLiteral("AP"), QVariant());
      insert.exec();
    }
    remaining -= Currency::fromWhole(1);
  }
}

// SALVORY: an application that is not approved cancels the employee's applications of the same
// leave code that start within it and end on its end date.
void LeaveRecordsImporter::CancelUnapprovedApplications(const QDate& Start, const QDate& End, qint64 Imported) {
  if (State.Switches.value(QStringLiteral("CUSTOMID")) != u"SALVORY") return;
  db::Connection& c = DataModule1->AdsConnection1;
  const LeaveApplication imported = readApplication(c, Imported);
  if (imported.Approved == u"Y") return;
  const LeaveRowValues& v = LeaveRow_;
  db::Query q(&c, QStringLiteral("SELECT AUTOINC FROM EMPLEAVE WHERE EMPCODE=:E AND LEAVE_CODE=:L AND START_DATE>=:S AND "
                                 "START_DATE<=:T AND END_DATE=:T ORDER BY START_DATE, AUTOINC"));
  q.ParamByName(QStringLiteral("E"), v.EmpCode);
  q.ParamByName(QStringLiteral("L"), v.LeaveCode);
  q.ParamByName(QStringLiteral("S"), iso(Start));
  q.ParamByName(QStringLiteral("T"), iso(End));
  q.Open();
  std::vector<qint64> ids;
  for (; !q.Eof(); q.Next()) ids.push_back(q.FieldByName(QStringLiteral("AUTOINC")).AsInteger());
  for (qint64 id : ids) {
    c.execSql(QStringLiteral("UPDATE EMPLEAVE SET STATUS='Z', APRROVED='N' WHERE AUTOINC=:A"), {{QStringLiteral("A"), id}});
    WriteLeaveDays(id);
  }
}

}  // namespace vh
