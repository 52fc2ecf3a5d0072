// The stored-value cipher: DES (FIPS 46) over 8-byte blocks in electronic
// codebook mode, hexadecimal text, and the two passwords kept enciphered.
#pragma once

#include <QByteArray>
#include <QString>

namespace vh {

// Value of hexadecimal digits (0 for an empty text); any other character raises
// ConvertError "Error: not a Hex String".
quint64 HexToInt(const QString& text);

// Texts are 8-bit: each character is one byte (Latin-1). The key is padded with
// NUL to 8 bytes (parity bits ignored); only whole blocks are processed; the
// deciphered text loses its trailing NUL characters.
QString DesDecipherBytes(const QByteArray& data, const QString& key);
QByteArray DesEncipherBytes(const QByteArray& data, const QString& key);  // pads with NUL to whole blocks
QString HexDecipher(const QString& hexText, const QString& key);
QString HexEncipher(const QString& plain, const QString& key);  // upper-case hexadecimal

// One 8-byte block with a 64-bit key, for the standard's test vectors.
QByteArray DesBlock(const QByteArray& block8, const QByteArray& key8, bool encrypt);


}  // namespace vh
