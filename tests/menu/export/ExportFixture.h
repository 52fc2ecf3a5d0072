// A payroll database for the exports' tests, with helpers that write template rows, code map rows
// and the figures the exports read, and the message boxes the exports show.
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include "menu/export/LeaveExport.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

namespace vhtest {

class ExportFixture : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString dbPath;
  vh::db::Connection db;
  QStringList boxes;

  void SetUp() override {
    dbPath = tmp.filePath(QStringLiteral("db"));
    QDir().mkpath(dbPath);
    vh::db::createPayrollDatabase(dbPath);
    db.ConnectPath = dbPath;
    db.connect();
    vh::dialogs::setResponder([this](const vh::dialogs::Box& b) {
      boxes << b.text;
      return true;
    });
  }
  void TearDown() override {
    vh::dialogs::setResponder({});
    vh::dialogs::clearRecorded();
  }

  void exec(const QString& sql, const std::map<QString, QVariant>& params = {}) { db.execSql(sql, params); }

  // One EXPORT row: section, NO, column letters, TYPE, field name, FORMAT, value, delimiter.
  void templateRow(const QString& section, int no, const QString& column, const QString& type, const QString& field,
                   const QString& format = QString(), const QString& value = QString(), const QString& delimiter = QString()) {
    exec(QStringLiteral("INSERT INTO EXPORT (SECTION, NO, \"column\", TYPE, \"Field Name\", FORMAT, \"value\", DELIMITER) "
                        "VALUES (:S, :N, :C, :T, :F, :M, :V, :D)"),
         {{"S", section}, {"N", no}, {"C", column}, {"T", type}, {"F", field}, {"M", format}, {"V", value}, {"D", delimiter}});
  }
  void codeMap(const QString& code, const QString& psCode, int worksheet = 0, const QString& unit = QString(),
               const QString& wage = QString(), const QString& wage2 = QString(), const QString& dataFormat = QString()) {
    exec(QStringLiteral("INSERT INTO PSINTERFACE (QZCODE, PSCODE, UNIT_VALUES, WORKSHEET, DATA_FORMAT, WAGE_CODE, WAGE_CODE_2) "
                        "VALUES (:Q, :P, :U, :W, :F, :A, :B)"),
         {{"Q", code}, {"P", psCode}, {"U", unit}, {"W", worksheet}, {"F", dataFormat}, {"A", wage}, {"B", wage2}});
  }
  void employee(const QString& empNo, const QDate& hired, const QDate& terminated = QDate(), const QString& company = QStringLiteral("CO1"),
                const QString& department = QString()) {
    exec(QStringLiteral("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, TERMINATION_DATE, COMPANY_CODE, DEPARTMENT_CODE) "
                        "VALUES (:E, :N, :H, :T, :C, :D)"),
         {{"E", empNo}, {"N", "Name " + empNo}, {"H", hired}, {"T", terminated.isValid() ? QVariant(terminated) : QVariant()},
          {"C", company}, {"D", department}});
  }
  void glpara(const QString& key, const QString& value) {
    exec(QStringLiteral("INSERT INTO GLPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', :K, :V)"), {{"K", key}, {"V", value}});
  }

  static QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // The files left in the test's folder besides the database.
  QStringList filesLeft() const {
    QStringList out = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
    return out;
  }
  // The bytes of the one hidden work file that the export writes beside `file` before it takes the
  // file's place; empty when there is none (or more than one).
  QByteArray workFileBeside(const QString& file) const {
    const QFileInfo f(file);
    const QStringList work = QDir(f.path()).entryList({u'.' + f.fileName() + QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    return work.size() == 1 ? fileBytes(f.dir().filePath(work.front())) : QByteArray();
  }
  // Runs an export twice, its last step answered first with a cancel, then with a go on. Each time
  // that step comes once the new file stands whole beside `file` (`whole` says so of its bytes),
  // which still holds the earlier bytes; the cancel leaves the earlier file, says `cancelled` and
  // leaves no work file, and the go on puts in place the very file that stood beside it.
  void lastStepBeforeTheFileIsInPlace(const QString& file, const QString& cancelled,
                                      const std::function<vh::menu::ExportResult(vh::menu::ExportProgress)>& run,
                                      const std::function<bool(const QByteArray&)>& whole) {
    const QByteArray earlier = "an earlier file\r\n";
    for (const bool cancel : {true, false}) {
      SCOPED_TRACE(cancel ? "cancelled there" : "let go on");
      writeFile(file, earlier);
      const QStringList before = filesLeft();
      QByteArray beside, fileThen;
      vh::menu::ExportProgress progress = stopAt(0);
      progress.LastStep = [&] {
        fileThen = fileBytes(file);
        beside = workFileBeside(file);
        return !cancel;
      };
      boxes.clear();
      const vh::menu::ExportResult r = run(progress);
      EXPECT_EQ(fileThen, earlier);
      EXPECT_TRUE(whole(beside)) << beside.left(200).toStdString();
      EXPECT_EQ(r, cancel ? vh::menu::ExportResult::Cancelled : vh::menu::ExportResult::Completed) << boxes.join('\n').toStdString();
      EXPECT_EQ(fileBytes(file), cancel ? earlier : beside);
      if (cancel) {
        EXPECT_TRUE(boxes.join('\n').contains(cancelled)) << boxes.join('\n').toStdString();
      }
      EXPECT_EQ(filesLeft(), before);
    }
  }
  // A progress that never shows a window and stops at the given step (0: never).
  static vh::menu::ExportProgress stopAt(int step) {
    auto count = std::make_shared<int>(0);
    return {[](int, const QString&) {}, [count, step] { return step == 0 || ++*count < step; }, [] {}};
  }
};

}  // namespace vhtest
