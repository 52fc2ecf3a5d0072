-- Payroll database: tables of the HR file import and the shared services.
--
-- Conventions of this schema:
-- text widths are the stored widths (the dataset layer cuts longer values),
-- codes are 8 characters, employee numbers 12, MONEY holds money and day
-- quantities with four decimals, keys live in indexes named "TABLE#INDEX".
-- The width of a text column matters for new career and employment rows:
-- every empty text column of exactly 8 or 12 characters gets "NONE" there,
-- so only code columns of EMP_PROS and EMPLOYMT use those two widths.

-- Parameter table, rows with CODE "INTERFAC" are the import switches.
-- KEY must hold the longest switch name, PARAMETER holds folders and masks.
CREATE TABLE "PSPARA" (
  "CODE" CHAR(8),
  "ID" INTEGER,
  "KEY" CHAR(20),
  "DESC" CHAR(30),
  "PARAMETER" CHAR(254),
  "FLAG" CHAR(1)
);
-- Not unique: duplicate switch rows may exist and readers take the first.
CREATE INDEX "PSPARA#CODE_KEY" ON "PSPARA" ("CODE", "KEY");
CREATE INDEX "PSPARA#ID_KEY" ON "PSPARA" ("ID", "KEY");

-- Customer identifications and module settings.
CREATE TABLE "CUSTOM" (
  "PROGRAM" CHAR(20),
  "PARAMETER" CHAR(60),
  "PARAMETER_VALUE" CHAR(254),
  "MODULE" CHAR(20)
);

-- Company parameters, one row per payroll year.
CREATE TABLE "PAYPARA1" (
  "YEAR" CHAR(4),
  "G_DATEFORMAT" CHAR(12),
  "COMPANY" CHAR(80),
  "SATURDAY_FULL" CHAR(1)
);
CREATE UNIQUE INDEX "PAYPARA1#YEAR" ON "PAYPARA1" ("YEAR");

-- Older company parameter table, kept so that databases carry it, unused.
CREATE TABLE "PAYPARA" (
  "YEAR" CHAR(4)
);

-- Company databases of the multi-database run. The code names a folder
-- and a file, so it is wider than an ordinary code to avoid cutting names.
CREATE TABLE "MCOMPANY_INTERFACE" (
  "COMPANY_CODE" CHAR(20)
);

-- E-mail addresses of employees (declared, unused).
CREATE TABLE "EMAIL" (
  "EMP_NO" CHAR(12)
);

-- Audit header and detail of the settings holder (declared, unused).
CREATE TABLE "AUDITDET" (
  "USERID" CHAR(8),
  "DATE" DATE,
  "TIME" TIME,
  "TRNNO" INTEGER
);
CREATE UNIQUE INDEX "AUDITDET#USERID_DATE_TIME_TRNNO" ON "AUDITDET" ("USERID", "DATE", "TIME", "TRNNO");

CREATE TABLE "AUDITDTL" (
  "TRNNO" INTEGER,
  "ID" INTEGER
);
CREATE UNIQUE INDEX "AUDITDTL#TRNNO_ID" ON "AUDITDTL" ("TRNNO", "ID");

-- Settings of the PGP decryption step (first row).
CREATE TABLE "PGPSETUP" (
  "PGPExePath" CHAR(254),
  "clientPublicKeyId" CHAR(80),
  "PassPhrase" CHAR(254),
  "outputTo" CHAR(254)
);

-- Mail profiles, the row of USERID "AUTO" mails the run logs.
CREATE TABLE "EMAILPROFILE" (
  "USERID" CHAR(8),
  "IP" CHAR(80),
  "LOGIN_REQUIRED" CHAR(1),
  "SSLMODE" CHAR(20),
  "PROTOCAL" CHAR(8),
  "NAME" CHAR(80),
  "PWD" CHAR(80),
  "EMAIL" CHAR(80),
  "SENDTO" CHAR(254)
);

-- Import templates: one row per column of a file kind. VALUE is the row
-- buffer of the current line (50 wide: longer cells are cut on purpose).
-- SIZE is INTEGER so both the small-integer and integer readings fit and
-- the template builder text digits convert.
-- VALIDATION_RULE, FORMAT, FUNCTION_NAME, SUB_GROUP and STATUS are present
-- so that the rule engine, date formats, family sub-groups and the
-- template builder all work.
CREATE TABLE "IMPORT" (
  "SECTION" CHAR(20),
  "SEQ_NO" DOUBLE,
  "HRMS_FIELD" CHAR(50),
  "Field Name" CHAR(40),
  "TYPE" CHAR(1),
  "SIZE" INTEGER,
  "VALUE" CHAR(50),
  "CATEGORY" CHAR(4),
  "DATABASE" CHAR(20),
  "MAPFIELD" CHAR(40),
  "MAPFIELD2" CHAR(40),
  "BOOL" CHAR(1),
  "REQUIRED_MAPCODE" CHAR(1),
  "EXCEL_COL" CHAR(10),
  "VALIDATION_RULE" CHAR(40),
  "FORMAT" CHAR(20),
  "FUNCTION_NAME" CHAR(40),
  "SUB_GROUP" CHAR(10),
  "STATUS" CHAR(254)
);
CREATE INDEX "IMPORT#SECTION" ON "IMPORT" ("SECTION", "SEQ_NO");

-- Code mapping from the hub codes and descriptions to payroll codes.
CREATE TABLE "PSMAPCODE" (
  "CATEGORY" CHAR(8),
  "PSCODE" CHAR(30),
  "PSDESC" CHAR(30),
  "QZCODE" CHAR(30),
  "QZDESC" CHAR(30),
  "SEQNO" INTEGER,
  "MAPCODE1" CHAR(30),
  "MAPCODE2" CHAR(30),
  "MAPCODE3" CHAR(30)
);
CREATE INDEX "PSMAPCODE#DESC" ON "PSMAPCODE" ("CATEGORY", "PSDESC");
CREATE INDEX "PSMAPCODE#CATEGORY" ON "PSMAPCODE" ("CATEGORY", "PSCODE", "SEQNO");
CREATE INDEX "PSMAPCODE#CATEGORY2" ON "PSMAPCODE" ("CATEGORY", "QZCODE", "SEQNO");

