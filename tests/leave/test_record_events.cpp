// The events of the engine's datasets: a new entitlement row's defaults, the field audit and the
// client rule before a post or delete, the calculated description, the employee list's filter and
// scroll, and the table passwords given as datasets open.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "core/Cipher.h"
#include "core/Secrets.h"
#include "core/SettingsHolder.h"
#include "leave/batch/LeaveHandOver.h"
#include "leave/engine/FormEntile.h"
#include "platform/db/Db.h"
#include "tests/leave/LeaveFixture.h"

namespace {

namespace lv = vh::leave;
using Item = lv::TFormEntile::EntAuditItem;

// Each test builds its company holder, settings and engine through create(), and every audit item
// the engine emits is collected in audit in emission order.
class RecordEvents : public vhtest::LeaveFixture {
 protected:
  std::unique_ptr<lv::TFormCompany> holder;
  std::unique_ptr<vh::TFormMain> settings;
  std::unique_ptr<lv::TFormEntile> engine;
  std::vector<Item> audit;

  // Tests that seed rows of their own insert them first and call this afterwards; the engine is
  // built for period "202403" on the holder's first connection.
  void create() {
    holder = company();
    settings = std::make_unique<vh::TFormMain>();
    engine = std::make_unique<lv::TFormEntile>(*settings, holder->AdsConnection1, "202403");
    // Replacing EntAudit with a collector lets a test compare the exact sequence of items a post
    // or delete produces; a test may assign its own writer after this.
    engine->EntAudit = [this](const Item& i) { audit.push_back(i); };
  }
  // The engine was built from settings and the holder's connection, so it is released before
  // either of them.
  void TearDown() override {
    engine.reset();
    settings.reset();
    holder.reset();
    LeaveFixture::TearDown();
  }
  // Joins operation, label, old and new value with '|', so an empty side shows as two adjacent
  // bars, e.g. "NEW|ANNU [FULL]||14" for a new row.
  static QStringList texts(const std::vector<Item>& items) {
    QStringList out;
    for (const Item& i : items) out << QStringList{i.Operation, i.Label, i.OldValue, i.NewValue}.join('|');
    return out;
  }
};

TEST_F(RecordEvents, NewChangedAndDeletedRowsGiveTheirAuditItemsAndANewRowStartsAtZero) {
  create();
  vh::db::Table& ent = engine->wwTableEnt;
  ent.Append();
  // Before any field is set, the new row already brings nothing forward.
  for (const char* f : {"AENTITLE", "AVAIL", "BF", "CURRENT"}) {
    EXPECT_FALSE(ent.FieldByName(f).IsNull()) << f;
    EXPECT_EQ(ent.FieldByName(f).AsFloat(), 0) << f;
  }
  ent.FieldByName("EMPCODE").SetAsString("E1");
  ent.FieldByName("FIN_PERIOD").SetAsString("2024");
  ent.FieldByName("LEAVE_CODE").SetAsString("ANNU");
  ent.FieldByName("FULL").SetAsFloat(14);
  ent.Post();
  // A new row lists LEAVE_CODE and then FULL, BF and FORFEIT, each labelled "code [field]" with an
  // empty old value; BF and FORFEIT appear although they were never set.
  EXPECT_EQ(texts(audit), QStringList({"NEW|LEAVE_CODE||ANNU", "NEW|ANNU [FULL]||14", "NEW|ANNU [BF]||0",
                                       "NEW|ANNU [FORFEIT]||0"}));
  audit.clear();
  ASSERT_TRUE(ent.FindKey({"E1", "2024", "ANNU"}));
  ent.Edit();
  ent.FieldByName("FULL").SetAsFloat(12.5);
  ent.FieldByName("AVAIL").SetAsFloat(1);
  ent.Post();
  // On a change every item is listed again, unchanged ones included, and the AVAIL field is
  // reported under the label [ADJUST], here going from 0 to 1.
  EXPECT_EQ(texts(audit), QStringList({"CHANGE|LEAVE_CODE||ANNU", "CHANGE|ANNU [FULL]|14|12.5", "CHANGE|ANNU [ADJUST]|0|1",
                                       "CHANGE|ANNU [BF]|0|0", "CHANGE|ANNU [FORFEIT]|0|0"}));
  audit.clear();
  ent.Delete();
  // A delete mirrors the change list with the old values filled and the new ones empty, and the
  // row is gone from EMPENT afterwards.
  EXPECT_EQ(texts(audit), QStringList({"DELETE|LEAVE_CODE|ANNU|", "DELETE|ANNU [FULL]|12.5|", "DELETE|ANNU [ADJUST]|1|",
                                       "DELETE|ANNU [BF]|0|", "DELETE|ANNU [FORFEIT]|0|"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT"), 0);
}

// The writer throws only for the [FULL] item, so the other items go through while one report
// carries both the label and the exception text.
TEST_F(RecordEvents, AFailingAuditWriterNeverStopsThePostAndIsReported) {
  create();
  QStringList reported;
  engine->ReportError = [&](const QString& t) { reported << t; };
  engine->EntAudit = [](const Item& i) {
    if (i.Label.endsWith("[FULL]")) throw std::runtime_error("audit table locked");
  };
  // The three values fill the key fields in the FindKey order: employee, financial period, leave
  // code.
  engine->wwTableEnt.AppendRecord({"E1", "2024", "SICK"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT WHERE EMPCODE='E1' AND LEAVE_CODE='SICK'"), 1);
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].contains("SICK [FULL]") && reported[0].contains("audit table locked")) << reported[0].toStdString();
}

// OLD exists only under category DEP, so it is not a leave code and the description falls back to
// "NONE".
TEST_F(RecordEvents, DescriptionComesFromTheLeaveCodeOrIsNone) {
  exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('LEA', 'ANNU', 'ANNUAL LEAVE')");
  exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('DEP', 'OLD', 'A DEPARTMENT')");  // not a leave code
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE) VALUES ('E1','2024','ANNU'), ('E1','2024','OLD')");
  create();
  vh::db::Table& ent = engine->wwTableEnt;
  ASSERT_TRUE(ent.FindKey({"E1", "2024", "ANNU"}));
  EXPECT_EQ(ent.FieldByName("DESC").AsString(), "ANNUAL LEAVE");
  ASSERT_TRUE(ent.FindKey({"E1", "2024", "OLD"}));
  EXPECT_EQ(ent.FieldByName("DESC").AsString(), "NONE");
}

// The client's division "P" holds no entitlement; during the batch the employee list has no
// division column, so the rule asks the employee master.
TEST_F(RecordEvents, ClientDivisionPIsStoredWithNoEntitlement) {
  // fullTimes100 is the expected FULL times 100 as an integer, so the 5 days of COMP become 500.
  struct Case {
    const char* client;
    const char* division;
    int fullTimes100;
  };
  // Only client KAVRENO with division P stores 0; division Q for the same client, or P for another
  // client, gets the full 5 days.
  const Case cases[] = {{"KAVRENO", "P", 0}, {"KAVRENO", "Q", 500}, {"OTHER", "P", 500}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.client) + "/" + k.division);
    // Every case clears the tables it fills so no row of an earlier case reaches the next
    // hand-over.
    exec("DELETE FROM CUSTOM");
    exec("DELETE FROM EMPLOYEE");
    exec("DELETE FROM EMPENT");
    exec("DELETE FROM EMP_LVTX");
    exec("DELETE FROM LEAVESET");
    exec("DELETE FROM CODE");
    customerId("CUSTOMID", k.client);
    setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31));
    employee("E1", QDate(2015, 5, 1));
    exec("UPDATE EMPLOYEE SET DIVISION_CODE=:D WHERE EMP_NO='E1'", {{"D", k.division}});
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\", \"DAY\") VALUES ('LEA', 'COMP', 'COMP', 5)");
    QStringList errors;
    lv::RunLeaveHandOver(handOver(errors));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // count returns the single value its query yields, here the stored FULL scaled by 100 rather
    // than a row count.
    EXPECT_EQ(count("SELECT CAST(FULL*100 AS INTEGER) FROM EMPENT WHERE EMPCODE='E1' AND LEAVE_CODE='COMP'"),
              k.fullTimes100);
  }
}

