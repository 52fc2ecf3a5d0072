// Damage done to a zip archive after it was written, as the writer flushes it to disk, for the
// tests of its read-back: a test program's own fsync() applies the damage its test asks for.
#pragma once

#include <QByteArray>

#include <functional>

#include <unistd.h>

namespace vhtest {

namespace archive_damage {

inline quint32 le(const QByteArray& d, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + i]);
  return v;
}

inline void put32(QByteArray& d, qsizetype at, quint32 v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline quint32 crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace archive_damage

// Every entry's CRC-32 in its headers made wrong: an archive an unzip tool refuses, its bytes whole.
inline void DamageCrcs(QByteArray& d) {
  for (qsizetype at = 0; (at = d.indexOf("PK\x03\x04", at)) >= 0; at += 4) d[at + 14] = char(d[at + 14] ^ 0xFF);
  for (qsizetype at = 0; (at = d.indexOf("PK\x01\x02", at)) >= 0; at += 4) d[at + 16] = char(d[at + 16] ^ 0xFF);
}

// The first byte of the entry `name`, stored as it is, changed, and its CRC-32 in every header
// made that of the changed bytes: an entry that reads back whole and sound, with other bytes than
// were written into it. False when the archive holds no such stored entry.
inline bool RewriteStoredEntry(QByteArray& d, const QByteArray& name) {
  using namespace archive_damage;
  for (qsizetype c = 0; (c = d.indexOf("PK\x01\x02", c)) >= 0; c += 4) {
    if (d.mid(c + 46, le(d, c + 28, 2)) != name) continue;
    const quint32 size = le(d, c + 20, 4);
    const qsizetype local = le(d, c + 42, 4);
    if (le(d, c + 10, 2) != 0 || size == 0 || d.mid(local, 4) != "PK\x03\x04") return false;
    const qsizetype data = local + 30 + le(d, local + 26, 2) + le(d, local + 28, 2);
    d[data] = char(d[data] ^ 0x01);
    const quint32 crc = crc32(d.mid(data, size));
    put32(d, c + 16, crc);
    put32(d, local + 14, crc);
    if (le(d, local + 6, 2) & 8) {  // a data descriptor after the bytes holds it too
      qsizetype after = data + size;
      if (d.mid(after, 4) == "PK\x07\x08") after += 4;
      put32(d, after, crc);
    }
    return true;
  }
  return false;
}

// Applies `damage` to the whole file open at `fd`; false when it cannot be read or written back.
inline bool DamageFile(int fd, const std::function<void(QByteArray&)>& damage) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  QByteArray d(qsizetype(size), '\0');
  if (::pread(fd, d.data(), size_t(size), 0) != size) return false;
  damage(d);
  return ::pwrite(fd, d.constData(), size_t(size), 0) == size;
}

}  // namespace vhtest
