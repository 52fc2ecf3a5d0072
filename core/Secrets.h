// The passwords and the cipher key, kept as settings: section [SECURITY] of the
// settings file, with built-in defaults for keys it lacks. Never log these values.
#pragma once

#include <QString>

namespace vh {

class Secrets {
 public:
  // Reads [SECURITY] of the settings file (section and key names in any letter
  // case); keys it lacks, or a missing file, keep the built-in defaults.
  static void load(const QString& iniPath);
  // Back to the built-in defaults alone.
  static void reset();

  static QString dbUser();            // DBUSER: user name of the database connections
  static QString dbPassword();        // DBPASSWORD: their password
  // The one table password of every encrypted table, whichever part opens it: TABLEPASSWORD;
  // without it QUERYPASSWORD; without either the deciphered TABLEPASSWORD_ENC when the settings
  // file gives it or CIPHERKEY; else the built-in value.
  static QString tablePassword();
  static QString queryPassword();     // the same password (the import's queries name it)
  static QString cipherKey();         // CIPHERKEY: key of the stored values (at most 8 characters)
  static QString tablePasswordEnc();  // TABLEPASSWORD_ENC: the table password enciphered (hex)
  static QString dbPasswordEnc();     // DBPASSWORD_ENC: the connection password enciphered (hex)
  // MENULOCKUSER: the one host user id to whom the main menu shows its administrative item. The
  // host program vouches for the user id; this only decides what its menu shows.
  static QString menuLockUser();
};

// The password of the database connections, deciphered from its stored value (the settings)
// with the stored key.
QString DatabasePassword();
// The password of the encrypted tables: both names give the one value of the settings
// (Secrets::tablePassword), so every part of the program opens the same tables.
QString TablePassword();
QString PlainTablePassword();

}  // namespace vh
