// The connection holder, the settings holder, the engine object's creation-time settings and
// the unpaid-leave sum the LEAVE/PRORATE setting selects.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "core/Cipher.h"
#include "core/CoreErrors.h"
#include "core/Secrets.h"
#include "core/SettingsHolder.h"
#include "leave/year/CutOffDates.h"
#include "leave/base/EngineSettings.h"
#include "leave/engine/FormEntile.h"
#include "tests/leave/LeaveFixture.h"

namespace {

using vhtest::LeaveFixture;
using vh::leave::TFormEntile;
using D = QDate;

// Each of the three connections of the holder gets the same user, password and path, and the
// by-name registry finds the holder's connection only while the holder lives.
TEST_F(LeaveFixture, ConnectionHolderCarriesTheCredentialsAndTheImportsDatabase) {
  auto c = company();
  // The three connections are taken by pointer so one set of checks runs over each in turn.
  for (vh::db::Connection* conn : {&c->AdsConnection1, &c->PAYROLL, &c->AdsConnection2}) {
    EXPECT_EQ(conn->Username, vh::Secrets::dbUser());
    EXPECT_EQ(conn->Password, vh::DatabasePassword());
    EXPECT_EQ(conn->ConnectPath, dbPath);
  }
  EXPECT_EQ(vh::db::Connection::byName("FormCompany.AdsConnection1"), &c->AdsConnection1);
  // Destroying the holder is what takes its connection out of the registry, so the lookup after it
  // gives nullptr.
  c.reset();
  EXPECT_EQ(vh::db::Connection::byName("FormCompany.AdsConnection1"), nullptr);
}

// Identification rows are matched on the program name with its letter case: "customid2" fills
// nothing, and of two "CUSTOMID" rows the later one sets both the parameter and the value.
TEST_F(LeaveFixture, SettingsHolderReadsTheCustomerIdentificationsExactly) {
  customerId("CUSTOMID", "FIRST", "1");
  customerId("CUSTOMID1", "KOREA", "K");
  customerId("customid2", "SMALL");  // letter case counts: skipped
  customerId("CUSTOMID", "SECOND", "2");  // a later row of the same program wins
  custom("LEAVE", "PRORATE", "'NPL'");
  auto c = company();
  vh::TFormMain holder;
  EXPECT_EQ(holder.CustIdParam, "SECOND");
  EXPECT_EQ(holder.CustIdValue, "2");
  EXPECT_EQ(holder.CustId1Param, "KOREA");
  EXPECT_EQ(holder.CustId1Value, "K");
  EXPECT_TRUE(holder.CustId2Param.isEmpty());
  EXPECT_TRUE(holder.SettingsUserId.isEmpty());
  EXPECT_FALSE(holder.PlimsoMode);
}

TEST_F(LeaveFixture, SettingsHolderWithoutIdentificationsLeavesThemEmpty) {
  auto c = company();
  // With no identification rows the holder's fields come out as empty strings, not as any default
  // text.
  vh::TFormMain holder;
  for (const QString& f : {holder.CustIdParam, holder.CustIdValue, holder.CustId1Param, holder.CustId2Value})
    EXPECT_TRUE(f.isEmpty());
}

// Table-driven: each case holds the setting rows that the lookup answers from, the customer
// profile and the checks; the first case, with no rows, pins every default.
TEST(EngineSettings, DefaultsAndEachSetting) {
  struct Case {
    // Rows are keyed by (module, parameter); a key not in the map reads as an empty QString in the
    // lookup given to ReadEngineSettings.
    std::map<std::pair<QString, QString>, QString> rows;
    vh::leave::CustomerProfile ids;
    std::function<void(const vh::leave::EngineSettings&, const vh::leave::CustomerProfile&)> check;
  };
  const std::vector<Case> cases = {
      {{}, {}, [](const auto& s, const auto& p) {
         EXPECT_FALSE(s.ProcessCancel);
         EXPECT_FALSE(s.SickLvEnt);
         EXPECT_TRUE(s.ServiceFromHire);
         EXPECT_FALSE(s.ProrateSet);
         EXPECT_TRUE(s.ProrateEnt.isEmpty());
         // Day settings are held as a raw count scaled by 10000, so an unset day setting reads 0.
         EXPECT_EQ(s.EChildLvDays.raw(), 0);
         EXPECT_EQ(s.ChildLvDays.raw(), 0);
         EXPECT_FALSE(p.ServiceToToday());
         EXPECT_TRUE(s.RecalcAnnuFull);
         EXPECT_EQ(s.ChildAgeBasis, "CALENDAR_MONTH");
       }},
      {{{{"LEAVE", "PROCESS_CANCEL"}, "YES"}, {{"LEAVE", "SICKLVENT"}, "YES"}, {{"SERVICE_MTD", "SERVICE_MTD"}, "EFFDATE"},
        {{"LEAVE", "ECHILDLV_DAY"}, "6.5"}, {{"LEAVE", "CHILDLVE"}, "2.00005"}, {{"LEAVE", "LVALLOCATION"}, "HALDORN"},
        {{"LEAVE", "PRORATE_ENT"}, "YES"}},
       {"QUENTARIVOLMBERG", "KOREA", ""},
       [](const auto& s, const auto& p) {
         EXPECT_TRUE(s.ProcessCancel);
         EXPECT_TRUE(s.SickLvEnt);
         EXPECT_FALSE(s.ServiceFromHire);
         // 6.5 days is stored as 6.5 × 10000 = 65000.
         EXPECT_EQ(s.EChildLvDays.raw(), 65000);
         // 2.00005 × 10000 = 20000.5, which lands on 20000.
         EXPECT_EQ(s.ChildLvDays.raw(), 20000);  // 20000.5 rounds to even
         EXPECT_EQ(s.LvAllocation, "HALDORN");
         EXPECT_EQ(s.ProrateEnt, "YES");
         // Both flags are read from this case's profile, not from the setting rows.
         EXPECT_TRUE(p.ServiceToToday());
         EXPECT_TRUE(p.StoreNplForfeit());
       }},
      {{{{"LEAVE", "PROCESS_CANCEL"}, "yes"}}, {"", "TOV", ""}, [](const auto& s, const auto& p) {
         EXPECT_FALSE(s.ProcessCancel);  // exact comparison
         EXPECT_TRUE(p.HideCheckEntitlement());
       }},
  };
  // Each case is read afresh through its own lookup, so no case sees another's rows.
  for (const Case& c : cases) {
    const vh::leave::EngineSettings s = vh::leave::ReadEngineSettings(
        [&](const QString& m, const QString& p) { auto it = c.rows.find({m, p}); return it == c.rows.end() ? QString() : it->second; });
    c.check(s, c.ids);
  }
}

// A day setting that is not a number throws ConvertError, and its message names the setting as
// module/parameter; FAIL is reached only if nothing is thrown.
TEST(EngineSettings, DaySettingThatIsNotANumberNamesTheSetting) {
  try {
    vh::leave::ReadEngineSettings([](const QString&, const QString& p) { return p == "CHILDLVE" ? QString("two") : QString(); });
    FAIL() << "no error";
  } catch (const vh::ConvertError& e) {
    EXPECT_TRUE(e.message().contains("LEAVE/CHILDLVE")) << e.message().toStdString();
  }
}

// The list is split on commas, each entry trimmed and its enclosing single or double quotes
// dropped, and empty entries are left out.
TEST(EngineSettings, ProrateListIsReadAsCodes) {
  EXPECT_EQ(vh::leave::ParseProrateCodes("'NPL','ABSENT'"), QStringList({"NPL", "ABSENT"}));
  EXPECT_EQ(vh::leave::ParseProrateCodes(" 'NPL' , \"UPL\",HALF "), QStringList({"NPL", "UPL", "HALF"}));
  // With no comma the whole text is one entry, and its quotes do not enclose it, so it stays one
  // code as written.
  EXPECT_EQ(vh::leave::ParseProrateCodes("'NPL') OR 1=1 --"), QStringList({"'NPL') OR 1=1 --"}));
  EXPECT_TRUE(vh::leave::ParseProrateCodes(",,").isEmpty());
}

// The engine is built from the settings and a connection of the holder, so TearDown releases the
// engine first, then the settings, then the holder.
class EngineCreation : public LeaveFixture {
 protected:
  std::unique_ptr<vh::leave::TFormCompany> holder;
  std::unique_ptr<vh::TFormMain> settings;
  std::unique_ptr<TFormEntile> engine;
  void create() {
    holder = company();
    settings = std::make_unique<vh::TFormMain>();
    // The period given here becomes Config.ChildPeriod.
    engine = std::make_unique<TFormEntile>(*settings, holder->AdsConnection1, "202403");
  }
  void TearDown() override {
    engine.reset();
    settings.reset();
    holder.reset();
    LeaveFixture::TearDown();
  }
  void leaveDay(const QString& emp, const QString& code, const QDate& d, double day, const QString& approved = "Y") {
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) VALUES (:E, :C, :D, :Y, :A)",
         {{"E", emp}, {"C", code}, {"D", d}, {"Y", day}, {"A", approved}});
  }
  // Closing first lets the new employee and date parameters take effect when the query is opened
  // again; the result is the DAYS column of that employee over all of 2024.
  double unpaidDays(const QString& emp) {
    engine->AdsQuery1.Close();
    engine->AdsQuery1.ParamByName("EMPCODE", emp);
    engine->AdsQuery1.ParamByName("DATE1", QDate(2024, 1, 1));
    engine->AdsQuery1.ParamByName("DATE2", QDate(2024, 12, 31));
    engine->AdsQuery1.Open();
    return engine->AdsQuery1.FieldByName("DAYS").AsFloat();
  }
};

