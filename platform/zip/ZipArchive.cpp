// The verified zip writer and its reader, over QuaZip.
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

#include <algorithm>

#include <cstdio>
#include <unistd.h>

#include "platform/files/Digest.h"
#include "platform/files/SafeFiles.h"

namespace vh::zip {

namespace {

constexpr qint64 kChunk = 1 << 16;
constexpr int kFastest = 1;  // deflate level: the backup favours speed

QString zipErrorText(int code) {
  if (code == UNZ_CRCERROR) return QStringLiteral("CRC error");
  if (code == Z_ERRNO) return QStringLiteral("I/O error");
  return QStringLiteral("zip error %1").arg(code);
}

// The CRC-32 of bytes, continued from `crc`.
quint32 crcOf(quint32 crc, const QByteArray& bytes) {
  return quint32(crc32(uLong(crc), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// Copies a device into an entry being written, in chunks, continuing the CRC-32 of what was
// written; false when a write falls short.
bool pump(QIODevice& from, QuaZipFile& to, quint32* crc, QString* problem) {
  QByteArray buf;
  while (!from.atEnd()) {
    buf = from.read(kChunk);
    if (buf.isEmpty() && !from.atEnd()) {
      *problem = QStringLiteral("cannot read: ") + from.errorString();
      return false;
    }
    if (to.write(buf) != buf.size()) {
      *problem = QStringLiteral("cannot write: ") + to.errorString();
      return false;
    }
    *crc = crcOf(*crc, buf);
  }
  return true;
}

// Whether the bytes of a file are worth deflating: its first chunk (`head`, already read) and,
// of a longer file, a chunk from its middle and one from its end, deflated, must come out smaller
// by a tenth. A workbook's parts are deflated already, and bytes that do not compress cost deflate
// many times what storing them costs. The file is left where `head` ends.
bool compresses(QIODevice& file, const QByteArray& head) {
  QByteArray sample = head;
  const qint64 size = file.size();
  for (const qint64 at : {size / 2 - kChunk / 2, size - kChunk})
    if (at >= kChunk && file.seek(at)) sample += file.read(kChunk);
  file.seek(head.size());
  if (sample.isEmpty()) return true;
  uLongf packed = compressBound(uLong(sample.size()));
  QByteArray out(qsizetype(packed), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &packed, reinterpret_cast<const Bytef*>(sample.constData()), uLong(sample.size()),
                kFastest) != Z_OK)
    return true;
  return qint64(packed) * 10 < qint64(sample.size()) * 9;
}

// Adds an entry of the bytes `head` and then what `data` reads, deflated or stored as they are;
// `crc`, when given, takes the CRC-32 of the bytes written.
bool addEntry(QuaZip& zip, const QString& name, QIODevice& data, const QuaZipNewInfo& info, QString* problem, bool deflate = true,
              const QByteArray& head = {}, quint32* crc = nullptr) {
  QuaZipFile out(&zip);
  if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, deflate ? Z_DEFLATED : 0, deflate ? kFastest : 0)) {
    *problem = QStringLiteral("cannot add ") + name + QStringLiteral(": ") + zipErrorText(out.getZipError());
    return false;
  }
  quint32 written = crcOf(0, head);
  bool pumped = out.write(head) == head.size();
  if (!pumped) *problem = QStringLiteral("cannot write: ") + out.errorString();
  pumped = pumped && pump(data, out, &written, problem);
  if (crc) *crc = written;
  out.close();
  if (pumped && out.getZipError() != ZIP_OK) {
    *problem = QStringLiteral("cannot add ") + name + QStringLiteral(": ") + zipErrorText(out.getZipError());
    return false;
  }
  return pumped;
}

// The CRC-32 the archive gives for its current entry, which a read of the entry to its end has
// held the entry's bytes to.
quint32 storedCrc(QuaZip& zip) {
  QuaZipFileInfo64 info;
  return zip.getCurrentFileInfo(&info) ? info.crc : 0;
}

// Why an entry does not read back as it was written: it holds bytes whose CRC-32 is not that of the
// bytes written into it.
const QString kNotAsWritten = QStringLiteral("read-back holds other bytes than were written into it");

// Compares an entry of an open archive with a device, chunk by chunk; the entry is read to its end
// (also past a difference) so that its CRC-32 is checked on close. `readsBackWrong` tells an entry
// that does not read back as it was written (`written`: the CRC-32 of the bytes written) from one
// that holds what was written and differs from the device.
bool sameBytes(QuaZip& zip, const QString& name, QIODevice& expected, quint32 written, QString* problem, bool* readsBackWrong) {
  *readsBackWrong = true;
  if (!zip.setCurrentFile(name)) {
    *problem = QStringLiteral("entry missing on read-back");
    return false;
  }
  QuaZipFile in(&zip);
  if (!in.open(QIODevice::ReadOnly)) {
    *problem = QStringLiteral("entry unreadable on read-back");
    return false;
  }
  bool same = true;
  for (;;) {
    const QByteArray a = in.read(kChunk);
    if (a.isEmpty()) break;
    same = same && a == expected.read(a.size());
  }
  const bool whole = in.atEnd();
  in.close();
  if (in.getZipError() != UNZ_OK || !whole) {
    *problem = QStringLiteral("read-back failed: ") + zipErrorText(in.getZipError());
    return false;
  }
  if (storedCrc(zip) != written) {
    *problem = kNotAsWritten;
    return false;
  }
  *readsBackWrong = false;
  same = same && expected.atEnd();
  if (!same) *problem = QStringLiteral("read-back differs from the file");
  return same;
}

// Reads an entry of an open archive whole, hashing its bytes, as an unzip tool reads it: its CRC-32,
// stored or deflated, is checked on close (reading an entry costs that CRC either way).
bool entryHash(QuaZip& zip, const QString& name, QByteArray* sha256, QString* problem) {
  if (!zip.setCurrentFile(name)) {
    *problem = QStringLiteral("entry missing on read-back");
    return false;
  }
  QuaZipFile in(&zip);
  if (!in.open(QIODevice::ReadOnly)) {
    *problem = QStringLiteral("entry unreadable on read-back");
    return false;
  }
  files::Sha256 hash;
  QByteArray chunk(kChunk, Qt::Uninitialized);
  for (qint64 n; (n = in.read(chunk.data(), kChunk)) > 0;) hash.add(QByteArrayView(chunk.constData(), n));
  const bool whole = in.atEnd();
  in.close();
  if (in.getZipError() != UNZ_OK || !whole) {
    *problem = QStringLiteral("read-back failed: ") + zipErrorText(in.getZipError());
    return false;
  }
  *sha256 = hash.result();
  return true;
}

// An archive without entries is its end record alone, which the unzip side does not open.
bool isEmptyArchive(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() != 22) return false;
  return f.read(4) == QByteArray("PK\x05\x06", 4);
}

bool syncToDisk(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return false;
  return ::fsync(f.handle()) == 0;
}

}  // namespace

