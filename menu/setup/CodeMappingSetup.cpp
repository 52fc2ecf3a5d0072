// The code-mapping grid of one category, its fill from the payroll side (allowances, levy
// classes or codes of the category) in one unit of work that never overwrites a description
// the user typed, and the code-mapping report read from the table as it prints.
#include "menu/setup/CodeMappingSetup.h"

#include <QDateTime>

#include "core/FormatSettings.h"
#include "menu/setup/Categories.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::setup {

namespace {

// Index orders for PSMAPCODE: a category's rows by PSCODE or by QZCODE, each then by SEQNO.
// kByQzCode also serves the fill, whose FindKey looks up a category and a QZCODE.
const char* kByPsCode = "CATEGORY;PSCODE;SEQNO";
const char* kByQzCode = "CATEGORY;QZCODE;SEQNO";

// A DbError gives its own message; any other exception gives its what() text, read in the local
// 8-bit encoding. This is the reason kept in lastError_ after a failed fill.
QString messageOf(const std::exception& e) {
  if (auto* db = dynamic_cast<const db::DbError*>(&e)) return db->message();
  return QString::fromLocal8Bit(e.what());
}

}  // namespace

CodeMappingSetup::CodeMappingSetup(db::Connection& connection, int payYear) : connection_(connection), payYear_(payYear) {
  // A row added in the grid gets the selected category before anything is typed, so it belongs to
  // the rows the grid is showing.
  AdsQueryCode.OnNewRecord = [this](db::Dataset& row) { row.FieldByName(QStringLiteral("CATEGORY")).SetAsString(CategoryCode()); };
}

// CategoryIndex is looked up in MappingCategories(). An index outside the list, such as -1 or 46
// for the 46 entries, gives an empty code instead of reading past the vector.
QString CodeMappingSetup::CategoryCode() const {
  const auto& list = MappingCategories();
  return CategoryIndex >= 0 && CategoryIndex < static_cast<int>(list.size()) ? list[CategoryIndex].value : QString();
}

QStringList CodeMappingSetup::SortKeys() { return {QStringLiteral("PSCODE"), QStringLiteral("QZCODE")}; }

// Reopens the grid on the current category's rows, ordered by PSCODE when SortIndex is 0 and by
// QZCODE for any other value. It must run again after every change of CategoryIndex or SortIndex,
// since the grid does not follow them by itself.
void CodeMappingSetup::openCategory() {
  grid::GridSource source{&connection_, QStringLiteral("PSMAPCODE"), QString::fromLatin1(SortIndex == 0 ? kByPsCode : kByQzCode),
                          {CategoryCode()}, {}};
  AdsQueryCode.open(source, {{QStringLiteral("PSCODE"), {}, 30},
                             {QStringLiteral("PSDESC"), {}, 50},
                             {QStringLiteral("QZCODE"), {}, 30},
                             {QStringLiteral("QZDESC"), {}, 30},
                             {QStringLiteral("SEQNO"), {}, 10},
                             {QStringLiteral("MAPCODE1"), {}, 30},
                             {QStringLiteral("MAPCODE2"), {}, 30},
                             {QStringLiteral("MAPCODE3"), {}, 30}});
}

void CodeMappingSetup::FormShow() {
  // Each showing starts sorted by QZCODE, the same as the field's default.
  SortIndex = 1;
  openCategory();
}

