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
  // Asked, once a file is decrypted and a file is at its output's name, whether that file stays
  // as it is (the decrypted bytes, in `decrypted`, are then dropped): a file already imported
  // that holds the same bytes stays the file it is.
  std::function<bool(const QString& output, const QString& decrypted)> keepOutput;
};

struct PgpFileResult {
  QString inputFile;   // full name
  QString outputFile;  // full name
  int exitCode = -1;   // the tool's exit code; -1 when it did not run to its end or decrypted nothing
  QString status;      // the exit code as text, or the reason the file failed
  QString reason;      // why the tool failed, in its own words (wrong passphrase, corrupt data, no key)
  // The encrypted file the tool was given, as it was opened, and the SHA-256 of the bytes the tool
  // read from that open file (not valid when it was not given to the tool).
  files::JudgedFile input;
  bool outputKept = false;  // the file at the output's name stayed as it was (keepOutput)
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
// decrypts is what `input` (when given) then names: the file opened and the SHA-256 of the bytes
// the tool was given. The output is written under a temporary name in outFile's folder and renamed
// only when the tool succeeded (or dropped, where options.keepOutput keeps the file at its name).
// status := the exit code as text; reason (when given) := the tool's own reason when it failed.
// Returns the exit code. Raises ProcessError when the tool cannot start.
int GpgDecryptFile(const QString& toolFolder, const QString& recipient, const QString& inFile, const QString& outFile,
                   const QString& passphrase, QString& status, const PgpOptions& options = {},
                   QString* reason = nullptr, files::JudgedFile* input = nullptr, bool* outputKept = nullptr);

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
