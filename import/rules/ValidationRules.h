// The validation-rule engine: the rules that IMPORT's template rows name in VALIDATION_RULE,
// checked on each data row of a workbook in the validation pass; each failure is one ERRORLOG row.
#pragma once

#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

#include "core/RuleErrorLog.h"
#include "core/RuleLookups.h"
#include "platform/db/Db.h"

namespace vh {

class TemplateRows;

class TRULES_UTIL {
 public:
  // Clears the run user's ERRORLOG rows and reads whether any template row names a rule.
  TRULES_UTIL(db::Connection* Connection, const std::array<std::intptr_t, 20>& Context);
  ~TRULES_UTIL();

  // Runs every rule of every template row on the row's VALUE (Enabled false: nothing at all).
  // True when the run user's error log holds no rows afterwards (the count covers the run).
  bool ValidateRows(bool Enabled, TemplateRows& Rows);

  // The rule names the engine checks; "NOTBLANK" is the text reader's own and left alone.
  static bool IsEngineRule(const QString& rule);
  static bool IsKnownRule(const QString& rule);
  // Whether some row of the kind's template names a rule the engine checks.
  static bool ChecksAny(const TemplateRows& Rows);

  void ValidateSize(const QString& FieldName, const QString& Rule, int Size, const QString& Value);
  void ValidateCode(const QString& FieldName, const QString& Category, const QString& Value);
  void ValidateGender(const QString& Value);
  void ValidateFin(const QString& FieldName, const QString& Value);
  void ValidateNric(const QString& FieldName, const QString& Value);
  void ValidatePsCode(const QString& Category, const QString& Value);
  void ValidateEmpNo(const QString& Value);
  void ValidateNricUnique(const QString& EmpNo, const QString& Value);

  bool HasRules = false;
  // Set by the workbook reader while it reads a workbook whose template names a rule the engine
  // checks; only then are the import's own unforced error rows held back for the engine's.
  bool Checking = false;
  db::Query Query;  // reads IMPORT for HasRules
  std::unique_ptr<TSESSION_UTIL> Session;
  // The companions the validators share, created with the engine and freed with it.
  std::unique_ptr<TCodeUtils> RulesCodeUtils;
  std::unique_ptr<TALLOWANCETRX_UTIL> RulesAllowanceTrxUtil;
  std::unique_ptr<TEMPLOYEE_UTIL> RulesEmployeeUtil;
  std::unique_ptr<TPSMAPCODE_UTIL> RulesPsMapCodeUtil;
  std::unique_ptr<TLOGGER_UTIL> RulesLogger;
  std::unique_ptr<TERRORLOG_UTIL> RulesErrorLog;

 private:
  void fail(int code, const QString& message);
  bool HasValidationRules();
  QSet<QString> reportedUnknown_;  // "kind/field/rule" already reported in this run
};

// The run's engine while one exists (one per import run), else nullptr.
TRULES_UTIL* ActiveRulesEngine();

}  // namespace vh
