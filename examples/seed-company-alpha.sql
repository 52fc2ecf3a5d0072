-- Company ALPHA of the multi-database example: run by the unattended import.
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'AUTO', 'Run unattended', 'YES');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'IMPORTDIR', 'Incoming files', :RUN_DIR || '/import');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'LOGDIR', 'Run logs', :RUN_DIR || '/logs');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'MAIL_LOG', 'No mail from the example', 'NO');
INSERT INTO PAYPARA1 ("YEAR", G_DATEFORMAT, COMPANY) VALUES (strftime('%Y', 'now'), 'DD/MM/YYYY', 'Alpha Company');