TEST_F(RecordEvents, EmployeeListSkipsOnlyThoseLastPaidBeforeTheirGroupsFirstPeriod) {
  // With no settings year the period looked up is "01".
  exec("INSERT INTO PGRP_TRX (PAY_GROUP, \"YEAR\", PERIOD, START_DATE) VALUES ('G1', '2024', '01', '2024-01-01')");
  struct Row {
    const char* emp;
    const char* group;
    QVariant lastPaid;
    bool listed;
  };
  // Only E1 is skipped: its last payment precedes the START_DATE of G1's period "01", while an
  // equal date, a null date or a group with no such period row is listed.
  const Row rows[] = {{"E1", "G1", QDate(2023, 12, 31), false},  // paid before the period began
                      {"E2", "G1", QDate(2024, 1, 1), true},     // on its first day
                      {"E3", "G1", QVariant(), true},            // never paid
                      {"E4", "G2", QDate(2023, 12, 31), true}};  // no such period for the group
  for (const Row& r : rows) {
    employee(r.emp, QDate(2015, 5, 1));
    exec("UPDATE EMPLOYEE SET PAY_GROUP=:G, LAST_PAYMENT_DATE=:L WHERE EMP_NO=:E",
         {{"G", r.group}, {"L", r.lastPaid}, {"E", r.emp}});
  }
  create();
  vh::db::Query& list = engine->wwTableEmployee;
  list.Open();
  // Locate reports whether the employee is present in the opened list, which is compared with the
  // expected listing.
  for (const Row& r : rows) EXPECT_EQ(list.Locate("EMP_NO", r.emp), r.listed) << r.emp;
}

