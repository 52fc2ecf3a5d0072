// The switch and template screens' logic: the rows they show, the defaults of a new row, the
// checks before a post, the field drop-down and closing with a half-filled row.
#include "menu/setup/Categories.h"
#include "menu/setup/ParameterSetup.h"
#include "menu/setup/TemplateSetup.h"
#include "SetupFixture.h"

using namespace vh;
using namespace vh::setup;

namespace {

// Builds one "caption:width" string per column, such as "KEY:16" for a 16-character KEY column, so
// that one comparison checks the captions, their order and their widths together.
QStringList captions(const grid::DatasetModel& m) {
  QStringList out;
  for (int c = 0; c < m.columnCount(); ++c) out << m.headerData(c, Qt::Horizontal).toString() + ":" + QString::number(m.columns()[c].widthChars);
  return out;
}

}  // namespace

// Seeds two switches under INTERFAC and one row under GLPARA that reuses the key ENTLV, so the
// tests can tell a clash within one code apart from the same key under another code.
class ParameterScreen : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    sql("INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', 'ENTLV', 'Leave', 'YES'), "
        "('INTERFAC', 'AUTO', 'Run', 'YES'), ('GLPARA', 'ENTLV', 'other code', 'NO')");
  }
  // Writes the value into each column whose field matches. A field with no column writes nothing
  // and still passes. A refused setData fails the test with the model's last error, and the ASSERT
  // leaves only this helper.
  void setCell(int row, const char* field, const QString& value) {
    auto& m = screen.AdsQuery1;
    for (int c = 0; c < m.columnCount(); ++c)
      if (m.columns()[c].field == field) ASSERT_TRUE(m.setData(m.index(row, c), value)) << m.lastError().toStdString();
  }
  ParameterSetup screen{conn};
};

// Only the two INTERFAC rows are shown, in key order: AUTO comes before ENTLV.
TEST_F(ParameterScreen, ShowsTheSwitchesOnlyAndANewRowIsASwitch) {
  screen.FormShow();
  auto& m = screen.AdsQuery1;
  EXPECT_EQ(captions(m), (QStringList{"KEY:16", "DESC:30", "PARAMETER:80"}));
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.text(0, "KEY"), "AUTO");
  EXPECT_EQ(m.text(1, "KEY"), "ENTLV");
  // Row 2 is one past the two shown rows, so the new row is appended.
  ASSERT_TRUE(m.insertRow(2));
  EXPECT_EQ(m.text(2, "CODE"), "INTERFAC");  // before anything is typed
  setCell(2, "KEY", "HEADER");
  setCell(2, "PARAMETER", "YES");
  ASSERT_TRUE(m.post()) << m.lastError().toStdString();
  // The stored row takes its CODE from the new row's default, and its ID and FLAG stay empty.
  EXPECT_EQ(rows("SELECT CODE, ID, \"KEY\", PARAMETER, FLAG FROM PSPARA WHERE \"KEY\"='HEADER'"), QStringList{"INTERFAC||HEADER|YES|"});
}

TEST_F(ParameterScreen, ASecondRowOfASwitchIsRefused) {
  screen.FormShow();
  auto& m = screen.AdsQuery1;
  // A new row, and an existing row renamed, onto a key in use; the other code's key is no clash.
  ASSERT_TRUE(m.insertRow(0));
  setCell(0, "KEY", "ENTLV");
  // The refusal names the clash as code/key, and it leaves the row in edit, so cancel is needed
  // before the next edit.
  EXPECT_FALSE(m.post());
  EXPECT_TRUE(m.lastError().contains("INTERFAC/ENTLV")) << m.lastError().toStdString();
  EXPECT_TRUE(m.editing());
  m.cancel();
  // The cancel dropped the inserted row, so row 0 is AUTO again.
  setCell(0, "KEY", "ENTLV");  // AUTO renamed
  EXPECT_FALSE(m.post());
  m.cancel();
  // A key in use only under another code, and an edit that keeps the key, are stored.
  sql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'ENTLV', 'NO')");  // an old duplicate
  // Re-reads the rows, which are now AUTO, ENTLV and ENTLV, so row 1 is an ENTLV row whose key
  // stays the same.
  screen.FormShow();
  setCell(1, "PARAMETER", "NO");
  EXPECT_TRUE(m.post()) << m.lastError().toStdString();
  // Three rows: AUTO and the two ENTLV rows. None of the refused rows reached the table.
  EXPECT_EQ(rows("SELECT count(*) FROM PSPARA WHERE CODE='INTERFAC'"), QStringList{"3"});
}

