// The family import: members from a family file's rows (through the text reader too) and from the
// member groups of an employee row, with their code mapping, dates, keys and error rows.
#include <gtest/gtest.h>

#include "import/ScreenFixture.h"

#include "support/DbRows.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/CoreErrors.h"
#include "core/ServerMod.h"
#include "import/kinds/FamilyImport.h"
#include "import/session/ImportSession.h"
#include "import/SwitchFixtures.h"
#include "import/session/TemplateRows.h"

namespace {

using Lines = std::vector<std::string>;

// One template column: field name, value, mapping category, date format.
struct Col {
  // An empty format makes tpl() type the column "A"; any format makes it a date column "D" that is
  // read with that format.
  QString field, value, category = QString(), format = QString();
};

// Before each test, employee E1 is stored, REL maps SON to CHILD, SEX maps Male to M, and the
// session's family file is family.csv, the name that error rows end with.
class FamilyImportTest : public vhtest::ImportScreenTest {
 protected:

  void SetUp() override {
    ImportScreenTest::SetUp();
    connectDatabase();
    createScreen();
    // Importer calls given no file name of their own report under this name, as in "Filename :
    // family.csv".
    session->State.Files.Family = QStringLiteral("family.csv");
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E1', 'ANN LEE')");
    // Member rows with RELATIONSHIP SON or SEX Male go through these mappings; any other code is
    // stored as received and reported.
    exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE) VALUES ('REL', 'SON', 'Son', 'CHILD')");
    exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE) VALUES ('SEX', 'Male', 'Man', 'M')");
  }

  Lines rows(const QString& sql) {
    return vhtest::queryLines(conn(), sql);
  }
  // Ordering by rowid keeps error rows in the order they were written, so tests can compare whole
  // lists, repeated messages included.
  Lines errorRows() { return rows(QStringLiteral("SELECT MSG FROM ERRORLOG ORDER BY rowid")); }
  Lines family() {
    // The order is employee, then identity number, then name, so members with an empty
    // IC_PASSPORT_NUM still come out in a fixed order by name.
    return rows(QStringLiteral("SELECT EMP_CODE, IC_PASSPORT_NUM, NAME, RELATIONSHIP, SEX, BIRTH_DATE, CITI_DESC FROM FAMILY "
                               "ORDER BY EMP_CODE, IC_PASSPORT_NUM, NAME"));
  }

  // The template of a family file holding one row.
  vh::TemplateRows tpl(const std::vector<Col>& cols, const QString& kind = QStringLiteral("FAMILY")) {
    std::vector<vh::TemplateRow> rows;
    double seq = 1;
    for (const Col& c : cols) {
      vh::TemplateRow r;
      r.Section = kind;
      // Sequence numbers count from 1 in the order the columns are given, matching their order in
      // the template.
      r.SeqNo = seq++;
      r.FieldName = c.field;
      r.Value = c.value;
      r.Category = c.category;
      r.Format = c.format;
      r.Type = c.format.isEmpty() ? QStringLiteral("A") : QStringLiteral("D");
      rows.push_back(r);
    }
    vh::TemplateRows t;
    // The rows are stored under the kind's section; "EMPLOYEE" is passed for the member group of
    // an employee row.
    t.setRows(kind, rows);
    return t;
  }
  // By default the member is a male son born on "2015-06-01", which is read as YYYY-MM-DD and
  // shown by the query as 01/06/2015.
  vh::TemplateRows member(const QString& empNo, const QString& ic, const QString& name, const QString& rel = "SON",
                          const QString& sex = "Male", const QString& birth = "2015-06-01") {
    // RELATIONSHIP and SEX carry the categories REL and SEX, so they go through the mappings from
    // SetUp; CITI_DESC is always LOCAL.
    return tpl({{"EMP_NO", empNo, "", ""}, {"NAME", name, "", ""}, {"IC_PASSPORT_NUM", ic, "", ""},
                {"RELATIONSHIP", rel, "REL", ""}, {"SEX", sex, "SEX", ""}, {"BIRTH_DATE", birth, "", "YYYY-MM-DD"},
                {"CITI_DESC", "LOCAL", "", ""}});
  }
};

