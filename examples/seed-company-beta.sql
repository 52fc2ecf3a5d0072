-- Company BETA of the multi-database example, laid on the example's payroll setup
-- (seed-payroll1.sql, seed-leave-year.sql): run after ALPHA on the same hub files. As the last
-- company its switches also decide the zip backup and the deletion of the imported files.
UPDATE PAYPARA1 SET COMPANY = 'Beta Company';
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'MAIL_LOG', 'No mail from the example', 'NO');
