// A payroll database with an import screen on it, template rows, a recording importer and
// readers of the LOG and ERRORLOG tables, for the tests of the text reader and the import logs.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <tuple>
#include <vector>

#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/logs/ImportLogs.h"
#include "import/SwitchFixtures.h"
#include "import/session/TemplateRows.h"
#include "import/read/TextReader.h"
#include "platform/db/Db.h"

namespace vhtest {

// The pass as the recorders below note it.
inline QString PassName(vh::ImportPass pass) { return pass == vh::ImportPass::Validate ? "Validate" : "Import"; }

// Where the small hub files of these tests lie.
inline QString fixture(const QString& name) {
  // The source tree is named by the build: a compiler cache may make __FILE__ relative.
  return QStringLiteral(VH_SOURCE_DIR "/tests/import/fixtures/") + name;
}

// One template column: field name, TYPE, SIZE, VALIDATION_RULE, FORMAT, FUNCTION_NAME.
struct Column {
  QString field;
  QString type = QStringLiteral("A");
  int size = 40;
  QString rule;
  QString format;
  QString function;
};

// Every call the reader makes, with the template values at that moment.
class RecordingImporters : public vh::RowImporters {
 public:
  explicit RecordingImporters(vh::ImportRunState& state) : st_(state) {}
  QStringList calls;
  QStringList values;  // the row's values ("|"-joined) at each call
  QStringList empNos;  // RowEmpNo at each call
  QString throwOn;     // an importer call (as recorded) that fails

  void ProcessEmployeeRow(const QString&, vh::ImportPass Pass) override { note("ProcessEmployeeRow(" + PassName(Pass) + ")"); }
  void WriteEmployeeRecord(const QString&, vh::ImportPass Pass) override { note("WriteEmployeeRecord(" + PassName(Pass) + ")"); }
  void WriteSelfServiceAccount(const QString& EmpNo, const QString& Company, const QString& SwitchRight,
                               const QString& CreateFlag) override {
    note("WriteSelfServiceAccount(" + EmpNo + "," + Company + "," + SwitchRight + "," + CreateFlag + ")");
  }
  void MarkEmployeeUpdated(const QString& EmpNo) override { note("MarkEmployeeUpdated(" + EmpNo + ")"); }
  void ImportCareerByTemplate(vh::ImportPass Pass) override { note("ImportCareerByTemplate(" + PassName(Pass) + ")"); }
  void ImportCareerCsvRow(vh::ImportPass Pass) override { note("ImportCareerCsvRow(" + PassName(Pass) + ")"); }
  void ImportLeaveRow(vh::ImportPass Pass) override { note("ImportLeaveRow(" + PassName(Pass) + ")"); }
  void ImportAllowanceRow(vh::ImportPass Pass) override { note("ImportAllowanceRow(" + PassName(Pass) + ")"); }
  void ImportAllowanceByPosition(vh::ImportPass Pass, const QString& Kind) override {
    note("ImportAllowanceByPosition(" + PassName(Pass) + "," + Kind + ")");
  }
  void ImportBankFileRow(vh::ImportPass Pass) override { note("ImportBankFileRow(" + PassName(Pass) + ")"); }
  void ImportFamilyRow(vh::ImportPass Pass, vh::TemplateRows&) override { note("ImportFamilyRow(" + PassName(Pass) + ")"); }
  void ImportCareerSheetRow(vh::ImportPass Pass) override { note("ImportCareerSheetRow(" + PassName(Pass) + ")"); }
  void ImportCustomerAllowanceRow(vh::ImportPass Pass) override { note("ImportCustomerAllowanceRow(" + PassName(Pass) + ")"); }
  void ImportCodeMasterRow(vh::ImportPass Pass) override { note("ImportCodeMasterRow(" + PassName(Pass) + ")"); }
  void ImportAllowanceMasterRow(vh::ImportPass Pass) override { note("ImportAllowanceMasterRow(" + PassName(Pass) + ")"); }
  void ImportCarriedForwardRow(vh::ImportPass Pass) override { note("ImportCarriedForwardRow(" + PassName(Pass) + ")"); }

 private:
  vh::ImportRunState& st_;
  void note(const QString& call) {
    calls << call;
    values << vh::TemplateBuffer(st_).values().join(u'|');
    empNos << st_.RowEmpNo;
    if (!throwOn.isEmpty() && call == throwOn) throw vh::db::DbError(QStringLiteral("importer failed on ") + st_.RowEmpNo);
  }
};

// A connected payroll database (user "SYSTEM") with an import screen whose rows go to a recorder.
class ImportScreen {
 public:
  ImportScreen() : ImportScreen(SwitchRows{}) {}
  explicit ImportScreen(std::initializer_list<std::pair<QString, QString>> switches) : ImportScreen(SwitchRows(switches)) {}
  explicit ImportScreen(const SwitchRows& switches) {
    path = tmp.filePath(QStringLiteral("db"));
    makeDatabase(path, switches);
    vh::DataModule1 = new vh::TDataModule1();
    vh::DataModule1->AdsConnection1.ConnectPath = path;
    vh::DataModule1->AdsConnection1.connect();
    vh::DataModule1->SetHostUserId(QStringLiteral("SYSTEM"));
    session = std::make_unique<vh::ImportSession>();
    session->State.Switches.load(connection());
    session->State.LogDir = tmp.path();
    recorder = std::make_unique<RecordingImporters>(session->State);
    session->RowHook = recorder.get();
    session->OpenLogDatasets();
  }
  ~ImportScreen() {
    session.reset();
    delete vh::DataModule1;
    vh::DataModule1 = nullptr;
  }

  vh::db::Connection& connection() { return vh::DataModule1->AdsConnection1; }
  vh::ImportRunState& state() { return session->State; }

  void addTemplate(const QString& kind, const std::vector<Column>& columns) {
    int seq = 1;
    for (const Column& c : columns)
      connection().execSql(
          QStringLiteral("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, SIZE, VALIDATION_RULE, FORMAT, "
                         "FUNCTION_NAME) VALUES (:S, :N, :F, :T, :Z, :R, :M, :U)"),
          {{"S", kind}, {"N", seq++}, {"F", c.field}, {"T", c.type}, {"Z", c.size}, {"R", c.rule}, {"M", c.format},
           {"U", c.function}});
  }

  int read(const QString& kind, vh::ImportPass pass, const QString& file) { return session->ReadTextFile(kind, pass, file); }

  QStringList column(const QString& sql, const QString& field = QStringLiteral("MSG")) {
    session->FlushLogLines();
    vh::db::Query q(&connection(), sql);
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName(field).AsString();
    return out;
  }
  QStringList logLines() { return column(QStringLiteral("SELECT MSG FROM LOG")); }
  QStringList errorRows() { return column(QStringLiteral("SELECT MSG FROM ERRORLOG")); }

  QTemporaryDir tmp;
  QString path;
  std::unique_ptr<vh::ImportSession> session;
  std::unique_ptr<RecordingImporters> recorder;
};

}  // namespace vhtest