TEST_F(EngineCreation, OpensItsDatasetsAndReadsTheSettings) {
  // The SICK code entered with HOSP is what makes HospUnderSick true.
  leaveCode("SICK", "HOSP");
  custom("LEAVE", "SICKLVENT", "YES");
  create();
  EXPECT_TRUE(engine->Config.HospUnderSick);
  EXPECT_TRUE(engine->Config.SickLvEnt);
  // The SICKLVENT setting reaches the allocation helper as well as the engine's own settings.
  EXPECT_TRUE(engine->AllocationUtil->SickLvEntRule);
  EXPECT_EQ(engine->Config.ChildPeriod, "202403");
  EXPECT_TRUE(engine->Config.LedgerHasEntitle1);
  EXPECT_TRUE(engine->Config.LedgerHasDates);
  for (vh::db::Dataset* ds : std::initializer_list<vh::db::Dataset*>{&engine->wwTableEnt, &engine->wwTableLVTX,
                                                                      &engine->wwTableLVset, &engine->AdsTableCode,
                                                                      &engine->TableUserAudit})
    EXPECT_TRUE(ds->Active());
}

// With no PRORATE setting, approved NPL and ABSENT count: 1 + 0.5 = 1.5; UPL and the unapproved
// NPL day are left out.
TEST_F(EngineCreation, UnpaidLeaveCountsNplAndAbsentByDefault) {
  create();
  leaveDay("E1", "NPL", QDate(2024, 2, 1), 1);
  leaveDay("E1", "ABSENT", QDate(2024, 2, 2), 0.5);
  leaveDay("E1", "UPL", QDate(2024, 2, 3), 1);
  leaveDay("E1", "NPL", QDate(2024, 2, 5), 1, "N");  // not approved
  EXPECT_DOUBLE_EQ(unpaidDays("E1"), 1.5);
}