TEST_F(ParameterScreen, ClosingWithAHalfFilledRowAsksAndStoresIt) {
  screen.FormShow();
  ASSERT_TRUE(screen.AdsQuery1.insertRow(0));
  setCell(0, "KEY", "PAUSE");
  // The user's answer to the question asked on close. Exactly one question is expected, and the
  // half-filled row is stored with its default code.
  answer = true;
  EXPECT_TRUE(screen.FormClose());
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(rows("SELECT CODE FROM PSPARA WHERE \"KEY\"='PAUSE'"), QStringList{"INTERFAC"});
}

// ---------------------------------------------------------------------------------------------

class TemplateScreen : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    // Row 4 names its table in lower case and row 3 names EMPMISC. The FAMILY row sorts last,
    // which lets the drop-down and order checks pick rows by index.
    sql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", \"TYPE\", \"SIZE\", CATEGORY, \"DATABASE\") VALUES "
        "('EMPLOYEE', 1, 'EMP_NO', 'A', 12, '', 'EMPLOYEE'), ('EMPLOYEE', 2, 'DEPARTMENT_CODE', 'A', 8, 'DEP', 'EMPLOYEE'), "
        "('EMPLOYEE', 3, 'BANK_ID2', 'A', 8, '', 'EMPLOYEE'), ('EMPLOYEE', 4, 'CHAR1', 'A', 8, '', 'EMPMISC'), "
        "('EMPLOYEE', 5, 'X', 'A', 8, '', 'employee'), ('FAMILY', 1, 'NAME', 'A', 80, '', 'FAMILY')");
  }
  // Returns -1 when no column has the field.
  int column(const char* field) {
    const auto& cols = screen.AdsQuery1.columns();
    for (int c = 0; c < static_cast<int>(cols.size()); ++c)
      if (cols[c].field == field) return c;
    return -1;
  }
  bool setCell(int row, const char* field, const QString& value) {
    auto& m = screen.AdsQuery1;
    return m.setData(m.index(row, column(field)), value);
  }
  // The table's column names in the order tableInfo gives them. The screen's field lists are
  // compared against this list.
  QStringList columnsOf(const char* table) {
    QStringList out;
    const auto info = conn.tableInfo(table);
    for (const auto& c : info->columns) out << c.name;
    return out;
  }
  TemplateSetup screen{conn};
};

TEST_F(TemplateScreen, TheImportKindShowsItsColumnsAndOffersEmployeeFieldsFromTheSchema) {
  screen.FormShow();
  EXPECT_EQ(captions(screen.AdsQuery1),
            (QStringList{"SECTION:20", "SEQ_NO:7", "Field Name:40", "Type:4", "Size:5", "VALUE:29", "CATEGORY:40", "DATABASE:20",
                         "MAPFIELD:40", "MAPFIELD2:20", "BOOL:5", "HRMS_FIELD:50", "EXCEL_COL:10"}));
  // The field list offered is EMPLOYEE's columns as the schema reports them.
  EXPECT_EQ(screen.FieldList, columnsOf("EMPLOYEE"));
  EXPECT_EQ(screen.AdsQuery1.rowCount(), 6);
  EXPECT_EQ(screen.AdsQuery1.text(5, "SECTION"), "FAMILY");  // in SECTION;SEQ_NO order
  // The category column shows the category's text and stores its code.
  const QModelIndex dep = screen.AdsQuery1.index(1, column("CATEGORY"));
  // The same cell answers with the category's text for display and with its code for editing.
  EXPECT_EQ(dep.data(Qt::DisplayRole).toString(), "Department Code");
  EXPECT_EQ(dep.data(Qt::EditRole).toString(), "DEP");
}

TEST_F(TemplateScreen, TheFieldDropDownFollowsTheRowsTargetTableExactlyAsWritten) {
  screen.FormShow();
  struct Case {
    int row;
    QStringList expected;
  } cases[] = {
      {0, columnsOf("EMPLOYEE")}, {3, columnsOf("EMPMISC")}, {4, {}} /* "employee" */, {5, {}} /* FAMILY */,
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(screen.wwDBComboBoxFIELDDropDown(c.row), c.expected);
  }
  // setCell puts row 5 in edit, and the drop-down then follows the unposted DATABASE value.
  ASSERT_TRUE(setCell(5, "DATABASE", "EDUCATE"));  // the row in edit: its edited table counts
  EXPECT_EQ(screen.wwDBComboBoxFIELDDropDown(5), columnsOf("EDUCATE"));
}

