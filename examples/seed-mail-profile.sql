-- The mail profile of the unattended run (user AUTO): the example's own listener on the loopback
-- address, no login, no TLS. MAIL_PORT is the listener's port (velkor-hub-makedb --param).
INSERT INTO EMAILPROFILE (USERID, IP, LOGIN_REQUIRED, SSLMODE, PROTOCAL, NAME, PWD, EMAIL, SENDTO)
  VALUES ('AUTO', '127.0.0.1', 'N', 'NONE', :MAIL_PORT, '', '', 'payroll@example.test', 'administrator@example.test');
