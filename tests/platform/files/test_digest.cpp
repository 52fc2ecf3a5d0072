// File hashes: SHA-256 as the journal has always stored it, however the bytes come; the piece
// digest a cryptographic hash of its fixed size.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "platform/files/Digest.h"

namespace {

TEST(Digest, Sha256IsTheSha256OfTheBytesHoweverTheyCome) {
  QByteArray big(3 * 65536 + 17, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
  for (const QByteArray& bytes : {QByteArray(), QByteArray("abc"), big}) {
    SCOPED_TRACE(bytes.size());
    const QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    EXPECT_EQ(vh::files::Sha256::of(bytes), sha);
    // In parts of any size, with the result asked on the way: the running hash goes on.
    vh::files::Sha256 parts;
    for (qsizetype at = 0; at < bytes.size(); at += 1000) {
      parts.add(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(1000, bytes.size() - at)));
      EXPECT_EQ(parts.result(), QCryptographicHash::hash(bytes.first(std::min<qsizetype>(at + 1000, bytes.size())),
                                                         QCryptographicHash::Sha256));
    }
    EXPECT_EQ(parts.result(), sha);
    EXPECT_EQ(parts.result(), sha);
  }
  // A journal of earlier versions holds the hex of the bytes' SHA-256.
  EXPECT_EQ(vh::files::Sha256::of("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, APieceDigestIsOfItsSizeAndTellsBytesApart) {
  const QByteArray a(65536, 'a');
  QByteArray b = a;
  b[40000] = 'b';
  EXPECT_EQ(vh::files::PieceDigest(a).size(), vh::files::PieceDigestSize);
  EXPECT_EQ(vh::files::PieceDigest(a), vh::files::PieceDigest(QByteArray(65536, 'a')));
  EXPECT_NE(vh::files::PieceDigest(a), vh::files::PieceDigest(b));
}

}  // namespace
