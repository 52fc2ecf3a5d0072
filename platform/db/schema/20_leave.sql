-- Payroll database: tables of the leave entitlement engine.
-- Day quantities (entitlement, taken, balance) are MONEY: four decimals.

-- Leave setup: one row per financial year and scheme key. PERIOD is the
-- first column: the database transfer locates rows by the first field.
CREATE TABLE "LEAVESET" (
  "PERIOD" CHAR(4),
  "SCHEME" CHAR(8),
  "START_DATE" DATE,
  "END_DATE" DATE,
  "CATEGORY" CHAR(1),
  "METHOD_C_A" CHAR(1),
  "CUT_OFF_DATE" SMALLINT,
  "LEAVE_ENTITLEMENT" CHAR(1),
  "PRORATE_METHOD" CHAR(1),
  "CURRENT_METHOD" CHAR(1),
  "LEAVE_ADJUSTMENT" CHAR(1),
  "PATERNITY_WEEKS" CHAR(4),
  "ALTERNATE" CHAR(1)
);
CREATE INDEX "LEAVESET#PERIOD_SCHEME" ON "LEAVESET" ("PERIOD", "SCHEME");

-- Working copy of the leave setup for an anniversary year, one row per
-- user.
CREATE TABLE "LEAVESET_FIN" (
  "USERID" CHAR(8),
  "PERIOD" CHAR(4),
  "START_DATE" DATE,
  "END_DATE" DATE,
  "CURRENT_METHOD" CHAR(1),
  "METHOD_C_A" CHAR(1),
  "SCHEME" CHAR(8),
  "CUT_OFF_DATE" SMALLINT,
  "PRORATE_METHOD" CHAR(1),
  "LEAVE_ENTITLEMENT" CHAR(1),
  "CATEGORY" CHAR(1),
  "LEAVE_ADJUSTMENT" CHAR(1),
  "PATERNITY_WEEKS" CHAR(4)
);
CREATE INDEX "LEAVESET_FIN#USERID" ON "LEAVESET_FIN" ("USERID");

-- Entitlement days by length of service, ID orders the ranges of a code.
-- FROM, TO and ENTILEMENT are read as floating values.
CREATE TABLE "ALLOCATE" (
  "CODE" CHAR(8),
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "LEAVE_CODE" CHAR(8),
  "FROM" DOUBLE,
  "TO" DOUBLE,
  "ENTILEMENT" DOUBLE,
  "BF" DOUBLE
);
CREATE INDEX "ALLOCATE#CODE_ID" ON "ALLOCATE" ("CODE", "ID");

-- Second allocation table with the columns of ALLOCATE, read in the same
-- order.
CREATE TABLE "ALLOCATE_OLD" (
  "CODE" CHAR(8),
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "LEAVE_CODE" CHAR(8),
  "FROM" DOUBLE,
  "TO" DOUBLE,
  "ENTILEMENT" DOUBLE,
  "BF" DOUBLE
);
CREATE INDEX "ALLOCATE_OLD#CODE_ID" ON "ALLOCATE_OLD" ("CODE", "ID");

-- Days of the leave code FCL by company and section.
CREATE TABLE "FCL_SCHEME" (
  "COMPANY_CODE" CHAR(8),
  "SECTION_CODE" CHAR(8),
  "ELIGIBILTY" LOGICAL,
  "value" DOUBLE
);

