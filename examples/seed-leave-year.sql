-- The example's leave year in figures (loaded after seed-payroll1.sql, which holds the setup of the
-- current year and the allocation bands): four employees already on the payroll and marked for
-- the leave run, dated in the current year:
-- L001 a full year, with 3.5 days of annual leave brought forward and leave taken in February,
-- March (sick), May and September; L002 hired on 1 May; L003 leaving on 31 July; L004 moving
-- from scheme GEN to SNR on 1 July.
INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, SEX, MARITAL_STATUS, HIRED_DATE, TERMINATION_DATE, LEAVE_SCHEME, OLD_LVSCHEME, CHANGE_DATE, DAY_WORK_PERWEEK, PCB_CODE) VALUES ('L001', 'Chua Li Hwa', 'F', 'S', date(printf('%04d-03-01', strftime('%Y', 'now') - 5)), NULL, 'GEN', NULL, NULL, 5, 'C');
INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, SEX, MARITAL_STATUS, HIRED_DATE, TERMINATION_DATE, LEAVE_SCHEME, OLD_LVSCHEME, CHANGE_DATE, DAY_WORK_PERWEEK, PCB_CODE) VALUES ('L002', 'Daniel Koh', 'M', 'S', date(strftime('%Y', 'now') || '-05-01'), NULL, 'GEN', NULL, NULL, 5, 'C');
INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, SEX, MARITAL_STATUS, HIRED_DATE, TERMINATION_DATE, LEAVE_SCHEME, OLD_LVSCHEME, CHANGE_DATE, DAY_WORK_PERWEEK, PCB_CODE) VALUES ('L003', 'Farah Aziz', 'F', 'S', date(printf('%04d-03-01', strftime('%Y', 'now') - 6)), date(strftime('%Y', 'now') || '-07-31'), 'GEN', NULL, NULL, 5, 'C');
INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, SEX, MARITAL_STATUS, HIRED_DATE, TERMINATION_DATE, LEAVE_SCHEME, OLD_LVSCHEME, CHANGE_DATE, DAY_WORK_PERWEEK, PCB_CODE) VALUES ('L004', 'Samuel Tan', 'M', 'S', date(printf('%04d-01-01', strftime('%Y', 'now') - 4)), NULL, 'SNR', 'GEN', date(strftime('%Y', 'now') || '-07-01'), 5, 'C');
-- L001's balance brought forward into the current year, as the balance file leaves it.
INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, BF) VALUES ('L001', strftime('%Y', 'now'), 'ANNU', 3.5);
-- Leave applications and their days (one LEAV_TRX row per day, under the leave year and its month).
INSERT INTO EMPLEAVE (EMPCODE, ID, LEAVE_CODE, START_DATE, END_DATE, "DAY", APRROVED, STATUS) VALUES
  ('L001', '9001', 'ANNU', date(strftime('%Y', 'now') || '-02-10'), date(strftime('%Y', 'now') || '-02-11'), 2, 'Y', 'A'),
  ('L001', '9002', 'SICK', date(strftime('%Y', 'now') || '-03-20'), date(strftime('%Y', 'now') || '-03-20'), 1, 'Y', 'A'),
  ('L001', '9003', 'ANNU', date(strftime('%Y', 'now') || '-05-05'), date(strftime('%Y', 'now') || '-05-05'), 1, 'Y', 'A'),
  ('L001', '9004', 'ANNU', date(strftime('%Y', 'now') || '-09-14'), date(strftime('%Y', 'now') || '-09-14'), 0.5, 'Y', 'A'),
  ('L002', '9005', 'ANNU', date(strftime('%Y', 'now') || '-06-15'), date(strftime('%Y', 'now') || '-06-15'), 1, 'Y', 'A'),
  ('L003', '9006', 'ANNU', date(strftime('%Y', 'now') || '-07-07'), date(strftime('%Y', 'now') || '-07-09'), 3, 'Y', 'A'),
  ('L004', '9007', 'ANNU', date(strftime('%Y', 'now') || '-03-03'), date(strftime('%Y', 'now') || '-03-03'), 1, 'Y', 'A'),
  ('L004', '9008', 'ANNU', date(strftime('%Y', 'now') || '-10-12'), date(strftime('%Y', 'now') || '-10-12'), 1, 'Y', 'A');
INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, "DATE", ID, "YEAR", "MONTH", "DAY", APPROVED, STATUS) VALUES
  ('L001', 'ANNU', date(strftime('%Y', 'now') || '-02-10'), 9001, strftime('%Y', 'now'), 2, 1, 'Y', 'A'),
  ('L001', 'ANNU', date(strftime('%Y', 'now') || '-02-11'), 9001, strftime('%Y', 'now'), 2, 1, 'Y', 'A'),
  ('L001', 'SICK', date(strftime('%Y', 'now') || '-03-20'), 9002, strftime('%Y', 'now'), 3, 1, 'Y', 'A'),
  ('L001', 'ANNU', date(strftime('%Y', 'now') || '-05-05'), 9003, strftime('%Y', 'now'), 5, 1, 'Y', 'A'),
  ('L001', 'ANNU', date(strftime('%Y', 'now') || '-09-14'), 9004, strftime('%Y', 'now'), 9, 0.5, 'Y', 'A'),
  ('L002', 'ANNU', date(strftime('%Y', 'now') || '-06-15'), 9005, strftime('%Y', 'now'), 6, 1, 'Y', 'A'),
  ('L003', 'ANNU', date(strftime('%Y', 'now') || '-07-07'), 9006, strftime('%Y', 'now'), 7, 1, 'Y', 'A'),
  ('L003', 'ANNU', date(strftime('%Y', 'now') || '-07-08'), 9006, strftime('%Y', 'now'), 7, 1, 'Y', 'A'),
  ('L003', 'ANNU', date(strftime('%Y', 'now') || '-07-09'), 9006, strftime('%Y', 'now'), 7, 1, 'Y', 'A'),
  ('L004', 'ANNU', date(strftime('%Y', 'now') || '-03-03'), 9007, strftime('%Y', 'now'), 3, 1, 'Y', 'A'),
  ('L004', 'ANNU', date(strftime('%Y', 'now') || '-10-12'), 9008, strftime('%Y', 'now'), 10, 1, 'Y', 'A');
