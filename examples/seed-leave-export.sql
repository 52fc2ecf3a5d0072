-- The leave export of the example (loaded into PAYROLL1 after seed-leave-year.sql): the menu's
-- export button becomes "RZ Export"; the template workbook is templates/RZ_LEAVE_TEMPLATE.XLSX of the
-- run folder (from examples/templates). Sick leave goes to the second worksheet, annual leave to the
-- first, so the first worksheet lists the leavers' annual-leave balances and the second the sick days.
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'EXPORT', 'Leave export workbook', 'RZ');
INSERT INTO GLPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'EXCELFILE', 'Leave export template', :RUN_DIR || '/templates/RZ_LEAVE_TEMPLATE.XLSX');
INSERT INTO GLPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'STARTPOS', 'First data row', '4');
INSERT INTO PSINTERFACE (QZCODE, PSCODE, UNIT_VALUES, WORKSHEET, DATA_FORMAT, WAGE_CODE, WAGE_CODE_2) VALUES
  ('ANNU', 'AL', 'DAYS', 0, 'D', '2000', '2001'),
  ('SICK', 'SL', 'DAYS', 1, 'D', '2100', '2101');
-- First worksheet "Absences": company, employee, wage type, from, to, days, unit.
INSERT INTO EXPORT (SECTION, NO, "column", TYPE, "Field Name", FORMAT, "value") VALUES
  ('RZ1', 1, 'A', 'A', 'FIXED', NULL, 'EX1'),
  ('RZ1', 2, 'B', 'A', 'EMPCODE', NULL, NULL),
  ('RZ1', 3, 'C', 'A', 'WAGE_TYPE', NULL, NULL),
  ('RZ1', 4, 'D', 'A', 'START_DATE', 'dd/mm/yyyy', NULL),
  ('RZ1', 5, 'E', 'A', 'END_DATE', 'dd/mm/yyyy', NULL),
  ('RZ1', 6, 'F', 'N', 'DAY', NULL, NULL),
  ('RZ1', 7, 'G', 'A', 'UNIT_VALUES', NULL, NULL);
-- Second worksheet "Leave days": employee, date, days, wage type.
INSERT INTO EXPORT (SECTION, NO, "column", TYPE, "Field Name", FORMAT, "value") VALUES
  ('RZ2', 1, 'A', 'A', 'EMPCODE', NULL, NULL),
  ('RZ2', 2, 'B', 'A', 'DATE', 'dd/mm/yyyy', NULL),
  ('RZ2', 3, 'C', 'N', 'DAY', NULL, NULL),
  ('RZ2', 4, 'D', 'A', 'WAGE_TYPE', NULL, NULL);
