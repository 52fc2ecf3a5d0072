-- Company ALPHA of the multi-database example, laid on the example's payroll setup
-- (seed-payroll1.sql, seed-leave-year.sql): the unattended import runs it first, with its own
-- switches, on the hub files of the one import folder.
UPDATE PAYPARA1 SET COMPANY = 'Alpha Company';
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'MAIL_LOG', 'No mail from the example', 'NO');
