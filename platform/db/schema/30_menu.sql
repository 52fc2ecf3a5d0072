-- Payroll database: tables of the hosted menu, setup screens, exports and
-- the payroll-history import. Money amounts and contribution rates are
-- MONEY: four decimals.

-- Parameter table of the same shape as PSPARA, read by the leave export.
CREATE TABLE "GLPARA" (
  "CODE" CHAR(8),
  "ID" INTEGER,
  "KEY" CHAR(20),
  "DESC" CHAR(30),
  "PARAMETER" CHAR(254),
  "FLAG" CHAR(1)
);
CREATE INDEX "GLPARA#CODE_KEY" ON "GLPARA" ("CODE", "KEY");

-- Code map of the exports: payroll code to the receiving system codes.
-- Codes here come from leave codes and from workbook headings, so they
-- are wider than an ordinary code to keep distinct headings distinct.
CREATE TABLE "PSINTERFACE" (
  "QZCODE" CHAR(20),
  "PSCODE" CHAR(20),
  "UNIT_VALUES" CHAR(20),
  "WORKSHEET" INTEGER,
  "DATA_FORMAT" CHAR(20),
  "WAGE_CODE" CHAR(20),
  "WAGE_CODE_2" CHAR(20)
);
CREATE INDEX "PSINTERFACE#QZCODE" ON "PSINTERFACE" ("QZCODE");

-- Line templates of the exports, by section, in NO order.
CREATE TABLE "EXPORT" (
  "SECTION" CHAR(20),
  "NO" INTEGER,
  "column" CHAR(8),
  "TYPE" CHAR(1),
  "Field Name" CHAR(60),
  "FORMAT" CHAR(20),
  "value" CHAR(254),
  "DELIMITER" CHAR(8)
);
CREATE INDEX "EXPORT#SECTION_NO" ON "EXPORT" ("SECTION", "NO");

-- Column template of a payroll-history workbook, rebuilt from its
-- heading row. SEQ_NO is a whole number so the template sorts 1, 2, 10.
CREATE TABLE "EXCELTEMPLATE" (
  "DOCNAME" CHAR(20),
  "SEQ_NO" INTEGER,
  "FIELD_CODE" CHAR(40),
  "COLUMN_NO" CHAR(8),
  "TABLENAME" CHAR(20),
  "ALTERNAME" CHAR(20)
);

-- Payroll-history header: one row per period, cycle and employee.
CREATE TABLE "P_HTRX" (
  "PERIOD" CHAR(6),
  "CYCLE" CHAR(1),
  "EMPCODE" CHAR(12),
  "PAYDAY" DOUBLE,
  "BASIC" MONEY,
  "TOTAL_NPL" MONEY,
  "FWL" MONEY,
  "SDF" MONEY,
  "CPF_WAGE" MONEY,
  "GROSS_WAGE" MONEY,
  "NETT_WAGE" MONEY,
  "CPFEMPEE" MONEY,
  "CPFEMPER" MONEY,
  "TOTAL_CPF" MONEY,
  "BANKAMT" MONEY,
  "CASHAMT" MONEY,
  "CHEQAMT" MONEY,
  "OTAMT" MONEY,
  "SHIFTAMT" MONEY,
  "RESTAMT" MONEY,
  "TOTAL_ALLOWANCE" MONEY,
  "TOTAL_DEDUCTION" MONEY,
  "COMPANY" CHAR(8),
  "DEPARTMENT" CHAR(8),
  "COSTCENTE" CHAR(8),
  "CATEGORY" CHAR(8)
);
CREATE UNIQUE INDEX "P_HTRX#PRIMARY" ON "P_HTRX" ("PERIOD", "CYCLE", "EMPCODE");
CREATE INDEX "P_HTRX#HTRX1" ON "P_HTRX" ("EMPCODE", "PERIOD", "CYCLE", "PAYDAY");
CREATE INDEX "P_HTRX#EMPCODE" ON "P_HTRX" ("EMPCODE");
CREATE INDEX "P_HTRX#PERIOD" ON "P_HTRX" ("PERIOD");
CREATE INDEX "P_HTRX#CYCLE" ON "P_HTRX" ("CYCLE");
CREATE INDEX "P_HTRX#EMPCODE1" ON "P_HTRX" ("EMPCODE", "CYCLE");
CREATE INDEX "P_HTRX#EMPCODE_PERIOD_CYCLE" ON "P_HTRX" ("EMPCODE", "PERIOD", "CYCLE");