bool CodeMappingSetup::wwDBComboBox1CloseUp(int index) {
  // The rows shown are reopened: a row in edit is settled first.
  if (!AdsQueryCode.closeQuery()) {
    lastError_ = AdsQueryCode.lastError();
    return false;
  }
  // Choosing the same category again runs the fill too, appending rows for codes that have
  // appeared on the payroll side since the last fill.
  CategoryIndex = index;
  SortIndex = 1;
  openCategory();
  const QString category = CategoryCode();
  // Every append and edit of the fill shares this transaction. An exception from a query, a
  // FindKey or a Post rolls back all of them together.
  connection_.beginTransaction();
  try {
    if (category == u"PAY")
      FillPayItems();
    else if (category == u"LVY")
      FillLevyClasses();
    else
      FillCategoryCodes();
    connection_.commit();
  } catch (const std::exception& e) {
    connection_.rollback();
    // The fill table is dropped on both paths, so the next fill opens a fresh one inside its own
    // transaction.
    fill_.reset();
    lastError_ = messageOf(e);
    // Reloads the grid, so it shows the rows as they stood before the rollback.
    AdsQueryCode.refresh();
    return false;
  }
  fill_.reset();
  AdsQueryCode.refresh();  // on the first row
  return true;
}

void CodeMappingSetup::wwDBComboBox2Change(int index) {
  if (!AdsQueryCode.closeQuery()) return;
  // Every index other than 0 sorts by QZCODE.
  SortIndex = index == 0 ? 0 : 1;
  openCategory();
}

bool CodeMappingSetup::DeleteRecord(int row) {
  // Only a Yes deletes. A failed delete keeps its reason in lastError_ and shows it.
  if (!dialogs::askYesNo(QStringLiteral("Delete Record?"), false)) return false;
  if (AdsQueryCode.deleteRow(row)) return true;
  lastError_ = AdsQueryCode.lastError();
  dialogs::showMessage(lastError_, dialogs::Icon::Error);
  return false;
}

bool CodeMappingSetup::FormCloseQuery() { return AdsQueryCode.closeQuery(); }

// ---------------------------------------------------------------------------------------------
// The fill

db::Table& CodeMappingSetup::fillTable() {
  // One table is opened per fill and reused for every code the fill adds. The callers reset fill_
  // after the commit or the rollback.
  if (!fill_) {
    fill_ = std::make_unique<db::Table>(&connection_, QStringLiteral("PSMAPCODE"));
    // The table is ordered by category, QZCODE and then SEQNO. This way FindKey({category, code})
    // lands on the row of that code with the lowest SEQNO.
    fill_->setIndexFieldNames(QString::fromLatin1(kByQzCode));
    // Descriptions of the payroll side may be longer than the mapping's columns, which keep
    // what fits of them.
    fill_->setTruncateText(true);
    // This is the same rule as for the grid's new rows. addMapping also sets CATEGORY explicitly
    // after each Append.
    fill_->OnNewRecord = [this](db::Dataset& row) { row.FieldByName(QStringLiteral("CATEGORY")).SetAsString(CategoryCode()); };
    fill_->Open();
  }
  return *fill_;
}

void CodeMappingSetup::FillPayItems() {
  // Only the allowances of the host's payroll year are read; the year is passed as its decimal
  // text.
  db::Query allowances(&connection_, QStringLiteral("SELECT ALLOW_CODE,\"DESC\",\"YEAR\"  FROM ALLOWNCE\nWHERE \"YEAR\" =:YEAR"));
  allowances.ParamByName(QStringLiteral("YEAR"), QString::number(payYear_));
  allowances.Open();
  // Each allowance of the year gets a mapping row, and the fixed pay items follow it on every
  // fill.
  for (allowances.First(); !allowances.Eof(); allowances.Next())
    AddPayItemMapping(allowances.FieldByName(QStringLiteral("allow_Code")).AsString(),
                      allowances.FieldByName(QStringLiteral("desc")).AsString());
  // These pay items have no allowance row. If one of their codes matches an allowance code,
  // addMapping finds the row already written and only fills its empty descriptions.
  static const std::pair<const char*, const char*> fixed[] = {
      {"BASIC", "Basic Salary"},     {"TOTAL_NPL", "Total NPL"},       {"OTAMT", "Total Overtime"},
      {"SHIFTAMT", "Total Shift"},   {"RESTAMT", "Total Restday"},     {"CPFEMPER", "Employer CPF"},
      {"CPFEMPEE", "Employee CPF"},  {"SDF", "SDF"},                   {"FWL", "FWL"}};
  for (const auto& [code, desc] : fixed) AddPayItemMapping(QString::fromLatin1(code), QString::fromLatin1(desc));
}