// Both imports share IC S111, so the second one rewrites the first member instead of adding
// another.
TEST_F(FamilyImportTest, AMemberIsAddedAndThenUpdatedByHisIdentityNumber) {
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "S111", "Tom"));
  EXPECT_EQ(family(), (Lines{"E1|S111|Tom|CHILD|M|01/06/2015|LOCAL"}));
  // The empty birth date clears the stored one.
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "S111", "Tommy", "SON", "Male", ""));
  EXPECT_EQ(family(), (Lines{"E1|S111|Tommy|CHILD|M||LOCAL"}));  // an empty dated cell stores no date
  EXPECT_TRUE(errorRows().empty());
}

TEST_F(FamilyImportTest, MembersWithoutIdentityNumbersAreToldApartByName) {
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "", "Amy"));
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "", "Ben"));
  // With no identity number, the name picks the member: this second Ben only changes Ben's birth
  // date, and no third row is added.
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "", "Ben", "SON", "Male", "2016-01-02"));  // Ben again: updated
  EXPECT_EQ(family(), (Lines{"E1||Amy|CHILD|M|01/06/2015|LOCAL", "E1||Ben|CHILD|M|02/01/2016|LOCAL"}));
}

TEST_F(FamilyImportTest, AMemberOfAnUnknownEmployeeIsAnErrorRowAndNothingIsWritten) {
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E9", "S222", "Zed"));
  EXPECT_TRUE(family().empty());
  EXPECT_EQ(errorRows(), (Lines{"Employee# E9 not existed! Filename : family.csv"}));
}

TEST_F(FamilyImportTest, TheValidationPassAndEmptyMembersWriteNothing) {
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Validate, member("E1", "S111", "Tom"));
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "", ""));
  // E9 is unknown, but this member has neither an identity number nor a name, so it is skipped
  // before the employee is looked up.
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E9", "", ""));  // not even an error row
  EXPECT_TRUE(family().empty());
  EXPECT_TRUE(errorRows().empty());
}

TEST_F(FamilyImportTest, AnUnmappedCodeIsStoredAsReceivedAndReportedWithTheFileName) {
  // NEPHEW has no REL mapping.
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "S111", "Tom", "NEPHEW"));
  EXPECT_EQ(family(), (Lines{"E1|S111|Tom|NEPHEW|M|01/06/2015|LOCAL"}));
  // Once while the row is read and once more by the template copy.
  const std::string msg = "Employee# E1 Category REL Error 1001. Undefined mapped code : NEPHEW Filename : family.csv";
  EXPECT_EQ(errorRows(), (Lines{msg, msg}));
}

TEST_F(FamilyImportTest, ATemplateWithoutAColumnLeavesItAsStoredOnAnExistingMember) {
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "S111", "Tom"));
  exec("UPDATE FAMILY SET CITIZENSHIP = 'SG', DATE_OF_MARRIAGE = '2040-01-01'");
  // This template has no RELATIONSHIP, SEX, BIRTH_DATE, CITI_DESC or CITIZENSHIP columns, so the
  // stored member keeps those values and only NAME changes.
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, tpl({{"EMP_NO", "E1"}, {"IC_PASSPORT_NUM", "S111"}, {"NAME", "Thomas"}}));
  EXPECT_EQ(family(), (Lines{"E1|S111|Thomas|CHILD|M|01/06/2015|LOCAL"}));
  EXPECT_EQ(rows("SELECT CITIZENSHIP, DATE_OF_MARRIAGE FROM FAMILY"), (Lines{"SG|01/01/2040"}));
  // A column the template names is written, an empty cell clearing it.
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, tpl({{"EMP_NO", "E1"}, {"IC_PASSPORT_NUM", "S111"}, {"SEX", ""}, {"CITIZENSHIP", "MY"}}));
  EXPECT_EQ(family(), (Lines{"E1|S111|Thomas|CHILD||01/06/2015|LOCAL"}));
  EXPECT_EQ(rows("SELECT CITIZENSHIP FROM FAMILY"), (Lines{"MY"}));
}

TEST_F(FamilyImportTest, AMemberGroupBelongsToTheEmployeeOfTheRowBeingImported) {
  // The group's own EMP_NO row may hold another employee's number; the caller's number counts, and
  // the employee need not be stored yet (his record is still pending).
  vh::TemplateRows group = tpl({{"EMP_NO", "STALE"}, {"NAME", "Eve"}, {"IC_PASSPORT_NUM", "S333"}, {"RELATIONSHIP", "X", "REL"}},
                               "EMPLOYEE");
  // The caller's employee number E2 and file name employee.csv take the place of the group's
  // EMP_NO "STALE" and the session's family file, even though E2 is not in EMPLOYEE.
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, group, "E2", "employee.csv");
  // X has no REL mapping, so it is stored as given; the group names no SEX, BIRTH_DATE or
  // CITI_DESC, so these stay empty.
  EXPECT_EQ(family(), (Lines{"E2|S333|Eve|X|||"}));
  const std::string msg = "Employee# E2 Category REL Error 1001. Undefined mapped code : X Filename : employee.csv";
  EXPECT_EQ(errorRows(), (Lines{msg, msg}));
}

