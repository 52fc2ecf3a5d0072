// The unattended run with hostile and real-world hub files, through the program itself: what is
// stored, the error rows, the run log, the files left in the import folder and the exit status.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <map>

#include "platform/db/Db.h"
#include "tests/app/ProgramRun.h"
#include "tests/platform/workbook/MakeWorkbooks.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vhtest::exeDir;
const QString kExamples = QStringLiteral(VH_SOURCE_DIR) + "/examples";

const QByteArray kEmpHeader =
    "EMP_NO,EMP_NAME,NEW_IC,SEX,HIRED_DATE,DOB,DEPARTMENT_CODE,DEPT_DESC,BASE_WAGE,BANK_ID,BANK_BRANCH_CODE,BANK_AC_NO,"
    "BANK_ID2,BANK_BRANCH_CODE2,BANK_AC_NO2,NAME,IC_PASSPORT_NUM,RELATIONSHIP,NAME,IC_PASSPORT_NUM,RELATIONSHIP\r\n";
const QByteArray kFamilyHeader = "EMP_CODE,NAME,RELATIONSHIP,SEX,BIRTH_DATE\r\n";

// One employee line of the example's template (21 columns).
QByteArray emp(const QByteArray& no, const QByteArray& name, const QByteArray& hired = "01/03/2019",
               const QByteArray& wage = "5200.00", const QByteArray& bank = "7171,001,001-556677-1") {
  return no + "," + name + ",S1234567D,F," + hired + ",12/07/1990,FIN,Finance," + wage + "," + bank + ",,,,,,,,,\r\n";
}

// The example's first database run alone, on hub files of the test's own.
class UnattendedRun : public ::testing::Test {
 public:
  QTemporaryDir tmp;
  QString run;
  QString output;

