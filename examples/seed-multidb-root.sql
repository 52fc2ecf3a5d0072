-- Root of the multi-database example: the company databases, each in COMPANY/<code>/<code>.ADD.
INSERT INTO MCOMPANY_INTERFACE (COMPANY_CODE) VALUES ('ALPHA');
INSERT INTO MCOMPANY_INTERFACE (COMPANY_CODE) VALUES ('BETA');