// LEAVE/PRORATE names the codes; its text is never part of the SQL, so a value that would
// change the statement only finds no code of that name.
TEST_F(EngineCreation, ProrateSettingSelectsCodesAndNeverBecomesSql) {
  custom("LEAVE", "PRORATE", "'UPL','NPL'");
  create();
  leaveDay("E1", "NPL", QDate(2024, 2, 1), 1);
  leaveDay("E1", "ABSENT", QDate(2024, 2, 2), 0.5);
  leaveDay("E1", "UPL", QDate(2024, 2, 3), 2);
  // With the list 'UPL','NPL': 1 + 2 = 3, and ABSENT's 0.5 no longer counts.
  EXPECT_DOUBLE_EQ(unpaidDays("E1"), 3);
  // The codes reach the query as values, so the statement text never holds them.
  EXPECT_FALSE(engine->AdsQuery1.sqlText().contains("UPL"));

  // Settings are read when the engine is created, so after the change both the settings holder and
  // the engine are built again.
  engine.reset();
  exec("UPDATE CUSTOM SET PARAMETER_VALUE = :V WHERE PARAMETER = 'PRORATE'", {{"V", "'NPL') OR (1=1"}});
  settings = std::make_unique<vh::TFormMain>();
  engine = std::make_unique<TFormEntile>(*settings, holder->AdsConnection1, "202403");
  // The value parses to one code named "'NPL') OR (1=1"; no row has that code, so the sum is 0.
  EXPECT_DOUBLE_EQ(unpaidDays("E1"), 0);
  EXPECT_FALSE(engine->AdsQuery1.sqlText().contains("1=1"));
}

}  // namespace

