// Another process's view of a payroll database in tests: engine handles of their own on the file,
// closed when the holder goes, and SQL run on them.
#pragma once

#include <QString>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <vector>

#include "platform/db/Db.h"

namespace vhtest {

class OtherHandles {
 public:
  explicit OtherHandles(QString connectPath) : path_(std::move(connectPath)) {}
  ~OtherHandles() {
    for (sqlite3* h : handles_) sqlite3_close(h);
  }
  OtherHandles(const OtherHandles&) = delete;
  OtherHandles& operator=(const OtherHandles&) = delete;

  sqlite3* open() {
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open(vh::db::databaseFileFor(path_).toUtf8().constData(), &h), SQLITE_OK);
    sqlite3_busy_timeout(h, 5000);
    handles_.push_back(h);
    return h;
  }
  static void run(sqlite3* h, const char* sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  }

 private:
  QString path_;
  std::vector<sqlite3*> handles_;
};

}  // namespace vhtest
