// The allowance master and code master import: ALLOWNCE rows of the payroll year with the hub's
// YES/NO flags as one-letter flags, CODE rows by category, and the allowance report columns
// (core/AllowanceColumns) rebuilt after an allowance master.
#include "import/kinds/MasterImport.h"

#include <QDateTime>

#include "core/AllowanceColumns.h"
#include "core/ServerMod.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

namespace vh {

namespace {

// The severity given with every error row this file writes.
const QString kError = QStringLiteral("ERROR");

// The match is exact and case-sensitive: "NO" gives "F" and "YES" gives "T". Any other text, such
// as "Yes", "Y" or an empty cell, passes through unchanged.
QString yesNoFlag(const QString& text) {
  if (text == u"NO") return QStringLiteral("F");
  if (text == u"YES") return QStringLiteral("T");
  return text;
}

// Only the two exact labels map to a code ("1" or "2"). Any other text, blank included, becomes an
// empty string.
QString rateBasis(const QString& text) {
  if (text == u"Working Days/Mth") return QStringLiteral("1");
  if (text == u"Working Days/Week") return QStringLiteral("2");
  return QString();
}

}  // namespace

// The payroll year the allowance master is filed under: the host's payroll year; in a stand-alone
// run (host word 0) the year of the run's period.
QString MasterImporter::AllowanceMasterYear() {
  // The sources are tried in order. First the host year if it is positive. Next a six-character
  // positive period such as "202407", which gives "2024". Next a host period of at least 100,
  // where 202407 / 100 gives 2024. Last, the year of the session's run clock.
  const int hostYear = DataModule1 ? DataModule1->HostPayYear() : 0;
  if (hostYear > 0) return QString::number(hostYear);
  if (State.PeriodText.size() == 6 && State.PeriodText.toInt() > 0) return State.PeriodText.left(4);
  if (DataModule1 && DataModule1->HostPeriod() >= 100) return QString::number(DataModule1->HostPeriod() / 100);
  return QString::number(Session.RunClock().date().year());
}

void MasterImporter::ImportAllowanceMasterRow(ImportPass Pass) {
  TemplateRows& rows = TemplateBuffer(State);
  const QString year = AllowanceMasterYear();
  QString code, desc;
  // Flag values are rewritten in place in the template buffer, in every pass, so
  // CopyTemplateValues later copies the converted letters and codes rather than the workbook text.
  for (int i = 0; i < rows.count(); ++i) {
    TemplateRow& r = rows.at(i);
    const QString& f = r.FieldName;
    if (f == u"ALLOW_CODE") code = r.Value;
    else if (f == u"DESC") desc = r.Value;
    else if (f == u"IS_OT" || f == u"IS_GRP" || f == u"IS_NPL" || f == u"IS_NSP") r.Value = yesNoFlag(r.Value);
    else if (f == u"IS_GROSS_RATEPAY") r.Value = rateBasis(r.Value);
  }
  // Only the Import pass writes to the database; other passes end after reading and converting.
  if (Pass != ImportPass::Import) return;
  // A code of only spaces counts as blank. The row is reported and skipped, and the file goes on.
  if (code.trimmed().isEmpty()) {
    WriteErrorLog(QStringLiteral("Allowance master: a row has no ALLOW_CODE; it is not imported. DESC : ") + desc, QString(),
                  true, kError);
    return;
  }
  db::Connection& c = DataModule1->AdsConnection1;
  try {
    // Commit is reached only after Post succeeds; an exception skips it.
    RowTransaction unit(c);
    // The key is code plus year. If duplicates exist, ordering by rowid with LIMIT 1 picks the
    // earliest stored row.
    db::Query q(&c, QStringLiteral("SELECT * FROM ALLOWNCE WHERE ALLOW_CODE=:C AND \"YEAR\"=:Y ORDER BY rowid LIMIT 1"));
    q.RequestLive = true;
    q.ParamByName(QStringLiteral("C"), code);
    q.ParamByName(QStringLiteral("Y"), year);
    q.Open();
    // A new row gets its keys and IS_ACTIVE "T". An existing row keeps its stored IS_ACTIVE unless
    // the template copy sets it.
    if (q.Eof()) {
      q.Append();
      q.FieldByName(QStringLiteral("ALLOW_CODE")).SetAsString(code);
      q.FieldByName(QStringLiteral("DESC")).SetAsString(desc);
      q.FieldByName(QStringLiteral("YEAR")).SetAsString(year);
      q.FieldByName(QStringLiteral("IS_ACTIVE")).SetAsString(QStringLiteral("T"));
    } else {
      q.Edit();
    }
    CopyTemplateValues(QStringLiteral("ALLOW_CODE"), QStringLiteral("YEAR"), QString(), QString(), q);
    q.Post();
    unit.commit();
  } catch (const std::exception& e) {
    WriteErrorLog(QStringLiteral("Allowance master ") + code + QStringLiteral(" not imported: ") + FailureText(e), QString(),
                  true, kError);
  }
}

void MasterImporter::ImportCodeMasterRow(ImportPass Pass) {
  TemplateRows& rows = TemplateBuffer(State);
  QString code, desc, category;
  for (int i = 0; i < rows.count(); ++i) {
    const TemplateRow& r = rows.at(i);
    if (r.FieldName == u"CODE") code = r.Value;
    else if (r.FieldName == u"DESC") desc = r.Value;
    else if (r.FieldName == u"CATEGORY") category = r.Value;
  }
  if (Pass != ImportPass::Import) return;
  // When both fields are blank, the message names CATEGORY, because that check is made first.
  if (code.trimmed().isEmpty() || category.trimmed().isEmpty()) {
    WriteErrorLog(QStringLiteral("Code master: a row has no ") + (category.trimmed().isEmpty() ? QStringLiteral("CATEGORY") : QStringLiteral("CODE")) +
                      QStringLiteral("; it is not imported. CATEGORY : ") + category + QStringLiteral(" CODE : ") + code +
                      QStringLiteral(" DESC : ") + desc,
                  QString(), true, kError);
    return;
  }
  db::Connection& c = DataModule1->AdsConnection1;
  try {
    RowTransaction unit(c);
    // The key is category plus code. The same code may exist under different categories.
    db::Query q(&c, QStringLiteral("SELECT * FROM CODE WHERE CATEGORY=:T AND CODE=:C ORDER BY rowid LIMIT 1"));
    q.RequestLive = true;
    q.ParamByName(QStringLiteral("T"), category);
    q.ParamByName(QStringLiteral("C"), code);
    q.Open();
    if (q.Eof()) {
      q.Append();
      q.FieldByName(QStringLiteral("CODE")).SetAsString(code);
      q.FieldByName(QStringLiteral("CATEGORY")).SetAsString(category);
    } else {
      q.Edit();
    }
    CopyTemplateValues(QStringLiteral("CODE"), QStringLiteral("CATEGORY"), QString(), QString(), q);
    q.Post();
    unit.commit();
  } catch (const std::exception& e) {
    // The row is named as category/code, e.g. "Code master DEPT/HR not imported: ...".
    WriteErrorLog(QStringLiteral("Code master ") + category + u'/' + code + QStringLiteral(" not imported: ") + FailureText(e),
                  QString(), true, kError);
  }
}

// The report columns are shared with the payroll-history import: one routine for both.
void ImportSession::RebuildAllowanceReportColumns() { RebuildAllowanceColumns(DataModule1->AdsConnection1); }

}  // namespace vh
