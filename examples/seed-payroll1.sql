-- The example payroll database that the unattended import runs (AUTO "YES"); the settings file
-- names it last, so its switches also drive the zip backup and the deletion of the imported files.
-- RUN_DIR, the parameter in the values below, is the example folder (velkor-hub-makedb --param).
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'AUTO', 'Run unattended', 'YES');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'IMPORTDIR', 'Incoming files', :RUN_DIR || '/import');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'LOGDIR', 'Run logs', :RUN_DIR || '/logs');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'PROCESSEDFOLDER', 'Processed files', :RUN_DIR || '/processed');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'BACKUPDIR', 'Zip backups', :RUN_DIR || '/backup');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'IMPORTFILES', 'Employee files', :RUN_DIR || '/import/*_EEMaster_*.CSV;' || :RUN_DIR || '/import/*_EEMaster_*.XLSX');
-- File sets: each employee file, with the family and leave files of the same position in their
-- own name order. The leave file is read when it is CSV; the second leave file, a TXT file, is
-- found, logged and copied, but no reader takes it.
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'EMP_FILE_AUTO', 'Sibling files by mask', 'YES');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'FAMILY_AUTO', 'Family files', '*_Family_*.CSV;*_Family_*.XLS');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'LEAVE_AUTO', 'Leave files', '*_Leave_*.CSV');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'LEAVE_AUTO2', 'Second leave files', '*_Leave_*.TXT');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'HEADER', 'Files have a heading row', 'YES');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'COMID', 'Customer', 'AB12');
-- The run mails its logs through the EMAILPROFILE row of user AUTO; the example adds one
-- (seed-mail-profile.sql) only when scripts/run-example could start its own mail listener.
INSERT INTO PAYPARA1 ("YEAR", G_DATEFORMAT, COMPANY) VALUES (strftime('%Y', 'now'), 'DD/MM/YYYY', 'Example Company One');
-- Import templates: one row per column of the hub's employee and family files, in file order.
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 1, 'Employee number', 'EMP_NO', 'A', 12, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 2, 'Full name', 'EMP_NAME', 'A', 80, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 3, 'Identity number', 'NEW_IC', 'A', 20, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 4, 'Gender', 'SEX', 'A', 1, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 5, 'Hire date', 'HIRED_DATE', 'D', 10, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 6, 'Date of birth', 'DOB', 'D', 10, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('FAMILY', 1, 'Employee number', 'EMP_CODE', 'A', 12, 'FAMILY');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('FAMILY', 2, 'Member name', 'NAME', 'A', 80, 'FAMILY');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('FAMILY', 3, 'Relationship', 'RELATIONSHIP', 'A', 8, 'FAMILY');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('FAMILY', 4, 'Gender', 'SEX', 'A', 1, 'FAMILY');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('FAMILY', 5, 'Date of birth', 'BIRTH_DATE', 'D', 10, 'FAMILY');
-- Family import: the family files' relationship codes are mapped through PSMAPCODE (category
-- "REL"). In the second file two children without identity numbers stay two members (told apart
-- by name), and a member of an employee the database lacks (E009) is an error row.
UPDATE IMPORT SET CATEGORY = 'REL' WHERE SECTION = 'FAMILY' AND "Field Name" = 'RELATIONSHIP';
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('REL', 'SON', 'Son', 'CHILD', 'CHILD');
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('REL', 'DAUGHTER', 'Daughter', 'CHILD', 'CHILD');
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('REL', 'SPOUSE', 'Spouse', 'SPOU', 'SPOUSE');
-- Employee import with bank details and member groups: the employee template goes on after the
-- six columns above, so every employee file carries a department (mapped through PSMAPCODE "DEP"),
-- up to two bank accounts and up to two family members per employee; a row leaves the cells it
-- does not need empty (E004 names no bank: he is paid by cheque, "CHEQ", which needs no PAY_BANK
-- row). The pay group "STD" of the current year gives new employees their settings and work
-- calendars (W working day, H half day, O off day); PAY_BANK names the banks.
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", CATEGORY, "DATABASE") VALUES ('EMPLOYEE', 7, 'Department', 'DEPARTMENT_CODE', 'A', 8, 'DEP', 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 8, 'Department name', 'DEPT_DESC', 'A', 40, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 9, 'Monthly wage', 'BASE_WAGE', 'N', 12, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 10, 'Bank', 'BANK_ID', 'A', 8, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 11, 'Bank branch', 'BANK_BRANCH_CODE', 'A', 8, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 12, 'Bank account', 'BANK_AC_NO', 'A', 20, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 13, 'Second bank', 'BANK_ID2', 'A', 8, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 14, 'Second bank branch', 'BANK_BRANCH_CODE2', 'A', 8, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLOYEE', 15, 'Second bank account', 'BANK_AC_NO2', 'A', 20, 'EMPLOYEE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", SUB_GROUP) VALUES ('EMPLOYEE', 16, 'Member 1 name', 'NAME', 'A', 80, 'FAMILY', 'FAMILY01');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", SUB_GROUP) VALUES ('EMPLOYEE', 17, 'Member 1 identity', 'IC_PASSPORT_NUM', 'A', 20, 'FAMILY', 'FAMILY01');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", CATEGORY, "DATABASE", SUB_GROUP) VALUES ('EMPLOYEE', 18, 'Member 1 relationship', 'RELATIONSHIP', 'A', 8, 'REL', 'FAMILY', 'FAMILY01');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", SUB_GROUP) VALUES ('EMPLOYEE', 19, 'Member 2 name', 'NAME', 'A', 80, 'FAMILY', 'FAMILY02');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", SUB_GROUP) VALUES ('EMPLOYEE', 20, 'Member 2 identity', 'IC_PASSPORT_NUM', 'A', 20, 'FAMILY', 'FAMILY02');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", CATEGORY, "DATABASE", SUB_GROUP) VALUES ('EMPLOYEE', 21, 'Member 2 relationship', 'RELATIONSHIP', 'A', 8, 'REL', 'FAMILY', 'FAMILY02');
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('DEP', 'FIN', 'Finance', 'FINANCE', 'FINANCE');
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('DEP', 'OPS', 'Operations', 'OPERATNS', 'OPERATIONS');
INSERT INTO PAY_BANK (BANK_ID, BANK_BRANCH, BANK_NAME) VALUES ('7171', '001', 'THE DEVELOPMENT BANK OF SINGAPORE LTD');
INSERT INTO PAY_BANK (BANK_ID, BANK_BRANCH, BANK_NAME) VALUES ('7375', '002', 'UNITED OVERSEAS BANK LIMITED');
INSERT INTO PGRP_HDR (PAY_GROUP, "YEAR", MON_1, TUE_1, WED_1, THU_1, FRI_1, SAT_1, SUN_1, MON_2, TUE_2, WED_2, THU_2, FRI_2, SAT_2, SUN_2, adv_setting, IS_ALT_WEEK_SAME, DAILR_RATE_FORMULA, NPL_FORMULA, DAY_WORKPERWEEK, OT_FORMULA, HOUR_WORKPERYEAR) VALUES ('STD', strftime('%Y', 'now'), 'W', 'W', 'W', 'W', 'W', 'H', 'O', 'W', 'W', 'W', 'W', 'W', 'H', 'O', 'F', 'F', 'DAYRATE', 'NPLRATE', 5.5, '4', 2080);
INSERT INTO PGRP_TRX (PAY_GROUP, "YEAR", PERIOD, START_DATE, END_DATE) WITH RECURSIVE m(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM m WHERE n < 12) SELECT 'STD', strftime('%Y', 'now'), strftime('%Y', 'now') || printf('%02d', n), date(strftime('%Y', 'now') || printf('-%02d-01', n)), date(strftime('%Y', 'now') || printf('-%02d-01', n), '+1 month', '-1 day') FROM m;

