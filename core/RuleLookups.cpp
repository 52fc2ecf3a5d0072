// The lookups of the validation-rule engine (see RuleLookups.h).
#include "core/RuleLookups.h"

#include "core/Cipher.h"
#include "core/Secrets.h"

namespace vh {

namespace {

// On free tables the encrypted tables are read with the table password; a data dictionary
// carries its own rights.
void nameTablePasswords(db::Query& q, db::Connection* c, std::initializer_list<const char*> tables) {
  // Only free tables get table passwords; a null connection or a data dictionary leaves the query
  // as it is.
  if (!c || c->IsDictionary()) return;
  for (const char* t : tables) q.setTablePassword(QString::fromLatin1(t), TablePassword());
}

// The index is set before Open, so FindKey on the open table takes its values in the order of
// these index fields.
void openTable(db::Table& t, db::Connection* c, const QString& name, const QString& index) {
  t.setConnection(c);
  t.TableName = name;
  t.setIndexFieldNames(index);
  t.Open();
}

}  // namespace

TCodeUtils::TCodeUtils(db::Connection* connection) : Connection(connection) {
  // The CODE table stays open for the object's life, so each CodeExists is a keyed search with no
  // reopen.
  openTable(Query, connection, QStringLiteral("CODE"), QStringLiteral("CATEGORY;CODE"));
}

bool TCodeUtils::CodeExists(const QString& Category, const QString& Code) { return Query.FindKey({Category, Code}); }

TPSMAPCODE_UTIL::TPSMAPCODE_UTIL(db::Connection* connection) {
  openTable(Query, connection, QStringLiteral("PSMAPCODE"), QStringLiteral("CATEGORY;PSCODE"));
}

// The keys go in index order, category first, matching CATEGORY;PSCODE.
bool TPSMAPCODE_UTIL::PsCodeExists(const QString& Category, const QString& PsCode) {
  return Query.FindKey({Category, PsCode});
}

TALLOWANCETRX_UTIL::TALLOWANCETRX_UTIL(db::Connection* connection) {
  Query.setConnection(connection);
  Query.RequestLive = true;
  // Only passwords are named here; the query gets no SQL in this class.
  nameTablePasswords(Query, connection, {"EMPLOYEE", "EMPSERV", "P_DTRXAW"});
}

TEMPLOYEE_UTIL::TEMPLOYEE_UTIL(db::Connection* connection) {
  Query.setConnection(connection);
  Query.RequestLive = true;
  nameTablePasswords(Query, connection, {"EMPLOYEE"});
  Query2.setConnection(connection);
  Query2.RequestLive = true;
  // Query2 gets its passwords but is never given SQL or opened here.
  nameTablePasswords(Query2, connection, {"EMPLOYEE", "EMPSERV", "P_HTRX"});
}

bool TEMPLOYEE_UTIL::LoadEmployee(const QString& empNo) {
  Query.Close();
  Query.setSql(UseOriginalHireDate
                   ? QStringLiteral("SELECT EMP_NO,EMP_NAME,PAY_GROUP,FUND_CLASS,OLD_LVSCHEME,ORIGINAL_HIRED_DATE,CHANGE_DATE,"
                                    "HIRED_DATE,TERMINATION_DATE,LEAVE_SCHEME,JOB_GRADE_CODE,CATEGORY_CODE FROM EMPLOYEE "
                                    "WHERE EMP_NO=:EMP_NO")
                   : QStringLiteral("SELECT EMP_NO,EMP_NAME,PAY_GROUP,FUND_CLASS,OLD_LVSCHEME,CHANGE_DATE,HIRED_DATE,"
                                    "TERMINATION_DATE,LEAVE_SCHEME,JOB_GRADE_CODE,CATEGORY_CODE FROM EMPLOYEE "
                                    "WHERE EMP_NO=:EMP_NO"));
  Query.ParamByName(QStringLiteral("EMP_NO"), empNo);
  Query.Open();
  const bool found = !Query.IsEmpty();
  Query.First();
  // With no row found, every text reads as empty and every date as invalid, so the fields of a
  // previous employee never linger.
  auto text = [&](const char* f) { return found ? Query.FieldByName(QString::fromLatin1(f)).AsString() : QString(); };
  auto date = [&](const char* f) { return found ? Query.FieldByName(QString::fromLatin1(f)).AsDate() : QDate(); };
  ChangeDate = date("CHANGE_DATE");
  HireDate = UseOriginalHireDate ? date("ORIGINAL_HIRED_DATE") : date("HIRED_DATE");
  TerminationDate = date("TERMINATION_DATE");
  CategoryCode = text("CATEGORY_CODE");
  JobGradeCode = text("JOB_GRADE_CODE");
  OldLvScheme = text("OLD_LVSCHEME");
  PayGroup = text("PAY_GROUP");
  FundClass = text("FUND_CLASS");
  EmpNo = text("EMP_NO");
  EmpName = text("EMP_NAME");
  // This runs after OldLvScheme, ChangeDate and HireDate are set, because EffectiveStartDate reads
  // them; being virtual, a subclass's start date is used.
  AllocCode = LeaveAllocCode(text("LEAVE_SCHEME"), EffectiveStartDate());
  // Only a row found counts: an empty number read back from no row is no employee.
  return found && EmpNo == empNo;
}

QDate TEMPLOYEE_UTIL::EffectiveStartDate() const {
  // With no old scheme and a change date of 1 March, the change date wins; with an old scheme, the
  // hire date is used.
  return OldLvScheme.isEmpty() && ChangeDate.isValid() ? ChangeDate : HireDate;
}

QString TEMPLOYEE_UTIL::LeaveAllocCode(const QString& Scheme, const QDate& Date) const {
  // In CUTOFFJULY mode, scheme "A" with an August date gives "A_2" and a June date gives "A"; an
  // invalid date keeps "A".
  if (CutOffMode == u"CUTOFFJULY" && Date.isValid() && Date.month() >= 7) return Scheme + QStringLiteral("_2");
  return Scheme;
}

bool TEMPLOYEE_UTIL::IsNricDuplicate(const QString& empNo, const QString& nric) {
  // Many employees have no identity number on file; an empty one matches nobody.
  if (nric.trimmed().isEmpty()) return false;
  Query.Close();
  Query.setSql(QStringLiteral("SELECT EMP_NO,NEW_IC FROM EMPLOYEE WHERE NEW_IC=:NEW_IC"));
  Query.ParamByName(QStringLiteral("NEW_IC"), nric);
  Query.Open();
  int count = 0;
  for (Query.First(); !Query.Eof(); Query.Next()) {
    ++count;
    // Any row of a different employee is a duplicate at once.
    if (Query.FieldByName(QStringLiteral("EMP_NO")).AsString() != empNo) return true;
  }
  // Reached only when every row is this employee's: one row gives false, two or more rows give
  // true.
  return count >= 2;
}

}  // namespace vh
