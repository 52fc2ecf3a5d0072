// Import switches: reading PSPARA's INTERFAC rows, the fields they set and the AUTO rule.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/CoreErrors.h"
#include "import/session/FileList.h"
#include "import/session/ImportState.h"
#include "import/session/Switches.h"
#include "import/SwitchFixtures.h"

using vh::ImportRunState;
using vh::ImportSwitches;
using vhtest::SwitchRows;

namespace {

class SwitchTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;

  // Each n gives its own database file, "db0", "db1" and so on, in the fixture's temporary folder,
  // so that the cases of one test never read one another's rows.
  ImportSwitches load(const SwitchRows& rows, int n = 0) {
    const QString path = tmp.filePath(QStringLiteral("db%1").arg(n));
    vhtest::makeDatabase(path, rows);
    vh::db::Connection c;
    c.ConnectPath = path;
    c.connect();
    ImportSwitches sw;
    sw.load(c);
    return sw;
  }
};

// Only INTERFAC rows are counted, so the four rows made here give a size of 4. Keys match case for
// case, and a key with no row reads as an empty value.
TEST_F(SwitchTest, PresenceAndValueAreExactAndCaseSensitive) {
  const QString path = tmp.filePath(QStringLiteral("db"));
  vhtest::makeDatabase(path, {{"AUTO", "yes"}, {"ENTLV", "YES"}, {"LOGREPORT", "NO"}, {"IMPORTDIR", "/in"}});
  vh::db::Connection c;
  c.ConnectPath = path;
  c.connect();
  // A row of another code is no switch.
  c.execSql(QStringLiteral("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('OTHER', 'MAIL_LOG', 'NO')"));
  ImportSwitches sw;
  sw.load(c);

  EXPECT_EQ(sw.size(), 4);
  EXPECT_TRUE(sw.exists("AUTO"));
  EXPECT_FALSE(sw.isYes("AUTO"));  // lower-case yes is not YES
  EXPECT_TRUE(sw.isYes("ENTLV"));
  EXPECT_FALSE(sw.exists("auto"));
  EXPECT_FALSE(sw.exists("MAIL_LOG"));
  EXPECT_EQ(sw.value("IMPORTDIR"), "/in");
  EXPECT_EQ(sw.value("ABSENT"), "");
}

// The connection was never given a path or connected, so loading throws DbError rather than giving
// an empty set of switches.
TEST_F(SwitchTest, LoadingWithoutADatabaseFails) {
  vh::db::Connection c;
  ImportSwitches sw;
  EXPECT_THROW(sw.load(c), vh::db::DbError);
}

// A run is skipped only when AUTO has a row and its value is not exactly YES. With no AUTO row the
// run goes on, and NO, lower-case yes or an empty value each skip it.
TEST_F(SwitchTest, AutoSkipsUnlessExactlyYes) {
  const std::vector<std::pair<SwitchRows, bool>> cases = {
      {{}, false}, {{{"AUTO", "YES"}}, false}, {{{"AUTO", "NO"}}, true}, {{{"AUTO", "yes"}}, true}, {{{"AUTO", ""}}, true}};
  int n = 0;
  for (const auto& [rows, skipped] : cases) EXPECT_EQ(vh::SkippedByAuto(load(rows, n++)), skipped) << n;
}

// REFSAL "Yes" leaves RefSal false because only exact YES counts. FunctionId, VersionId and
// CustomerField are checked against values the code derives, not against the row values given
// here.
TEST_F(SwitchTest, LoadedSwitchFields) {
  ImportRunState st;
  vh::ApplyLoadedSwitches(load({{"LOGREPORT", "NO"}, {"IS_FUND_LEVY", "NONE"}, {"NO_UPDATE_FUNDLEVY", "YES"},
                                {"FUNCTIONID", "X"}, {"REFSAL", "Yes"}, {"LOGDIR", "/logs"}, {"COMID", "X1"},
                                {"UPDCODE", ""}, {"TRANS_ID", "YES"}}),
                           st);
  EXPECT_TRUE(st.LogReport);
  EXPECT_TRUE(st.IsFundLevyNone);
  EXPECT_TRUE(st.NoUpdateFundLevy);
  EXPECT_EQ(st.FunctionId, "MORRICK");
  EXPECT_FALSE(st.RefSal);
  EXPECT_EQ(st.LogDir, "/logs");
  EXPECT_EQ(st.ComId, "X1");
  EXPECT_EQ(st.ComId2, "X1");
  EXPECT_TRUE(st.UpdCode);
  EXPECT_TRUE(st.TransId);
  EXPECT_EQ(st.VersionId, "SG");
  EXPECT_EQ(st.CustomerField, "TALVERNE");

  // A second database without these keys has none of them: another customer's rules never
  // carry over to it.
  vh::ApplyLoadedSwitches(load({{"VERSIONID", "MY"}}, 1), st);
  EXPECT_EQ(st.LogDir, "");
  EXPECT_EQ(st.FunctionId, "");
  EXPECT_EQ(st.ComId, "");
  EXPECT_EQ(st.ComId2, "");
  EXPECT_FALSE(st.LogReport);
  EXPECT_EQ(st.VersionId, "MY");
}