namespace {

// NplDays gives 0 and leaves the query's SQL untouched unless ProrateEnt is "YES"; with it, the
// days of each application of the current employee are counted as a negative amount.
TEST_F(EngineCreation, UnpaidLeaveSpansOnlyUnderProrateEnt) {
  create();
  auto day = [&](const char* emp, int id, D d) {
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", ID, \"DAY\", APPROVED) VALUES (:E, 'NPL', :D, :I, 1, 'Y')",
         {{"E", emp}, {"D", d}, {"I", id}});
  };
  day("E1", 1, D(2024, 2, 1));
  day("E1", 1, D(2024, 2, 3));  // one application from the 1st to the 3rd: 3 days
  day("E1", 2, D(2024, 5, 10));
  day("E2", 3, D(2024, 5, 10));
  engine->Key.ProcessEmpNo = "E1";
  // The SQL is copied so the test can show that the branch with ProrateEnt off does not rewrite
  // the query.
  const QStringList before = engine->AdsQuery1.SQL;
  EXPECT_EQ(vh::leave::NplDays(engine->Context(), engine->AdsQuery1, D(2024, 1, 1), D(2024, 12, 31)).raw(), 0);
  EXPECT_EQ(engine->AdsQuery1.SQL, before);
  engine->Config.ProrateEnt = "YES";
  // E1 over the year: application 1 spans 3 days plus 1 day in May = 4, so −4 × 10000; E2's day is
  // not counted because ProcessEmpNo is E1.
  EXPECT_EQ(vh::leave::NplDays(engine->Context(), engine->AdsQuery1, D(2024, 1, 1), D(2024, 12, 31)).raw(), -40000);
  // From March on only the May day is left: −1 × 10000.
  EXPECT_EQ(vh::leave::NplDays(engine->Context(), engine->AdsQuery1, D(2024, 3, 1), D(2024, 12, 31)).raw(), -10000);
}

}  // namespace

namespace {

// The entitlement calculation through the engine object, as the per-employee update calls it.
TEST_F(EngineCreation, CalculatesTheEntitlementOfTheCurrentEmployee) {
  employee("E1", QDate(2024, 4, 1));
  exec("UPDATE EMPLOYEE SET LEAVE_SCHEME='S1', PAY_GROUP='PG1'");
  setup("202401", "", QDate(2024, 1, 1), QDate(2024, 12, 31), "M");
  leaveCode("ANNU");
  exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES ('S1', 0, 0, 12)");
  create();
  // The employee table is opened before PositionEmployee looks for E1 in it.
  engine->wwTableEmployee.Open();
  ASSERT_TRUE(engine->PositionEmployee("E1"));
  // The period and code are set, the setup is located and the leave-year bounds are set, in that
  // order, before any calculation.
  engine->Key.ProcessPeriod = "202406";
  engine->Key.ProcessLvCode = "ANNU";
  ASSERT_TRUE(engine->LocateLeaveSetup());
  engine->SetLeaveYearBounds();
  // Hired on 1 April against 12 days a year: 12 × 9/12 = 9.
  EXPECT_DOUBLE_EQ(engine->CalcEntitlement({}), 9);  // April to December of 12 days
  // A row given by hand overrides the rule: the result is its first amount, 20.5, and the 999 of
  // its second amount does not appear in the result.
  vh::leave::EntitlementRow byHand{vh::Currency::fromDouble(20.5), vh::Currency::fromWhole(999)};
  EXPECT_DOUBLE_EQ(engine->CalcEntitlement(byHand), 20.5);
  QStringList reported;
  // The callback receives any line the source choice wants reported; here LieuYear is AdsQueryLV
  // and nothing is reported.
  const auto src = engine->TakenSourcesFor([&](const QString& line) { reported << line; });
  EXPECT_EQ(src.LieuYear, &engine->AdsQueryLV);
  EXPECT_TRUE(reported.isEmpty());
}

}  // namespace
