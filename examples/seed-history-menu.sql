-- The main menu's switch-selected button opens the payroll-history import.
INSERT INTO PSPARA (CODE, "KEY", "DESC", PARAMETER) VALUES ('INTERFAC', 'IMPORT', 'Payroll-history import on the menu', 'YES');
