// The one place where the bytes of files are hashed: SHA-256 as libcrypto computes it (with the
// processor's SHA instructions where it has them), and the digest of a piece of a file.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct evp_md_ctx_st;

namespace vh::files {

// SHA-256 of bytes given a part at a time. result() may be asked at any point, and again: the
// bytes given so far are hashed, and more may follow.
class Sha256 {
 public:
  static constexpr int kSize = 32;
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(QByteArrayView bytes);
  QByteArray result() const;
  // The hash of the bytes as one call.
  static QByteArray of(QByteArrayView bytes);

 private:
  evp_md_ctx_st* ctx_;
};

// The digest of one piece of a file, which a reader that comes back to the piece holds it to: a
// cryptographic hash of PieceDigestSize bytes, the fastest this processor has. SHA-256 where it
// has SHA instructions, else BLAKE2b-256, which is then twice as fast or more. Digests are
// compared only within one run, so the choice may differ between machines.
inline constexpr int PieceDigestSize = 32;
QByteArray PieceDigest(QByteArrayView bytes);

}  // namespace vh::files
