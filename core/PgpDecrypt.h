// The PGP decryption step: every encrypted file matching a folder and mask is
// decrypted by GnuPG into a CSV file of the output folder, one status per file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/files/SafeFiles.h"

namespace vh {

struct PgpOptions {
  int pauseMs = 2000;              // pause after each file
  int timeoutMs = 10 * 60 * 1000;  // a tool run that takes longer is stopped and fails
  // The deadline of each file's decryption alone (milliseconds; negative: timeoutMs only): a
  // decryption still running at it is stopped and fails. The pauses between files do not count.
  qint64 decryptDeadlineMs = -1;
  // Called once the tool has been given the whole encrypted file, while it decrypts (a test stops
  // or holds the run there).
  std::function<void()> decrypting;
};

struct PgpFileResult {
  QString inputFile;   // full name
  QString outputFile;  // full name
  int exitCode = -1;   // the tool's exit code; -1 when it did not run to its end or decrypted nothing
  QString status;      // the exit code as text, or the reason the file failed
  QString reason;      // why the tool failed, in its own words (wrong passphrase, corrupt data, no key)
  // The encrypted file as it was opened (its identity, also when the tool failed on it), and the
  // SHA-256 of the bytes the tool read from that open file (only when it decrypted them all).
  files::JudgedFile input;
  // A file was at the output's name when the tool was done: holding the very bytes decrypted, it
  // is this file's output and stays as it is (outputKept); holding others, it is another delivery
  // (or an earlier output still to be read) and stays too, the decrypted bytes dropped
  // (outputTaken): the encrypted file is decrypted again once the name is free.
  bool outputKept = false;
  bool outputTaken = false;
  bool ok() const { return exitCode == 0; }
};

// The tool's own reason for a failed decryption, from its status lines ("[GNUPG:] ...") and error
// lines ("gpg: ...") as it wrote them to its error output; the passphrase never appears in it.
// Empty when the tool said nothing.
QString GpgFailureReason(const QString& errorOutput, const QString& passphrase);

// The name part of name (after the last "\", "/" or ":") without its extension.
QString FileNameWithoutExt(const QString& name);

// The files of mask's folder (everything up to its last "\", "/" or ":") whose
// names match its pattern (";" separates several), without regard to letter
// case, sorted by name.
QStringList ListMaskFiles(const QString& mask, QString* folder = nullptr);

// The tool: toolFolder/gpg2.exe when it exists, else toolFolder/gpg when it
// exists, else gpg on the PATH.
QString GpgProgram(const QString& toolFolder);

// Decrypts one file into outFile. The file is opened once (never through a link) and the tool
// reads it from that open file, on its standard input after the passphrase's line, so that what it
// decrypts is what `result->input` then names: the file opened and the SHA-256 of the bytes the
// tool was given. The tool writes to its standard output, which is a work file made new beside
// outFile (".<name>.XXXXXX.part", 0600, held locked while it is written, never through a link);
// only a complete, successful result takes outFile's name, and never over anything there: a file
// there with the very bytes decrypted stays as it is, one with other bytes stays too
// (result->outputKept, result->outputTaken), and the work file goes.
// status := the exit code as text; result->reason := the tool's own reason when it failed.
// Returns the exit code. Raises ProcessError when the tool cannot start.
int GpgDecryptFile(const QString& toolFolder, const QString& recipient, const QString& inFile, const QString& outFile,
                   const QString& passphrase, QString& status, const PgpOptions& options = {}, PgpFileResult* result = nullptr);

// For each listed file in order: outputFolder/<name without its last two
// extensions>.CSV. status := "ERROR 101. No PGP files exists!" when nothing
// matches, else the last file's status. A file that would decrypt to an output
// already written in this call is not run and fails. A tool that cannot start
// raises ProcessError; a tool that hangs past its file's deadline fails that
// file only, and the next file is tried.
QList<PgpFileResult> DecryptPgpFiles(const QString& mask, const QString& toolFolder, const QString& recipient,
                                     const QString& passphrase, const QString& outputFolder, QString& status,
                                     const PgpOptions& options = {});

}  // namespace vh
