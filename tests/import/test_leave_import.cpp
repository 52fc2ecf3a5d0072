// The leave records import: applications and their day rows (off days, leave years, approval
// status, partial cancellation, lookups by key and transaction id) and the rows it refuses.
#include <gtest/gtest.h>

#include "import/ScreenFixture.h"

#include <QFile>

#include "support/DbRows.h"

#include <memory>
#include <string>
#include <vector>

#include "import/kinds/LeaveRecordsImport.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

namespace {

using Lines = std::vector<std::string>;

struct Col {
  QString field, value, category = QString();
};

class LeaveImportTest : public vhtest::ImportScreenTest {
 protected:
  void SetUp() override {
    ImportScreenTest::SetUp();
    connectDatabase();
    createScreen();
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E1', 'ANN LEE')");
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('LEA', 'ANNU', 'ANNUAL LEAVE')");
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('LEA', 'SICK', 'SICK LEAVE')");
    // A leave year from April to March: financial year 2024 runs from 01/04/2024 to 31/03/2025.
    exec("INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE) VALUES ('2024', 'GEN', '2024-04-01', '2025-03-31')");
  }
  // The next rows come from another leave file (a row repeated within one file is refused).
  void newFile() { ++session->State.FileLoopId; }
  Lines rows(const QString& sql) { return vhtest::queryLines(conn(), sql); }
  Lines errors() { return rows(QStringLiteral("SELECT MSG FROM ERRORLOG ORDER BY rowid")); }
  Lines applications() {
    return rows(QStringLiteral("SELECT EMPCODE, LEAVE_CODE, START_DATE, END_DATE, \"DAY\", AMPM, APRROVED, STATUS, ID=CAST(AUTOINC AS TEXT) "
                               "FROM EMPLEAVE ORDER BY AUTOINC"));
  }
  Lines days(const char* where = "1=1") {
    return rows(QStringLiteral("SELECT LEAVE_CODE, \"DATE\", ID, \"YEAR\", \"MONTH\", PERIOD, \"DAY\", APPROVED, STATUS FROM LEAV_TRX WHERE ") +
                QString::fromLatin1(where) + QStringLiteral(" ORDER BY \"DATE\", ID"));
  }

