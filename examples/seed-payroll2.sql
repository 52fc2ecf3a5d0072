-- The other example payroll database: AUTO "NO", so the unattended import passes it over. Were it
-- the last database of the run, no backup and no deletion of the incoming files would follow.
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'AUTO', 'Run unattended', 'NO');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'IMPORTDIR', 'Incoming files', :RUN_DIR || '/import');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'LOGDIR', 'Run logs', :RUN_DIR || '/logs');
INSERT INTO PAYPARA1 ("YEAR", G_DATEFORMAT, COMPANY) VALUES (strftime('%Y', 'now'), 'DD/MM/YYYY', 'Example Company Two');