void CodeMappingSetup::FillLevyClasses() {
  // Only the levy classes of the payroll year are read. The class becomes the mapping code under
  // category LVY.
  db::Query levies(&connection_, QStringLiteral("SELECT * FROM FW_LEVY\nWHERE \"YEAR\" =:YEAR"));
  levies.ParamByName(QStringLiteral("YEAR"), QString::number(payYear_));
  levies.Open();
  for (levies.First(); !levies.Eof(); levies.Next()) {
    QString desc = levies.FieldByName(QStringLiteral("DESC")).AsString();
    const QString max = levies.FieldByName(QStringLiteral("MAX_PER_MTH")).AsString();
    // A monthly maximum is appended to the description. For example, DESC "Class A" with
    // MAX_PER_MTH "300" gives "Class A $ 300"; an empty maximum leaves DESC as it is.
    if (!max.isEmpty()) desc += QStringLiteral(" $ ") + max;
    AddLevyMapping(QStringLiteral("LVY"), levies.FieldByName(QStringLiteral("CLASS")).AsString(), desc);
  }
}

void CodeMappingSetup::FillCategoryCodes() {
  const QString category = CategoryCode();
  // WKT reads no table. Its three fixed work types, 0, 1 and 2, are mapped instead.
  if (category == u"WKT") {
    AddCodeMapping(category, QStringLiteral("0"), QStringLiteral("Normal"));
    AddCodeMapping(category, QStringLiteral("1"), QStringLiteral("Casual"));
    AddCodeMapping(category, QStringLiteral("2"), QStringLiteral("Contract"));
    return;
  }
  // Every other category takes its codes from the CODE rows of the same category code. A category
  // with no CODE rows adds nothing.
  db::Query codes(&connection_, QStringLiteral("SELECT CODE,CATEGORY,\"DESC\" FROM CODE\nWHERE CATEGORY=:CATEGORY"));
  codes.ParamByName(QStringLiteral("CATEGORY"), category);
  codes.Open();
  for (codes.First(); !codes.Eof(); codes.Next())
    AddCodeMapping(category, codes.FieldByName(QStringLiteral("CODE")).AsString(), codes.FieldByName(QStringLiteral("DESC")).AsString());
}

void CodeMappingSetup::AddPayItemMapping(const QString& code, const QString& desc) {
  // For pay items, the descriptions fill only empty fields, and PSCODE is left to the user.
  addMapping(QStringLiteral("PAY"), code, desc, false, false);
}

void CodeMappingSetup::AddLevyMapping(const QString& category, const QString& code, const QString& desc) {
  // The payroll description follows FW_LEVY; the hub's description is the user's, as in every
  // other category.
  addMapping(category, code, desc, true, false);
}

void CodeMappingSetup::AddCodeMapping(const QString& category, const QString& code, const QString& desc) {
  // Only WKT also copies the description into an empty PSCODE. For example, code "1" gets PSCODE
  // "Casual" when none has been typed.
  addMapping(category, code, desc, false, category == u"WKT");
}

void CodeMappingSetup::addMapping(const QString& category, const QString& code, const QString& desc, bool alwaysQzDesc,
                                  bool pscodeFromDesc) {
  // A new (category, code) pair is appended; a known pair edits its first row. Either way the row
  // is posted before returning, so a later FindKey in the same fill finds it.
  db::Table& t = fillTable();
  // The first row of the code (the lowest SEQNO); the others of the same code are left alone.
  if (t.FindKey({category, code})) {
    t.Edit();
  } else {
    t.Append();
    t.FieldByName(QStringLiteral("CATEGORY")).SetAsString(category);
    t.FieldByName(QStringLiteral("QZCODE")).SetAsString(code);
  }
  auto setWhenEmpty = [&](const char* field) {
    db::Field& f = t.FieldByName(QString::fromLatin1(field));
    // A description goes only into an empty field, so text the user typed survives every refill.
    if (f.AsString().isEmpty()) f.SetAsString(desc);
  };
  // With alwaysQzDesc (levy classes), QZDESC is overwritten on each fill and so follows the source
  // description, including a changed maximum.
  if (alwaysQzDesc)
    t.FieldByName(QStringLiteral("QZDESC")).SetAsString(desc);
  else
    setWhenEmpty("QZDESC");
  setWhenEmpty("PSDESC");
  if (pscodeFromDesc) setWhenEmpty("PSCODE");
  t.Post();
}