  void row(const std::vector<Col>& cols) {
    std::vector<vh::TemplateRow> rs;
    double seq = 1;
    for (const Col& c : cols) {
      vh::TemplateRow r;
      r.Section = "EMPLEAVE";
      r.SeqNo = seq++;
      r.FieldName = c.field;
      r.Value = c.value;
      r.Category = c.category;
      r.Type = "A";
      rs.push_back(r);
    }
    auto t = std::make_shared<vh::TemplateRows>();
    t->setRows("EMPLEAVE", rs);
    session->State.wwTableImport = t;
    vh::LeaveRecordsImporter(*session).ImportLeaveRow(vh::ImportPass::Import);
  }
  void leave(const QString& code, const QString& start, const QString& end, const QString& day, const QString& status,
             const QString& transId = QString(), const QString& emp = "E1") {
    row({{"EMPCODE", emp}, {"LEAVE_CODE", code}, {"START_DATE", start}, {"END_DATE", end}, {"DAY", day},
         {"APRROVED", status}, {"TRANS_ID", transId}});
  }
  // A leave file as the hub sends it (a heading line, then one application a line), imported
  // through the text reader as a run imports it; the number of lines read.
  int leaveFile(const char* name, const QByteArray& text) {
    if (rows("SELECT COUNT(*) FROM IMPORT WHERE SECTION='EMPLEAVE'") == Lines{"0"}) {
      int seq = 1;
      for (const char* f : {"EMPCODE", "LEAVE_CODE", "START_DATE", "END_DATE", "DAY", "APRROVED", "TRANS_ID"})
        conn().execSql(QStringLiteral("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, DATABASE) VALUES ('EMPLEAVE', :S, "
                                      ":F, 'A', 'EMPLEAVE')"),
                       {{"S", seq++}, {"F", QString::fromLatin1(f)}});
    }
    const QString path = tmp.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("EMPCODE,LEAVE_CODE,START_DATE,END_DATE,DAY,APRROVED,TRANS_ID\n" + text);
    f.close();
    newFile();
    session->State.Files.Leave = path;
    return session->ReadTextFile("EMPLEAVE", vh::ImportPass::Import, path);
  }
};

TEST_F(LeaveImportTest, DaysSkipOffDaysAndCarryTheLeaveYearAndItsMonth) {
  // Friday 31/05/2024 to Monday 03/06/2024, three days; the weekend is off.
  exec("INSERT INTO EMP_CLD (EMP_NO, \"DATE\", WORKCODE) VALUES ('E1', '2024-06-01', 'O'), ('E1', '2024-06-02', 'O')");
  leave("ANNU", "31/05/2024", "03/06/2024", "3", "Y");
  for (auto& e : errors()) ADD_FAILURE() << e;
  EXPECT_EQ(applications(), (Lines{"E1|ANNU|31/05/2024|03/06/2024|3||Y|A|1"}));
  EXPECT_EQ(days(), (Lines{"ANNU|31/05/2024|1|2024|2|202405|1|Y|A", "ANNU|03/06/2024|1|2024|3|202406|2|Y|A"}));
  // February 2025 is the eleventh month of leave year 2024.
  leave("SICK", "03/02/2025", "03/02/2025", "0.5", "Y");
  EXPECT_EQ(days("LEAVE_CODE='SICK'"), (Lines{"SICK|03/02/2025|2|2024|11|202502|0.5|Y|A"}));
  EXPECT_EQ(rows("SELECT AMPM FROM EMPLEAVE WHERE LEAVE_CODE='SICK'"), (Lines{"AM"}));
  EXPECT_EQ(rows("SELECT PCB_CODE FROM EMPLOYEE"), (Lines{"C"}));
  EXPECT_TRUE(errors().empty());
}

TEST_F(LeaveImportTest, TheApprovalStatusReachesTheDayRows) {
  struct Case {
    const char* letter;
    const char* appStatus;
    const char* dayApproved;
    const char* dayStatus;
  };
  for (const Case& c : {Case{"Y", "A", "Y", "A"}, Case{"N", "R", "N", "R"}, Case{"C", "Z", "Z", "C"}, Case{"Z", "Z", "Z", "C"}}) {
    exec("DELETE FROM EMPLEAVE");
    exec("DELETE FROM LEAV_TRX");
    newFile();
    // A cancellation cancels a stored application.
    if (c.appStatus == std::string("Z")) leave("ANNU", "06/05/2024", "07/05/2024", "2", "Y");
    leave("ANNU", "06/05/2024", "07/05/2024", "2", c.letter);
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(rows("SELECT STATUS FROM EMPLEAVE"), (Lines{c.appStatus}));
    const std::string day = std::string(c.dayApproved) + "|" + c.dayStatus;
    EXPECT_EQ(rows("SELECT APPROVED, STATUS FROM LEAV_TRX"), (Lines{day, day}));
  }
  // Approved, then cancelled whole: the same application and its day rows follow.
  exec("DELETE FROM EMPLEAVE");
  exec("DELETE FROM LEAV_TRX");
  newFile();
  leave("ANNU", "06/05/2024", "07/05/2024", "2", "Y");
  leave("ANNU", "06/05/2024", "07/05/2024", "2", "C");
  EXPECT_EQ(rows("SELECT STATUS, \"DAY\" FROM EMPLEAVE"), (Lines{"Z|2"}));
  EXPECT_EQ(rows("SELECT APPROVED, STATUS FROM LEAV_TRX"), (Lines{"Z|C", "Z|C"}));
  EXPECT_TRUE(errors().empty());
}

TEST_F(LeaveImportTest, APartialCancellationKeepsTheRemainingDays) {
  leave("ANNU", "06/05/2024", "08/05/2024", "3", "Y");
  leave("ANNU", "06/05/2024", "08/05/2024", "1", "C");
  EXPECT_EQ(rows("SELECT \"DAY\", STATUS FROM EMPLEAVE"), (Lines{"2|A"}));
  EXPECT_EQ(days(), (Lines{"ANNU|06/05/2024|1|2024|2|202405|1|Y|A", "ANNU|07/05/2024|1|2024|2|202405|1|Y|A"}));
  EXPECT_TRUE(errors().empty());
}

TEST_F(LeaveImportTest, DayRowsOfAnotherApplicationOnTheSameDayAreNotTakenOver) {
  leave("ANNU", "06/05/2024", "07/05/2024", "2", "Y");
  // A second application on the same days under another key, the first one cancelled.
  exec("UPDATE EMPLEAVE SET AMPM='X', STATUS='Z'");
  leave("ANNU", "07/05/2024", "08/05/2024", "2", "Y");
  EXPECT_EQ(rows("SELECT ID, COUNT(*) FROM LEAV_TRX GROUP BY ID ORDER BY ID"), (Lines{"1|2", "2|2"}));
}

TEST_F(LeaveImportTest, TransactionIdsFindTheApplicationAndAnEmptyOneFindsNone) {
  exec("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'TRANS_ID', 'YES')");
  session->State.TransId = true;
  leave("ANNU", "06/05/2024", "06/05/2024", "1", "Y", "T1");
  leave("ANNU", "13/05/2024", "13/05/2024", "1", "Y", "");
  // The same transaction with other dates updates its application; an empty id touches neither.
  leave("ANNU", "08/05/2024", "08/05/2024", "1", "Y", "T1");
  leave("ANNU", "20/05/2024", "20/05/2024", "1", "Y", "");
  EXPECT_EQ(rows("SELECT COALESCE(TRANS_ID,''), START_DATE FROM EMPLEAVE ORDER BY AUTOINC"),
            (Lines{"T1|08/05/2024", "|13/05/2024", "|20/05/2024"}));
  EXPECT_EQ(rows("SELECT ID, \"DATE\" FROM LEAV_TRX ORDER BY ID"), (Lines{"1|08/05/2024", "2|13/05/2024", "3|20/05/2024"}));
}

TEST_F(LeaveImportTest, BadRowsAreErrorRowsAndTheFileGoesOn) {
  leave("ANNU", "06/05/2024", "06/05/2024", "1", "Y");  // stored before the bad rows
  struct Case {
    QString code, start, end, day, expected;
  };
  const std::vector<Case> cases = {
      {"ANNU", "06/05/2024", "07/05/2024", "two", "DAY is not a day count. Value : two"},
      {"ANNU", "09/05/2024", "07/05/2024", "1", "ends before it starts. Value : 07/05/2024"},
      {"ANNU", "02/04/2025", "02/04/2025", "1", "falls outside every leave year. Value : 02/04/2025"},
      {"HOLI", "06/05/2024", "06/05/2024", "1", "has an unknown leave code. Value : HOLI"},
      {"ANNU", "13/05/2024", "14/05/2024", "3", "DAY is more than the 2 days of the application. Value : 3"},
      {"ANNU", "31/13/2024", "31/13/2024", "1", "START_DATE is not a date. Value : 31/13/2024"},
  };
  for (const Case& c : cases) leave(c.code, c.start, c.end, c.day, "Y");
  leave("SICK", "20/05/2024", "20/05/2024", "1", "Y");
  leave("SICK", "20/05/2024", "20/05/2024", "1", "Y");  // the same row again in the file
  const Lines errs = errors();
  ASSERT_EQ(errs.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(errs[i].rfind("Employee# E1 Leave " + cases[i].code.toStdString(), 0), 0u) << errs[i];
    EXPECT_NE(errs[i].find(cases[i].expected.toStdString()), std::string::npos) << errs[i];
  }
  EXPECT_NE(errs.back().find("duplicate"), std::string::npos);
  // The application stored before stays; only the good rows were added.
  EXPECT_EQ(rows("SELECT LEAVE_CODE, START_DATE FROM EMPLEAVE ORDER BY AUTOINC"), (Lines{"ANNU|06/05/2024", "SICK|20/05/2024"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LEAV_TRX"), (Lines{"2"}));
}

// Application ids numbered per employee: an id found only under another employee changes nothing
// of that employee's leave, and the row is an error row naming the id and both employees.
TEST_F(LeaveImportTest, AnApplicationIdOfAnotherEmployeeIsRefused) {
  exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E2', 'BOB TAN')");
  exec("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'TRANS_ID', 'YES')");
  session->State.TransId = true;
  EXPECT_EQ(leaveFile("leave1.csv", "E1,ANNU,06/05/2024,07/05/2024,2,Y,1\n"), 1);
  const Lines before = applications(), beforeDays = days();
  EXPECT_EQ(leaveFile("leave2.csv", "E2,ANNU,06/05/2024,07/05/2024,2,C,1\n"), 1);
  EXPECT_EQ(applications(), before);
  EXPECT_EQ(days(), beforeDays);
  const std::string file = tmp.filePath("leave2.csv").toStdString();
  EXPECT_EQ(errors(), (Lines{"Employee# E2 Leave ANNU 06/05/2024-07/05/2024 ID 1 Application id 1 belongs to Employee# E1, not to "
                             "Employee# E2. Value : 1 LINE : 2 Filename : " + file}));
  // Once E2 has an application of that id, his rows find his own.
  exec("DELETE FROM ERRORLOG");
  exec("UPDATE EMPLEAVE SET TRANS_ID='9'");
  EXPECT_EQ(leaveFile("leave3.csv", "E2,ANNU,13/05/2024,13/05/2024,1,Y,1\n"), 1);
  exec("UPDATE EMPLEAVE SET TRANS_ID='1'");
  EXPECT_EQ(leaveFile("leave4.csv", "E2,ANNU,14/05/2024,14/05/2024,1,Y,1\n"), 1);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(rows("SELECT EMPCODE, START_DATE, STATUS FROM EMPLEAVE ORDER BY AUTOINC"), (Lines{"E1|06/05/2024|A", "E2|14/05/2024|A"}));
}

// A corrected file whose application moved by a day, and a cancellation of an application that was
// never stored: error rows, and nothing of them is stored. Cancelling first lets the correction in.
TEST_F(LeaveImportTest, ADayBookedByAnotherStandingApplicationAndACancelOfNothingAreRefused) {
  EXPECT_EQ(leaveFile("leave1.csv", "E1,ANNU,01/07/2024,02/07/2024,2,Y,\n"), 1);
  const Lines before = applications(), beforeDays = days();
  const std::string moved = tmp.filePath("leave2.csv").toStdString();
  EXPECT_EQ(leaveFile("leave2.csv",
                      "E1,ANNU,02/07/2024,03/07/2024,2,Y,\n"   // 02/07 is booked by application 1
                      "E1,ANNU,08/07/2024,08/07/2024,1,C,\n"   // never stored
                      "E1,ANNU,09/07/2024,10/07/2024,2,Z,\n"), // never stored
            3);
  EXPECT_EQ(errors(), (Lines{"Employee# E1 Leave ANNU 02/07/2024-03/07/2024 books 02/07/2024, already booked by application 1 "
                             "(01/07/2024-02/07/2024); cancel that application first. Value : 02/07/2024 LINE : 2 Filename : " + moved,
                             "Employee# E1 Leave ANNU 08/07/2024-08/07/2024 cancels an application that does not exist. Value : C "
                             "LINE : 3 Filename : " + moved,
                             "Employee# E1 Leave ANNU 09/07/2024-10/07/2024 cancels an application that does not exist. Value : Z "
                             "LINE : 4 Filename : " + moved}));
  EXPECT_EQ(applications(), before);
  EXPECT_EQ(days(), beforeDays);

  // Another leave code, another employee's day and the other half of a half day book nothing twice.
  exec("DELETE FROM ERRORLOG");
  exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E2', 'BOB TAN')");
  leaveFile("leave3.csv", "E1,SICK,02/07/2024,02/07/2024,1,Y,\nE2,ANNU,02/07/2024,02/07/2024,1,Y,\n");
  row({{"EMPCODE", "E1"}, {"LEAVE_CODE", "ANNU"}, {"START_DATE", "05/07/2024"}, {"AM", "X"}, {"PM", ""}, {"APRROVED", "Y"}});
  row({{"EMPCODE", "E1"}, {"LEAVE_CODE", "ANNU"}, {"START_DATE", "05/07/2024"}, {"AM", ""}, {"PM", "X"}, {"APRROVED", "Y"}});
  EXPECT_TRUE(errors().empty());
  // ...but the same half twice does.
  newFile();
  row({{"EMPCODE", "E1"}, {"LEAVE_CODE", "ANNU"}, {"START_DATE", "05/07/2024"}, {"END_DATE", "06/07/2024"}, {"DAY", "0.5"},
       {"AMPM", "PM"}, {"APRROVED", "Y"}});
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("books 05/07/2024, already booked by application"), std::string::npos) << errors()[0];

  // The hub cancels the first application, then sends the moved one: it comes in.
  exec("DELETE FROM ERRORLOG");
  EXPECT_EQ(leaveFile("leave4.csv", "E1,ANNU,01/07/2024,02/07/2024,2,C,\nE1,ANNU,02/07/2024,03/07/2024,2,Y,\n"), 2);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(rows("SELECT START_DATE, END_DATE, STATUS FROM EMPLEAVE WHERE EMPCODE='E1' AND LEAVE_CODE='ANNU' AND \"DAY\"=2 "
                 "ORDER BY AUTOINC"),
            (Lines{"01/07/2024|02/07/2024|Z", "02/07/2024|03/07/2024|A"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LEAV_TRX WHERE EMPCODE='E1' AND LEAVE_CODE='ANNU' AND \"DATE\"='2024-07-02' AND APPROVED='Y'"),
            (Lines{"1"}));
}

TEST_F(LeaveImportTest, CustomerRules) {
  // JDW: an application whose days were paid is left alone, with a warning.
  exec("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'CUSTOMID', 'JDW')");
  session->State.Switches.load(conn());
  leave("ANNU", "06/05/2024", "06/05/2024", "1", "Y");
  exec("UPDATE LEAV_TRX SET PAYPERIOD='202405'");
  newFile();
  leave("ANNU", "06/05/2024", "06/05/2024", "1", "Y");
  EXPECT_EQ(errors(), (Lines{"Employee# E1 Leave Code : NPL Date : 06/05/2024 Day : 1 Status : Y record has been processed"}));
  // SALVORY: a row that is not approved cancels the applications starting within it.
  exec("UPDATE PSPARA SET PARAMETER='SALVORY' WHERE \"KEY\"='CUSTOMID'");
  session->State.Switches.load(conn());
  leave("SICK", "14/05/2024", "15/05/2024", "2", "Y");
  leave("SICK", "13/05/2024", "15/05/2024", "3", "N");
  EXPECT_EQ(rows("SELECT START_DATE, STATUS, APRROVED FROM EMPLEAVE WHERE LEAVE_CODE='SICK' ORDER BY AUTOINC"),
            (Lines{"14/05/2024|Z|N", "13/05/2024|Z|N"}));
  EXPECT_EQ(rows("SELECT DISTINCT APPROVED, STATUS FROM LEAV_TRX WHERE LEAVE_CODE='SICK'"), (Lines{"Z|C"}));
}

TEST_F(LeaveImportTest, HalfDayMarks) {
  row({{"EMPCODE", "E1"}, {"LEAVE_CODE", "ANNU"}, {"START_DATE", "06/05/2024"}, {"AM", ""}, {"PM", "X"}, {"APRROVED", "Y"}});
  for (auto& e : errors()) ADD_FAILURE() << e;
  EXPECT_EQ(rows("SELECT START_DATE, END_DATE, \"DAY\", AMPM FROM EMPLEAVE"), (Lines{"06/05/2024|06/05/2024|0.5|PM"}));
  EXPECT_EQ(rows("SELECT \"DAY\", AM_PM FROM LEAV_TRX"), (Lines{"0.5|PM"}));
}

TEST_F(LeaveImportTest, ShortDatesAndTheValidationPass) {
  EXPECT_EQ(vh::LeaveRecordsImporter::ExpandDdmmyyDate("DDMMYY", "310124").toStdString(), "31/01/2024");
  EXPECT_EQ(vh::LeaveRecordsImporter::ExpandDdmmyyDate("DD/MM/YYYY", "310124").toStdString(), "310124");
  // The validation pass writes nothing and names an employee the database lacks.
  std::vector<vh::TemplateRow> rs;
  for (const auto& [f, v] : std::vector<std::pair<QString, QString>>{{"EMPCODE", "E7"}, {"LEAVE_CODE", "ANNU"},
                                                                      {"START_DATE", "06/05/2024"}, {"DAY", "1"}}) {
    vh::TemplateRow r;
    r.FieldName = f;
    r.Value = v;
    rs.push_back(r);
  }
  auto t = std::make_shared<vh::TemplateRows>();
  t->setRows("EMPLEAVE", rs);
  session->State.wwTableImport = t;
  vh::LeaveRecordsImporter(*session).ImportLeaveRow(vh::ImportPass::Validate);
  EXPECT_EQ(errors(), (Lines{"Unable to locate Employee# E7"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMPLEAVE"), (Lines{"0"}));
}

}  // namespace