TEST_F(RecordEvents, MovingTheEmployeeListTakesItsTerminationDate) {
  employee("E1", QDate(2015, 5, 1), "C", QDate(2024, 6, 30));
  employee("E2", QDate(2015, 5, 1));
  create();
  engine->wwTableEmployee.Open();
  // PositionEmployee moves the list to the employee and loads its termination date into InYear,
  // invalid when the employee has none.
  ASSERT_TRUE(engine->PositionEmployee("E2"));
  EXPECT_FALSE(engine->InYear.TermDate.isValid());
  ASSERT_TRUE(engine->PositionEmployee("E1"));
  EXPECT_EQ(engine->InYear.TermDate, QDate(2024, 6, 30));
}

TEST_F(RecordEvents, TablePasswordsAreGivenOnlyOnFreeTableConnections) {
  create();
  vh::db::Connection& d = holder->AdsConnection1;
  // On the free-table connection USERAUDIT is encrypted, opens with the plain table password, and
  // the engine's table holds that same password.
  EXPECT_TRUE(d.isEncrypted("USERAUDIT"));
  EXPECT_TRUE(d.checkPassword("USERAUDIT", vh::PlainTablePassword()));
  EXPECT_EQ(engine->TableUserAudit.Password, vh::PlainTablePassword());
  // Everything is released in reverse order before the holder is pointed at a data dictionary
  // instead.
  engine.reset();
  settings.reset();
  holder.reset();

  // A data dictionary carries its own rights: no table is encrypted by the engine.
  const QString dictionary = tmp.filePath("DICT.ADD");
  vh::db::createPayrollDatabase(dictionary);
  holder = std::make_unique<lv::TFormCompany>();
  holder->PointAt(dictionary);
  holder->AdsConnection1.connect();
  holder->PAYROLL.connect();
  settings = std::make_unique<vh::TFormMain>();
  engine = std::make_unique<lv::TFormEntile>(*settings, holder->AdsConnection1, "202403");
  // Under the dictionary the audit table still opens while its Password stays empty.
  EXPECT_TRUE(engine->TableUserAudit.Active());
  EXPECT_FALSE(holder->AdsConnection1.isEncrypted("USERAUDIT"));
  EXPECT_TRUE(engine->TableUserAudit.Password.isEmpty());
}

}  // namespace