TEST_F(FamilyImportTest, AFailedMemberLeavesNothingButItsErrorRows) {
  // The failure names the field and the value; the reader makes it the row's error row.
  try {
    // NIECE is unmapped, which writes two error rows; after that, month 13 of "2015-13-45" fails
    // the date and the call throws.
    vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "S111", "Tom", "NIECE", "Male", "2015-13-45"));
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(" FIELD : BIRTH_DATE Value : 2015-13-45")) << e.what();
  }
  EXPECT_TRUE(family().empty());
  EXPECT_EQ(errorRows().size(), 2u);  // the mapping's rows survive the rollback
  // The screen goes on with the next member.
  vh::FamilyImporter(*session).ImportFamilyRow(vh::ImportPass::Import, member("E1", "S444", "Sam"));
  // Only Sam is stored, because the failed Tom left no row behind.
  EXPECT_EQ(family().size(), 1u);
}

// A name matches only as a whole entry of the ';'-separated key list and only in the same case:
// "emp_code", a part of a name, and the list text itself are all rejected.
TEST(FamilyKeys, OnlyWholeKeyColumnNamesArePassedOver) {
  for (const char* f : {"EMP_CODE", "IC_PASSPORT_NUM"}) EXPECT_TRUE(vh::IsFamilyKeyField(f, vh::kFamilyKeyList)) << f;
  for (const char* f : {"CODE", "EMP", "PASSPORT", "EMP_CODE;IC_PASSPORT_NUM", "emp_code", "NAME", "SEX", "BIRTH_DATE", ""})
    EXPECT_FALSE(vh::IsFamilyKeyField(f, vh::kFamilyKeyList)) << f;
  // Within another key list too: "NAME_2" and "XNAME" are not the column "NAME".
  for (const char* f : {"NAME_2", "XNAME", "NAM"}) EXPECT_FALSE(vh::IsFamilyKeyField(f, "EMP_CODE;NAME")) << f;
  EXPECT_TRUE(vh::IsFamilyKeyField("NAME", "EMP_CODE;NAME"));
}

TEST_F(FamilyImportTest, AFamilyFileIsImportedThroughTheTextReader) {
  int seq = 1;
  // Six template columns of section FAMILY are added; only BIRTH_DATE has a format, so only it is
  // typed D, and it is read as DD/MM/YYYY.
  for (const auto& [field, category, format] :
       std::vector<std::tuple<QString, QString, QString>>{{"EMP_NO", "", ""}, {"NAME", "", ""}, {"IC_PASSPORT_NUM", "", ""},
                                                          {"RELATIONSHIP", "REL", ""}, {"SEX", "", ""},
                                                          {"BIRTH_DATE", "", "DD/MM/YYYY"}})
    conn().execSql(QStringLiteral("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, CATEGORY, DATABASE, FORMAT) "
                                  "VALUES ('FAMILY', :S, :F, :T, :C, 'FAMILY', :FMT)"),
                   {{"S", seq++}, {"F", field}, {"T", format.isEmpty() ? "A" : "D"}, {"C", category}, {"FMT", format}});
  // This mapping is for the fixture's spouse row, which is stored as SPOU.
  exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('REL', 'SPOUSE', 'SPOU')");
  const QString file = QStringLiteral(VH_SOURCE_DIR) + "/tests/import/fixtures/family/family.csv";
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  // The full path is set here, so error rows name the file as it was read.
  session->State.Files.Family = file;
  // Only the import pass is run, and the test expects the read to return 4 for this fixture.
  EXPECT_EQ(session->ReadTextFile("FAMILY", vh::ImportPass::Import, file), 4);
  EXPECT_EQ(family(), (Lines{"E1||Amy|CHILD|F|03/04/2012|", "E1||Ben|CHILD|M|05/06/2014|", "E1|S7654321D|Kim Lee|SPOU|F||"}));
  // The text reader puts the line number before the file name.
  EXPECT_EQ(errorRows(), (Lines{"Employee# E7 not existed! LINE : 5 Filename : " + file.toStdString()}));
}

}  // namespace