-- Leave applications. START_DATE and ID lead because the database
-- transfer locates rows by the first two fields. ID is text holding the
-- own AUTOINC value. The index START_DATE_AMPM is present so that
-- a morning and an afternoon half day of the same date stay two
-- applications.
CREATE TABLE "EMPLEAVE" (
  "START_DATE" DATE,
  "ID" CHAR(12),
  "EMPCODE" CHAR(12),
  "LEAVE_CODE" CHAR(8),
  "END_DATE" DATE,
  "PERIOD" CHAR(6),
  "MODIFIED_DATE" TIMESTAMP,
  "AMPM" CHAR(8),
  "DAY" MONEY,
  "HOUR" MONEY,
  "AUTOINC" INTEGER PRIMARY KEY AUTOINCREMENT,
  "APRROVED" CHAR(1),
  "STATUS" CHAR(1),
  "TRANS_ID" CHAR(30),
  "REMARKS" CHAR(254),
  "REASONS" CHAR(254)
);
CREATE INDEX "EMPLEAVE#EMPCODE_LEAVE_CODE_START_DATE_END_DATE" ON "EMPLEAVE" ("EMPCODE", "LEAVE_CODE", "START_DATE", "END_DATE");
CREATE INDEX "EMPLEAVE#START_DATE_AMPM" ON "EMPLEAVE" ("EMPCODE", "LEAVE_CODE", "START_DATE", "END_DATE", "AMPM");
CREATE INDEX "EMPLEAVE#EMPCODE_LEAVE_CODE_START_DATE_END_DATE_AMPM_APRROVED" ON "EMPLEAVE" ("EMPCODE", "LEAVE_CODE", "START_DATE", "END_DATE", "AMPM", "APRROVED");
CREATE INDEX "EMPLEAVE#TRANS_ID" ON "EMPLEAVE" ("TRANS_ID");
CREATE INDEX "EMPLEAVE#EMPCODE_ID" ON "EMPLEAVE" ("EMPCODE", "ID");
CREATE INDEX "EMPLEAVE#START_DATE_ID" ON "EMPLEAVE" ("START_DATE", "ID");

-- Leave days, one row per day of an application.
-- YEAR is text "YYYY": the engine reads it as text and the import
-- integer converts to the same text. MONTH is a whole number so that
-- "1" and "01" lookups meet the same rows.
CREATE TABLE "LEAV_TRX" (
  "EMPCODE" CHAR(12),
  "LEAVE_CODE" CHAR(8),
  "DATE" DATE,
  "ID" INTEGER,
  "YEAR" CHAR(4),
  "MONTH" INTEGER,
  "PERIOD" CHAR(6),
  "PAYPERIOD" CHAR(8),
  "PAYCYCLE" CHAR(4),
  "CYCLE" CHAR(1),
  "c_l_type" CHAR(1),
  "DAY" MONEY,
  "HOUR" MONEY,
  "AM_PM" CHAR(8),
  "APPROVED" CHAR(1),
  "STATUS" CHAR(1)
);
CREATE INDEX "LEAV_TRX#LEAVE_CODE_EMPCODE_DATE_ID" ON "LEAV_TRX" ("LEAVE_CODE", "EMPCODE", "DATE", "ID");
CREATE INDEX "LEAV_TRX#LEAVE_CODE_EMPCODE_DATE" ON "LEAV_TRX" ("LEAVE_CODE", "EMPCODE", "DATE");
CREATE INDEX "LEAV_TRX#EMPCODE_LEAVE_CODE_YEAR_MONTH" ON "LEAV_TRX" ("EMPCODE", "LEAVE_CODE", "YEAR", "MONTH");

-- Lieu days earned by employees.
CREATE TABLE "EMPLIEU" (
  "EMP_NO" CHAR(12),
  "LEAVE_CODE" CHAR(8),
  "LEAVE_DATE" DATE,
  "APPROVAL" CHAR(1),
  "LVDAY" DOUBLE,
  "LVhour" DOUBLE,
  "APPLY_ID" CHAR(12)
);
CREATE INDEX "EMPLIEU#EMP_NO_LEAVE_CODE_LEAVE_DATE" ON "EMPLIEU" ("EMP_NO", "LEAVE_CODE", "LEAVE_DATE");

-- Yearly entitlement record per employee, financial year and leave code.
-- The day quantities are four-decimal values, the floating reads
-- of them lose nothing.
CREATE TABLE "EMPENT" (
  "EMPCODE" CHAR(12),
  "FIN_PERIOD" CHAR(4),
  "LEAVE_CODE" CHAR(8),
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "FULL" MONEY,
  "BF" MONEY,
  "CURRENT" MONEY,
  "AENTITLE" MONEY,
  "TAKEN" MONEY,
  "AVAIL" MONEY
);
CREATE UNIQUE INDEX "EMPENT#PRIMARY" ON "EMPENT" ("EMPCODE", "FIN_PERIOD", "LEAVE_CODE");
CREATE INDEX "EMPENT#EMPLOYEE" ON "EMPENT" ("EMPCODE");