-- Workbooks: the hub also sends employee and family files as XLSX and XLS. Their columns are the
-- templates' own, in order, so each template row reads the worksheet column of its place (A, B, ...).
UPDATE IMPORT SET EXCEL_COL = substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', CAST(SEQ_NO AS INTEGER), 1) WHERE SECTION IN ('EMPLOYEE', 'FAMILY');

-- Leave entitlements: after each file set with an employee or leave file the marked employees go
-- to the leave engine for the current month (INTERFAC/ENTLV), under the setup of the current year.
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'ENTLV', 'Recompute leave entitlements', 'YES');
INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CATEGORY, METHOD_C_A, CUT_OFF_DATE, PRORATE_METHOD, CURRENT_METHOD) VALUES (strftime('%Y', 'now'), 'GEN', date(strftime('%Y', 'now') || '-01-01'), date(strftime('%Y', 'now') || '-12-31'), 'L', '0', 15, 'Y', 'R');
INSERT INTO CUSTOM (PROGRAM, PARAMETER, PARAMETER_VALUE) VALUES ('CUSTOMID', 'AB12', 'Example Company One');
INSERT INTO CODE (CATEGORY, CODE, "DESC", "DAY") VALUES ('LEA', 'ANNU', 'ANNUAL LEAVE', 14);

