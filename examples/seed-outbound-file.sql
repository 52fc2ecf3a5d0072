-- The outbound payroll file of the example (loaded into PAYROLL2): the menu's export button becomes
-- "MERRIN Export" and writes export/MERRIN_OUT_<today>.TXT of the run folder. Three employees have
-- history for March 2024: P001 two bonus lines and an allowance, P002 salary and overtime (overtime
-- is not in the code map, so it gives no line), P003 an allowance and its reversal (a line of 0.00).
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'EXPORT', 'Outbound payroll file', 'QUENBY');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'OUTBOUNDFILE', 'Outbound file name', :RUN_DIR || '/export/MERRIN_OUT_YYYYMMDD.TXT');
INSERT INTO PSINTERFACE (QZCODE, PSCODE, UNIT_VALUES) VALUES ('SAL', '1000', 'M'), ('ALW', '2000', 'M'), ('BON', '3000', 'O');
INSERT INTO EXPORT (SECTION, NO, "Field Name", FORMAT, "value", DELIMITER) VALUES
  ('QUENBYH1', 1, 'FIX', NULL, 'HDR', ';'),
  ('QUENBYH1', 2, 'FIX', NULL, 'Société Exemple Deux', ';'),
  ('QUENBYH1', 3, 'STDATE', 'yyyymmdd', NULL, ';'),
  ('QUENBYH1', 4, 'EDDATE', 'yyyymmdd', NULL, NULL),
  ('QUENBYH2', 1, 'FIX', NULL, 'EMPLOYEE;CODE;AMOUNT;UNIT', NULL),
  ('QUENBY', 1, 'EMPCODE', NULL, NULL, ';'),
  ('QUENBY', 2, 'CODE', NULL, NULL, ';'),
  ('QUENBY', 3, 'AMOUNT', NULL, NULL, ';'),
  ('QUENBY', 4, 'FREQ', NULL, NULL, NULL);
INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, DEPARTMENT_CODE) VALUES
  ('P001', 'Grace Lim', '2019-02-01', 'FIN'),
  ('P002', 'Hafiz Rahman', '2020-06-15', 'OPS'),
  ('P003', 'Irene Wong', '2021-11-01', 'FIN');
INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE) VALUES ('202403', '1', 'P001'), ('202403', '1', 'P002'), ('202403', '1', 'P003'), ('202402', '1', 'P001');
INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT) VALUES
  ('P001', '202403', '1', 'BON', 1000),
  ('P001', '202403', '1', 'BON', 250.5),
  ('P001', '202403', '1', 'ALW', 120),
  ('P001', '202402', '1', 'BON', 999),
  ('P002', '202403', '1', 'SAL', 4200),
  ('P002', '202403', '1', 'OT', 310.25),
  ('P003', '202403', '1', 'ALW', 80),
  ('P003', '202403', '1', 'ALW', -80);