-- The payroll code list by category (leave codes LEA and the rest).
-- LEAVE_IND, MAXBF and ISENTITLED are selected by the leave engine code
-- queries, so they must exist.
CREATE TABLE "CODE" (
  "CATEGORY" CHAR(8),
  "CODE" CHAR(8),
  "DESC" CHAR(40),
  "DAY" MONEY,
  "FIL" CHAR(1),
  "N1CLAIM" CHAR(8),
  "N2CLAIM" CHAR(60),
  "LEAVE_IND" CHAR(1),
  "ISENTITLED" CHAR(1),
  "VAR_BUDGET" CHAR(1),
  "MAXBF" MONEY,
  "METHOD" CHAR(1),
  "MAPCODE" CHAR(8)
);
CREATE INDEX "CODE#CATEGORY_CODE" ON "CODE" ("CATEGORY", "CODE");
CREATE INDEX "CODE#CODE_CATEGORY" ON "CODE" ("CODE", "CATEGORY");

-- Default-value rules applied when employee, career and allowance records
-- are posted. ACTION "NEW" limits a rule to inserted records.
CREATE TABLE "PS_DEFAULT" (
  "TABLENAME" CHAR(20),
  "field_name" CHAR(40),
  "value" CHAR(254),
  "ACTION" CHAR(8)
);
CREATE INDEX "PS_DEFAULT#TABLENAME" ON "PS_DEFAULT" ("TABLENAME");

