#include "core/Cipher.h"
#include "core/CoreErrors.h"
#include "core/Secrets.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vh;

TEST(Cipher, StandardVectors) {
  struct Case { const char *key, *plain, *cipher; };
  const Case cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},  // SP 800-17 variable plaintext
      {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
  };
  for (const Case& c : cases) {
    const QByteArray key = QByteArray::fromHex(c.key), plain = QByteArray::fromHex(c.plain),
                     cipher = QByteArray::fromHex(c.cipher);
    EXPECT_EQ(DesBlock(plain, key, true).toHex().toUpper(), QByteArray(c.cipher)) << c.key;
    EXPECT_EQ(DesBlock(cipher, key, false).toHex().toUpper(), QByteArray(c.plain)) << c.key;
  }
}

TEST(Cipher, HexToInt) {
  EXPECT_EQ(HexToInt(u"ff"_qs), 255u);
  EXPECT_EQ(HexToInt(u"FF"_qs), 255u);
  EXPECT_EQ(HexToInt(QString()), 0u);
  try {
    HexToInt(u"1G"_qs);
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_EQ(e.message(), u"Error: not a Hex String"_qs);
  }
  EXPECT_THROW(HexDecipher(u"00112233445566zz"_qs, u"k"_qs), ConvertError);
}

TEST(Cipher, BlocksKeysAndPadding) {
  const QString key = u"KEY7"_qs;
  const QByteArray enc = DesEncipherBytes("PASSWORD1", key);  // 9 bytes: padded to two blocks
  ASSERT_EQ(enc.size(), 16);
  EXPECT_EQ(DesDecipherBytes(enc, key), u"PASSWORD1"_qs);      // padding removed
  EXPECT_EQ(DesDecipherBytes(enc, QString::fromUtf16(u"KEY7\0\0\0\0", 8)), u"PASSWORD1"_qs);
  EXPECT_EQ(DesDecipherBytes(enc.left(12), key), u"PASSWORD"_qs);  // a trailing part-block is ignored
  EXPECT_EQ(HexDecipher(HexEncipher(u"abc"_qs, key) + u"F"_qs, key), u"abc"_qs);  // a last odd digit is ignored
  EXPECT_EQ(DesDecipherBytes(DesEncipherBytes("x", u"LONGERKEY"_qs), u"LONGERKE"_qs), u"x"_qs);  // 8 characters count
}

TEST(Cipher, StoredPasswords) {
  Secrets::reset();
  EXPECT_EQ(TablePassword(), u"GORVA7384"_qs);
  EXPECT_EQ(TablePassword(), PlainTablePassword());
  EXPECT_EQ(DatabasePassword(), u"QAPLOVENDRU"_qs);
  EXPECT_EQ(DatabasePassword(), Secrets::dbPassword());
  EXPECT_EQ(Secrets::dbUser(), u"KORVOPAY8"_qs);
  EXPECT_EQ(Secrets::queryPassword(), Secrets::tablePassword());  // one password for every encrypted table
  EXPECT_LE(Secrets::cipherKey().size(), 8);
  EXPECT_EQ(Secrets::tablePasswordEnc().size(), 32);
  EXPECT_EQ(Secrets::dbPasswordEnc().size(), 32);
  EXPECT_EQ(HexEncipher(u"GORVA7384"_qs, Secrets::cipherKey()), Secrets::tablePasswordEnc());
}

TEST(Secrets, SettingsFileOverridesDefaults) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(u"KORVO.Ini"_qs);
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[PATH]\r\nDATAPATH=C:\\DATA\r\n[security]\r\nqueryPassword = a,b\\c=d\r\nCIPHERKEY=NEWKEY\r\n"
          "TABLEPASSWORD_ENC=" + HexEncipher(u"OTHER"_qs, u"NEWKEY"_qs).toLatin1() + "\r\n[OTHER]\r\nDBUSER=X\r\n");
  f.close();
  Secrets::load(ini);
  EXPECT_EQ(Secrets::queryPassword(), u"a,b\\c=d"_qs);  // taken as written: no lists, no escapes
  EXPECT_EQ(Secrets::dbUser(), u"KORVOPAY8"_qs);         // another section's key is not read
  Secrets::load(dir.filePath(u"missing.ini"_qs));
  EXPECT_EQ(TablePassword(), u"GORVA7384"_qs);
  Secrets::reset();
}

// The import, the first data module and the leave engine read the table password under three
// names; whichever key of the settings file changes it, all three give the one new value.
TEST(Secrets, OneTablePasswordWhicheverKeyChangesIt) {
  struct Case {
    const char* security;  // the [SECURITY] lines of the settings file
    const char* want;
  };
  const QByteArray enc = HexEncipher(u"STORED-9"_qs, u"NEWKEY"_qs).toLatin1();
  const Case cases[] = {
      {"", "GORVA7384"},
      {"TABLEPASSWORD=Changed-1\n", "Changed-1"},
      {"QUERYPASSWORD=Changed-2\n", "Changed-2"},                          // the import's older key
      {"TABLEPASSWORD=Changed-1\nQUERYPASSWORD=Changed-2\n", "Changed-1"},  // TABLEPASSWORD first
      {"CIPHERKEY=NEWKEY\nTABLEPASSWORD_ENC=", "STORED-9"},                // the stored form
      {"TABLEPASSWORD=Changed-1\nCIPHERKEY=NEWKEY\nTABLEPASSWORD_ENC=", "Changed-1"},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    QByteArray lines = c.security;
    if (lines.endsWith("TABLEPASSWORD_ENC=")) lines += enc + "\n";
    QFile f(dir.filePath(u"KORVO.Ini"_qs));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[SECURITY]\n" + lines);
    f.close();
    Secrets::load(f.fileName());
    for (const QString& got : {Secrets::tablePassword(), Secrets::queryPassword(), TablePassword(), PlainTablePassword()})
      EXPECT_EQ(got, QString::fromLatin1(c.want)) << c.security;
  }
  Secrets::reset();
}
