// The first data module: settings file beside the executable, credentials, host context words
// and the encryption rule of the company tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "import/SwitchFixtures.h"
#include "platform/db/Db.h"

namespace {

// Each test gets a fresh temporary folder as its settings folder; TearDown clears that folder and
// calls Secrets::reset, so the next test starts from the same state.
class DataModuleTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;

  // This must run before any TDataModule1 is built, because the tests show that construction reads
  // the settings file.
  void SetUp() override { vh::setSettingsFolder(tmp.path()); }
  void TearDown() override {
    vh::setSettingsFolder(QString());
    vh::Secrets::reset();
  }
  // WriteOnly truncates, so each call replaces the whole file. A failed ASSERT_TRUE here returns
  // only from this helper, not from the test.
  void writeSettings(const QString& name, const QByteArray& text) {
    QFile f(tmp.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
};

// Without a settings file every setting reads as empty, yet the credentials still come from
// Secrets. Both connections can be found by their "DataModule1." names.
TEST_F(DataModuleTest, NoSettingsFileGivesEmptySettingsAndTheFixedCredentials) {
  vh::TDataModule1 dm;
  EXPECT_EQ(dm.GlType, "");
  EXPECT_EQ(dm.DictionaryPath, "");
  EXPECT_FALSE(dm.IsGlType);
  EXPECT_FALSE(dm.AdsConnection1.IsConnected());
  EXPECT_EQ(dm.AdsConnection1.Username, vh::Secrets::dbUser());
  EXPECT_EQ(dm.AdsConnection2.Password, vh::Secrets::dbPassword());
  EXPECT_FALSE(dm.AdsConnection1.Username.isEmpty());
  EXPECT_EQ(vh::db::Connection::byName("DataModule1.AdsConnection1"), &dm.AdsConnection1);
  EXPECT_EQ(vh::db::Connection::byName("DataModule1.AdsConnection2"), &dm.AdsConnection2);
  EXPECT_EQ(vh::ReadSetting("PATH", "DATAPATH"), "");
}

// The file is found whatever the letter case of its name, and so are section and key ("[path]",
// "DataPath" read as PATH/DATAPATH); \r\n line ends are accepted, and DBUSER in [SECURITY]
// replaces the fixed user name.
TEST_F(DataModuleTest, SettingsAreReadFromAFileNamedInAnyLetterCase) {
  writeSettings("korvo.INI",
                "[path]\r\nDataPath = C:\\PAYROLL\\DATA\r\nDICTIONARY=D:\\X.ADD\r\n"
                "[SETTING]\r\nGLTYPE=JOBGRADE\r\nGL_TEMPLATE=YES\r\nDBCONFIG=MULTIDB\r\n"
                "[SECURITY]\r\nDBUSER=OTHERUSER\r\n");
  vh::TDataModule1 dm;
  EXPECT_EQ(vh::settingsFilePath(), tmp.filePath("korvo.INI"));
  EXPECT_EQ(vh::ReadSetting("PATH", "DATAPATH"), "C:\\PAYROLL\\DATA");
  EXPECT_EQ(vh::ReadSetting("SETTING", "DBCONFIG"), "MULTIDB");
  EXPECT_EQ(dm.DictionaryPath, "D:\\X.ADD");
  EXPECT_TRUE(dm.IsJobGrade);
  EXPECT_TRUE(dm.IsGlType);
  EXPECT_TRUE(dm.IsGlTemplate);
  EXPECT_EQ(dm.AdsConnection1.Username, "OTHERUSER");  // [SECURITY] of the same file
}

// The value is compared exactly: JOBGRADE sets both IsGlType and IsJobGrade, CLASS sets only
// IsClass, and lower-case "jobgrade" sets nothing.
TEST_F(DataModuleTest, GlTypeWordsAreExact) {
  struct Case {
    QByteArray glType;
    bool glType_, jobGrade, cls;
  };
  for (const Case& c : {Case{"GLTYPE", true, false, false}, Case{"JOBGRADE", true, true, false},
                        Case{"jobgrade", false, false, false}, Case{"CLASS", false, false, true}}) {
    // One file is rewritten for each case, so each new module reads only that case's value.
    writeSettings("KORVO.Ini", "[SETTING]\nGLTYPE=" + c.glType + "\n");
    vh::TDataModule1 dm;
    EXPECT_EQ(dm.IsGlType, c.glType_) << c.glType.constData();
    EXPECT_EQ(dm.IsJobGrade, c.jobGrade) << c.glType.constData();
    EXPECT_EQ(dm.IsClass, c.cls) << c.glType.constData();
  }
}

TEST_F(DataModuleTest, HostContextWords) {
  vh::TDataModule1 dm;
  // All twenty host words start at zero.
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(dm.HostWord(i), 0) << i;
  dm.SetHostUserId("SYSTEM");
  dm.SetHostPeriod(202403);
  EXPECT_EQ(dm.HostUserId(), "SYSTEM");
  EXPECT_EQ(dm.HostPeriod(), 202403);
  // Word 11 points at the user id's text, read here as a C string.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(dm.HostWord(11))), "SYSTEM");
  EXPECT_EQ(dm.HostEmpFilter(), "");
  EXPECT_EQ(dm.HostPayYear(), 0);
}

// MCOMPANY_INTERFACE opened through the free-table connection ends up encrypted with the table
// password; PAYPARA1, opened through the dictionary connection, does not.
TEST_F(DataModuleTest, CompanyTablesAreEncryptedOnFreeTablesOnly) {
  const QString folder = tmp.filePath("free");
  const QString dictionary = tmp.filePath("dict/DICT.ADD");
  vhtest::makeDatabase(folder);
  vhtest::makeDatabase(dictionary);
  vh::TDataModule1 dm;

  // ConnectPath must be set before connect() and the table opened after it.
  dm.AdsConnection2.ConnectPath = folder;
  dm.AdsConnection2.connect();
  dm.adstblMCOMPANY.TableName = "MCOMPANY_INTERFACE";
  dm.adstblMCOMPANY.Open();
  EXPECT_TRUE(dm.AdsConnection2.isEncrypted("MCOMPANY_INTERFACE"));
  EXPECT_TRUE(dm.AdsConnection2.checkPassword("MCOMPANY_INTERFACE", vh::Secrets::tablePassword()));

  dm.AdsConnection1.ConnectPath = dictionary;
  dm.AdsConnection1.connect();
  dm.AdsTablePara.Open();
  EXPECT_FALSE(dm.AdsConnection1.isEncrypted("PAYPARA1"));
}

}  // namespace