-- The hub files whose rows a committed file set holds, by name and content, written in the
-- set's own transaction: a run that finds such a file again (a rerun after a run was stopped
-- between its commit and the deletion of its files) does not import it a second time. CLOSED_AT
-- is set once the file is gone from the import folder: a later delivery of the same name and
-- bytes is imported. FILE_DEVICE, FILE_INODE, FILE_SIZE, FILE_MODIFIED (modification time,
-- seconds.nanoseconds) and FILE_CHANGED (change time, likewise) are the file's identity when it
-- was read: the copy a stopped run left behind is the file of the same inode, size, modification
-- time and bytes, whatever renames or a change of mode did to its change time; a delivery of the
-- same name and bytes made since is another file. An entry without FILE_MODIFIED (an earlier
-- version's) is held to its change time.
-- DELETING_AT is set, before the run's deletion moves its first file, on the entries of every
-- file it is about to delete: a file a stopped deletion had not reached yet is not imported by
-- another database of the run that shares the folder.
CREATE TABLE "IMPORTED_FILE" (
  "FILE_NAME" CHAR(254),
  "CONTENT_HASH" CHAR(64),
  "FILE_SET" INTEGER,
  "IMPORTED_AT" TIMESTAMP,
  "CLOSED_AT" TIMESTAMP,
  "FILE_DEVICE" INTEGER,
  "FILE_INODE" INTEGER,
  "FILE_CHANGED" CHAR(30),
  "DELETING_AT" TIMESTAMP,
  "FILE_SIZE" INTEGER,
  "FILE_MODIFIED" CHAR(30)
);
CREATE INDEX "IMPORTED_FILE#FILE" ON "IMPORTED_FILE" ("FILE_NAME", "CONTENT_HASH");

-- The encrypted hub files whose decrypted output the database read: the encrypted file (name,
-- device, inode, size, modification time and SHA-256 of its bytes), its output (name, device,
-- inode, size, SHA-256), how the database read the output (OUTPUT_READ "IMPORTED" or "FAILED") and
-- when; GONE_AT once the run has moved or deleted the encrypted file, or found it gone. An entry
-- stands for the very file only: the one whose output every database that takes it imported is
-- not decrypted again; the decryption's own earlier output that each has read gives way to a newer
-- delivery.
CREATE TABLE "ENCRYPTED_FILE" (
  "FILE_NAME" CHAR(254),
  "FILE_DEVICE" INTEGER,
  "FILE_INODE" INTEGER,
  "FILE_SIZE" INTEGER,
  "CONTENT_HASH" CHAR(64),
  "OUTPUT_NAME" CHAR(254),
  "OUTPUT_DEVICE" INTEGER,
  "OUTPUT_INODE" INTEGER,
  "OUTPUT_SIZE" INTEGER,
  "OUTPUT_HASH" CHAR(64),
  "DECRYPTED_AT" TIMESTAMP,
  "OUTPUT_READ" CHAR(10),
  "READ_AT" TIMESTAMP,
  "GONE_AT" TIMESTAMP,
  "FILE_MODIFIED" CHAR(30)
);
CREATE INDEX "ENCRYPTED_FILE#FILE" ON "ENCRYPTED_FILE" ("FILE_INODE", "CONTENT_HASH");
CREATE INDEX "ENCRYPTED_FILE#OUTPUT" ON "ENCRYPTED_FILE" ("OUTPUT_INODE");

-- The work files a decryption made under a name (where the file system cannot make a file
-- without one), recorded before a decrypted byte goes into them: a later run removes the very
-- file a killed run left, and forgets it once it is gone.
CREATE TABLE "DECRYPTION_WORK_FILE" (
  "WORK_PATH" CHAR(4096),
  "FILE_DEVICE" INTEGER,
  "FILE_INODE" INTEGER,
  "MADE_AT" TIMESTAMP
);

-- Progress lines of a run.
CREATE TABLE "LOG" (
  "MSG" CHAR(254)
);

-- Error rows of a run. MSG holds a message followed by a full file name,
-- so it is much wider than a plain message.
CREATE TABLE "ERRORLOG" (
  "USERID" CHAR(8),
  "MSG" CHAR(1000),
  "FILENAME" CHAR(254),
  "DOCUMENT_LOOP" INTEGER
);

-- Log-report header, one row per file kind, ID is copied to the details.
CREATE TABLE "ERRORLOGHD" (
  "TEMPLATEID" CHAR(20),
  "FILENAME" CHAR(254),
  "TOTAL_RECORDS" INTEGER,
  "TOTAL_FAILED" INTEGER,
  "TOTAL_PASS" INTEGER,
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT
);
CREATE INDEX "ERRORLOGHD#TEMPLATEID" ON "ERRORLOGHD" ("TEMPLATEID");

-- Log-report detail, one row per error row of a kind, ERROR repeats MSG.
CREATE TABLE "ERRORLOGDETAIL" (
  "ID" INTEGER,
  "TEMPLATEID" CHAR(20),
  "COMPANY" CHAR(8),
  "EMP_NO" CHAR(12),
  "ALTERNATE_ID" CHAR(60),
  "EMP_NAME" CHAR(80),
  "ERROR" CHAR(1000)
);

-- Audit trail, one row per recorded change. Values and field names are
-- kept wide enough that a change is never recorded cut short, the name
-- matches the employee name width.
CREATE TABLE "USERAUDIT" (
  "OPERATION" CHAR(20),
  "USERID" CHAR(8),
  "TABLE_NAME" CHAR(30),
  "FIELD_NAME" CHAR(40),
  "OLD_VALUE" CHAR(254),
  "NEW_VALUE" CHAR(254),
  "CREATION_DATE" DATE,
  "CREATION_TIMES" TIME,
  "EMP_NAME" CHAR(80),
  "EMP_NO" CHAR(12),
  "SALARY_FIELD" CHAR(1),
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "SECTION_CODE" CHAR(8),
  "COMPANY_CODE" CHAR(8),
  "DEPARTMENT_CODE" CHAR(8),
  "VERIFICATION_DATE" DATE,
  "CHECKED" LOGICAL,
  "HR_CHECKED" LOGICAL,
  "HIDEWAGE" CHAR(1)
);
CREATE INDEX "USERAUDIT#EMP_NO_ID" ON "USERAUDIT" ("EMP_NO", "ID");

-- Latest salary change of an employee per user. The optional columns
-- (SVC, PERCENT, DIVISION and the OLD_ set) are present so the record is
-- complete.
CREATE TABLE "EMPSERV" (
  "USERID" CHAR(8),
  "EMP_NO" CHAR(12),
  "OLD_SALARY" MONEY,
  "INCREMENT_SALARY" MONEY,
  "NEW_SALARY" MONEY,
  "EFFECTIVE_DATE" DATE,
  "PAYMENT_DATE" DATE,
  "CATEGORY" CHAR(8),
  "OCCUPATION" CHAR(8),
  "SECTION" CHAR(8),
  "DEPARTMENT" CHAR(8),
  "COST_CENTRE" CHAR(8),
  "GRADE" CHAR(8),
  "NVCAMT" MONEY,
  "ANNUALINC" MONEY,
  "AIPERCENT" DOUBLE,
  "NVCPERCENT" DOUBLE,
  "NVCACCUM" MONEY,
  "NVCMAX" MONEY,
  "SVC" DOUBLE,
  "PERCENT" DOUBLE,
  "COMPANY" CHAR(8),
  "OLD_DIVISION" CHAR(8),
  "DIVISION" CHAR(8),
  "OLD_CATEGORY" CHAR(8),
  "OLD_DEPARTMENT" CHAR(8),
  "OLD_OCCUPATION" CHAR(8),
  "OLD_SECTION" CHAR(8),
  "OLD_COMPANY" CHAR(8),
  "OLD_COST_CENTRE" CHAR(8),
  "OLD_JOBGRADE" CHAR(8),
  "OLD_GRADE" CHAR(8),
  "OLD_PROGRESSION" CHAR(8),
  "OLD_SCALE" CHAR(8)
);
CREATE UNIQUE INDEX "EMPSERV#EMP_NO_USERID" ON "EMPSERV" ("EMP_NO", "USERID");

-- Employee master. EMP_NO stays the first column: the database transfer
-- locates employees by the first field.
-- There is deliberately no INTERFACE_FIELD column: its presence would make
-- the single-database run flag imported employees there while the
-- multi-database run flags PCB_CODE, so the leave hand-over would miss
-- employees of one of the two runs. PCB_CODE is the one flag column.
-- The columns after EMP_PASS_CANCEL are further template columns that
-- employee files commonly carry (addresses, phones, emergency contact).
CREATE TABLE "EMPLOYEE" (
  "EMP_NO" CHAR(12),
  "EMP_NAME" CHAR(80),
  "SURNAME" CHAR(60),
  "EMP_ALIAS" CHAR(60),
  "NEW_IC" CHAR(20),
  "INCOME_TAX_AC_NO" CHAR(20),
  "FUND_AC_NO" CHAR(20),
  "E_PASS" CHAR(30),
  "EMP_PASS_AC_NO" CHAR(20),
  "PASSPORT_NO" CHAR(20),
  "IC_CHECK_NO" CHAR(8),
  "PROBATION_PRD" INTEGER,
  "PCB_CODE" CHAR(8),
  "IS_CHG_SOCSO" CHAR(1),
  "IS_BANK_PERCENT" CHAR(1),
  "HIRED_DATE" DATE,
  "ORIGINAL_HIRED_DATE" DATE,
  "CHANGE_DATE" DATE,
  "TERMINATION_DATE" DATE,
  "LAST_PAYMENT_DATE" DATE,
  "INC_DATE" DATE,
  "PR_APPROVE_DATE" DATE,
  "CONFIRM_DUE_DATE" DATE,
  "CONFIRM_ON_DATE" DATE,
  "EMP_PASS_ISSUE_DATE" DATE,
  "EMP_PASS_EXPIRY" DATE,
  "DOB" DATE,
  "DAY_WORK_PERWEEK" MONEY,
  "HRS_WORK_PERYEAR" DOUBLE,
  "BASE_WAGE" MONEY,
  "TOT_WAGES" MONEY,
  "INCREMENT" MONEY,
  "LEAVE_SCHEME" CHAR(8),
  "OLD_LVSCHEME" CHAR(8),
  "BENEFIT_SCHEME" CHAR(8),
  "COMPANY_CODE" CHAR(8),
  "DEPARTMENT_CODE" CHAR(8),
  "SECTION_CODE" CHAR(8),
  "CATEGORY_CODE" CHAR(8),
  "COST_CENTRE_CODE" CHAR(8),
  "JOB_GRADE_CODE" CHAR(8),
  "DIVISION_CODE" CHAR(8),
  "OCCUPATION_CODE" CHAR(8),
  "LOCATION_CODE" CHAR(8),
  "BRANCH_CODE" CHAR(8),
  "CLASSIFICATION_CODE" CHAR(8),
  "RACE_CODE" CHAR(8),
  "RELIGION_CODE" CHAR(8),
  "NATIONAL_CODE" CHAR(8),
  "EDUCATION_C0DE" CHAR(8),
  "REASON_TERMINATE_CODE" CHAR(8),
  "FCURR_CODE" CHAR(8),
  "PAY_GROUP" CHAR(8),
  "FUND_CLASS" CHAR(8),
  "DAYRATE_FMLR_CODE" CHAR(8),
  "NPLRATE_FMLR_CODE" CHAR(8),
  "RFUND_CODE1" CHAR(8),
  "RFUND_CODE2" CHAR(8),
  "FUND_LEVY" CHAR(8),
  "PAY_TYPE" CHAR(8),
  "WP_TYPE" CHAR(8),
  "SEX" CHAR(1),
  "SEX_TITLE" CHAR(10),
  "MARITAL_STATUS" CHAR(1),
  "TERMINATION_STATUS" CHAR(1),
  "NK_NO" CHAR(20),
  "BANK_ID" CHAR(8),
  "BANK_BRANCH_CODE" CHAR(8),
  "BANK_AC_NO" CHAR(20),
  "EMAIL_AC_NO" CHAR(80),
  "ADDR2" CHAR(60),
  "ADDR3" CHAR(60),
  "EMG_CONTACT_RELATION" CHAR(8),
  "SERVICE_GRADE" CHAR(8),
  "SPOUSE_JOB_CODE" CHAR(8),
  "HIDE_WAGE" CHAR(1),
  "IS_SEMI_MTH" CHAR(1),
  "IS_EPF_OLD" CHAR(1),
  "is_svs_dispy_yr" CHAR(1),
  "APPLYSTP" CHAR(1),
  "RELIEFGRP" CHAR(8),
  "SUPERVISOR_CODE" CHAR(12),
  "SUPERVISOR_CODE2" CHAR(12),
  "SUPERVISOR_CODE3" CHAR(12),
  "STIN" CHAR(12),
  "STIN2" CHAR(12),
  "STIN3" CHAR(12),
  "CHILD_MAX_DAY" MONEY,
  "QUERYRP" CHAR(12),
  "QUERYRP2" CHAR(12),
  "CHKLVREP" CHAR(1),
  "ADV_ON" CHAR(1),
  "IS_CHG_FUND" CHAR(1),
  "FWL_TO_PR_DATE" DATE,
  "FUND_INITIAL" CHAR(8),
  "IS_CP22A_OLD" CHAR(1),
  "MID_MTH_PERCENT" DOUBLE,
  "MID_MTH_AMT" MONEY,
  "BONUS_FACTOR" DOUBLE,
  "SOCSO_CLASS" CHAR(8),
  "SERVICE_POINT" DOUBLE,
  "POINT_AMT" MONEY,
  "ER_VOLNTRY_FUND" MONEY,
  "TOTAL_SERVAMT" MONEY,
  "CATEGORY" CHAR(8),
  "SERVICE_CODE" CHAR(8),
  "SVS_PERCENT" DOUBLE,
  "SVS_PERIOD" CHAR(8),
  "WIFE_WORK_STATUS" CHAR(1),
  "DEPENDENT_CHILD" INTEGER,
  "STOP_IND" CHAR(1),
  "RENEWAL" CHAR(1),
  "EMP_PASS_CANCEL" DATE,
  "ADDR1" CHAR(60),
  "ADDR4" CHAR(60),
  "POSTCODE" CHAR(10),
  "TEL_NO" CHAR(20),
  "HP_NO" CHAR(20),
  "EMG_CONTACT_NAME" CHAR(60),
  "EMG_CONTACT_TEL" CHAR(20)
);
CREATE INDEX "EMPLOYEE#EMP_NO" ON "EMPLOYEE" ("EMP_NO");

-- Further employee fields, one row per employee. CHAR11 to CHAR20 give
-- templates room for more free fields routed here.
CREATE TABLE "EMPMISC" (
  "EMP_NO" CHAR(12),
  "CHAR1" CHAR(60),
  "CHAR2" CHAR(60),
  "CHAR3" CHAR(60),
  "CHAR4" CHAR(60),
  "CHAR5" CHAR(60),
  "CHAR6" CHAR(60),
  "CHAR7" CHAR(60),
  "CHAR8" CHAR(60),
  "CHAR9" CHAR(60),
  "CHAR10" CHAR(60),
  "CHAR11" CHAR(60),
  "CHAR12" CHAR(60),
  "CHAR13" CHAR(60),
  "CHAR14" CHAR(60),
  "CHAR15" CHAR(60),
  "CHAR16" CHAR(60),
  "CHAR17" CHAR(60),
  "CHAR18" CHAR(60),
  "CHAR19" CHAR(60),
  "CHAR20" CHAR(60)
);
CREATE INDEX "EMPMISC#EMP_NO" ON "EMPMISC" ("EMP_NO");

-- Employment details, one row per employee. The code columns are 8 wide
-- so a new record gets "NONE" in them, SHIFT_WORKER is a flag and stays
-- empty.
CREATE TABLE "EMPLOYMT" (
  "EMP_NO" CHAR(12),
  "STATE" CHAR(8),
  "TENURE_SERV" CHAR(8),
  "JOBLEVEL" CHAR(8),
  "SHIFT_WORKER" CHAR(1)
);
CREATE INDEX "EMPLOYMT#EMP_NO" ON "EMPLOYMT" ("EMP_NO");

-- Career and salary rows. EMP_CODE and PAY_EFFECTIVE_DATE are the first
-- two columns: the database transfer locates rows by them.
-- IMPORT_YEAR is 4 wide (not 8) so a new row does not get "NONE" there,
-- the free texts are long so they are not filled either.
CREATE TABLE "EMP_PROS" (
  "EMP_CODE" CHAR(12),
  "PAY_EFFECTIVE_DATE" DATE,
  "CODE" CHAR(8),
  "PROGRESSION_DATE" DATE,
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "NEW_SALARY" MONEY,
  "OLD_SALARY" MONEY,
  "INCREMENT_AMT" MONEY,
  "PERCENT" DOUBLE,
  "SALTYPE" CHAR(1),
  "OCCUPATION" CHAR(8),
  "DEPARTMENT" CHAR(8),
  "COST_CENTRE" CHAR(8),
  "CATEGORY" CHAR(8),
  "SECTION" CHAR(8),
  "COMPANY" CHAR(8),
  "JOBGRADE" CHAR(8),
  "DIVISION" CHAR(8),
  "JOBLEVEL" CHAR(8),
  "SALARY_SCALE" CHAR(8),
  "GRADE" CHAR(8),
  "IMPORT_YEAR" CHAR(4),
  "REMARKS" CHAR(254),
  "REASONS" CHAR(254),
  "NVC" MONEY,
  "ANNUALINC" MONEY,
  "AIPERCENT" DOUBLE,
  "NVCPERCENT" DOUBLE,
  "NVCACCUM" MONEY,
  "NVCMAX" MONEY,
  "SVC" DOUBLE,
  "OLD_DIVISION" CHAR(8),
  "OLD_CATEGORY" CHAR(8),
  "OLD_DEPARTMENT" CHAR(8),
  "OLD_OCCUPATION" CHAR(8),
  "OLD_SECTION" CHAR(8),
  "OLD_COMPANY" CHAR(8),
  "OLD_COST_CENTRE" CHAR(8),
  "OLD_JOBGRADE" CHAR(8),
  "OLD_GRADE" CHAR(8),
  "OLD_PROGRESSION" CHAR(8),
  "OLD_SCALE" CHAR(8)
);
CREATE UNIQUE INDEX "EMP_PROS#PRIMARY" ON "EMP_PROS" ("EMP_CODE", "PAY_EFFECTIVE_DATE", "ID");
CREATE INDEX "EMP_PROS#CODE" ON "EMP_PROS" ("EMP_CODE", "PROGRESSION_DATE", "CODE");
CREATE INDEX "EMP_PROS#PROINDE2" ON "EMP_PROS" ("EMP_CODE", "CODE");
CREATE INDEX "EMP_PROS#PROINDE3" ON "EMP_PROS" ("EMP_CODE", "ID");
CREATE INDEX "EMP_PROS#PROSINDEX" ON "EMP_PROS" ("EMP_CODE", "PROGRESSION_DATE");
CREATE INDEX "EMP_PROS#EMPLOYEE" ON "EMP_PROS" ("EMP_CODE");
CREATE INDEX "EMP_PROS#PAY_EFFECTIVE_DATE" ON "EMP_PROS" ("EMP_CODE", "PAY_EFFECTIVE_DATE", "CODE");
CREATE UNIQUE INDEX "EMP_PROS#ID" ON "EMP_PROS" ("ID");

-- Staging copy of the career rows: the same columns, and the same index
-- names, because the career dataset switches to it unchanged while
-- staging. No uniqueness: the staged rows are checked when they move.
CREATE TABLE "EMP_PROS_INTF" (
  "EMP_CODE" CHAR(12),
  "PAY_EFFECTIVE_DATE" DATE,
  "CODE" CHAR(8),
  "PROGRESSION_DATE" DATE,
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "NEW_SALARY" MONEY,
  "OLD_SALARY" MONEY,
  "INCREMENT_AMT" MONEY,
  "PERCENT" DOUBLE,
  "SALTYPE" CHAR(1),
  "OCCUPATION" CHAR(8),
  "DEPARTMENT" CHAR(8),
  "COST_CENTRE" CHAR(8),
  "CATEGORY" CHAR(8),
  "SECTION" CHAR(8),
  "COMPANY" CHAR(8),
  "JOBGRADE" CHAR(8),
  "DIVISION" CHAR(8),
  "JOBLEVEL" CHAR(8),
  "SALARY_SCALE" CHAR(8),
  "GRADE" CHAR(8),
  "IMPORT_YEAR" CHAR(4),
  "REMARKS" CHAR(254),
  "REASONS" CHAR(254),
  "NVC" MONEY,
  "ANNUALINC" MONEY,
  "AIPERCENT" DOUBLE,
  "NVCPERCENT" DOUBLE,
  "NVCACCUM" MONEY,
  "NVCMAX" MONEY,
  "SVC" DOUBLE,
  "OLD_DIVISION" CHAR(8),
  "OLD_CATEGORY" CHAR(8),
  "OLD_DEPARTMENT" CHAR(8),
  "OLD_OCCUPATION" CHAR(8),
  "OLD_SECTION" CHAR(8),
  "OLD_COMPANY" CHAR(8),
  "OLD_COST_CENTRE" CHAR(8),
  "OLD_JOBGRADE" CHAR(8),
  "OLD_GRADE" CHAR(8),
  "OLD_PROGRESSION" CHAR(8),
  "OLD_SCALE" CHAR(8)
);
CREATE INDEX "EMP_PROS_INTF#PRIMARY" ON "EMP_PROS_INTF" ("EMP_CODE", "PAY_EFFECTIVE_DATE", "ID");
CREATE INDEX "EMP_PROS_INTF#CODE" ON "EMP_PROS_INTF" ("EMP_CODE", "PROGRESSION_DATE", "CODE");
CREATE INDEX "EMP_PROS_INTF#PROINDE2" ON "EMP_PROS_INTF" ("EMP_CODE", "CODE");
CREATE INDEX "EMP_PROS_INTF#PROINDE3" ON "EMP_PROS_INTF" ("EMP_CODE", "ID");
CREATE INDEX "EMP_PROS_INTF#PROSINDEX" ON "EMP_PROS_INTF" ("EMP_CODE", "PROGRESSION_DATE");
CREATE INDEX "EMP_PROS_INTF#EMPLOYEE" ON "EMP_PROS_INTF" ("EMP_CODE");
CREATE INDEX "EMP_PROS_INTF#PAY_EFFECTIVE_DATE" ON "EMP_PROS_INTF" ("EMP_CODE", "PAY_EFFECTIVE_DATE", "CODE");
CREATE INDEX "EMP_PROS_INTF#ID" ON "EMP_PROS_INTF" ("ID");

-- Fixed and one-time allowances. Month and year columns hold the file texts
-- as given, the closing step writes "MM" and "YYYY".
CREATE TABLE "EMP_ALW" (
  "EMP_NO" CHAR(12),
  "ALLOW_CODE" CHAR(8),
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "STARTDATE" DATE,
  "EFFDATE" DATE,
  "ENDDATE" DATE,
  "AMT" MONEY,
  "REPAYMENT_TIMES" INTEGER,
  "FREQ" CHAR(20),
  "START_MTH" CHAR(2),
  "START_YEAR" CHAR(4),
  "END_MTH" CHAR(2),
  "END_YEAR" CHAR(4),
  "IS_PAY_MONTHLY" CHAR(1),
  "IS_PCB" CHAR(1),
  "IMPORT_YEAR" CHAR(4)
);
CREATE UNIQUE INDEX "EMP_ALW#PRIMARY" ON "EMP_ALW" ("EMP_NO", "ALLOW_CODE", "ID");
CREATE INDEX "EMP_ALW#EMPALW2" ON "EMP_ALW" ("EMP_NO", "ALLOW_CODE", "START_MTH", "START_YEAR");
CREATE INDEX "EMP_ALW#EMP_NO_ALLOW_CODE_STARTDATE" ON "EMP_ALW" ("EMP_NO", "ALLOW_CODE", "STARTDATE");
CREATE INDEX "EMP_ALW#EMP_NO_ALLOW_CODE_START_MTH_START_YEAR_END_MTH_END_YEAR_EFFDATE_ENDDATE" ON "EMP_ALW" ("EMP_NO", "ALLOW_CODE", "START_MTH", "START_YEAR", "END_MTH", "END_YEAR", "EFFDATE", "ENDDATE");
CREATE INDEX "EMP_ALW#EMP_ALLW2" ON "EMP_ALW" ("EMP_NO", "ID");
CREATE INDEX "EMP_ALW#EMPLOYEE" ON "EMP_ALW" ("EMP_NO");

-- Staging copy of the fixed allowances: same columns and index names as
-- EMP_ALW (the allowance dataset switches to it), none unique.
CREATE TABLE "EMP_ALW_INTF" (
  "EMP_NO" CHAR(12),
  "ALLOW_CODE" CHAR(8),
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "STARTDATE" DATE,
  "EFFDATE" DATE,
  "ENDDATE" DATE,
  "AMT" MONEY,
  "REPAYMENT_TIMES" INTEGER,
  "FREQ" CHAR(20),
  "START_MTH" CHAR(2),
  "START_YEAR" CHAR(4),
  "END_MTH" CHAR(2),
  "END_YEAR" CHAR(4),
  "IS_PAY_MONTHLY" CHAR(1),
  "IS_PCB" CHAR(1),
  "IMPORT_YEAR" CHAR(4)
);
CREATE INDEX "EMP_ALW_INTF#PRIMARY" ON "EMP_ALW_INTF" ("EMP_NO", "ALLOW_CODE", "ID");
CREATE INDEX "EMP_ALW_INTF#EMPALW2" ON "EMP_ALW_INTF" ("EMP_NO", "ALLOW_CODE", "START_MTH", "START_YEAR");
CREATE INDEX "EMP_ALW_INTF#EMP_NO_ALLOW_CODE_STARTDATE" ON "EMP_ALW_INTF" ("EMP_NO", "ALLOW_CODE", "STARTDATE");
CREATE INDEX "EMP_ALW_INTF#EMP_NO_ALLOW_CODE_START_MTH_START_YEAR_END_MTH_END_YEAR_EFFDATE_ENDDATE" ON "EMP_ALW_INTF" ("EMP_NO", "ALLOW_CODE", "START_MTH", "START_YEAR", "END_MTH", "END_YEAR", "EFFDATE", "ENDDATE");
CREATE INDEX "EMP_ALW_INTF#EMP_ALLW2" ON "EMP_ALW_INTF" ("EMP_NO", "ID");
CREATE INDEX "EMP_ALW_INTF#EMPLOYEE" ON "EMP_ALW_INTF" ("EMP_NO");

-- Bank instructions of employees. BANK_CODE holds an employee number.
-- The employee writer and the bank file use different orders, both are
-- indexed.
CREATE TABLE "EMP_BNK" (
  "EMP_CODE" CHAR(12),
  "BANK_CODE" CHAR(12),
  "CYCLE" CHAR(1),
  "BANK_ID" CHAR(8),
  "BANK_BRANCH" CHAR(8),
  "BANK_AC_NO" CHAR(20),
  "PERCENT" DOUBLE,
  "AMOUNT" MONEY,
  "REC_ID" CHAR(20),
  "BENEFICIARY" CHAR(60),
  "RECEIVER_BANK_NAME" CHAR(60),
  "B_BANK_ADDR1" CHAR(40),
  "B_BANK_ADDR2" CHAR(40),
  "B_BANK_ADDR3" CHAR(40),
  "B_BANK_COUNTRY" CHAR(40),
  "DESCR1" CHAR(60),
  "BANK_TO_BANK1" CHAR(40),
  "BANK_TO_BANK2" CHAR(40),
  "BANK_TO_BANK6" CHAR(40),
  "CURR_CODE" CHAR(8)
);
CREATE INDEX "EMP_BNK#EMP_CODE_BANK_CODE_CYCLE" ON "EMP_BNK" ("EMP_CODE", "BANK_CODE", "CYCLE");
CREATE INDEX "EMP_BNK#EMP_CODE_REC_ID" ON "EMP_BNK" ("EMP_CODE", "REC_ID");
CREATE INDEX "EMP_BNK#EMP_CODE_BANK_ID_BANK_AC_NO_CYCLE" ON "EMP_BNK" ("EMP_CODE", "BANK_ID", "BANK_AC_NO", "CYCLE");

-- Bank master. Known bank names keep their trailing blanks.
CREATE TABLE "PAY_BANK" (
  "BANK_ID" CHAR(8),
  "BANK_BRANCH" CHAR(8),
  "BANK_NAME" CHAR(60)
);
CREATE INDEX "PAY_BANK#BANK_ID_BANK_BRANCH" ON "PAY_BANK" ("BANK_ID", "BANK_BRANCH");

-- Monthly cost-centre rows of employees.
CREATE TABLE "COSTCTR" (
  "EMPCODE" CHAR(12),
  "PERIOD" CHAR(6),
  "COST_CENTRE" CHAR(8),
  "DEPARTMENT" CHAR(8),
  "percent" DOUBLE
);
CREATE INDEX "COSTCTR#EMPCODE_PERIOD_COST_CENTRE" ON "COSTCTR" ("EMPCODE", "PERIOD", "COST_CENTRE");

-- Self-service accounts. The company is a database code, as wide as the
-- company-database list code.
CREATE TABLE "SETUP" (
  "Empid" CHAR(12),
  "Empcom" CHAR(20),
  "EMPNAME" CHAR(80),
  "CAT" CHAR(8),
  "subcom" CHAR(20),
  "subcode" CHAR(12),
  "repemail" CHAR(80),
  "mode" CHAR(10),
  "appflag" CHAR(1),
  "ALIAS" CHAR(60),
  "CLAIM_HOD" CHAR(1)
);
CREATE INDEX "SETUP#EMPID_EMPCOM" ON "SETUP" ("Empid", "Empcom");
CREATE INDEX "SETUP#EMPID" ON "SETUP" ("Empid");

-- Company-switch rights of self-service users, VALUE is a company list.
CREATE TABLE "E_SETUP0" (
  "CATEGORY" CHAR(20),
  "PARAM" CHAR(20),
  "VALUE" CHAR(254)
);
CREATE INDEX "E_SETUP0#CATEGORY_PARAM" ON "E_SETUP0" ("CATEGORY", "PARAM");

-- Family members of employees. NAME is the second column because the
-- database transfer locates rows by the first two fields, while the import
-- keys on employee and identity number, both are indexed.
CREATE TABLE "FAMILY" (
  "EMP_CODE" CHAR(12),
  "NAME" CHAR(80),
  "IC_PASSPORT_NUM" CHAR(20),
  "RELATIONSHIP" CHAR(8),
  "CITIZENSHIP" CHAR(8),
  "SEX" CHAR(1),
  "BIRTH_DATE" DATE,
  "DATE_OF_MARRIAGE" DATE,
  "CITI_DESC" CHAR(40),
  "ADOPTED" LOGICAL,
  "ADOPTION_DATE" DATE,
  "Shared_PL" LOGICAL,
  "PRE_CCL_TAKEN" CHAR(1),
  "APPLY_ECHILD_FYA" LOGICAL,
  "Effective_Date_DOB" DATE
);
CREATE INDEX "FAMILY#EMP_CODE_IC_PASSPORT_NUM" ON "FAMILY" ("EMP_CODE", "IC_PASSPORT_NUM");
CREATE INDEX "FAMILY#EMP_CODE_NAME" ON "FAMILY" ("EMP_CODE", "NAME");

-- Pay-group weekly setup and settings per year.
CREATE TABLE "PGRP_HDR" (
  "PAY_GROUP" CHAR(8),
  "YEAR" CHAR(4),
  "MON_1" CHAR(8),
  "TUE_1" CHAR(8),
  "WED_1" CHAR(8),
  "THU_1" CHAR(8),
  "FRI_1" CHAR(8),
  "SAT_1" CHAR(8),
  "SUN_1" CHAR(8),
  "MON_2" CHAR(8),
  "TUE_2" CHAR(8),
  "WED_2" CHAR(8),
  "THU_2" CHAR(8),
  "FRI_2" CHAR(8),
  "SAT_2" CHAR(8),
  "SUN_2" CHAR(8),
  "MON_3" CHAR(8),
  "TUE_3" CHAR(8),
  "WED_3" CHAR(8),
  "THU_3" CHAR(8),
  "FRI_3" CHAR(8),
  "SAT_3" CHAR(8),
  "SUN_3" CHAR(8),
  "MON_4" CHAR(8),
  "TUE_4" CHAR(8),
  "WED_4" CHAR(8),
  "THU_4" CHAR(8),
  "FRI_4" CHAR(8),
  "SAT_4" CHAR(8),
  "SUN_4" CHAR(8),
  "adv_setting" CHAR(1),
  "IS_ALT_WEEK_SAME" CHAR(1),
  "DAILR_RATE_FORMULA" CHAR(8),
  "NPL_FORMULA" CHAR(8),
  "DAY_WORKPERWEEK" MONEY,
  "OT_FORMULA" CHAR(1),
  "HOUR_WORKPERYEAR" INTEGER,
  "HOURWORK" DOUBLE
);
CREATE INDEX "PGRP_HDR#PAY_GROUP_YEAR" ON "PGRP_HDR" ("PAY_GROUP", "YEAR");

-- Employee weekly setup per year, copied from the pay group.
CREATE TABLE "EMP_OTH" (
  "EMP_NO" CHAR(12),
  "year" CHAR(4),
  "MON_1" CHAR(8),
  "TUE_1" CHAR(8),
  "WED_1" CHAR(8),
  "THU_1" CHAR(8),
  "FRI_1" CHAR(8),
  "SAT_1" CHAR(8),
  "SUN_1" CHAR(8),
  "MON_2" CHAR(8),
  "TUE_2" CHAR(8),
  "WED_2" CHAR(8),
  "THU_2" CHAR(8),
  "FRI_2" CHAR(8),
  "SAT_2" CHAR(8),
  "SUN_2" CHAR(8),
  "MON_3" CHAR(8),
  "TUE_3" CHAR(8),
  "WED_3" CHAR(8),
  "THU_3" CHAR(8),
  "FRI_3" CHAR(8),
  "SAT_3" CHAR(8),
  "SUN_3" CHAR(8),
  "MON_4" CHAR(8),
  "TUE_4" CHAR(8),
  "WED_4" CHAR(8),
  "THU_4" CHAR(8),
  "FRI_4" CHAR(8),
  "SAT_4" CHAR(8),
  "SUN_4" CHAR(8),
  "adv_setting" CHAR(1),
  "IS_ALT_WEEK_SAME" CHAR(1)
);
CREATE INDEX "EMP_OTH#EMP_NO_YEAR" ON "EMP_OTH" ("EMP_NO", "year");

-- Pay-group periods. YEAR is the second column because the database
-- transfer locates rows by the first three fields (group, year, period),
-- the calendar looks up by group and period (and week total).
CREATE TABLE "PGRP_TRX" (
  "PAY_GROUP" CHAR(8),
  "YEAR" CHAR(4),
  "PERIOD" CHAR(6),
  "TOTAL" INTEGER,
  "START_DATE" DATE,
  "END_DATE" DATE
);
CREATE INDEX "PGRP_TRX#PAY_GROUP_PERIOD" ON "PGRP_TRX" ("PAY_GROUP", "PERIOD");
CREATE INDEX "PGRP_TRX#PAY_GROUP_PERIOD_TOTAL" ON "PGRP_TRX" ("PAY_GROUP", "PERIOD", "TOTAL");
CREATE INDEX "PGRP_TRX#PAY_GROUP_YEAR_PERIOD" ON "PGRP_TRX" ("PAY_GROUP", "YEAR", "PERIOD");

-- Employee work calendar, one row per employee and day.
CREATE TABLE "EMP_CLD" (
  "EMP_NO" CHAR(12),
  "DATE" DATE,
  "WORKCODE" CHAR(8)
);
CREATE INDEX "EMP_CLD#EMP_NO_DATE" ON "EMP_CLD" ("EMP_NO", "DATE");

-- Public holidays.
CREATE TABLE "PUBLIC" (
  "FINPERIOD" CHAR(4),
  "DATE" DATE,
  "STATE" CHAR(8)
);
CREATE INDEX "PUBLIC#FINPERIOD_DATE_STATE" ON "PUBLIC" ("FINPERIOD", "DATE", "STATE");

-- Allowance master, one row per code and payroll year.
CREATE TABLE "ALLOWNCE" (
  "ALLOW_CODE" CHAR(8),
  "YEAR" CHAR(4),
  "DESC" CHAR(30),
  "IS_FUND" CHAR(1),
  "IS_TAX" CHAR(1),
  "IS_OT" CHAR(1),
  "IS_GRP" CHAR(1),
  "IS_NPL" CHAR(1),
  "IS_NSP" CHAR(1),
  "IS_GROSS_RATEPAY" CHAR(1),
  "IS_ACTIVE" CHAR(1),
  "TRNNO" INTEGER
);
CREATE INDEX "ALLOWNCE#ALLOW_CODE_YEAR" ON "ALLOWNCE" ("ALLOW_CODE", "YEAR");

-- Report columns, rows of DATABASE1 "ALLW" list the allowances.
CREATE TABLE "RTABLE" (
  "NO" INTEGER,
  "HEADING" CHAR(30),
  "DATABASE1" CHAR(15),
  "FIELD" CHAR(25),
  "CODE" CHAR(30),
  "WIDTH" INTEGER,
  "TYPE1" CHAR(1),
  "HIDE_WAGE" CHAR(1),
  "NO2" INTEGER,
  "QUERYNO" INTEGER,
  "CAT" CHAR(8)
);
CREATE INDEX "RTABLE#DATABASE1_FIELD_CODE" ON "RTABLE" ("DATABASE1", "FIELD", "CODE");

-- Allowance number counter: one row.
CREATE TABLE "TRNNO" (
  "TRNNO" INTEGER
);
