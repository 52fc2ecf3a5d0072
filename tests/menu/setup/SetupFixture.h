// A payroll database of the project's schema for the setup screens' tests, with the dialogs
// answered by the test.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

class SetupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    vh::db::createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    vh::dialogs::clearRecorded();
    vh::dialogs::setResponder([this](const vh::dialogs::Box& b) {
      boxes << b.text;
      return answer;
    });
  }
  void TearDown() override { vh::dialogs::setResponder({}); }

  void sql(const QString& text, const std::map<QString, QVariant>& params = {}) { conn.execSql(text, params); }
  // The rows of a query as "A|B|C" lines.
  QStringList rows(const QString& select) {
    vh::db::Query q(&conn, select);
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) {
      QStringList cells;
      for (int i = 0; i < q.FieldCount(); ++i) cells << q.FieldAt(i).AsString();
      out << cells.join('|');
    }
    return out;
  }

  QTemporaryDir dir;
  vh::db::Connection conn{"Setup.Conn"};
  QStringList boxes;
  bool answer = true;
};
