-- Company BETA of the multi-database example: AUTO "NO", passed over. As the last company its
-- switches still decide the backup and the deletion of the incoming files (CSV, TXT, XLS).
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'AUTO', 'Run unattended', 'NO');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'IMPORTDIR', 'Incoming files', :RUN_DIR || '/import');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'LOGDIR', 'Run logs', :RUN_DIR || '/logs');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'BACKUPDIR', 'Zip backups', :RUN_DIR || '/backup');
INSERT INTO PAYPARA1 ("YEAR", G_DATEFORMAT, COMPANY) VALUES (strftime('%Y', 'now'), 'DD/MM/YYYY', 'Beta Company');
