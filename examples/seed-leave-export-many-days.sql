-- A large leave export for the screenshots (loaded into a copy of PAYROLL1 after seed-leave-export.sql):
-- 1,000 more employees with 500 approved sick days each, all dated on the day the database is made,
-- the day the export screen offers, so that the export runs long enough to be seen and cancelled.
INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, COMPANY_CODE)
  WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < 1000)
  SELECT printf('M%05d', i), 'Many Days ' || i, '2015-01-05', 'EX1' FROM e;
INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, "DATE", "YEAR", "MONTH", "DAY", APPROVED)
  WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < 1000),
       d(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM d WHERE k + 1 < 500)
  SELECT printf('M%05d', i), 'SICK', date('now', 'localtime'), strftime('%Y', 'now', 'localtime'),
         CAST(strftime('%m', 'now', 'localtime') AS INTEGER), 1, 'Y' FROM e, d;