-- Allowance and deduction lines of a history header. The code is a
-- workbook heading, as wide as the export code map codes.
CREATE TABLE "P_DTRXAW" (
  "EMPCODE" CHAR(12),
  "PERIOD" CHAR(6),
  "CYCLE" CHAR(1),
  "ALLW_DED_CODE" CHAR(20),
  "AMOUNT" MONEY
);
CREATE INDEX "P_DTRXAW#EMPCODE_PERIOD_CYCLE_ALLW_DED_CODE" ON "P_DTRXAW" ("EMPCODE", "PERIOD", "CYCLE", "ALLW_DED_CODE");

-- Year-to-date contribution figures, CPFER and CPFEE receive the rates.
CREATE TABLE "YTDEMPL" (
  "EMPCODE" CHAR(12),
  "PERIOD" CHAR(6),
  "CYCLE" CHAR(1),
  "CPFOWWAGE" MONEY,
  "CPFAWWAGE" MONEY,
  "ACTUAL_AW_PAID" MONEY,
  "EMPLOYEECPF" MONEY,
  "EMPLOYERCPF" MONEY,
  "CPFER" MONEY,
  "CPFEE" MONEY
);
CREATE INDEX "YTDEMPL#EMPCODE_PERIOD_CYCLE" ON "YTDEMPL" ("EMPCODE", "PERIOD", "CYCLE");

-- Pay cycles of each period.
CREATE TABLE "CYCLE" (
  "Period" CHAR(6),
  "Cycle" CHAR(1),
  "FLAG" CHAR(1),
  "DEDUCT_FUND" CHAR(1)
);
CREATE UNIQUE INDEX "CYCLE#PERIOD_CYCLE" ON "CYCLE" ("Period", "Cycle");

-- Contribution rates by rate year, category and age band.
CREATE TABLE "CPFNEW2" (
  "YEAR" CHAR(4),
  "CPF_CAT" CHAR(8),
  "CPF_AGE_TYPE" CHAR(2),
  "AGE_FROM" DOUBLE,
  "AGE_TO" DOUBLE,
  "S5_AW_EE" MONEY,
  "S5_AW_ER" MONEY
);
CREATE UNIQUE INDEX "CPFNEW2#YEAR_CPF_CAT_CPF_AGE_TYPE_AGE_FROM" ON "CPFNEW2" ("YEAR", "CPF_CAT", "CPF_AGE_TYPE", "AGE_FROM");

-- Levy classes of the payroll year.
CREATE TABLE "FW_LEVY" (
  "CLASS" CHAR(8),
  "DESC" CHAR(40),
  "MAX_PER_MTH" MONEY,
  "YEAR" CHAR(4)
);

-- The audit report reads one employee's rows of a date range in date and
-- time order; this index gives them without a sort.
CREATE INDEX "USERAUDIT#EMP_NO_DATE_TIME" ON "USERAUDIT" ("EMP_NO", "CREATION_DATE", "CREATION_TIMES");

-- User table, the audit report lists its user ids.
CREATE TABLE "Pass" (
  "ID" CHAR(8)
);
CREATE INDEX "Pass#ID" ON "Pass" ("ID");

-- Interface tables whose indexes the reindex rebuilds.
CREATE TABLE "PSCODE" (
  "CATEGORY" CHAR(8),
  "QZCODE" CHAR(30),
  "PSCODE" CHAR(30)
);
CREATE INDEX "PSCODE#CATEGORY" ON "PSCODE" ("CATEGORY", "QZCODE");
CREATE INDEX "PSCODE#PSCODE" ON "PSCODE" ("CATEGORY", "PSCODE");

CREATE TABLE "PSALLW" (
  "EMP_NO" CHAR(12)
);
CREATE INDEX "PSALLW#EMP_NO" ON "PSALLW" ("EMP_NO");

CREATE TABLE "PYDATE" (
  "PERIOD" CHAR(6),
  "PTYPE" CHAR(8)
);
CREATE UNIQUE INDEX "PYDATE#PYDATE" ON "PYDATE" ("PERIOD", "PTYPE");

-- Education records of employees, the template screen offers its field
-- names for template rows that target it.
CREATE TABLE "EDUCATE" (
  "EMP_NO" CHAR(12),
  "EDUCATION_CODE" CHAR(8),
  "INSTITUTE_CODE" CHAR(8),
  "MAJOR_CODE" CHAR(8),
  "START_DATE" DATE,
  "END_DATE" DATE,
  "REMARKS" CHAR(254)
);
