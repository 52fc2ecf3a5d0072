// The code-mapping screen's logic: the category's rows, the fill from the payroll side (codes,
// worker types, levy classes, pay items) in one unit of work, delete, and the report.
#include <QProcess>
#include <QStandardPaths>

#include "core/FormatSettings.h"
#include "menu/setup/Categories.h"
#include "menu/setup/CodeMappingSetup.h"
#include "SetupFixture.h"

using namespace vh;
using namespace vh::setup;

namespace {

// The category's position in MappingCategories(), which is the index the combo box close-up takes;
// -1 when no category has that text.
int categoryIndex(const char* text) {
  const auto& list = MappingCategories();
  for (int i = 0; i < static_cast<int>(list.size()); ++i)
    if (list[i].text == text) return i;
  return -1;
}

}  // namespace

// Seeds two departments and a branch, plus two DEP mappings of FINANCE (SEQNO 2 and 5) and one BRH
// mapping, so every fill meets rows the user already has.
class CodeMappingScreen : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    sql("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('DEP', 'FINANCE', 'Finance department'), "
        "('DEP', 'OPERATNS', 'Operations'), ('BRH', 'HQ', 'Head office')");
    sql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC, SEQNO) VALUES "
        "('DEP', 'FIN', 'typed by the user', 'FINANCE', '', 2), ('DEP', 'FIN2', '', 'FINANCE', '', 5), "
        "('BRH', 'H', 'Head', 'HQ', 'Head office', 1)");
  }
  // Ordered by QZCODE, then SEQNO, so FIN (2) comes before FIN2 (5); a row added by a fill has no
  // SEQNO and shows an empty last field.
  QStringList mapping(const QString& category) {
    return rows(QStringLiteral("SELECT PSCODE, PSDESC, QZCODE, QZDESC, SEQNO FROM PSMAPCODE WHERE CATEGORY='%1' ORDER BY QZCODE, SEQNO").arg(category));
  }
  // Year 2024 decides which FW_LEVY and ALLOWNCE rows a fill takes; the 2023 rows are left out.
  CodeMappingSetup screen{conn, 2024};
};

TEST_F(CodeMappingScreen, TheFirstCategoryIsShownWithoutAFill) {
  screen.FormShow();
  EXPECT_EQ(screen.CategoryCode(), "BRH");
  EXPECT_EQ(screen.AdsQueryCode.rowCount(), 1);
  EXPECT_EQ(screen.AdsQueryCode.source().indexFields, "CATEGORY;QZCODE;SEQNO");
  EXPECT_EQ(mapping("DEP").size(), 2);
  QStringList shown;
  for (int c = 0; c < screen.AdsQueryCode.columnCount(); ++c)
    shown << screen.AdsQueryCode.headerData(c, Qt::Horizontal).toString() + ":" + QString::number(screen.AdsQueryCode.columns()[c].widthChars);
  EXPECT_EQ(shown, (QStringList{"PSCODE:30", "PSDESC:50", "QZCODE:30", "QZDESC:30", "SEQNO:10", "MAPCODE1:30", "MAPCODE2:30", "MAPCODE3:30"}));
}

// The second pass must neither add a row nor overwrite one. Only FIN, the lowest SEQNO of FINANCE,
// gets the department's description, and OPERATNS arrives as a new row whose PSDESC is taken from
// CODE.
TEST_F(CodeMappingScreen, AFillAddsOneRowPerCodeOnceAndKeepsWhatTheUserTyped) {
  screen.FormShow();
  for (int pass = 0; pass < 2; ++pass) {  // the same category chosen twice
    ASSERT_TRUE(screen.wwDBComboBox1CloseUp(categoryIndex("Department Code"))) << screen.lastError().toStdString();
    EXPECT_EQ(mapping("DEP"), (QStringList{"FIN|typed by the user|FINANCE|Finance department|2",  // lowest SEQNO only
                                           "FIN2||FINANCE||5",
                                           "|Operations|OPERATNS|Operations|"}));
  }
  EXPECT_EQ(screen.AdsQueryCode.rowCount(), 3);
  // A new row of the grid belongs to the category chosen.
  ASSERT_TRUE(screen.AdsQueryCode.insertRow(0));
  EXPECT_EQ(screen.AdsQueryCode.text(0, "CATEGORY"), "DEP");
  screen.AdsQueryCode.cancel();
}