TEST_F(TemplateScreen, ARowTheImportCouldNotReadIsRefusedOrConfirmed) {
  screen.FormShow();
  auto& m = screen.AdsQuery1;
  struct Case {
    const char* what;
    int row;
    const char* field;
    const char* value;
    bool answer;
    bool stored;
    int questions;
  } cases[] = {
      {"a table the database lacks", 0, "DATABASE", "EMPLOYE", true, false, 0},
      {"a field its table lacks, not confirmed", 0, "Field Name", "EMP_NUMBER", false, false, 1},
      {"a field its table lacks, confirmed", 0, "Field Name", "BANK_ID3", true, true, 1},
      {"a field of the table", 1, "Field Name", "EMP_NAME", true, true, 0},
      {"an old row edited elsewhere", 2, "HRMS_FIELD", "Second bank", true, true, 0},
  };
  // Each case starts with no recorded questions and its own answer. A refused post must name the
  // rejected value and keep the row in edit, and the cancel returns the row to its stored state
  // before the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    answer = c.answer;
    ASSERT_TRUE(setCell(c.row, c.field, c.value));
    EXPECT_EQ(m.post(), c.stored) << m.lastError().toStdString();
    EXPECT_EQ(boxes.size(), c.questions);
    if (!c.stored) {
      EXPECT_TRUE(m.lastError().contains(c.value)) << m.lastError().toStdString();
      EXPECT_TRUE(m.editing());
      m.cancel();
    }
  }
  // By SEQ_NO: row 0 holds the confirmed BANK_ID3, row 1 holds EMP_NAME, and row 2 keeps BANK_ID2
  // because only its HRMS_FIELD changed.
  EXPECT_EQ(rows("SELECT \"Field Name\" FROM IMPORT WHERE SECTION='EMPLOYEE' ORDER BY SEQ_NO").mid(0, 3),
            (QStringList{"BANK_ID3", "EMP_NAME", "BANK_ID2"}));
}

TEST_F(TemplateScreen, TheExportKindShowsTheCodeMapByLayout) {
  screen.TemplateKind = "EXPORT";
  screen.ExportLayout = "RZ";
  screen.FormShow();
  // With the RZ layout every column of PSINTERFACE is shown.
  EXPECT_EQ(screen.AdsQuery1.columnCount(), static_cast<int>(conn.tableInfo("PSINTERFACE")->columns.size()));
  EXPECT_EQ(screen.AdsQuery1.source().table, "PSINTERFACE");
  screen.ExportLayout = "QUENBY";
  // FormShow again after the layout changes, which re-reads with the QUENBY layout's three
  // columns.
  screen.FormShow();
  EXPECT_EQ(captions(screen.AdsQuery1), (QStringList{"QZCODE:10", "PSCODE:10", "UNIT_VALUES:10"}));
}

TEST(SetupCategories, TheTwoListsInTheirOrder) {
  const auto& mapping = MappingCategories();
  // The mapping list has 46 entries. RFD appears both at index 2 and at the end, and the text at
  // index 35 keeps its trailing space.
  ASSERT_EQ(mapping.size(), 46u);
  EXPECT_EQ(mapping.front().value, "BRH");
  EXPECT_EQ(mapping[2].value, "RFD");
  EXPECT_EQ(mapping.back().text, "CommFund");
  EXPECT_EQ(mapping.back().value, "RFD");
  EXPECT_EQ(mapping[35].text, "Semi-Monthly ");
  const auto& tmpl = TemplateCategories();
  // The template list has 47 entries and no PAY code, with COU right after HDW and MAJ right after
  // LVY.
  ASSERT_EQ(tmpl.size(), 47u);
  QStringList codes;
  for (const auto& c : tmpl) codes << c.value;
  EXPECT_FALSE(codes.contains("PAY"));
  EXPECT_EQ(codes.indexOf("COU"), codes.indexOf("HDW") + 1);
  EXPECT_EQ(codes.indexOf("MAJ"), codes.indexOf("LVY") + 1);
}