-- Monthly leave ledger: twelve rows per year, employee and leave code.
-- TXADJU, TXENTITLE_1, START_DATE and END_DATE are present so that the
-- engine stores the annual spread and the month dates.
CREATE TABLE "EMP_LVTX" (
  "FIN_PERIOD" CHAR(4),
  "EMPCODE" CHAR(12),
  "LEAVE_CODE" CHAR(8),
  "YEAR" CHAR(4),
  "MONTH" CHAR(2),
  "ENTITLE_DAY" MONEY,
  "TXTOTAL" MONEY,
  "TXBF" MONEY,
  "TXENTITLE" MONEY,
  "TXTAKE" MONEY,
  "TXBALANCE" MONEY,
  "DESC" CHAR(15),
  "TXADJU" MONEY,
  "TXENTITLE_1" MONEY,
  "START_DATE" DATE,
  "END_DATE" DATE
);
CREATE UNIQUE INDEX "EMP_LVTX#PRIMARY" ON "EMP_LVTX" ("FIN_PERIOD", "EMPCODE", "LEAVE_CODE", "YEAR", "MONTH");
CREATE INDEX "EMP_LVTX#EMPCODE" ON "EMP_LVTX" ("EMPCODE");

-- Work copy of the ledger with its layout and index names.
CREATE TABLE "WKEMPTX" (
  "FIN_PERIOD" CHAR(4),
  "EMPCODE" CHAR(12),
  "LEAVE_CODE" CHAR(8),
  "YEAR" CHAR(4),
  "MONTH" CHAR(2),
  "ENTITLE_DAY" MONEY,
  "TXTOTAL" MONEY,
  "TXBF" MONEY,
  "TXENTITLE" MONEY,
  "TXTAKE" MONEY,
  "TXBALANCE" MONEY,
  "DESC" CHAR(15),
  "TXADJU" MONEY,
  "TXENTITLE_1" MONEY,
  "START_DATE" DATE,
  "END_DATE" DATE
);
CREATE INDEX "WKEMPTX#PRIMARY" ON "WKEMPTX" ("FIN_PERIOD", "EMPCODE", "LEAVE_CODE", "YEAR", "MONTH");
CREATE INDEX "WKEMPTX#EMPCODE" ON "WKEMPTX" ("EMPCODE");

-- Leave history by anniversary segments.
CREATE TABLE "LV_HIST" (
  "FROMSTATUS" CHAR(20),
  "TOSTATUS" CHAR(20),
  "FROMDATE" DATE,
  "TODATE" DATE,
  "EMPCODE" CHAR(12),
  "EFFDATE" DATE,
  "DAYS" INTEGER,
  "SERVICELENGTH" INTEGER,
  "ENTITLEMENT" DOUBLE,
  "LV_SCHEME" CHAR(8)
);

-- Leave days by family situation.
CREATE TABLE "LVMATRIX" (
  "LEAVE_CODE" CHAR(8),
  "CATEGORY" CHAR(8),
  "NATIONALITY" CHAR(1),
  "CHILDNO" INTEGER,
  "FROM_AGE" DOUBLE,
  "TO_AGE" DOUBLE,
  "FROM_MTH" DOUBLE,
  "TO_MTH" DOUBLE,
  "DAYS" DOUBLE
);

-- Report rows of the entitlement screen (declared, unused).
CREATE TABLE "P_HIST1" (
  "USERID" CHAR(8),
  "EMPCODE" CHAR(12),
  "ID" INTEGER,
  "ALW_CODE" CHAR(8),
  "DESC01" CHAR(40)
);
CREATE INDEX "P_HIST1#USERID_EMPCODE_ID_ALW_CODE_DESC01" ON "P_HIST1" ("USERID", "EMPCODE", "ID", "ALW_CODE", "DESC01");

-- Settings of the database transfer screen.
CREATE TABLE "TRF" (
  "OPTION1" CHAR(1),
  "OPTION2" CHAR(1),
  "OPTION3" CHAR(1),
  "file1" CHAR(254),
  "file2" CHAR(254)
);

-- Company list of the transfer screen, the code is found inside a path.
CREATE TABLE "MCOMPANY" (
  "COMPANY_CODE" CHAR(20)
);
CREATE INDEX "MCOMPANY#COMPANY_CODE" ON "MCOMPANY" ("COMPANY_CODE");

-- Medical claims brought over from the self-service database.
CREATE TABLE "MEDICAL" (
  "CLAIM_APPROVED" LOGICAL,
  "TRANSFER_TO_PAYROLL" LOGICAL
);