// Worker types are the three fixed values 0, 1 and 2. The levy fill takes only 2024 classes: L1's
// description joins DESC and MAX_PER_MTH into "Skilled $ 300", L2 with a NULL maximum stays
// "Basic", and the user's "my levy text" is kept.
TEST_F(CodeMappingScreen, WorkerTypesLevyClassesAndPayItems) {
  sql("INSERT INTO FW_LEVY (CLASS, \"DESC\", MAX_PER_MTH, \"YEAR\") VALUES ('L1', 'Skilled', 300, '2024'), "
      "('L2', 'Basic', NULL, '2024'), ('L9', 'Old year', 1, '2023')");
  sql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('LVY', 'S', 'my levy text', 'L1', 'stale')");
  sql("INSERT INTO ALLOWNCE (ALLOW_CODE, \"YEAR\", \"DESC\") VALUES ('TRNSPT', '2024', 'Transport'), ('OLD', '2023', 'Old')");
  screen.FormShow();
  ASSERT_TRUE(screen.wwDBComboBox1CloseUp(categoryIndex("Worker Type")));
  EXPECT_EQ(mapping("WKT"), (QStringList{"Normal|Normal|0|Normal|", "Casual|Casual|1|Casual|", "Contract|Contract|2|Contract|"}));
  ASSERT_TRUE(screen.wwDBComboBox1CloseUp(categoryIndex("Levy Scheme")));
  // The payroll description follows FW_LEVY; the user's hub description stays.
  EXPECT_EQ(mapping("LVY"), (QStringList{"S|my levy text|L1|Skilled $ 300|", "|Basic|L2|Basic|"}));
  ASSERT_TRUE(screen.wwDBComboBox1CloseUp(categoryIndex("Payitem")));
  // Only QZCODE is compared, sorted, because the order of the pay items is not what is checked;
  // TRNSPT is the one 2024 allowance, and OLD of 2023 is absent.
  QStringList codes;
  for (const QString& r : mapping("PAY")) codes << r.section('|', 2, 2);
  codes.sort();
  EXPECT_EQ(codes, (QStringList{"BASIC", "CPFEMPEE", "CPFEMPER", "FWL", "OTAMT", "RESTAMT", "SDF", "SHIFTAMT", "TOTAL_NPL", "TRNSPT"}));
  EXPECT_TRUE(mapping("PAY").contains("|Transport|TRNSPT|Transport|"));
  // "CommFund" fills the category of "Community Deduction Code".
  sql("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('RFD', 'CDAC', 'Fund')");
  ASSERT_TRUE(screen.wwDBComboBox1CloseUp(categoryIndex("CommFund")));
  EXPECT_EQ(mapping("RFD"), QStringList{"|Fund|CDAC|Fund|"});
}

// The trigger aborts the insert of BAD partway through the fill. FIN's QZDESC stays empty and no
// transaction is left open, which shows the whole fill was rolled back and not only its last row.
TEST_F(CodeMappingScreen, AFillThatFailsLeavesNothingOfIt) {
  sql("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('DEP', 'BAD', 'refused')");
  sql("CREATE TRIGGER refuse_bad BEFORE INSERT ON PSMAPCODE WHEN NEW.QZCODE = 'BAD' BEGIN SELECT RAISE(ABORT, 'no BAD codes'); END");
  screen.FormShow();
  EXPECT_FALSE(screen.wwDBComboBox1CloseUp(categoryIndex("Department Code")));
  EXPECT_TRUE(screen.lastError().contains("no BAD codes")) << screen.lastError().toStdString();
  EXPECT_EQ(mapping("DEP"), (QStringList{"FIN|typed by the user|FINANCE||2", "FIN2||FINANCE||5"}));
  EXPECT_FALSE(conn.inTransaction());
  EXPECT_EQ(screen.AdsQueryCode.rowCount(), 2);
}

// The responder returns answer, so the first call is refused after asking; the second deletes row
// 0, the only BRH row.
TEST_F(CodeMappingScreen, F4AsksBeforeDeleting) {
  screen.FormShow();
  answer = false;
  EXPECT_FALSE(screen.DeleteRecord(0));
  EXPECT_EQ(boxes, QStringList{"Delete Record?"});
  answer = true;
  EXPECT_TRUE(screen.DeleteRecord(0));
  EXPECT_TRUE(mapping("BRH").isEmpty());
}

// The format is restored before ASSERT_TRUE, so a failed write cannot leave the global format
// changed for later tests.
TEST_F(CodeMappingScreen, TheReportPrintsEachCategoryOnItsOwnPages) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  const QString pdf = dir.filePath("mapping.pdf");
  QString error;
  // The print date follows the short date format, also as the host sets it ("DD/MM/CCYY").
  const QString before = FormatSettings::global().shortDateFormat();
  FormatSettings::global().setShortDateFormat("DD/MM/CCYY");
  const bool written = screen.CodeMappingReport().writePdf(pdf, &error);
  FormatSettings::global().setShortDateFormat(before);
  ASSERT_TRUE(written) << error.toStdString();
  // simplified() collapses the layout's column gaps into single spaces, which is why the
  // expectations use one space between fields.
  auto page = [&](int n) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-f", QString::number(n), "-l", QString::number(n), pdf, "-"});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
  };
  const QString first = page(1), second = page(2);
  EXPECT_TRUE(first.contains("Code Mapping Report")) << first.toStdString();
  EXPECT_TRUE(first.contains("Page 1 of 2")) << first.toStdString();
  // "DD/MM/CCYY" set above is expected to print as dd/MM/yyyy.
  EXPECT_TRUE(first.contains(QDate::currentDate().toString("dd/MM/yyyy"))) << first.toStdString();
  // Every caption whole and apart from the next one.
  EXPECT_TRUE(first.contains("CATEGORY PSCODE PSDESC QZCODE QZDESC SEQNO")) << first.toStdString();
  EXPECT_TRUE(first.contains("BRH H Head HQ Head")) << first.toStdString();
  // BRH fills page 1 on its own; the DEP rows, with FINANCE, start on page 2.
  EXPECT_FALSE(first.contains("FINANCE"));
  EXPECT_TRUE(second.contains("DEP FIN typed by the user FINANCE 2")) << second.toStdString();
  EXPECT_TRUE(second.contains("PSDESC QZCODE")) << second.toStdString();  // the page header again
}
