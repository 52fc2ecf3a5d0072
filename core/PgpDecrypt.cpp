// The PGP decryption step.
#include "core/PgpDecrypt.h"

#include "core/CoreErrors.h"
#include "core/GlobalFunctions.h"
#include "platform/files/Digest.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <memory>

namespace vh {

namespace {

// Paths in settings are Windows paths: a backslash separates folders.
QString settingsPath(const QString& p) { return QString(p).replace(u'\\', u'/'); }

qsizetype lastSeparator(const QString& s) {
  return std::max({s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'), s.lastIndexOf(u':')});
}

// Windows wildcards: "*" any run of characters, "?" one character, letter case ignored.
bool wildcardMatch(QStringView name, QStringView pattern) {
  qsizetype n = 0, p = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// The plaintext's length as the tool announced it ("[GNUPG:] PLAINTEXT_LENGTH n", given where the
// encrypted file holds it); -1 when it did not.
qint64 PlaintextLength(const QString& errorOutput) {
  static const QRegularExpression announced(QStringLiteral("^\\[GNUPG:\\] PLAINTEXT_LENGTH (\\d+)\\s*$"),
                                            QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = announced.match(errorOutput);
  bool ok = false;
  const qint64 n = m.hasMatch() ? m.captured(1).toLongLong(&ok) : -1;
  return ok ? n : -1;
}

QString toolFile(const QString& folder, const QString& name) {
  return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

}  // namespace

QString FileNameWithoutExt(const QString& name) {
  QString base = name.mid(lastSeparator(name) + 1);
  const qsizetype dot = base.lastIndexOf(u'.');
  return dot < 0 ? base : base.left(dot);
}

QStringList ListMaskFiles(const QString& mask, QString* folderOut) {
  const qsizetype sep = lastSeparator(mask);
  const QString folder = settingsPath(mask.left(sep + 1));
  QStringList patterns = mask.mid(sep + 1).split(u';', Qt::SkipEmptyParts);
  for (QString& p : patterns) {
    p = p.trimmed();
    if (p == u"*.*") p = QStringLiteral("*");
  }
  const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  if (folderOut) *folderOut = dir.path();
  QStringList names;
  // Links and other entries are listed too, so that the step refuses them by name rather than
  // passing over them.
  for (const files::Entry& e : files::ListFolder(dir.path())) {
    if (e.kind == files::Kind::Directory || e.kind == files::Kind::Missing) continue;
    for (const QString& p : patterns)
      if (wildcardMatch(e.name, p)) {
        names << e.name;
        break;
      }
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

QString GpgProgram(const QString& toolFolder) {
  const QString folder = settingsPath(toolFolder);
  for (const QString& candidate : {toolFile(folder, QStringLiteral("gpg2.exe")), toolFile(folder, QStringLiteral("gpg"))})
    if (!candidate.isEmpty() && QFileInfo(candidate).isFile()) return candidate;
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("gpg"));
  return onPath.isEmpty() ? QStringLiteral("gpg") : onPath;
}

int GpgDecryptFile(const QString& toolFolder, const QString& recipient, const QString& inFile, const QString& outFile,
                   const QString& passphrase, QString& status, const PgpOptions& options, PgpFileResult* result) {
  PgpFileResult ignored;
  PgpFileResult& r = result ? *result : ignored;
  r.input = {};
  r.output = {};
  r.outputKept = r.outputTaken = r.earlierOutputReplaced = false;
  r.passedOver.clear();
  const QFileInfo target(settingsPath(outFile));
  const QString output = target.absoluteFilePath();
  // The encrypted file is opened once, here: the tool reads it from this open file, never by its
  // name, which another file may take meanwhile.
  QString why;
  const std::shared_ptr<files::OpenFile> encrypted = files::OpenFile::open(settingsPath(inFile), &why);
  if (!encrypted) {
    status = QStringLiteral("%1 not decrypted: %2").arg(files::LogSafe(inFile), why);
    r.reason = why;
    return -1;
  }
  r.input.Identity = encrypted->identity();
  if (options.passOver)
    if (r.passedOver = options.passOver(*encrypted, &r.input.Sha256); !r.passedOver.isEmpty()) {
      status = QStringLiteral("%1 not decrypted: %2").arg(files::LogSafe(inFile), r.passedOver);
      return 0;
    }
  // A link or anything but a file at the output's name is refused, never replaced or followed.
  if (const files::Kind kind = files::KindOf(output); kind != files::Kind::Missing && kind != files::Kind::Regular) {
    status = QStringLiteral("Cannot write %1: %2").arg(output, files::RefusalReason(output));
    return -1;
  }
  // The decrypted bytes go into a file of the step's own, made without a name in the output folder:
  // nothing can be put in its place while it is written, a second name given to it meanwhile fails
  // the decryption (the encrypted file stays for a later run), and a run killed at any moment leaves
  // no decrypted byte behind.
  files::FileNamedWhenWhole decrypted(output, 0600);
  if (!decrypted.open(options.workNameMade)) {
    status = QStringLiteral("Cannot write in the output folder %1: %2").arg(target.absolutePath(), decrypted.error());
    return -1;
  }

  // Status lines go to the error output with the tool's own messages: a failure is told in them.
  // The passphrase is the first line of its standard input ("-"), the encrypted bytes the rest.
  QStringList args = {QStringLiteral("--batch"), QStringLiteral("--yes"), QStringLiteral("--pinentry-mode"),
                      QStringLiteral("loopback"), QStringLiteral("--passphrase-fd"), QStringLiteral("0"),
                      QStringLiteral("--status-fd"), QStringLiteral("2"), QStringLiteral("--always-trust")};
  if (!recipient.isEmpty()) args << QStringLiteral("--recipient") << recipient;
  args << QStringLiteral("--output") << QStringLiteral("-") << QStringLiteral("--decrypt") << QStringLiteral("-");

  RunOptions run;
  run.timeoutMs = options.decryptDeadlineMs < 0 ? options.timeoutMs
                                                : static_cast<int>(std::min<qint64>(options.timeoutMs, std::max<qint64>(1, options.decryptDeadlineMs)));
  run.standardInput = passphrase.toUtf8() + '\n';
  // Every byte the tool gives is written and checked here: the tool does not check the last
  // write of its own output, so a full disk would pass for a shorter file.
  bool unwritten = false;
  run.output = [&](QByteArrayView piece) {
    if (decrypted.write(piece)) return true;
    unwritten = true;
    return false;
  };
  run.inputGiven = options.decrypting;
  const std::unique_ptr<QIODevice> bytes = encrypted->reader();
  files::Sha256 fed;
  qint64 given = 0;
  bool unreadable = false;
  run.moreInput = [&] {
    QByteArray piece = bytes->read(64 * 1024);
    if (piece.isEmpty() && !bytes->atEnd()) unreadable = true;
    fed.add(piece);
    given += piece.size();
    return piece;
  };
  QString errorOutput;
  run.errorOutput = &errorOutput;
  int code = -1;
  try {
    code = RunProcess(GpgProgram(toolFolder), args, settingsPath(toolFolder), true, run);
  } catch (const ProcessTimeout& e) {
    if (options.pauseMs > 0) QThread::msleep(options.pauseMs);
    status = e.message();
    r.reason = e.message();
    return -1;
  }
  if (options.pauseMs > 0) QThread::msleep(options.pauseMs);
  status = QString::number(code);
  // A write or the sync that failed: the bytes are not whole, whatever the tool says.
  const auto notWhole = [&] {
    status = QStringLiteral("%1 not decrypted: its decrypted bytes could not be written whole").arg(files::LogSafe(inFile));
    r.reason = QStringLiteral("its decrypted bytes could not be written whole (") + decrypted.error() + u')';
    return -1;
  };
  if (unwritten) return notWhole();
  if (code != 0) r.reason = GpgFailureReason(errorOutput, passphrase);
  // A file cut off inside its first packet leaves the tool with nothing to decrypt, and it ends
  // with 0 all the same: an empty output would pass for a decrypted file.
  if (code == 0 && errorOutput.contains(QStringLiteral("[GNUPG:] NODATA")) &&
      !errorOutput.contains(QStringLiteral("[GNUPG:] DECRYPTION_OKAY"))) {
    status = QStringLiteral("0, but nothing was decrypted");
    r.reason = GpgFailureReason(errorOutput, passphrase);
    return -1;
  }
  // The tool decrypted what it was given only when it was given the whole file.
  if (code == 0 && (unreadable || given != encrypted->identity().Size)) {
    status = QStringLiteral("%1 not decrypted: it could not be read whole").arg(files::LogSafe(inFile));
    return -1;
  }
  if (code != 0) return code;
  // Where the tool announced how long the plaintext is, the file holds that many bytes.
  if (const qint64 announced = PlaintextLength(errorOutput); announced >= 0 && announced != decrypted.size()) {
    status = QStringLiteral("%1 not decrypted: the tool gave %2 of the %3 bytes it announced")
                 .arg(files::LogSafe(inFile))
                 .arg(decrypted.size())
                 .arg(announced);
    r.reason = QStringLiteral("the decrypted output is %1 bytes where the tool announced %2").arg(decrypted.size()).arg(announced);
    return -1;
  }
  if (!decrypted.finish()) return notWhole();
  r.input.Sha256 = fed.result();
  if (options.decrypted) options.decrypted();
  // The output takes its name only while nothing is there. A decryption gives the same bytes every
  // time: a file there with the very bytes decrypted is this file's output (a run stopped before
  // its tidying left it, and a database may know it by its inode), and stays the file it is. The
  // step's own earlier output of another delivery that has been read gives way, whatever its bytes:
  // the same bytes sent again are a delivery of their own.
  for (int look = 0; look < 3; ++look) {
    const files::Kind kind = files::KindOf(output);
    if (kind == files::Kind::Missing) {
      bool taken = false;
      if (decrypted.name(&taken)) {
        r.output.Identity = decrypted.identity();
        return code;
      }
      if (!taken) {
        status = QStringLiteral("Cannot write %1").arg(decrypted.error());
        r.reason = decrypted.error();
        return -1;
      }
      continue;  // a file came to the name meanwhile: it is looked at as any file there
    }
    if (kind != files::Kind::Regular) {
      status = QStringLiteral("Cannot write %1: %2").arg(output, files::RefusalReason(output));
      return -1;
    }
    const std::shared_ptr<files::OpenFile> there = files::OpenFile::open(output, nullptr);
    if (!there) break;
    // Only a file of the very size decrypted can hold the very bytes: no other is read for it.
    QByteArray thereBytes;
    bool sameBytes = false;
    if (there->identity().Size == decrypted.size()) {
      const QByteArray plain = decrypted.sha256();
      thereBytes = there->sha256();
      sameBytes = !plain.isEmpty() && thereBytes == plain;
    }
    const QByteArray earlier =
        options.earlierOutput ? options.earlierOutput(*there, thereBytes, *encrypted, r.input.Sha256) : QByteArray();
    if (earlier.isEmpty() && sameBytes) {
      r.outputKept = true;
      r.output = {there->identity(), thereBytes};
      return code;
    }
    // (An earlier output that cannot go now stays, and so does the encrypted file, for a later run.)
    if (earlier.isEmpty() || !files::RemoveJudgedFile(output, {there->identity(), earlier}, &why)) break;
    r.earlierOutputReplaced = true;
  }
  // Any other file at the name (another delivery, or files that came and went there while the
  // decrypted bytes waited) stays as it is, and the decrypted bytes go.
  r.outputTaken = true;
  return code;
}

QString GpgFailureReason(const QString& errorOutput, const QString& passphrase) {
  bool badPassphrase = false, noKey = false, noData = false, failed = false;
  QStringList messages;
  for (const QString& raw : errorOutput.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith(QStringLiteral("[GNUPG:] "))) {
      const QStringList words = line.mid(9).split(u' ', Qt::SkipEmptyParts);
      const QString keyword = words.value(0);
      // "ERROR <where> <code>": the low 16 bits of the code are the error number; 11 is a bad passphrase.
      if (keyword == u"BAD_PASSPHRASE" || (keyword == u"ERROR" && (words.value(2).toLongLong() & 0xFFFF) == 11))
        badPassphrase = true;
      else if (keyword == u"NO_SECKEY")
        noKey = true;
      else if (keyword == u"NODATA")
        noData = true;
      else if (keyword == u"DECRYPTION_FAILED")
        failed = true;
    } else if (line.startsWith(QStringLiteral("gpg: ")) && !line.startsWith(QStringLiteral("gpg: encrypted with"))) {
      if (line.contains(QStringLiteral("Bad passphrase"))) badPassphrase = true;
      messages.removeAll(line);
      messages << line;
    }
  }
  // The first cause is the one to act on: a wrong passphrase also ends in "No secret key".
  QString reason = badPassphrase ? QStringLiteral("wrong passphrase")
                   : noKey       ? QStringLiteral("no secret key for the file")
                   : noData      ? QStringLiteral("corrupt data or not an encrypted file")
                   : failed      ? QStringLiteral("decryption failed")
                                 : QString();
  while (messages.size() > 3) messages.removeFirst();
  // The tool never echoes the passphrase; should a message of its own hold it all the same, it goes.
  if (!passphrase.isEmpty())
    for (QString& m : messages) m.replace(passphrase, QStringLiteral("(passphrase)"));
  if (!messages.isEmpty())
    reason = reason.isEmpty() ? messages.join(QStringLiteral("; "))
                              : reason + QStringLiteral(" (") + messages.join(QStringLiteral("; ")) + u')';
  return reason;
}

QList<PgpFileResult> DecryptPgpFiles(const QString& mask, const QString& toolFolder, const QString& recipient,
                                     const QString& passphrase, const QString& outputFolder, QString& status,
                                     const PgpOptions& options) {
  QList<PgpFileResult> results;
  QString folder;
  const QStringList names = ListMaskFiles(mask, &folder);
  if (names.isEmpty()) {
    status = QStringLiteral("ERROR 101. No PGP files exists!");
    return results;
  }
  const QDir outDir(settingsPath(outputFolder));
  for (const QString& name : names) {
    PgpFileResult r;
    r.inputFile = QDir(folder).filePath(name);
    r.outputFile = outDir.filePath(FileNameWithoutExt(FileNameWithoutExt(name)) + QStringLiteral(".CSV"));
    const auto earlier = std::find_if(results.cbegin(), results.cend(), [&](const PgpFileResult& o) {
      return o.outputFile.compare(r.outputFile, Qt::CaseInsensitive) == 0;
    });
    // A link (or a FIFO, a device) among the encrypted files is never handed to the tool.
    const QString refusal = files::RefusalReason(r.inputFile);
    if (!refusal.isEmpty()) {
      r.status = QStringLiteral("%1 not decrypted: %2").arg(files::LogSafe(r.inputFile), refusal);
    } else if (earlier != results.cend()) {
      r.status = QStringLiteral("%1 not decrypted: its output %2 is already taken by %3")
                     .arg(r.inputFile, r.outputFile, earlier->inputFile);
    } else {
      r.exitCode = GpgDecryptFile(toolFolder, recipient, r.inputFile, r.outputFile, passphrase, r.status, options, &r);
    }
    status = r.status;
    results << r;
  }
  return results;
}

}  // namespace vh