bool ArchiveResult::verified(const QString& source) const {
  auto key = [](const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); };
  const QString wanted = key(source);
  for (const EntryResult& e : entries)
    if (e.verified && key(e.source) == wanted) return true;
  return false;
}

ArchiveResult WriteVerifiedArchive(const QString& archivePath, const QStringList& files, const std::map<QString, QByteArray>& sha256) {
  ArchiveResult result;
  QSet<QString> seen;
  for (const QString& f : files) {
    const QString name = QFileInfo(f).fileName();
    if (name.isEmpty() || seen.contains(name)) continue;  // one entry per name
    seen.insert(name);
    EntryResult e;
    e.source = f;
    e.entryName = name;
    result.entries.push_back(e);
  }

  // The archive is written new beside its name and put in place whole; a link at its name is
  // refused, never written through.
  const files::Kind targetKind = files::KindOf(archivePath);
  if (targetKind != files::Kind::Missing && targetKind != files::Kind::Regular) {
    result.error = archivePath + QStringLiteral(": ") + files::RefusalReason(archivePath) + QStringLiteral(", refused");
    return result;
  }
  files::ReplacingFile placed(archivePath);
  if (!placed.open()) {
    result.error = placed.error();
    return result;
  }
  const QString temp = placed.tempPath();
  QuaZip zip(temp);
  zip.setUtf8Enabled(true);  // names outside ASCII read back the same in every unzip tool
  if (!zip.open(QuaZip::mdCreate)) {
    result.error = QStringLiteral("cannot create ") + temp + QStringLiteral(": ") + zipErrorText(zip.getZipError());
    return result;
  }

  // The entries of an earlier archive of the same name come first, unless a file replaces them.
  QStringList kept;
  auto fail = [&](const QString& error) {
    zip.close();
    QFile::remove(temp);
    result.error = error;
    for (EntryResult& e : result.entries) e.written = e.verified = false;
    return result;
  };
  if (QFileInfo::exists(archivePath) && !isEmptyArchive(archivePath)) {
    QuaZip old(archivePath);
    if (!old.open(QuaZip::mdUnzip)) return fail(QStringLiteral("cannot read the existing archive ") + archivePath);
    for (bool more = old.goToFirstFile(); more; more = old.goToNextFile()) {
      const QString name = old.getCurrentFileName();
      if (seen.contains(name) || kept.contains(name)) continue;
      QuaZipFileInfo64 info;
      old.getCurrentFileInfo(&info);
      QuaZipFile in(&old);
      if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + name + QStringLiteral(" of ") + archivePath);
      QuaZipNewInfo newInfo(name);
      newInfo.dateTime = info.dateTime;
      QString problem;
      const bool ok = addEntry(zip, name, in, newInfo, &problem);
      in.close();
      if (!ok || in.getZipError() != UNZ_OK) return fail(problem.isEmpty() ? QStringLiteral("cannot copy ") + name : problem);
      kept << name;
    }
    old.close();
  }

  std::vector<quint32> writtenCrc(result.entries.size(), 0);  // the CRC-32 of the bytes written into each entry
  for (size_t i = 0; i < result.entries.size(); ++i) {
    EntryResult& e = result.entries[i];
    QFile in;
    QString readError;
    // A link or anything but a regular file is never read into the backup.
    if (!files::OpenRegularForReading(in, e.source, &readError)) {
      e.problem = QStringLiteral("cannot read: ") + readError;
      continue;  // the file stays out of the backup, and so out of any deletion
    }
    QString problem;
    // The first chunk is read once: the choice to deflate looks at it, and it is the entry's start.
    const QByteArray head = in.read(kChunk);
    if (!addEntry(zip, e.entryName, in, QuaZipNewInfo(e.entryName, e.source), &problem, compresses(in, head), head, &writtenCrc[i]))
      return fail(problem);
    e.written = true;
  }

  zip.close();
  if (zip.getZipError() != ZIP_OK) return fail(QStringLiteral("cannot finish ") + temp + QStringLiteral(": ") +
                                               zipErrorText(zip.getZipError()));
  if (!syncToDisk(temp)) return fail(QStringLiteral("cannot flush ") + temp + QStringLiteral(" to disk"));

  // Read back: every entry of the new archive must read with a good CRC, and every file written
  // must come back with its own bytes.
  QuaZip check(temp);
  const bool nothingWritten = kept.isEmpty() && std::none_of(result.entries.begin(), result.entries.end(),
                                                             [](const EntryResult& e) { return e.written; });
  if (nothingWritten && isEmptyArchive(temp)) {
    // Nothing to compare: the empty archive is put in place as it is.
  } else if (!check.open(QuaZip::mdUnzip)) {
    return fail(QStringLiteral("cannot read back ") + temp);
  }
  for (const QString& name : kept) {
    QByteArray bytes;
    QString problem;
    check.setCurrentFile(name);
    QuaZipFile in(&check);
    bool ok = in.open(QIODevice::ReadOnly);
    while (ok && !in.atEnd() && !in.read(kChunk).isEmpty()) {}
    in.close();
    if (!ok || in.getZipError() != UNZ_OK) {
      check.close();
      return fail(QStringLiteral("earlier entry ") + name + QStringLiteral(" does not read back"));
    }
  }
  for (size_t i = 0; i < result.entries.size(); ++i) {
    EntryResult& e = result.entries[i];
    if (!e.written) continue;
    // A name that is not UTF-8 is stored as the archive's names can hold it, not as it is: its
    // entry is not found by it again, through no fault of the archive.
    if (!files::IsPlainName(e.entryName)) {
      e.problem = QStringLiteral("its name is not valid UTF-8, which an entry's name cannot hold as it is");
      continue;
    }
    if (const auto given = sha256.find(e.source); given != sha256.end()) {
      QByteArray entry;
      if (!entryHash(check, e.entryName, &entry, &e.problem)) {
        e.readsBackWrong = true;
        continue;
      }
      e.verified = entry == given->second;
      if (e.verified) continue;
      // What was written into the entry tells whose fault it is: the archive's, or the file's,
      // which gave other bytes than were read.
      e.readsBackWrong = storedCrc(check) != writtenCrc[i];
      e.otherBytes = !e.readsBackWrong;
      e.problem = e.readsBackWrong ? kNotAsWritten : QStringLiteral("read-back holds other bytes than it was to hold");
      continue;
    }
    QFile src;
    QString readError;
    if (!files::OpenRegularForReading(src, e.source, &readError)) {
      e.problem = QStringLiteral("cannot read again: ") + readError;
      continue;
    }
    e.verified = sameBytes(check, e.entryName, src, writtenCrc[i], &e.problem, &e.readsBackWrong);
  }
  if (check.isOpen()) check.close();

  // An archive that does not read back as it was written is no backup, whatever the rest of it
  // holds: it never takes the archive's name, and an earlier archive of that name stays as it was.
  QStringList notAsWritten;
  for (const EntryResult& e : result.entries)
    if (e.readsBackWrong) notAsWritten << QStringLiteral("entry ") + e.entryName + QStringLiteral(": ") + e.problem;
  if (!notAsWritten.isEmpty())
    return fail(QStringLiteral("the archive does not read back as written (") + notAsWritten.join(QStringLiteral("; ")) +
                QStringLiteral("), so it was removed and is not kept as a backup") +
                (QFileInfo::exists(archivePath) ? QStringLiteral(" (the earlier archive of its name stays as it was)") : QString()));

  if (!placed.commit()) return fail(QStringLiteral("cannot put ") + archivePath + QStringLiteral(" in place: ") + placed.error());
  result.ok = true;
  return result;
}

QStringList EntryNames(const QString& archivePath, QString* error) {
  if (isEmptyArchive(archivePath)) return {};
  QuaZip zip(archivePath);
  if (!zip.open(QuaZip::mdUnzip)) {
    if (error) *error = QStringLiteral("cannot open ") + archivePath;
    return {};
  }
  QStringList names;
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) names << zip.getCurrentFileName();
  zip.close();
  return names;
}

bool ReadEntry(const QString& archivePath, const QString& entryName, QByteArray* bytes, QString* error) {
  QuaZip zip(archivePath);
  if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(entryName)) {
    if (error) *error = QStringLiteral("cannot find ") + entryName + QStringLiteral(" in ") + archivePath;
    return false;
  }
  QuaZipFile in(&zip);
  if (!in.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot open ") + entryName;
    return false;
  }
  *bytes = in.readAll();
  in.close();
  if (in.getZipError() != UNZ_OK) {
    if (error) *error = zipErrorText(in.getZipError());
    return false;
  }
  return true;
}

}  // namespace vh::zip
