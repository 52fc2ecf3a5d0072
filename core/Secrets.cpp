// The passwords and the cipher key, kept as settings.
#include "core/Secrets.h"

#include "core/Cipher.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace vh {

namespace {

const QStringList kKeys = {QStringLiteral("DBUSER"),    QStringLiteral("DBPASSWORD"),        QStringLiteral("TABLEPASSWORD"), QStringLiteral("QUERYPASSWORD"),
                           QStringLiteral("CIPHERKEY"), QStringLiteral("TABLEPASSWORD_ENC"), QStringLiteral("DBPASSWORD_ENC"),
                           QStringLiteral("MENULOCKUSER")};

// Reads the [SECURITY] section of an INI file as raw texts: no escapes, no
// lists, so a password may hold any character but a line break.
QHash<QString, QString> readSecuritySection(const QString& path) {
  QHash<QString, QString> values;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return values;
  bool inSection = false;
  for (QByteArray raw : f.readAll().split('\n')) {
    QString line = QString::fromUtf8(raw);
    if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      inSection = line.mid(1, line.size() - 2).trimmed().compare(u"SECURITY", Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (!inSection || eq <= 0) continue;
    values.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
  }
  return values;
}

struct Store {
  QMutex mutex;
  QHash<QString, QString> values;
  QString table;  // the one table password (see resolveTablePassword)
  bool loaded = false;

  void loadDefaults() {
    values = readSecuritySection(QStringLiteral(":/core/secret-defaults.ini"));
    table = values.value(QStringLiteral("TABLEPASSWORD"));
    loaded = true;
  }
  QString get(const QString& key) {
    QMutexLocker lock(&mutex);
    if (!loaded) loadDefaults();
    return values.value(key);
  }
};

Store& store() {
  static Store s;
  return s;
}

}  // namespace

// Every part of the program (the import's tables and queries, the first data module, the leave
// engine, the transfer) opens the encrypted tables with one password, so a change made in the
// settings file reaches them all: TABLEPASSWORD when the file gives it; else QUERYPASSWORD, the
// name the import's password had; else the stored (enciphered) value when the file gives it or
// its key; else the built-in value.
void Secrets::load(const QString& iniPath) {
  Store& s = store();
  QMutexLocker lock(&s.mutex);
  s.loadDefaults();
  const QHash<QString, QString> fromFile = readSecuritySection(iniPath);
  for (const QString& key : kKeys)
    if (fromFile.contains(key)) s.values.insert(key, fromFile.value(key));
  if (fromFile.contains(QStringLiteral("TABLEPASSWORD")))
    s.table = fromFile.value(QStringLiteral("TABLEPASSWORD"));
  else if (fromFile.contains(QStringLiteral("QUERYPASSWORD")))
    s.table = fromFile.value(QStringLiteral("QUERYPASSWORD"));
  else if (fromFile.contains(QStringLiteral("TABLEPASSWORD_ENC")) || fromFile.contains(QStringLiteral("CIPHERKEY")))
    s.table = HexDecipher(s.values.value(QStringLiteral("TABLEPASSWORD_ENC")), s.values.value(QStringLiteral("CIPHERKEY")));
}

void Secrets::reset() {
  Store& s = store();
  QMutexLocker lock(&s.mutex);
  s.loadDefaults();
}

QString Secrets::dbUser() { return store().get(QStringLiteral("DBUSER")); }
QString Secrets::dbPassword() { return store().get(QStringLiteral("DBPASSWORD")); }
QString Secrets::tablePassword() {
  Store& s = store();
  QMutexLocker lock(&s.mutex);
  if (!s.loaded) s.loadDefaults();
  return s.table;
}
QString Secrets::queryPassword() { return tablePassword(); }
QString Secrets::cipherKey() { return store().get(QStringLiteral("CIPHERKEY")); }
QString Secrets::tablePasswordEnc() { return store().get(QStringLiteral("TABLEPASSWORD_ENC")); }
QString Secrets::dbPasswordEnc() { return store().get(QStringLiteral("DBPASSWORD_ENC")); }
QString Secrets::menuLockUser() { return store().get(QStringLiteral("MENULOCKUSER")); }

// The stored table password and the plain one are one value: the settings'.
QString TablePassword() { return Secrets::tablePassword(); }
QString DatabasePassword() { return HexDecipher(Secrets::dbPasswordEnc(), Secrets::cipherKey()); }
QString PlainTablePassword() { return Secrets::tablePassword(); }

}  // namespace vh
