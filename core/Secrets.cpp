// The passwords and the cipher key, kept as settings.
#include "core/Secrets.h"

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
  bool loaded = false;

  void loadDefaults() {
    values = readSecuritySection(QStringLiteral(":/core/secret-defaults.ini"));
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

void Secrets::load(const QString& iniPath) {
  Store& s = store();
  QMutexLocker lock(&s.mutex);
  s.loadDefaults();
  const QHash<QString, QString> fromFile = readSecuritySection(iniPath);
  for (const QString& key : kKeys)
    if (fromFile.contains(key)) s.values.insert(key, fromFile.value(key));
}

void Secrets::reset() {
  Store& s = store();
  QMutexLocker lock(&s.mutex);
  s.loadDefaults();
}

QString Secrets::dbUser() { return store().get(QStringLiteral("DBUSER")); }
QString Secrets::dbPassword() { return store().get(QStringLiteral("DBPASSWORD")); }
QString Secrets::tablePassword() { return store().get(QStringLiteral("TABLEPASSWORD")); }
// The import's queries and tables open the same encrypted tables as the leave engine and the
// lookups, so unless the settings say otherwise they use the one table password.
QString Secrets::queryPassword() {
  QString v = store().get(QStringLiteral("QUERYPASSWORD"));
  return v.isEmpty() ? tablePassword() : v;
}
QString Secrets::cipherKey() { return store().get(QStringLiteral("CIPHERKEY")); }
QString Secrets::tablePasswordEnc() { return store().get(QStringLiteral("TABLEPASSWORD_ENC")); }
QString Secrets::dbPasswordEnc() { return store().get(QStringLiteral("DBPASSWORD_ENC")); }
QString Secrets::menuLockUser() { return store().get(QStringLiteral("MENULOCKUSER")); }

}  // namespace vh
