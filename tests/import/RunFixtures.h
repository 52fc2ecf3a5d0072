// A connected payroll database with switches, an import screen on it with a fixed clock, and a
// fake reader that records what the dispatcher hands the readers.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/SwitchFixtures.h"
#include "platform/dialogs/Dialogs.h"

namespace vhtest {

struct ReadCall {
  QString reader, kind;
  vh::ImportPass pass;
  QString file;
  bool operator==(const ReadCall&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const ReadCall& c) {
  return os << "{" << c.reader.toStdString() << " " << c.kind.toStdString() << " " << vh::ImportPassText(c.pass).toStdString() << " "
            << c.file.toStdString() << "}";
}

class RunFixture : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  std::unique_ptr<vh::ImportSession> session;
  QDateTime now{QDate(2024, 1, 5), QTime(9, 30, 15)};
  std::vector<ReadCall> reads;
  int databases = 0;
  // What the fake reader does with each call; by default it reads one row.
  std::function<int(const ReadCall&)> onRead;

  void SetUp() override {
    vh::setSettingsFolder(tmp.path());
    vh::dialogs::clearRecorded();
    vh::DataModule1 = new vh::TDataModule1();
  }
  void TearDown() override {
    session.reset();
    delete vh::DataModule1;
    vh::setSettingsFolder(QString());
    vh::dialogs::clearRecorded();
  }

  QString path(const QString& name) const { return tmp.filePath(name); }
  QString in(const QString& name) const { return path("in/" + name); }
  vh::db::Connection& db() { return vh::DataModule1->AdsConnection1; }

  // The database with its switches, connected as a driver leaves it, and the screen on it.
  void open(const SwitchRows& switches) {
    QDir().mkpath(path("in"));
    QDir().mkpath(path("logs"));
    // Each database of a test is new: one that a connection has used stays registered.
    const QString dbPath = path(QStringLiteral("db%1").arg(databases++));
    makeDatabase(dbPath, switches);
    session.reset();
    db().disconnect();
    db().ConnectPath = dbPath;
    db().connect();
    vh::DataModule1->SetHostUserId("SYSTEM");
    vh::DataModule1->SetHostPeriod(202401);
    session = std::make_unique<vh::ImportSession>();
    configure(*session);
  }

  // A session as open() leaves it: the fixed clock, switches loaded, the recording reader.
  void configure(vh::ImportSession& s) {
    s.Clock = [this] { return now; };
    s.ProgramFolder = path("prog");
    s.LoadSwitches();
    s.ReaderHook = [this](const QString& reader, const QString& kind, vh::ImportPass pass, const QString& file) {
      reads.push_back({reader, kind, pass, file});
      return onRead ? onRead(reads.back()) : 1;
    };
  }

  void writeFile(const QString& fullName, const QByteArray& content = "x\r\n") {
    QFile f(fullName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << fullName.toStdString();
    f.write(content);
  }

  static QStringList lines(const QString& fullName) {
    QFile f(fullName);
    if (!f.open(QIODevice::ReadOnly)) return {"<missing " + fullName + ">"};
    QStringList l = QString::fromUtf8(f.readAll()).split("\r\n");
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
  }

  QStringList logRows() {
    if (session) session->FlushLogLines();
    QStringList rows;
    vh::db::Query q(&db(), "SELECT MSG FROM LOG");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) rows << q.FieldByName("MSG").AsString();
    return rows;
  }

  int count(const QString& sql) {
    vh::db::Query q(&db(), sql);
    q.Open();
    return q.FieldAt(0).AsInteger();
  }
};

}  // namespace vhtest
