// Loading the INTERFAC switch rows of PSPARA and setting the run's switch fields from them.
#include "import/session/Switches.h"

#include "core/FormatSettings.h"
#include "core/StringRoutines.h"
#include "import/session/ImportState.h"
#include "platform/db/Db.h"

namespace vh {

// rows_ is assigned only after the whole result has been read, so the earlier map stays in place
// until then. Because the query orders by KEY and then ROWID, try_emplace keeps the lowest-ROWID
// row of each key and ignores any later duplicate.
void ImportSwitches::load(db::Connection& connection) {
  // One read of every switch row; the per-key lookups of the run then cost nothing.
  db::Query q(&connection, QStringLiteral("SELECT * FROM PSPARA WHERE CODE = :CODE ORDER BY \"KEY\", ROWID"));
  q.ParamByName(QStringLiteral("CODE"), QStringLiteral("INTERFAC"));
  q.Open();
  std::map<QString, Row> rows;
  for (q.First(); !q.Eof(); q.Next()) {
    // Duplicate rows of one key may exist: the first in index order is the switch.
    rows.try_emplace(q.FieldByName(QStringLiteral("KEY")).AsString(),
                     Row{q.FieldByName(QStringLiteral("PARAMETER")).AsString(),
                         q.FieldByName(QStringLiteral("DESC")).AsString()});
  }
  q.Close();
  rows_ = std::move(rows);
}

bool ImportSwitches::isYes(const QString& key) const { return is(key, QStringLiteral("YES")); }

// The comparison is exact and case-sensitive, so a row holding "yes" or " YES" gives false.
bool ImportSwitches::is(const QString& key, const QString& value) const {
  const auto it = rows_.find(key);
  return it != rows_.end() && it->second.parameter == value;
}

QString ImportSwitches::value(const QString& key) const {
  const auto it = rows_.find(key);
  return it == rows_.end() ? QString() : it->second.parameter;
}

QString ImportSwitches::desc(const QString& key) const {
  const auto it = rows_.find(key);
  return it == rows_.end() ? QString() : it->second.desc;
}

// Non-switch fields are reset on every call: SheetIndex and LastCodeSheet go to 0,
// WriteEmptyValues to true and CustomerField to its default. The flag fields below are recomputed
// outright, so nothing set by the previous database survives.
void ApplyLoadedSwitches(const ImportSwitches& sw, ImportRunState& st) {
  st.SheetIndex = 0;
  st.LastCodeSheet = 0;
  st.WriteEmptyValues = true;
  st.CustomerField = QStringLiteral("TALVERNE");
  st.NoUpdateFundLevy = sw.isYes(QStringLiteral("NO_UPDATE_FUNDLEVY"));
  st.IsFundLevyNone = sw.is(QStringLiteral("IS_FUND_LEVY"), QStringLiteral("NONE"));
  // Only the row's presence counts here: a LOGREPORT row whose value is "NO" still turns LogReport
  // on.
  st.LogReport = sw.exists(QStringLiteral("LOGREPORT"));
  // Each database is imported under its own rules only: the log folder, the function id and the
  // customer ids of an earlier database never carry over to one that lacks those switches.
  st.FunctionId.clear();
  st.LogDir.clear();
  st.ComId.clear();
  st.ComId2.clear();
  if (sw.exists(QStringLiteral("FUNCTIONID"))) st.FunctionId = QStringLiteral("MORRICK");
  st.RefSal = sw.isYes(QStringLiteral("REFSAL"));
  st.IsLastPaymentDate = sw.isYes(QStringLiteral("IS_LAST_PAYMENT_DATE"));
  st.RemoveChar = sw.isYes(QStringLiteral("REMOVECHAR"));
  if (sw.exists(QStringLiteral("LOGDIR"))) st.LogDir = sw.value(QStringLiteral("LOGDIR"));
  st.EmpAlwByDate = sw.exists(QStringLiteral("EMPALW_BY_DATE"));
  if (sw.exists(QStringLiteral("PROID"))) st.CustomerField = QStringLiteral("TALVERNE");
  // COMPID is applied first, so a COMID row replaces it. For example, COMPID " A1 " with COMID
  // "B2" leaves ComId "B2".
  if (sw.exists(QStringLiteral("COMPID"))) st.ComId = TrimBoth(sw.value(QStringLiteral("COMPID")));
  if (sw.exists(QStringLiteral("COMID"))) {
    const QString comId = sw.value(QStringLiteral("COMID"));
    st.ComId = TrimBoth(comId);
    // ComId2 keeps the untrimmed value, and the list is matched against that untrimmed text. A
    // value of " ZORA" is therefore not cleared, while "ZORA" is.
    st.ComId2 = comId;
    static const QStringList cleared{QStringLiteral("ZORA"), QStringLiteral("QUENBY"), QStringLiteral("PELLAW"),
                                     QStringLiteral("RQX"), QStringLiteral("VESTRANE")};
    if (cleared.contains(st.ComId2)) st.ComId2.clear();
  }
  st.UpdCode = sw.exists(QStringLiteral("UPDCODE"));
  // An absent VERSIONID gives "SG", but a present row with an empty value gives an empty
  // VersionId.
  st.VersionId = QStringLiteral("SG");
  if (sw.exists(QStringLiteral("VERSIONID"))) st.VersionId = sw.value(QStringLiteral("VERSIONID"));
  st.TransId = sw.isYes(QStringLiteral("TRANS_ID"));
  st.EmpAlwEndDate = sw.isYes(QStringLiteral("EMPALW_ENDDATE"));
}

// When EMPMISC is present, the function returns before touching any other field, so
// WriteEmptyValues, CareerMode, AlwKind and the sheet counters keep their earlier values.
bool ApplyInterfaceSwitches(const ImportSwitches& sw, ImportRunState& st) {
  if (sw.exists(QStringLiteral("EMPMISC"))) {
    st.EmpKind = QStringLiteral("EMPMISC");
    return false;
  }
  // A900 takes precedence over OVERWRITE. Either switch set to "YES" stops empty values from being
  // written, and any other value turns writing on. When neither row exists, the earlier value
  // stays.
  if (sw.exists(QStringLiteral("A900")))
    st.WriteEmptyValues = !sw.isYes(QStringLiteral("A900"));
  else if (sw.exists(QStringLiteral("OVERWRITE")))
    st.WriteEmptyValues = !sw.isYes(QStringLiteral("OVERWRITE"));
  st.CareerMode = QStringLiteral("STD");
  // PROCESSCAREER wins over A901, and "STD" applies only when neither exists.
  if (sw.exists(QStringLiteral("PROCESSCAREER")))
    st.CareerMode = sw.value(QStringLiteral("PROCESSCAREER"));
  else if (sw.exists(QStringLiteral("A901")))
    st.CareerMode = sw.value(QStringLiteral("A901"));
  st.AlwKind = sw.exists(QStringLiteral("EMP_ALW_INTF")) ? QStringLiteral("EMP_ALW_INTF") : QStringLiteral("EMP_ALW");
  st.SheetIndex = 0;
  st.LastCodeSheet = 0;
  if (sw.exists(QStringLiteral("CODE_WH"))) st.LastCodeSheet = StrToInt(sw.value(QStringLiteral("CODE_WH")));
  if (sw.exists(QStringLiteral("LOGDIR"))) st.LogDir = sw.value(QStringLiteral("LOGDIR"));
  return true;
}

// AUTO absent or "YES" means the database is processed. Any other value, including an empty one,
// means it is skipped.
bool SkippedByAuto(const ImportSwitches& sw) {
  return sw.exists(QStringLiteral("AUTO")) && !sw.isYes(QStringLiteral("AUTO"));
}

}  // namespace vh
