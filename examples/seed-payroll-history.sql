-- Payroll history of PAYROLL1: what the payroll-history import of the
-- example workbooks (examples/history/) needs besides the workbook itself.

-- Contribution rates on additional wages, per cent, by rate year, category
-- and age band (AGE_TO 0: no upper age).
INSERT INTO CPFNEW2 ("YEAR", CPF_CAT, CPF_AGE_TYPE, AGE_FROM, AGE_TO, S5_AW_EE, S5_AW_ER) VALUES
  ('2013', 'S', '01', 0, 50, 20, 16),
  ('2013', 'S', '02', 50.01, 55, 18, 12),
  ('2013', 'S', '03', 55.01, 0, 12.5, 10.5),
  ('2016', 'PR1', '01', 0, 0, 5, 4),
  ('2016', 'PR2', '01', 0, 0, 15, 9),
  ('2016', 'PR3', '01', 0, 0, 20, 17),
  ('2016', 'S', '01', 0, 55, 20, 17),
  ('2016', 'S', '02', 55.01, 60, 13, 13),
  ('2016', 'S', '03', 60.01, 0, 7.5, 9),
  ('2017', 'PR1', '01', 0, 0, 5, 4),
  ('2017', 'PR2', '01', 0, 0, 15, 9),
  ('2017', 'PR3', '01', 0, 55, 20, 17),
  ('2017', 'PR3', '02', 55.01, 0, 13, 13),
  ('2017', 'S', '01', 0, 55, 20, 17),
  ('2017', 'S', '02', 55.01, 60, 13, 13),
  ('2017', 'S', '03', 60.01, 0, 7.5, 9);

-- The allowance master of the history years: ordinary (O) and additional
-- (A) wages, deductions, a "$" deduction, an "@$" reimbursement and the
-- two SRS contribution codes.
INSERT INTO ALLOWNCE (ALLOW_CODE, "YEAR", "DESC", IS_FUND, IS_ACTIVE) VALUES
  ('TRANS', '2015', 'TRANSPORT', 'O', 'T'),
  ('TRANS', '2016', 'TRANSPORT', 'O', 'T'),
  ('BONUS', '2015', 'BONUS', 'A', 'T'),
  ('BONUS', '2016', 'BONUS', 'A', 'T'),
  ('D57', '2015', 'COMMUNITY FUND', '', 'T'),
  ('D57', '2016', 'COMMUNITY FUND', '', 'T'),
  ('$ADV', '2015', 'SALARY ADVANCE', '', 'T'),
  ('$ADV', '2016', 'SALARY ADVANCE', '', 'T'),
  ('@$REIMB', '2015', 'CLAIMS REIMBURSED', '', 'T'),
  ('@$REIMB', '2016', 'CLAIMS REIMBURSED', '', 'T'),
  ('SRSEE', '2015', 'SRS EMPLOYEE', '', 'T'),
  ('SRSEE', '2016', 'SRS EMPLOYEE', '', 'T'),
  ('SRSER', '2015', 'SRS EMPLOYER', '', 'T'),
  ('SRSER', '2016', 'SRS EMPLOYER', '', 'T');

-- Employees of the history (left before the hub's employees joined).
INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, DOB, FUND_LEVY, PR_APPROVE_DATE, COMPANY_CODE, DEPARTMENT_CODE, COST_CENTRE_CODE, CATEGORY_CODE, HIRED_DATE, TERMINATION_DATE) VALUES
  ('H001', 'Koh Boon Hwee', '1980-03-10', 'CLASS1', NULL, 'AB12', 'FINANCE', 'CC10', 'STAFF', '2010-05-03', '2016-06-30'),
  ('H002', 'Priya Nair', '1985-02-10', 'PR', '2014-01-20', 'AB12', 'OPERATNS', 'CC20', 'STAFF', '2013-09-02', '2016-03-31'),
  ('H003', 'Ong Siew Lan', '1970-01-01', 'CLASS1', NULL, 'AB12', 'OPERATNS', 'CC20', 'MGR', '2005-01-10', '2016-12-31');

-- Users of the payroll, listed by the audit report.
INSERT INTO "Pass" (ID) VALUES ('ADMIN'), ('SYSTEM'), ('TOPWARDN');
