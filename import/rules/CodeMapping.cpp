// The code mapping of the import screen: MapCode, MapAllowanceCode and the CODE list upkeep
// (UpsertCode, UpdateCode). An unmapped code is never fatal: it passes through and is reported.
#include "import/rules/CodeMapping.h"

#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"
#include "platform/db/Db.h"

namespace vh {

namespace {

const QString kDesc = QStringLiteral("DESC");
const QString kCode = QStringLiteral("CODE");

// Stored texts carry no trailing blanks, so a key compares without them too.
QString keyText(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

int slot(CodeMapIndex::Key key) { return key == CodeMapIndex::Key::Code ? 0 : 1; }

// CODE's key columns are short; a longer code is stored cut, so it is looked up cut as well
// (otherwise each import of it would append another row).
QString fitted(db::Dataset& ds, const QString& field, const QString& value) {
  const db::Field& f = ds.FieldByName(field);
  return f.Size() > 0 && value.size() > f.Size() ? value.left(f.Size()) : value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The in-memory index

void CodeMapIndex::clear() {
  for (int i = 0; i < 2; ++i) {
    exact_[i].clear();
    folded_[i].clear();
  }
}

void CodeMapIndex::load(db::Dataset& rows) {
  clear();
  db::Field& category = rows.FieldByName(QStringLiteral("CATEGORY"));
  db::Field& pscode = rows.FieldByName(QStringLiteral("PSCODE"));
  db::Field& psdesc = rows.FieldByName(QStringLiteral("PSDESC"));
  db::Field& qzcode = rows.FieldByName(QStringLiteral("QZCODE"));
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const QString cat = category.AsString(), qz = qzcode.AsString();
    const QString texts[2] = {pscode.AsString(), psdesc.AsString()};
    for (int i = 0; i < 2; ++i) {
      // A key search lands on the first row stored with the key.
      exact_[i].try_emplace(KeyPair{cat, texts[i]}, qz);
      // A search ignoring case lands on the first match in the key's (byte-wise) order.
      const KeyPair folded{cat.toCaseFolded(), texts[i].toCaseFolded()};
      auto [it, added] = folded_[i].try_emplace(folded, Candidate{cat, texts[i], qz});
      if (!added && std::pair(cat, texts[i]) < std::pair(it->second.category, it->second.text))
        it->second = Candidate{cat, texts[i], qz};
    }
  }
}

std::optional<QString> CodeMapIndex::find(Key key, const QString& category, const QString& text) const {
  const auto& map = exact_[slot(key)];
  const auto it = map.find(KeyPair{keyText(category), keyText(text)});
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::optional<QString> CodeMapIndex::findIgnoringCase(Key key, const QString& category, const QString& text) const {
  const auto& map = folded_[slot(key)];
  const auto it = map.find(KeyPair{keyText(category).toCaseFolded(), keyText(text).toCaseFolded()});
  if (it == map.end()) return std::nullopt;
  return it->second.qzcode;
}

QString UndefinedMappedCodeText(const QString& EmpNo, const QString& Category, const QString& Code) {
  return QStringLiteral("Employee# ") + EmpNo + QStringLiteral(" Category ") + Category +
         QStringLiteral(" Error 1001. Undefined mapped code : ") + Code;
}

QString UndefinedAllowanceCodeText(const QString& EmpNo, const QString& Category, const QString& Code) {
  return QStringLiteral("Employee# ") + EmpNo + QStringLiteral(" Category ") + Category +
         QStringLiteral(" undefined mapped code : ") + Code;
}

// ---------------------------------------------------------------------------------------------
// The screen's operations

struct ImportSession::CodeMapsHolder {
  CodeMapIndex index;
};

// The mapping query keeps the rows it read until it is reopened (the per-database run reopens
// it), and the index follows each open.
void ImportSession::InstallCodeMapping() {
  codeMaps_ = std::make_shared<CodeMapsHolder>();
  AdsQueryCodeMap.setSql(QStringLiteral("SELECT * FROM PSMAPCODE ORDER BY ROWID"));
  AdsQueryCodeMap.AfterOpen = [this](db::Dataset& ds) { codeMaps_->index.load(ds); };
}

const CodeMapIndex& ImportSession::codeMapIndex() {
  if (!AdsQueryCodeMap.Active()) AdsQueryCodeMap.Open();
  return codeMaps_->index;
}

// The MAPFIELD2 of the template row being mapped: the importer that maps a row makes it Current.
QString ImportSession::currentMapField2() {
  const TemplateRows& rows = TemplateBuffer(State);
  return rows.Current >= 0 && rows.Current < rows.count() ? rows.at(rows.Current).MapField2 : QString();
}

void ImportSession::ReportRuleError(const QString& Msg, const QString& FileName, bool Force, const QString& Severity) {
  if (RuleErrorSink)
    RuleErrorSink(Msg, FileName, Force, Severity);
  else
    WriteErrorLog(Msg, FileName, Force, Severity);
}

QString ImportSession::MapCode(const QString& EmpNo, const QString& Category, const QString& Code, const QString& Spare,
                             const QString& ModeOrFileName) {
  Q_UNUSED(Spare);
  if (Category == u"NEW") return QString();

  CodeMapIndex::Key key = CodeMapIndex::Key::Code;
  QString fileName;
  if (ModeOrFileName == kDesc) {
    key = CodeMapIndex::Key::Desc;
  } else if (ModeOrFileName != kCode) {
    if (currentMapField2() == kDesc) key = CodeMapIndex::Key::Desc;
    fileName = ModeOrFileName;
  }

  QString code = Code.trimmed();
  if (code.isEmpty()) return QString();
  if (code == u"\"") code.clear();  // a lone double quote stands for the empty code

  if (const auto mapped = codeMapIndex().find(key, Category, code)) return *mapped;
  ReportRuleError(UndefinedMappedCodeText(EmpNo, Category, code), fileName, false, QStringLiteral("ERROR"));
  return code;
}

QString ImportSession::MapAllowanceCode(const QString& FileName, const QString& EmpNo, const QString& Category,
                                      const QString& Code, const QString& Mode) {
  const QString code = Code.trimmed();
  CodeMapIndex::Key key = CodeMapIndex::Key::Code;
  if (Mode == kDesc) {
    if (code.isEmpty()) return QStringLiteral("NONE");
    key = CodeMapIndex::Key::Desc;
  }
  if (const auto mapped = codeMapIndex().findIgnoringCase(key, Category, code)) return *mapped;
  // Suppressed by the error log itself while the rule engine holds validation rules.
  ReportRuleError(UndefinedAllowanceCodeText(EmpNo, Category, code), FileName, false, QStringLiteral("ERROR"));
  return code;
}

// INTERFAC/UPDCODE freezes the code list against the import. An empty code is no code: a row
// without one (an employee file without that column, a blank cell) files nothing, or the list
// would gain a blank entry in every category a look-up screen then offers.
void ImportSession::UpsertCode(const QString& Category, const QString& Code, const QString& Desc) {
  if (State.UpdCode || Code.trimmed().isEmpty()) return;
  if (!AdsTableCode.Active()) AdsTableCode.Open();
  if (AdsTableCode.IndexFieldNames() != u"CATEGORY;CODE") AdsTableCode.setIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
  const QString category = fitted(AdsTableCode, QStringLiteral("CATEGORY"), Category);
  const QString code = fitted(AdsTableCode, kCode, Code);
  if (!AdsTableCode.FindKey({category, code})) {
    AdsTableCode.Append();
    AdsTableCode.FieldByName(kCode).SetAsString(code);
    AdsTableCode.FieldByName(QStringLiteral("CATEGORY")).SetAsString(category);
  } else {
    AdsTableCode.Edit();
  }
  if (!Desc.isEmpty()) AdsTableCode.FieldByName(kDesc).SetAsString(fitted(AdsTableCode, kDesc, Desc));
  AdsTableCode.Post();
}

void ImportSession::UpdateCode(const QString& Category, const QString& Code, const QString& Desc) {
  if (Code.trimmed().isEmpty()) return;
  if (!AdsTableCode.Active()) AdsTableCode.Open();
  if (AdsTableCode.IndexFieldNames() != u"CATEGORY;CODE") AdsTableCode.setIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
  const QString category = fitted(AdsTableCode, QStringLiteral("CATEGORY"), Category);
  const QString code = fitted(AdsTableCode, kCode, Code);
  if (AdsTableCode.FindKey({category, code})) return;
  AdsTableCode.Append();
  AdsTableCode.FieldByName(kCode).SetAsString(code);
  AdsTableCode.FieldByName(kDesc).SetAsString(fitted(AdsTableCode, kDesc, Desc));
  AdsTableCode.FieldByName(QStringLiteral("CATEGORY")).SetAsString(category);
  AdsTableCode.Post();
}

}  // namespace vh