// ---------------------------------------------------------------------------------------------
// The report

report::Report CodeMappingSetup::CodeMappingReport() {
  using report::Align;
  using report::Font;
  using report::Line;
  using report::Text;
  report::Report r;
  r.pageSize = QPageSize(QPageSize::Letter);
  r.orientation = QPageLayout::Portrait;
  r.marginsMm = QMarginsF(6.35, 6.35, 6.35, 6.35);
  r.documentTitle = QStringLiteral("Code Mapping Report");
  const QString serif = QStringLiteral("Times New Roman");
  const Font title{serif, 20, true, true};
  const Font small{serif, 9, true, true};
  const QDateTime now = QDateTime::currentDateTime();
  // The print stamp is the date in the program's date format, then the time, for example "<date>
  // 14:05:09".
  const QString printed = DateToStr(now.date()) + now.toString(QStringLiteral(" HH:mm:ss"));
  Line top;
  top.texts = {Text{QStringLiteral("Code Mapping Report"), title, Align::Left, 0, 120},
               Text{QString(), small, Align::Right, 120, 83.2, true}};
  Line when;
  when.texts = {Text{printed, small, Align::Right, 120, 83.2}};
  r.title = {top, when};
  r.headingFont = Font{serif, 10, true, true};
  r.detailFont = Font{QStringLiteral("Arial"), 8, false, false};
  // Each column gives its field, width, alignment, a flag and its left edge. For example, PSCODE
  // starts at 23.5 and is 27.5 wide, so it ends at 51, before PSDESC at 52.4.
  r.columns = {{QStringLiteral("CATEGORY"), 20.9, Align::Left, false, 1.3},  {QStringLiteral("PSCODE"), 27.5, Align::Left, false, 23.5},
               {QStringLiteral("PSDESC"), 48.2, Align::Left, false, 52.4},   {QStringLiteral("QZCODE"), 27.5, Align::Left, false, 101.9},
               {QStringLiteral("QZDESC"), 52.7, Align::Left, false, 130.7},  {QStringLiteral("SEQNO"), 15.6, Align::Right, false, 184.7}};
  r.fitColumnsToCaptions();
  r.pageHeader = {r.headingLine(), Line::rule(QColor(0, 0, 128))};
  // The lambda captures only the connection, not this, and runs when the report is printed. The
  // connection must therefore outlive the returned report.
  db::Connection* connection = &connection_;
  r.source = [connection](report::Report::Sink& sink) {
    // A fresh table is read in PSCODE order. It covers every category of PSMAPCODE, not only the
    // one the grid shows.
    db::Table rows(connection, QStringLiteral("PSMAPCODE"));
    rows.setIndexFieldNames(QString::fromLatin1(kByPsCode));
    rows.Open();
    QString category;
    bool first = true;
    auto text = [&](const char* f) { return rows.FieldByName(QString::fromLatin1(f)).AsString(); };
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const QString c = text("CATEGORY");
      // first makes the opening row start a group even when its CATEGORY is empty, which would
      // otherwise equal the empty initial category.
      if (first || c != category) {
        sink.group({}, {}, true);  // each category on a page of its own
        category = c;
        first = false;
      }
      sink.row({c, text("PSCODE"), text("PSDESC"), text("QZCODE"), text("QZDESC"), text("SEQNO")});
    }
  };
  return r;
}

}  // namespace vh::setup