// ComId2 starts as "keep" in every case and never stays so: each load either sets it or clears it.
TEST_F(SwitchTest, CustomerIds) {
  struct Case {
    SwitchRows rows;
    QString comId, comId2;
  };
  const std::vector<Case> cases = {
      {{{"COMID", "ZORA"}}, "ZORA", ""},
      {{{"COMID", " ZORA"}}, "ZORA", " ZORA"},  // the clearing compares the untrimmed value
      {{{"COMID", "VESTRANE"}}, "VESTRANE", ""},
      {{{"COMPID", " AB12"}}, "AB12", ""},  // nothing of an earlier database is kept
      {{{"COMPID", "AB12"}, {"COMID", "CD34"}}, "CD34", "CD34"},
  };
  int n = 0;
  for (const auto& c : cases) {
    ImportRunState st;
    st.ComId2 = "keep";
    vh::ApplyLoadedSwitches(load(c.rows, n++), st);
    EXPECT_EQ(st.ComId, c.comId) << n;
    EXPECT_EQ(st.ComId2, c.comId2) << n;
  }
}

// ApplyInterfaceSwitches returns true when it reads every interface switch. An EMPMISC run returns
// false, and a CODE_WH value that is not a number throws ConvertError.
TEST_F(SwitchTest, InterfaceFields) {
  ImportRunState st;
  EXPECT_TRUE(vh::ApplyInterfaceSwitches(
      load({{"A900", "NO"}, {"OVERWRITE", "YES"}, {"A901", "X"}, {"PROCESSCAREER", "ADV"}, {"EMP_ALW_INTF", "NO"},
            {"CODE_WH", "3"}, {"LOGDIR", "/l"}}),
      st));
  EXPECT_TRUE(st.WriteEmptyValues);  // A900 decides when present
  EXPECT_EQ(st.CareerMode, "ADV");
  EXPECT_EQ(st.AlwKind, "EMP_ALW_INTF");
  EXPECT_EQ(st.LastCodeSheet, 3);
  EXPECT_EQ(st.LogDir, "/l");

  ImportRunState misc;
  EXPECT_FALSE(vh::ApplyInterfaceSwitches(load({{"EMPMISC", "YES"}, {"LOGDIR", "/l"}}, 1), misc));
  EXPECT_EQ(misc.EmpKind, "EMPMISC");
  EXPECT_EQ(misc.LogDir, "");  // EMPMISC stops before the log folder is taken

  ImportRunState bad;
  EXPECT_THROW(vh::ApplyInterfaceSwitches(load({{"CODE_WH", "two"}}, 2), bad), vh::ConvertError);
}

// The mask's patterns are split on ';' and on spaces and match without regard to case. Items are
// sorted without regard to case, so "A.CSV" comes before "b.csv", and e.doc is left out.
TEST(FileListBoxTest, MaskMatchesWithoutRegardToCaseInNameOrder) {
  QTemporaryDir tmp;
  for (const char* name : {"b.csv", "A.CSV", "c.Xlsx", "d.txt", "e.doc"}) {
    QFile f(tmp.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  vh::FileListBox list;
  list.setDirectory(tmp.path());
  list.setMask(QStringLiteral("*.CSV;*.XLSX *.TXT"));
  EXPECT_EQ(list.Items(), QStringList({"A.CSV", "b.csv", "c.Xlsx", "d.txt"}));
  EXPECT_EQ(list.FullName(0), tmp.filePath("A.CSV"));

  list.setDirectory(QString());  // an empty folder changes nothing
  EXPECT_EQ(list.Directory(), tmp.path());
  // A mask may carry its own folder. Here it names the same folder with only "*.doc", so e.doc is
  // the single item.
  list.setMask(tmp.path() + QStringLiteral("/*.doc"));
  EXPECT_EQ(list.Items(), QStringList({"e.doc"}));
}

}  // namespace