-- Career import: the n-th career file of the folder (CAREER_FILE_AUTO) joins the n-th set. Its rows
-- go through the "EMP_PROS" template (department codes mapped through "DEP"); the post-processing
-- then chains each marked employee's salaries (OLD_SALARY, INCREMENT_AMT) in date order and copies
-- his latest career codes onto him. The file also holds a month 13, a row dated before the hire
-- date and an employee the database lacks (E009): each is an error row, and nothing is written for it.
-- The second and third career files are workbooks (XLSX, XLS), read by the template's EXCEL_COL
-- columns: E004's row dated before his hire date and E009's row are refused there too.
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'CAREER_FILE_AUTO', 'Career files', '*_CPro_*.CSV;*_CPro_*.XLSX;*_CPro_*.XLS');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", EXCEL_COL) VALUES ('EMP_PROS', 1, 'Employee number', 'EMP_CODE', 'A', 12, 'EMP_PROS', 'A');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", EXCEL_COL) VALUES ('EMP_PROS', 2, 'Movement', 'CODE', 'A', 8, 'EMP_PROS', 'B');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", EXCEL_COL) VALUES ('EMP_PROS', 3, 'Movement date', 'PROGRESSION_DATE', 'D', 10, 'EMP_PROS', 'C');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", EXCEL_COL) VALUES ('EMP_PROS', 4, 'Pay effective date', 'PAY_EFFECTIVE_DATE', 'D', 10, 'EMP_PROS', 'D');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", EXCEL_COL) VALUES ('EMP_PROS', 5, 'New salary', 'NEW_SALARY', 'N', 12, 'EMP_PROS', 'E');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", CATEGORY, "DATABASE", EXCEL_COL) VALUES ('EMP_PROS', 6, 'Department', 'DEPARTMENT', 'A', 8, 'DEP', 'EMP_PROS', 'F');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE", EXCEL_COL) VALUES ('EMP_PROS', 7, 'Movement name', 'CODE_DESC', 'A', 40, 'EMP_PROS', 'G');

-- Allowances: the fixed-allowance files (*_Allowance_*.CSV and .XLSX) and the one-time allowance file
-- (*_Onetime_*.CSV) of each file set. Allowance codes are mapped through PSMAPCODE "PAY". An
-- allowance is looked up by employee, code and start date; a new start date ends the open
-- allowance of that code the day before.
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'FIXED_ALLOWANCE_AUTO', 'Fixed allowance files', '*_Allowance_*.CSV;*_Allowance_*.XLSX');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'ONETIME_ALLOW_AUTO', 'One-time allowance files', '*_Onetime_*.CSV');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'EMPALW_BY_DATE', 'Allowances by start date', 'YES');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'EMPALW_ENDDATE', 'A new allowance ends the open one', 'YES');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMP_ALW', 1, 'Employee number', 'EMP_NO', 'A', 12, 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", CATEGORY, "DATABASE") VALUES ('EMP_ALW', 2, 'Allowance code', 'ALLOW_CODE', 'A', 12, 'PAY', 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMP_ALW', 3, 'Start date', 'STARTDATE', 'D', 10, 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMP_ALW', 4, 'Effective date', 'EFFDATE', 'D', 10, 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMP_ALW', 5, 'End date', 'ENDDATE', 'D', 10, 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMP_ALW', 6, 'Amount', 'AMT', 'N', 12, 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMP_ALW_PAY', 1, 'Employee number', 'EMP_NO', 'A', 12, 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", CATEGORY, "DATABASE") VALUES ('EMP_ALW_PAY', 2, 'Allowance code', 'ALLOW_CODE', 'A', 12, 'PAY', 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMP_ALW_PAY', 3, 'Start date', 'STARTDATE', 'D', 10, 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMP_ALW_PAY', 4, 'End date', 'ENDDATE', 'D', 10, 'EMP_ALW');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMP_ALW_PAY', 5, 'Amount', 'AMT', 'N', 12, 'EMP_ALW');
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('PAY', 'TRANSPORT', 'Transport', 'TRNSPT', 'TRANSPORT');
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('PAY', 'MEAL', 'Meal', 'MEAL', 'MEAL');
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('PAY', 'BONUS', 'Bonus', 'BONUS', 'BONUS');
-- The third set's fixed allowances come as a workbook (XLSX, made from examples/sources), read by
-- column letter like the other workbooks.
UPDATE IMPORT SET EXCEL_COL = substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', CAST(SEQ_NO AS INTEGER), 1) WHERE SECTION IN ('EMP_ALW', 'EMP_ALW_PAY');

