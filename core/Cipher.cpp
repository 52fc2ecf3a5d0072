// The stored-value cipher: DES (FIPS PUB 46) in electronic codebook mode.
#include "core/Cipher.h"

#include "core/CoreErrors.h"

#include <array>
#include <cstdint>

namespace vh {

namespace {

// Tables of the standard; bit 1 is the most significant bit.
constexpr std::uint8_t IP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                 62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                 57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                 61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The tables below drive the steps that use them: IP and FP open and close each block, E and P the
// round function, PC1, PC2 and Shifts the round keys, S the eight substitution boxes.
constexpr std::uint8_t FP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                 38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                 36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                 34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr std::uint8_t E[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr std::uint8_t P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr std::uint8_t PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                  10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                  63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                  14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::uint8_t PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                  26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                  51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr std::uint8_t Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr std::uint8_t S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4, 13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8, 15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Picks bits of an inBits-wide value by a 1-based table.
std::uint64_t permute(std::uint64_t in, int inBits, const std::uint8_t* table, int outBits) {
  // Output bit i, counted from the top, is input bit table[i], counted from the top of an
  // inBits-wide value; the first entry ends up most significant. Example: entry 1 of a 64-bit
  // input reads bit 63.
  std::uint64_t out = 0;
  for (int i = 0; i < outBits; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1);
  return out;
}

using RoundKeys = std::array<std::uint64_t, 16>;  // 48 bits each

RoundKeys roundKeys(std::uint64_t key) {
  // PC1 keeps 56 of the 64 key bits, split below into two 28-bit halves C and D.
  const std::uint64_t cd = permute(key, 64, PC1, 56);
  std::uint32_t c = static_cast<std::uint32_t>(cd >> 28) & 0x0FFFFFFF;
  std::uint32_t d = static_cast<std::uint32_t>(cd) & 0x0FFFFFFF;
  RoundKeys keys{};
  for (int r = 0; r < 16; ++r) {
    for (int s = 0; s < Shifts[r]; ++s) {
      // A left rotation inside 28 bits: the bit shifted out at the top comes back at the bottom,
      // and the mask clears bit 28 and above.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    // The rotations accumulate over the rounds, so round r uses the halves after all shifts up to
    // r.
    keys[r] = permute((static_cast<std::uint64_t>(c) << 28) | d, 56, PC2, 48);
  }
  return keys;
}

std::uint32_t feistel(std::uint32_t r, std::uint64_t k) {
  // r is expanded to 48 bits and mixed with the round key before substitution.
  const std::uint64_t x = permute(r, 32, E, 48) ^ k;
  std::uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    // Group i takes bits 47-6i down to 42-6i of x. Its outer bits choose the row and its middle
    // four the column: 37 (100101) gives row 3, column 2, entry 50 of box i.
    const int six = static_cast<int>((x >> (42 - 6 * i)) & 0x3F);
    const int row = ((six & 0x20) >> 4) | (six & 1);
    const int col = (six >> 1) & 0x0F;
    out = (out << 4) | S[i][row * 16 + col];
  }
  // The eight 4-bit outputs, first box in the top nibble, are permuted by P.
  return static_cast<std::uint32_t>(permute(out, 32, P, 32));
}

std::uint64_t crypt(std::uint64_t block, const RoundKeys& keys, bool encrypt) {
  const std::uint64_t ip = permute(block, 64, IP, 64);
  std::uint32_t l = static_cast<std::uint32_t>(ip >> 32), r = static_cast<std::uint32_t>(ip);
  for (int i = 0; i < 16; ++i) {
    // Deciphering runs the same rounds with the keys in reverse order.
    const std::uint32_t next = l ^ feistel(r, keys[encrypt ? i : 15 - i]);
    l = r;
    r = next;
  }
  // The halves go in swapped, as r then l, before the final permutation.
  return permute((static_cast<std::uint64_t>(r) << 32) | l, 64, FP, 64);
}

std::uint64_t toWord(const char* p) {
  std::uint64_t v = 0;
  // Big-endian: byte 0 becomes the most significant; fromWord writes the bytes back in the same
  // order.
  for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
  return v;
}

void fromWord(std::uint64_t v, QByteArray& out) {
  for (int i = 7; i >= 0; --i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t keyWord(const QString& key) {
  // Only the first 8 Latin-1 bytes of the key count; a shorter key is filled with zero bytes, so
  // "abc" is used as a, b, c and five zero bytes.
  QByteArray k = key.toLatin1().left(8);
  k.append(QByteArray(8 - k.size(), '\0'));
  return toWord(k.constData());
}

// The round keys are computed per call, so decipherings may run side by side.
QByteArray cryptBlocks(const QByteArray& data, std::uint64_t key, bool encrypt) {
  const RoundKeys keys = roundKeys(key);
  QByteArray out;
  // Each 8-byte block is ciphered on its own; bytes past the last whole block are dropped, and
  // equal blocks give equal output.
  for (qsizetype i = 0; i + 8 <= data.size(); i += 8) fromWord(crypt(toWord(data.constData() + i), keys, encrypt), out);
  return out;
}

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  // Thrown for any character outside 0-9, a-f and A-F, so HexToInt fails on the whole text rather
  // than skipping it.
  throw ConvertError(QStringLiteral("Error: not a Hex String"));
}

}  // namespace

quint64 HexToInt(const QString& text) {
  quint64 v = 0;
  // Example: "1F" gives 1*16+15 = 31; the empty text gives 0; more than 16 digits wrap around
  // modulo 2^64.
  for (QChar c : text) v = v * 16 + static_cast<quint64>(hexDigit(c));
  return v;
}

QByteArray DesBlock(const QByteArray& block8, const QByteArray& key8, bool encrypt) {
  QByteArray out;
  // Inputs under 8 bytes give an empty result; bytes past the eighth are ignored. The key bytes
  // are used as given, with no Latin-1 conversion or zero fill.
  if (block8.size() < 8 || key8.size() < 8) return out;
  fromWord(crypt(toWord(block8.constData()), roundKeys(toWord(key8.constData())), encrypt), out);
  return out;
}

QString DesDecipherBytes(const QByteArray& data, const QString& key) {
  QByteArray plain = cryptBlocks(data, keyWord(key), false);
  while (!plain.isEmpty() && plain.back() == '\0') plain.chop(1);
  return QString::fromLatin1(plain);
}

QByteArray DesEncipherBytes(const QByteArray& data, const QString& key) {
  QByteArray padded = data;
  // Zero bytes pad the data to a whole number of blocks: 10 bytes become 16; a multiple of 8, the
  // empty input included, is left as it is.
  if (padded.size() % 8 != 0) padded.append(QByteArray(8 - padded.size() % 8, '\0'));
  return cryptBlocks(padded, keyWord(key), true);
}

QString HexDecipher(const QString& hexText, const QString& key) {
  QByteArray bytes;
  // Two hex characters make one byte; a last odd character is ignored, and a non-hex pair throws
  // from HexToInt.
  for (qsizetype i = 0; i + 2 <= hexText.size(); i += 2) bytes.append(static_cast<char>(HexToInt(hexText.mid(i, 2))));
  return DesDecipherBytes(bytes, key);
}

QString HexEncipher(const QString& plain, const QString& key) {
  // Upper-case hex, two characters per cipher byte, the form HexDecipher reads back.
  return QString::fromLatin1(DesEncipherBytes(plain.toLatin1(), key).toHex().toUpper());
}


}  // namespace vh
