-- First example payroll database: run by the unattended import (AUTO "YES").
-- RUN_DIR, the parameter in the values below, is the example folder (velkor-hub-makedb --param).
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'AUTO', 'Run unattended', 'YES');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'IMPORTDIR', 'Incoming files', :RUN_DIR || '/import');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'LOGDIR', 'Run logs', :RUN_DIR || '/logs');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'PROCESSEDFOLDER', 'Processed files', :RUN_DIR || '/processed');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'BACKUPDIR', 'Zip backups', :RUN_DIR || '/backup');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'IMPORTFILES', 'Employee files', :RUN_DIR || '/import/*_EEMaster_*.CSV');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'EMP_FILE', 'Employee file only', 'YES');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'COMID', 'Customer', 'AB12');
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'MAIL_LOG', 'No mail from the example', 'NO');
INSERT INTO PAYPARA1 ("YEAR", G_DATEFORMAT, COMPANY) VALUES (strftime('%Y', 'now'), 'DD/MM/YYYY', 'Example Company One');