-- Leave records: one application per row of the leave file, through the "EMPLEAVE" template (the
-- hub's leave codes mapped through PSMAPCODE "LEA"). Each leave day gets a LEAV_TRX row under its
-- leave year: the example's leave year 2024 runs from April 2024 to March 2025, so June 2024 is its
-- month 3. E001's three days are then cancelled in part (one day: two remain, still approved);
-- E002's rejected day carries "R"/"N" on its day row. Reversed dates, a day count that is not a
-- number and an unknown leave code are error rows; the other rows are imported.
INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CATEGORY, METHOD_C_A, CUT_OFF_DATE, PRORATE_METHOD, CURRENT_METHOD) VALUES ('2024', 'GEN', '2024-04-01', '2025-03-31', 'L', '0', 15, 'Y', 'R');
INSERT INTO CODE (CATEGORY, CODE, "DESC", "DAY") VALUES ('LEA', 'SICK', 'SICK LEAVE', 14);
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('LEA', 'AL', 'Annual leave', 'ANNU', 'ANNUAL LEAVE');
INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('LEA', 'SL', 'Sick leave', 'SICK', 'SICK LEAVE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLEAVE', 1, 'Employee number', 'EMPCODE', 'A', 12, 'EMPLEAVE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", CATEGORY, "DATABASE") VALUES ('EMPLEAVE', 2, 'Leave code', 'LEAVE_CODE', 'A', 8, 'LEA', 'EMPLEAVE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLEAVE', 3, 'First day', 'START_DATE', 'D', 10, 'EMPLEAVE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLEAVE', 4, 'Last day', 'END_DATE', 'D', 10, 'EMPLEAVE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLEAVE', 5, 'Days', 'DAY', 'A', 8, 'EMPLEAVE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLEAVE', 6, 'Approval status', 'APRROVED', 'A', 1, 'EMPLEAVE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPLEAVE', 7, 'Application id', 'TRANS_ID', 'A', 30, 'EMPLEAVE');

-- Masters and balances (workbooks only): the allowance master (filed under the run's payroll year,
-- then the allowance report columns and TRNNO rebuilt), the code master, and the leave balances
-- carried forward into EMPENT (leave codes mapped as the leave records are). Each file has a row
-- without its key: an error row. The n-th file of each mask joins the n-th file set.
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'BF_AUTO', 'Leave balance files', '*_LeaveBF_*.XLSX');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'ALLOWANCE_MASTER_AUTO', 'Allowance master files', '*_AllowanceMaster_*.XLSX');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'CODE_MASTER_AUTO', 'Code master files', '*_CodeMaster_*.XLSX');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPENT', 1, 'Employee number', 'EMPCODE', 'A', 12, 'EMPENT');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", CATEGORY, "DATABASE") VALUES ('EMPENT', 2, 'Leave code', 'LEAVE_CODE', 'A', 8, 'LEA', 'EMPENT');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPENT', 3, 'Leave year', 'FIN_PERIOD', 'A', 4, 'EMPENT');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('EMPENT', 4, 'Days brought forward', 'BF', 'A', 12, 'EMPENT');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('ALLOWNCE', 1, 'Allowance code', 'ALLOW_CODE', 'A', 8, 'ALLOWNCE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('ALLOWNCE', 2, 'Description', 'DESC', 'A', 30, 'ALLOWNCE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('ALLOWNCE', 3, 'Overtime', 'IS_OT', 'A', 3, 'ALLOWNCE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('ALLOWNCE', 4, 'Wage class', 'IS_FUND', 'A', 1, 'ALLOWNCE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('ALLOWNCE', 5, 'Rate basis', 'IS_GROSS_RATEPAY', 'A', 20, 'ALLOWNCE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('CODE', 1, 'Category', 'CATEGORY', 'A', 8, 'CODE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('CODE', 2, 'Code', 'CODE', 'A', 8, 'CODE');
INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, "Field Name", "TYPE", "SIZE", "DATABASE") VALUES ('CODE', 3, 'Description', 'DESC', 'A', 40, 'CODE');
UPDATE IMPORT SET EXCEL_COL = substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', CAST(SEQ_NO AS INTEGER), 1) WHERE SECTION IN ('EMPENT', 'ALLOWNCE', 'CODE');

-- Leave figures of the current leave year (the setup of the current year above: January to
-- December, proration method "Y", cut-off day 15, running totals in whole days "R", METHOD_C_A "0").
-- The leave schemes' allocation bands: annual leave 14 days a year under GEN and 21 under SNR,
-- whatever the service; sick leave 16 days under both, from its own rows (LEAVE_CODE "SICK"),
-- which METHOD_C_A "0" reads.
INSERT INTO ALLOCATE (CODE, "FROM", "TO", ENTILEMENT) VALUES ('GEN', 0, 0, 14);
INSERT INTO ALLOCATE (CODE, "FROM", "TO", ENTILEMENT) VALUES ('SNR', 0, 0, 21);
INSERT INTO ALLOCATE (CODE, LEAVE_CODE, "FROM", "TO", ENTILEMENT) VALUES ('GEN', 'SICK', 0, 0, 16);
INSERT INTO ALLOCATE (CODE, LEAVE_CODE, "FROM", "TO", ENTILEMENT) VALUES ('SNR', 'SICK', 0, 0, 16);
