// The run state of the import screen: the fields that carry one unattended run between the
// import's modules (switch flags, file kinds, customer ids, log folder, counters, row buffer).
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "import/Switches.h"

namespace vh {

struct ImportRunState {
  QStringList LogFilesToMail;       // PDF listings of the run to attach to the mail
  QString EmpKind = QStringLiteral("EMPLOYEE");  // or "EMPMISC"
  QString PgpStatus;                // status of the decryption step, for the run logs
  QString VersionId;                // country version ("SG" unless switched)
  QString LogDir;                   // folder of the run's logs (INTERFAC/LOGDIR)
  QString AlwKind;                  // "EMP_ALW" or "EMP_ALW_INTF"
  QString CareerMode;               // career processing mode ("STD" unless switched)
  QString CustomerField;            // "TALVERNE" once switches are loaded
  QString ComId;                    // customer id of the import rules (trimmed COMPID/COMID)
  QString ComId2;                   // second customer value
  QString Division;                 // INTERFAC/DIVISION (manual import only)
  bool HasConfirmDueDate = false;   // the template being read has CONFIRM_DUE_DATE
  bool HasLastPaymentDate = false;  // ... LAST_PAYMENT_DATE
  bool RemoveChar = false;
  bool IsLastPaymentDate = false;
  bool EmpAlwByDate = false;
  bool LogReport = false;
  bool UpdCode = false;
  bool WriteEmptyValues = true;
  bool IsFundLevyNone = false;
  bool NoUpdateFundLevy = false;
  QStringList RowValues;            // the 40-text scratch record of one data row
  QString FlagField = QStringLiteral("PCB_CODE");  // or "INTERFACE_FIELD"
  QString FunctionId;               // "MORRICK" once INTERFAC/FUNCTIONID has been present
  int SheetIndex = 0;               // sheet numbers of the code-master workbook
  int LastCodeSheet = 0;
  int FileLoopId = 0;               // number of the current file set of the run
  bool TransId = false;
  bool EmpAlwEndDate = false;
  bool RefSal = false;
  bool HeaderNotYes = false;        // the input files are read without a heading row
  QFile SystemLogFile;              // the "SYSTEMLOG_" log of the current database run
  QString PeriodText;               // the period YYYYMM as text
  QString ImportMode;               // "PSDATA" or "EXPORT"; never read

  // --- rules block: state of the code mapping and record rules ---

  // --- employee block: state of the employee import (the employee row record) ---

  // --- companions block: state of the companions and the family import ---

  // --- reader block: state of the logs, template rows and text reader ---

  // --- run block: state of the per-database run and the dispatcher ---

  ImportSwitches Switches;          // the switches of the database connected last
};

}  // namespace vh