  void SetUp() override {
    if (!QFile::exists(exeDir() + "velkor-hub")) GTEST_SKIP() << "program not built";
    run = tmp.path();
    for (const char* sub : {"import", "logs", "processed", "backup", "data"}) QDir().mkpath(run + "/" + sub);
    writeSettings("[PATH]\nDATAPATH=" + run + "/data/PAYROLL1\n");
    QProcess p;
    p.start(exeDir() + "velkor-hub-makedb",
            {"--param", "RUN_DIR=" + run, run + "/data/PAYROLL1", kExamples + "/seed-payroll1.sql"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
  }

  void writeSettings(const QString& text) {
    QFile ini(run + "/KORVO.Ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(text.toUtf8());
  }
  void hub(const QString& name, const QByteArray& content) {
    QFile f(run + "/import/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  void clearImportFolder() {
    for (const QString& f : QDir(run + "/import").entryList(QDir::Files)) QFile::remove(run + "/import/" + f);
  }
  void sql(const QString& statement) {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    c.execSql(statement);
  }
  // Without BACKUPDIR the deletion needs only the verified copies.
  void withoutBackup() { sql("DELETE FROM PSPARA WHERE \"KEY\" = 'BACKUPDIR'"); }

  int runProgram() { return vhtest::runTool(exeDir() + "velkor-hub", {}, vhtest::programEnvironment(run), &output); }

  QStringList query(const QString& statement) {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    vh::db::Query q(&c, statement);
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q.FieldAt(0).AsString();
    return out;
  }
  QStringList errorRows() { return query("SELECT MSG FROM ERRORLOG ORDER BY ROWID"); }
  QString logText(const QString& pattern) {
    QString all;
    for (const QString& f : QDir(run + "/logs").entryList({pattern}, QDir::Files)) {
      QFile file(run + "/logs/" + f);
      if (file.open(QIODevice::ReadOnly)) all += QString::fromUtf8(file.readAll());
    }
    return all;
  }
  // The hub files left (the file sets' error listings are printed into the import folder).
  QStringList filesLeft() {
    QStringList left = QDir(run + "/import").entryList(QDir::Files, QDir::Name);
    left.removeIf([](const QString& f) { return f.startsWith("ERRORLOG_"); });
    return left;
  }
};

// Which hub files the run deletes: only those it read " OK " whose copy (and backup, where one is
// set up) was written and verified; every other file stays and the system log says why.
TEST_F(UnattendedRun, OnlyFilesReadAndSafelyKeptElsewhereAreDeleted) {
  struct Case {
    const char* name;
    std::function<void(UnattendedRun&)> prepare;
    int exitStatus;
    QStringList left;
    QStringList keptReasons;  // "kept: " lines of the system log contain these
  };
  const QString emp1 = "AB12_EEMaster_20240105093000.CSV", leave = "AB12_Leave_20240105093000.TXT",
                stray = "payroll-notes.CSV", bad = "AB12_EEMaster_20240106093000.CSV";
  const std::vector<Case> cases = {
      {"read, copied and held by the verified zip backup: only that file goes",
       [](UnattendedRun&) {}, 0, {leave, stray}, {"not read by this run"}},
      {"read and copied: only that file goes",
       [](UnattendedRun& t) { t.withoutBackup(); }, 0, {leave, stray}, {"not read by this run"}},
      {"processed folder missing: the copy fails, the file stays",
       [](UnattendedRun& t) {
         t.withoutBackup();
         QDir(t.run + "/processed").removeRecursively();
       },
       2, {emp1, leave, stray}, {"copy to the processed folder failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearImportFolder();
    QDir().mkpath(run + "/processed");
    hub(emp1, kEmpHeader + emp("E001", "Tan Mei Ling"));
    hub(leave, "E001|AL|02/01/2024|03/01/2024|2\r\n");
    hub(stray, "not a hub file\r\n");
    c.prepare(*this);
    EXPECT_EQ(runProgram(), c.exitStatus) << output.toStdString();
    EXPECT_EQ(filesLeft(), c.left);
    const QString systemLog = logText("SYSTEMLOG_*.TXT");
    for (const QString& reason : c.keptReasons) EXPECT_TRUE(systemLog.contains(reason)) << reason.toStdString();
    EXPECT_TRUE(systemLog.contains("kept: " + run + "/import/" + stray + " (not read by this run)"));
  }
  // A file that the reader refuses is kept and fails the run's exit status.
  clearImportFolder();
  hub(bad, QByteArray("EMP_NO\0\x01\x02", 9));
  EXPECT_EQ(runProgram(), 2) << output.toStdString();
  EXPECT_EQ(filesLeft(), QStringList{bad});
}

// Lines of one file that are wrong on their own are that line's error; the rest of the file is
// imported, and nothing is invented or damaged.
TEST_F(UnattendedRun, BadLinesAreReportedAndTheRestOfTheFileIsImported) {
  // A first run stores E001 with his wage and bank.
  hub("AB12_EEMaster_20240101093000.CSV", kEmpHeader + emp("E001", "Tan Mei Ling"));
  ASSERT_EQ(runProgram(), 0) << output.toStdString();
  clearImportFolder();

  QByteArray employees = kEmpHeader;
  employees += "E001,Tan Mei Ling,S1234567D,F,01/03/2019,12/07/1990,FIN,Finance,52\r\n";  // truncated upload
  employees += emp("E002", "\"Rahman\r\nbin Osman\"");                                  // a quoted line break
  employees += emp("E003", "Zo\xC3\xAB Lim");                                            // UTF-8 without BOM
  employees += emp("E004", "Two Digit Year", "01/01/30");
  employees += emp("E005", "Short Year", "05/01/0024");
  employees += emp("E006", "\"Open quote");                                               // never closed
  employees += emp("E007", "After The Open Quote");
  employees += emp("E001", "Tan Mei Ling", "01/03/2019", "5200.00", ",,");              // no bank named
  hub("AB12_EEMaster_20240105093000.CSV", employees);
  QByteArray family = kFamilyHeader;
  family += "E001,Tan Jun Hao,SON,M,31/02/2018\r\n";  // impossible birth date
  family += "E001,Tan Jun Wei,SON,M,2018-06-04\r\n";  // ISO date
  family += "E001,Tan Jun Yi,SON,MALE,04/06/2018\r\n";  // SEX longer than its column
  family += "E001,Tan Jun Kai,SON,M,04/06/2018\r\n";  // good, after the bad ones
  hub("AB12_Family_20240105093000.CSV", family);
  EXPECT_EQ(runProgram(), 0) << output.toStdString();  // row errors alone leave the run clean

  // The truncated line changed nothing of E001; the bank-less line kept his bank and payment.
  EXPECT_EQ(query("SELECT BASE_WAGE FROM EMPLOYEE WHERE EMP_NO = 'E001'"), QStringList{"5200"});
  EXPECT_EQ(query("SELECT BANK_ID FROM EMPLOYEE WHERE EMP_NO = 'E001'"), QStringList{"7171"});
  EXPECT_EQ(query("SELECT BANK_ID || ' ' || CAST(PERCENT AS INTEGER) FROM EMP_BNK WHERE EMP_CODE = 'E001'"), QStringList{"7171 100"});
  // The quoted line break is one employee, not two; the names are stored as written.
  // E006's open quote takes the rest of its line as one field: too few fields, nothing stored.
  EXPECT_EQ(query("SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO"), QStringList({"E001", "E002", "E003", "E004", "E005", "E007"}));
  EXPECT_EQ(query("SELECT EMP_NAME FROM EMPLOYEE WHERE EMP_NO = 'E002'"), QStringList{"Rahman\nbin Osman"});
  EXPECT_EQ(query("SELECT EMP_NAME FROM EMPLOYEE WHERE EMP_NO = 'E003'"), QStringList{QString::fromUtf8("Zo\xC3\xAB Lim")});
  // A date the validation pass refuses is never stored.
  EXPECT_EQ(query("SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO IN ('E004', 'E005') AND HIRED_DATE IS NOT NULL"),
            QStringList{"0"});
  // The family rows after the bad ones are imported; each bad one is its own error row.
  EXPECT_EQ(query("SELECT NAME FROM FAMILY WHERE EMP_CODE = 'E001' ORDER BY NAME"), QStringList{"Tan Jun Kai"});

  const QString errors = errorRows().join('\n');
  for (const QString& want :
       {QString("Line has 9 fields, template EMPLOYEE has 21 fields LINE : 2"),
        QString("Invalid Date format! Value : 01/01/30 FIELD : HIRED_DATE"),
        QString("Invalid Date format! Value : 05/01/0024 FIELD : HIRED_DATE"),
        QString("Quote not closed within 50 lines; the rest of the line is one field LINE : 8"),
        QString("FIELD : BIRTH_DATE Value : 31/02/2018 LINE : 2 Filename : " + run + "/import/AB12_Family_20240105093000.CSV"),
        QString("FIELD : BIRTH_DATE Value : 2018-06-04 LINE : 3"), QString("FIELD : SEX Value : MALE LINE : 4")})
    EXPECT_TRUE(errors.contains(want)) << want.toStdString() << "\n" << errors.toStdString();
  const QString runLog = logText("LOG_*.TXT");
  EXPECT_TRUE(runLog.contains("Uploaded Import Family Filename : " + run + "/import/AB12_Family_20240105093000.CSV OK "));
}

// Files that are not what they claim: each is refused as a whole with one error row, " FAILED " in
// the run log, and exit status 2; nothing of it is stored and the other files go on.
TEST_F(UnattendedRun, FilesThatCannotBeReadFailVisibly) {
  QByteArray noise(4096, '\0');
  QRandomGenerator rng(7);
  for (char& b : noise) b = static_cast<char>(rng.bounded(256));
  struct Case {
    const char* name;
    QByteArray content;
    QString error;
  };
  const std::vector<Case> cases = {
      {"random bytes", noise, "File is not a text file (binary or unreadable bytes)"},
      {"empty", "", "File is empty"},
      {"UTF-16", QByteArray("\xFF\xFE" "E\0M\0P\0", 8),
       "File encoding not supported (UTF-16); save it as ANSI or UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearImportFolder();
    const QString name = "AB12_EEMaster_20240105093000.CSV";
    hub(name, c.content);
    hub("AB12_EEMaster_20240106093000.CSV", kEmpHeader + emp("E010", "Good File"));
    EXPECT_EQ(runProgram(), 2) << output.toStdString();
    const QString errors = errorRows().join('\n');
    EXPECT_TRUE(errors.contains(c.error + " Filename : " + run + "/import/" + name)) << errors.toStdString();
    EXPECT_TRUE(logText("LOG_*.TXT").contains("Uploaded Import Employee Filename : " + run + "/import/" + name + " FAILED "));
    EXPECT_EQ(query("SELECT EMP_NO FROM EMPLOYEE"), QStringList{"E010"});
  }
}

// The exit status: 0 clean, 2 a file failed but the run ended normally, 1 a failure ended the run.
TEST_F(UnattendedRun, ExitStatusTellsCleanFromFailedFileFromFailedRun) {
  hub("AB12_EEMaster_20240105093000.CSV", kEmpHeader + emp("E001", "Tan Mei Ling"));
  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  // A mistyped import folder ends the run: it is not an empty folder.
  sql("UPDATE PSPARA SET PARAMETER = PARAMETER || '-missing' WHERE \"KEY\" = 'IMPORTDIR'");
  EXPECT_EQ(runProgram(), 1) << output.toStdString();
  EXPECT_TRUE(output.contains("Import folder does not exist : " + run + "/import-missing")) << output.toStdString();
}

}  // namespace

namespace {

QByteArray bytesOf(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every kind of hub file, not only the employee text files: a file that was not wholly imported is
// " FAILED " (or " SKIPPED ") in the run log as in the run's ledger, stays in the import folder
// with a "kept:" line saying why, and a failed one sets exit status 2. Real workbooks: the
// example's, saved by LibreOffice, and tests/app/fixtures (made by make_workbooks.sh).
TEST_F(UnattendedRun, FilesOfEveryKindThatWereNotWhollyImportedAreKept) {
  const QString hubDir = kExamples + "/hub/";
  const QString fixtures = QStringLiteral(VH_SOURCE_DIR) + "/tests/app/fixtures/";
  const QString empCsv = "AB12_EEMaster_20240105093000.CSV", empXlsx = "AB12_EEMaster_20240108093000.XLSX",
                family = "AB12_Family_20240105093000.CSV", allowance = "AB12_Allowance_20240105093000.CSV",
                balances = "AB12_LeaveBF_20240105093000.CSV", codes = "AB12_CodeMaster_20240105093000.XLSX";
  const QByteArray workbook = bytesOf(hubDir + empXlsx);
  ASSERT_FALSE(workbook.isEmpty());
  const QByteArray binary("EMP_NO\0\x01\x02\x03", 10);
  // The example workbook with the XML of one of its parts (by default its sheet's) changed.
  const auto rewritten = [&](const std::vector<std::pair<const char*, const char*>>& changes,
                             const char* part = "xl/worksheets/sheet1.xml") {
    auto parts = vh::workbook::testing::ReadXlsxParts(hubDir + empXlsx);
    EXPECT_TRUE(parts.count(QString::fromLatin1(part))) << part;
    QByteArray& sheet = parts[QString::fromLatin1(part)];
    for (const auto& [from, to] : changes) {
      EXPECT_TRUE(sheet.contains(from)) << from;
      sheet.replace(from, to);
    }
    const QString path = tmp.filePath("rewritten.xlsx");
    QFile::remove(path);
    vh::workbook::testing::WriteXlsx(path, parts);
    return bytesOf(path);
  };
  struct Case {
    const char* name;
    std::map<QString, QByteArray> files;  // the import folder
    QStringList setUp, undo;               // statements on the database around the run
    int exitStatus;
    QStringList runLog;                    // lines the run log holds (the run folder's "import/" is put in front of names)
    QStringList left;                      // hub files left in the import folder
    QStringList kept;                      // "kept: import/<file> (<reason>)" lines of the system log
    QStringList errors;                    // texts that error rows hold
  };
  const std::vector<Case> cases = {
      {"a truncated workbook",
       {{empXlsx, workbook.left(workbook.size() / 2)}}, {}, {}, 2,
       {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: "}, {"Filename : @" + empXlsx}},
      {"a workbook with its last row inside an element its reader does not know",
       {{empXlsx, rewritten({{"<row r=\"3\"", "<group><row r=\"3\""}, {"</sheetData>", "</group></sheetData>"}})}}, {}, {}, 2,
       {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: "}, {"an element <group> stands among the rows after row 2"}},
      {"a workbook whose XML is not well formed after its last row",
       {{empXlsx, rewritten({{"</sheetData>", "</sheetData><mergeCells><mergeCell ref=\"A1:B1\"></mergeCells>"}})}}, {}, {}, 2,
       {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: "}, {"damaged XML"}},
      // A DOCTYPE would let the parser change a value unseen ("Ann&e;Lee" read as "AnnLee").
      {"a workbook whose sheet declares an entity read from a file",
       {{empXlsx, rewritten({{"<worksheet ", "<!DOCTYPE worksheet [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><worksheet "},
                             {"<c r=\"B3\" s=\"0\" t=\"s\"><v>31</v></c>", "<c r=\"B3\" t=\"inlineStr\"><is><t>Ann&e;Lee</t></is></c>"}})}},
       {}, {}, 2, {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: "}, {"the part declares a DOCTYPE", "(xl/worksheets/sheet1.xml)"}},
      {"a workbook whose shared strings declare an entity fetched from the web",
       {{empXlsx, rewritten({{"<sst ", "<!DOCTYPE sst [<!ENTITY e SYSTEM \"http://127.0.0.1:9/e\">]><sst "},
                             {">Priya d/o Raman<", ">Ann&e;Lee<"}},
                            "xl/sharedStrings.xml")}},
       {}, {}, 2, {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: "}, {"the part declares a DOCTYPE", "(xl/sharedStrings.xml)"}},
      {"a workbook whose sheet declares a DOCTYPE that declares nothing",
       {{empXlsx, rewritten({{"<worksheet ", "<!DOCTYPE worksheet><worksheet "}})}}, {}, {}, 2,
       {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: "}, {"the part declares a DOCTYPE"}},
      // A sheet that points at a part that is no worksheet would read as one without rows.
      {"a workbook whose sheet points at the workbook part",
       {{empXlsx, rewritten({{"Target=\"worksheets/sheet1.xml\"", "Target=\"workbook.xml\""}}, "xl/_rels/workbook.xml.rels")}},
       {}, {}, 2, {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: "}, {"its part xl/workbook.xml is the workbook part, not a worksheet"}},
      {"a workbook whose sheet points at the styles part",
       {{empXlsx, rewritten({{"Target=\"worksheets/sheet1.xml\"", "Target=\"styles.xml\""}}, "xl/_rels/workbook.xml.rels")}},
       {}, {}, 2, {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: "}, {"its part xl/styles.xml is the styles part, not a worksheet"}},
      {"a text file named as a workbook",
       {{empXlsx, kEmpHeader + emp("E020", "Not A Workbook")}}, {}, {}, 2,
       {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: "}, {"Filename : @" + empXlsx}},
      {"a workbook whose data goes on below an empty row",
       {{empXlsx, bytesOf(fixtures + "gap_employees.xlsx")}}, {}, {}, 2,
       {"Uploaded Import Employee Filename : @" + empXlsx + " FAILED "}, {empXlsx},
       {empXlsx + " (failed: refused by its reader: reading stopped at the empty row 3 above data)"},
       {"Reading stopped at the empty row 3 of sheet Employees; rows 4 to 4 were not read Filename : @" + empXlsx}},
      {"the set's employee file failed: its family and allowance files wait for it",
       {{empCsv, binary}, {family, bytesOf(hubDir + family)}, {allowance, bytesOf(hubDir + allowance)}}, {}, {}, 2,
       {"Uploaded Import Employee Filename : @" + empCsv + " FAILED ", "Uploaded Import Family Filename : @" + family + " OK ",
        "Kept for the next run : @" + family + " (its set's employee file failed)"},
       {allowance, empCsv, family},
       {family + " (its set's employee file failed)", allowance + " (its set's employee file failed)"},
       {"File is not a text file"}},
      {"a carried-forward text file, which no reader imports, beside a code master read whole",
       {{empCsv, kEmpHeader + emp("E021", "Balance Holder")}, {balances, bytesOf(kExamples + "/sources/AB12_LeaveBF_20240105093000.csv")},
        {codes, bytesOf(hubDir + codes)}},
       {"UPDATE PSPARA SET PARAMETER = '*_LeaveBF_*.CSV' WHERE \"KEY\" = 'BF_AUTO'"},
       {"UPDATE PSPARA SET PARAMETER = '*_LeaveBF_*.XLSX' WHERE \"KEY\" = 'BF_AUTO'"}, 0,
       {"Uploaded Import Leave C/F Balance Filename : @" + balances + " SKIPPED ",
        "Uploaded Import Code Master Filename : @" + codes + " OK "},
       {balances}, {balances + " (no reader of this run imports a text file of the kind EMPENT)"}, {}},
      {"the customer allowance reader refuses a file that is not text",
       {{empCsv, kEmpHeader + emp("E022", "Allowance Holder")}, {allowance, binary}},
       {"UPDATE PSPARA SET PARAMETER = 'ZORA' WHERE \"KEY\" = 'COMID'"},
       {"UPDATE PSPARA SET PARAMETER = 'AB12' WHERE \"KEY\" = 'COMID'"}, 2,
       {"Uploaded Import Allowance Filename : @" + allowance + " FAILED "}, {allowance},
       {allowance + " (failed: refused by its reader: "}, {"Filename : @" + allowance}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearImportFolder();
    QDir(run + "/logs").removeRecursively();
    QDir().mkpath(run + "/logs");
    for (const auto& [name, content] : c.files) hub(name, content);
    for (const QString& s : c.setUp) sql(s);
    const int status = runProgram();
    for (const QString& s : c.undo) sql(s);
    EXPECT_EQ(status, c.exitStatus) << output.toStdString();
    const QString importDir = run + "/import/";
    const QStringList runLog = logText("LOG_*.TXT").split("\r\n");
    for (QString line : c.runLog) EXPECT_TRUE(runLog.contains(line.replace("@", importDir))) << line.toStdString();
    EXPECT_EQ(filesLeft(), c.left);
    const QString systemLog = logText("SYSTEMLOG_*.TXT");
    for (const QString& kept : c.kept) EXPECT_TRUE(systemLog.contains("kept: " + importDir + kept)) << kept.toStdString();
    // Only files that stay are said to be kept.
    for (const QString& line : systemLog.split("\r\n"))
      if (line.startsWith("kept: ")) EXPECT_TRUE(QFile::exists(line.mid(6).section(" (", 0, 0))) << line.toStdString();
    const QString errors = errorRows().join('\n');
    for (QString e : c.errors) EXPECT_TRUE(errors.contains(e.replace("@", importDir))) << e.toStdString() << "\n" << errors.toStdString();
  }
  // The rows above the empty row were imported; nothing below it was. A workbook refused by its
  // reader gave no row at all.
  EXPECT_EQ(query("SELECT EMP_NO FROM EMPLOYEE WHERE EMP_NO IN ('E011', 'E012')"), QStringList{"E011"});
  EXPECT_EQ(query("SELECT EMP_NO FROM EMPLOYEE WHERE EMP_NO IN ('E007', 'E008')"), QStringList{});
}

// A set whose employee file failed keeps its other files for the next run, which reads them again
// with the employee file: their rows of employees not yet on file were refused, so they are no
// delivery already imported.
TEST_F(UnattendedRun, FilesKeptForAFailedEmployeeFileAreReadAgainWithIt) {
  const QString empCsv = "AB12_EEMaster_20240105093000.CSV", family = "AB12_Family_20240105093000.CSV";
  hub(empCsv, QByteArray("EMP_NO\0\x01\x02\x03", 10));
  hub(family, bytesOf(kExamples + "/hub/" + family));
  EXPECT_EQ(runProgram(), 2) << output.toStdString();
  EXPECT_EQ(filesLeft(), QStringList({empCsv, family}));
  const QString child = "SELECT NAME FROM FAMILY WHERE EMP_CODE='E001' AND RELATIONSHIP='CHILD'";
  EXPECT_TRUE(query(child).isEmpty());
  hub(empCsv, bytesOf(kExamples + "/hub/" + empCsv));
  runProgram();
  EXPECT_FALSE(logText("LOG_*.TXT").contains("Already imported")) << logText("LOG_*.TXT").toStdString();
  EXPECT_EQ(query(child), QStringList{"Tan Jun Hao"});
  EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(' ').toStdString();
}

}  // namespace
