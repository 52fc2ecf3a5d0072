// The first data module: fixed database credentials (from the secrets holder), the settings
// read at creation, the host context words and the encryption rule of the company tables.
#include "core/ServerMod.h"

#include "core/Secrets.h"
#include "platform/dialogs/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace vh {

TDataModule1* DataModule1 = nullptr;

// ---------------------------------------------------------------------------------------------
// Settings file

namespace {

QString& settingsFolderOverride() {
  static QString folder;
  return folder;
}

// Settings files are written on Windows: Windows-1252 unless a UTF-8 byte-order mark says otherwise.
QString decodeSettingsText(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  QStringDecoder decoder("windows-1252");
  if (!decoder.isValid()) return QString::fromLatin1(bytes);
  return decoder.decode(bytes);
}

// A value in matching quotes loses them, as Windows' reader drops them.
QString unquote(const QString& value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    return value.mid(1, value.size() - 2);
  return value;
}

}  // namespace

QString settingsFolder() {
  if (!settingsFolderOverride().isEmpty()) return settingsFolderOverride();
  const QString fromEnv = qEnvironmentVariable("VH_SETTINGS_DIR");
  if (!fromEnv.isEmpty()) return fromEnv;
  return QCoreApplication::applicationDirPath();
}

void setSettingsFolder(const QString& folder) { settingsFolderOverride() = folder; }

QString settingsFilePath() {
  const QDir dir(settingsFolder());
  const QString wanted = QString::fromLatin1(kSettingsFileName);
  if (dir.exists(wanted)) return dir.filePath(wanted);
  // On a file system that tells letter cases apart, "KORVO.ini" or "korvo.INI" is the same file.
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : names)
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(name);
  return dir.filePath(wanted);
}

QString ReadSetting(const QString& section, const QString& key) {
  QFile file(settingsFilePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = decodeSettingsText(file.readAll());
  file.close();

  bool inSection = false;
  for (QStringView line : QStringView(text).split(u'\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.startsWith(u'[')) {
      const qsizetype end = line.indexOf(u']');
      const QStringView name = line.mid(1, end < 0 ? -1 : end - 1).trimmed();
      inSection = name.compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inSection) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
      return unquote(line.mid(eq + 1).trimmed().toString());
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// TDataModule1

TDataModule1::TDataModule1(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("DataModule1"));
  AdsTablePara.setConnection(&AdsConnection1);
  AdsTablePara.TableName = QStringLiteral("PAYPARA1.ADT");
  AdsTablePara.setIndexFieldNames(QStringLiteral("YEAR"));
  AdsTablePara.AfterOpen = [this](db::Dataset& ds) { AdsTableParaAfterOpen(ds); };
  adstblMCOMPANY.setConnection(&AdsConnection2);
  adstblMCOMPANY.AfterOpen = [this](db::Dataset& ds) { AdsTableParaAfterOpen(ds); };
  DataModuleCreate();
}

TDataModule1::~TDataModule1() {
  DataModuleDestroy();
  if (DataModule1 == this) DataModule1 = nullptr;
}

void TDataModule1::DataModuleCreate() {
  // A password could only be here if someone stored one with the module's settings: the
  // credentials below must stay the only ones, so say so and overwrite it.
  if (!AdsConnection1.Password.isEmpty()) dialogs::showMessage(QStringLiteral("Error code #1000.!"), dialogs::Icon::Error);

  const QString iniPath = settingsFilePath();
  Secrets::load(iniPath);
  for (db::Connection* c : {&AdsConnection1, &AdsConnection2}) {
    c->Password = Secrets::dbPassword();
    c->Username = Secrets::dbUser();
  }

  DictionaryPath = ReadSetting(QStringLiteral("PATH"), QStringLiteral("DICTIONARY"));
  FormState = ReadSetting(QStringLiteral("SETTING"), QStringLiteral("FORMSTATE"));
  GtEnabled = ReadSetting(QStringLiteral("SETTING"), QStringLiteral("GTENABLED"));
  DocFolder = ReadSetting(QStringLiteral("SETTING"), QStringLiteral("DOC_FOLDER"));
  GlId = ReadSetting(QStringLiteral("SETTING"), QStringLiteral("GLID"));
  IsGlTemplate = ReadSetting(QStringLiteral("SETTING"), QStringLiteral("GL_TEMPLATE")) == u"YES";
  GlType = ReadSetting(QStringLiteral("SETTING"), QStringLiteral("GLTYPE"));
  IsGlType = GlType == u"GLTYPE";
  IsClass = GlType == u"CLASS";
  IsJobGrade = GlType == u"JOBGRADE";
  DateFormatSetting = ReadSetting(QStringLiteral("SETTING"), QStringLiteral("DATEFORMAT"));
  if (IsJobGrade) IsGlType = true;
  // The stored code stands in for an empty GLID; nothing reads it.
  if (GlId.isEmpty()) GlId = QStringLiteral("GLD");
}

void TDataModule1::DataModuleDestroy() { AdsConnection1.disconnect(); }

// The company tables are encrypted on free-table databases; a data dictionary handles its own.
void TDataModule1::AdsTableParaAfterOpen(db::Dataset& ds) {
  auto& table = static_cast<db::Table&>(ds);
  db::Connection* c = table.connection();
  if (c && !c->IsDictionary()) table.AdsEnableEncryption(Secrets::tablePassword());
}

void TDataModule1::SetHostUserId(const QString& userId) {
  hostUserIdText_ = userId.toLatin1();
  HostWord(11) = reinterpret_cast<std::intptr_t>(hostUserIdText_.constData());
}

QString TDataModule1::HostText(int number) const {
  const std::intptr_t word = HostWord(number);
  if (word == 0) return {};
  return QString::fromLatin1(reinterpret_cast<const char*>(word));
}

}  // namespace vh
