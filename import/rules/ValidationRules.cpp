// The validation-rule engine (see ValidationRules.h).
#include "import/rules/ValidationRules.h"

#include "core/AuditTrail.h"
#include "core/GlobalFunctions.h"
#include "core/StringRoutines.h"
#include "import/session/TemplateRows.h"

namespace vh {

namespace {

// The engine constructed last; the destructor clears it only while it still points at that engine,
// so destroying an older engine leaves a newer one registered.
TRULES_UTIL* activeEngine = nullptr;

const QString kExact = QStringLiteral("EXACT");

}  // namespace

TRULES_UTIL* ActiveRulesEngine() { return activeEngine; }

// The query gets its connection before HasValidationRules runs it. The logger and session exist
// before the error log, which is given both.
TRULES_UTIL::TRULES_UTIL(db::Connection* connection, const std::array<std::intptr_t, 20>& context) {
  Query.setConnection(connection);
  Query.RequestLive = true;
  RulesCodeUtils = std::make_unique<TCodeUtils>(connection);
  RulesAllowanceTrxUtil = std::make_unique<TALLOWANCETRX_UTIL>(connection);
  RulesEmployeeUtil = std::make_unique<TEMPLOYEE_UTIL>(connection);
  RulesPsMapCodeUtil = std::make_unique<TPSMAPCODE_UTIL>(connection);
  Session = std::make_unique<TSESSION_UTIL>(context);
  RulesLogger = std::make_unique<TLOGGER_UTIL>();
  RulesErrorLog = std::make_unique<TERRORLOG_UTIL>(connection, Session.get(), RulesLogger.get());
  // Read once here; rules added to IMPORT later are not seen by this engine.
  HasRules = HasValidationRules();
  activeEngine = this;
}

TRULES_UTIL::~TRULES_UTIL() {
  if (activeEngine == this) activeEngine = nullptr;
}

// False when IMPORT has no VALIDATION_RULE column or all its values are empty; true at the first
// non-empty one, leaving the query on that row.
bool TRULES_UTIL::HasValidationRules() {
  Query.setSql(QStringLiteral("SELECT * FROM IMPORT"));
  Query.Open();
  const db::Field* rule = Query.FindField(QStringLiteral("VALIDATION_RULE"));
  if (!rule) return false;
  for (Query.First(); !Query.Eof(); Query.Next())
    if (!rule->AsString().isEmpty()) return true;
  return false;
}

// The nine rules ValidateRows dispatches; NOTBLANK and the empty rule are known to IsKnownRule but
// check nothing here.
bool TRULES_UTIL::IsEngineRule(const QString& r) {
  static const QSet<QString> rules{QStringLiteral("VALIDID"),     QStringLiteral("VALIDNRIC"),
                                   QStringLiteral("GENDER"),      QStringLiteral("MINSIZE"),
                                   QStringLiteral("EXACT"),       QStringLiteral("EMP_NO_EXIST"),
                                   QStringLiteral("EMP_NO_EXIST_CHKLEN"), QStringLiteral("PSCODE_NOT_EXIST"),
                                   QStringLiteral("CODE_NOT_EXIST")};
  return rules.contains(r);
}

bool TRULES_UTIL::IsKnownRule(const QString& r) { return r.isEmpty() || r == u"NOTBLANK" || IsEngineRule(r); }

// A template whose only rule is NOTBLANK gives false.
bool TRULES_UTIL::ChecksAny(const TemplateRows& rows) {
  for (int i = 0; i < rows.count(); ++i)
    if (IsEngineRule(rows.at(i).ValidationRule)) return true;
  return false;
}

// Returns true at once when disabled or when the template has no VALIDATION_RULE column. Otherwise
// the result comes from the error log's count, not from a tally of this pass.
bool TRULES_UTIL::ValidateRows(bool Enabled, TemplateRows& Rows) {
  if (!Enabled || !Rows.hasColumn(QStringLiteral("VALIDATION_RULE"))) return true;
  for (const TemplateRow& row : Rows.rows()) {
    // The category is set for every row before its rule is looked at, rows without a rule
    // included.
    Session->SetCategory(row.Category);
    const QString& rule = row.ValidationRule;
    if (rule.isEmpty()) continue;
    const QString& value = row.Value;
    // A value beginning with S or T takes the NRIC check, any other, empty included, the FIN
    // check; both then take the exact-length and uniqueness checks.
    if (rule == u"VALIDID" || rule == u"VALIDNRIC") {
      if (!value.isEmpty() && (value[0] == u'S' || value[0] == u'T'))
        ValidateNric(row.FieldName, value);
      else
        ValidateFin(row.FieldName, value);
      ValidateSize(row.FieldName, kExact, row.Size, value);
      ValidateNricUnique(Session->EmpNo, value);
    } else if (rule == u"GENDER") {
      ValidateGender(value);
    } else if (rule == u"MINSIZE" || rule == u"EXACT") {
      ValidateSize(row.FieldName, rule, row.Size, value);
    } else if (rule == u"EMP_NO_EXIST") {
      // Fails when the employee is found, not when missing.
      ValidateEmpNo(value);
    } else if (rule == u"EMP_NO_EXIST_CHKLEN") {
      ValidateSize(row.FieldName, rule, row.Size, value);
      ValidateEmpNo(value);
    } else if (rule == u"PSCODE_NOT_EXIST") {
      // Looked up by the row's category; the field name is not passed.
      ValidatePsCode(row.Category, value);
    } else if (rule == u"CODE_NOT_EXIST") {
      ValidateCode(row.FieldName, row.Category, value);
    } else if (!IsKnownRule(rule)) {
      // A rule the engine does not know checks nothing; say so once per template field.
      const QString key = Rows.kind() + u'/' + row.FieldName + u'/' + rule;
      // Keyed by template kind, field and rule, so each combination is written once for the
      // engine's lifetime.
      if (!reportedUnknown_.contains(key)) {
        reportedUnknown_.insert(key);
        RulesErrorLog->AddText(QStringLiteral("Unknown validation rule ") + rule + QStringLiteral(" in template ") +
                               Rows.kind() + QStringLiteral(" FIELD : ") + row.FieldName +
                               QStringLiteral("; the field is not checked by it"));
      }
    }
  }
  return RulesErrorLog->ErrorCount() == 0;
}

// The message goes to the logger before AddError; the error log was given that logger at
// construction.
void TRULES_UTIL::fail(int code, const QString& message) {
  RulesLogger->SetMessage(code, message);
  RulesErrorLog->AddError();
}

// Size 0 skips the check. The value is trimmed on both sides first: with Size 9 and EXACT, "
// A1234567B " passes and "A123" fails.
void TRULES_UTIL::ValidateSize(const QString& FieldName, const QString& Rule, int Size, const QString& Value) {
  if (Size == 0) return;
  const QString v = TrimBoth(Value);
  if (Rule == kExact) {
    if (v.size() != Size)
      fail(0, QStringLiteral("Code# ") + v + QStringLiteral(" size must be ") + QString::number(Size) +
                  QStringLiteral(" lenght! FieldName :") + FieldName + u' ');
  } else if (v.size() < Size) {
    fail(0, QStringLiteral("Code# ") + v + QStringLiteral(" is less than ") + QString::number(Size) +
                QStringLiteral(" lenght! FieldName : ") + FieldName);
  }
}

void TRULES_UTIL::ValidateCode(const QString& FieldName, const QString& Category, const QString& Value) {
  if (!RulesCodeUtils->CodeExists(Category, Value))
    fail(0, QStringLiteral("Code# ") + Value + QStringLiteral(" is not existed! FieldName : ") + FieldName + u' ');
}

void TRULES_UTIL::ValidateGender(const QString& Value) {
  if (Value != u"F" && Value != u"M") fail(0, QStringLiteral("Gender ") + Value + QStringLiteral(" is invalid!"));
}

void TRULES_UTIL::ValidateFin(const QString&, const QString& Value) {
  // Only a value starting with "8/0 ", G or F reaches CheckFinNumber, whose corrected form is
  // discarded.
  bool ok = Value.startsWith(QStringLiteral("8/0 ")) || (!Value.isEmpty() && (Value[0] == u'G' || Value[0] == u'F'));
  if (ok) {
    QString corrected;
    ok = CheckFinNumber(Value, corrected);
  }
  if (!ok) fail(0, QStringLiteral("FIN# ") + Value + QStringLiteral(" is invalid!"));
}

void TRULES_UTIL::ValidateNric(const QString&, const QString& Value) {
  QString digit, letter, digits;
  // Only CheckNric's verdict counts; the parts it splits out are unused.
  if (!CheckNric(Value, digit, letter, digits)) fail(0, QStringLiteral("NRIC# ") + Value + QStringLiteral(" is invalid!"));
}

void TRULES_UTIL::ValidatePsCode(const QString& Category, const QString& Value) {
  // A found code leaves a code-1 message on the logger without adding an error.
  if (!RulesPsMapCodeUtil->PsCodeExists(Category, Value))
    fail(0, QStringLiteral("Code# ") + Value + QStringLiteral(" is not existed!"));
  else
    RulesLogger->SetMessage(1, QStringLiteral("Code# ") + Value + QStringLiteral(" already existed!"));
}

void TRULES_UTIL::ValidateEmpNo(const QString& Value) {
  // An existing employee is an error with code 1; a missing one only leaves a code-0 message.
  if (RulesEmployeeUtil->LoadEmployee(Value))
    fail(1, QStringLiteral("Employee# ") + Value + QStringLiteral(" already existed!"));
  else
    RulesLogger->SetMessage(0, QStringLiteral("Employee# ") + Value + QStringLiteral(" not existed!"));
}

void TRULES_UTIL::ValidateNricUnique(const QString& EmpNo, const QString& Value) {
  // The check is given the session's current employee number along with the value.
  if (RulesEmployeeUtil->IsNricDuplicate(EmpNo, Value))
    fail(1, QStringLiteral("NRIC# ") + Value + QStringLiteral(" already existed!"));
}

}  // namespace vh
