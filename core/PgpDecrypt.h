// The PGP decryption step: every encrypted file matching a folder and mask is
// decrypted by GnuPG into a CSV file of the output folder, one status per file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/files/FileNamedWhenWhole.h"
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
  // Called once the decrypted bytes are whole and on the disk, before they take the output's name
  // (a test stops or holds the run there).
  std::function<void()> decrypted;
  // Asked of each encrypted file once it is opened, before the tool runs: why it is not decrypted
  // (a delivery already decrypted and imported), with the SHA-256 of its bytes when that was taken;
  // empty: it is decrypted.
  std::function<QString(const files::OpenFile& encrypted, QByteArray* sha256)> passOver;
  // Asked of a file at the output's name, with the SHA-256 of its bytes where the step read them
  // already (it holds the very bytes decrypted), and of the encrypted file being decrypted with the
  // SHA-256 of its bytes: the SHA-256 of the file's bytes when it is this step's own earlier output
  // of another delivery that has been read wherever it is read, which then gives way to the new
  // output (deleted as that very file with those bytes); empty: it stays.
  std::function<QByteArray(const files::OpenFile& there, const QByteArray& thereSha256, const files::OpenFile& encrypted,
                           const QByteArray& encryptedSha256)>
      earlierOutput;
  // Told the work name of a decrypted output, where the file system cannot make it without a name,
  // before any decrypted byte is written (files::FileNamedWhenWhole).
  files::FileNamedWhenWhole::WorkNameMade workNameMade;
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
  // is this file's output and stays as it is (outputKept), unless it is the step's own earlier
  // output of another delivery, which gives way as below; holding others, it is another delivery
  // (or an earlier output still to be read) and stays too, the decrypted bytes dropped
  // (outputTaken): the encrypted file is decrypted again once the name is free.
  bool outputKept = false;
  bool outputTaken = false;
  // Why the file was not decrypted at all (PgpOptions::passOver); exitCode is then 0.
  QString passedOver;
  // The decrypted output, made or kept: its identity at the output's name (not valid when the file
  // was not decrypted or its output's name is taken), and the SHA-256 of its bytes where the step
  // read them (a file found at the name; the step hashes no output it made: the run reads it).
  files::JudgedFile output;
  // The step's own earlier output at the output's name gave way to this one (PgpOptions::earlierOutput).
  bool earlierOutputReplaced = false;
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
// tool was given. The tool writes to its standard output, a pipe this step reads: every byte goes
// into a file of the step's own (files::FileNamedWhenWhole: made without a name, 0600), each write
// checked, and the file synced. Only a whole, successful result takes outFile's name, and only
// while its file has no other name (one made to it meanwhile fails the file): the tool
// ended well and, where it announced the plaintext's length, the file holds that many bytes (a
// full disk, a tool that says it succeeded with less, fail). It takes the name as the very file
// written and never over anything there: a file there with the very bytes decrypted stays as it
// is (result->outputKept), one with other bytes stays too (result->outputTaken), unless either is
// the step's own earlier output of another delivery that gives way (PgpOptions::earlierOutput);
// the bytes not put in place go.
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
