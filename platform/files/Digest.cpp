// Hashes of file bytes (see Digest.h).
#include "platform/files/Digest.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace vh::files {

namespace {

// Asks the processor itself, not libcrypto, whether it has SHA instructions; other architectures
// answer false.
bool hasShaInstructions() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid_count fails where leaf 7 is beyond the highest leaf supported, and then the answer
  // is false.
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29)) != 0;  // the SHA extensions
#elif defined(__aarch64__)
  return (getauxval(AT_HWCAP) & HWCAP_SHA2) != 0;
#else
  return false;
#endif
}

}  // namespace

// Construction throws when the context cannot be made or set up for SHA-256, so ctx_ is never null
// in a live object.
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::add(QByteArrayView bytes) {
  // An empty view is skipped, so its possibly null data pointer never reaches the update.
  if (!bytes.isEmpty()) EVP_DigestUpdate(ctx_, bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::result() const {
  // Finished on a copy: the running hash goes on.
  EVP_MD_CTX* done = EVP_MD_CTX_new();
  if (!done || EVP_MD_CTX_copy_ex(done, ctx_) != 1) {
    EVP_MD_CTX_free(done);
    throw std::bad_alloc();
  }
  // kSize is the 32 bytes SHA-256 yields.
  QByteArray out(kSize, Qt::Uninitialized);
  unsigned int n = 0;
  EVP_DigestFinal_ex(done, reinterpret_cast<unsigned char*>(out.data()), &n);
  EVP_MD_CTX_free(done);
  return out;
}

QByteArray Sha256::of(QByteArrayView bytes) {
  QByteArray out(kSize, Qt::Uninitialized);
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), size_t(bytes.size()), reinterpret_cast<unsigned char*>(out.data()), &n, EVP_sha256(), nullptr) != 1)
    throw std::bad_alloc();
  return out;
}

QByteArray PieceDigest(QByteArrayView bytes) {
  // Asked once per process, on the first call; every later piece uses that answer.
  static const bool sha = hasShaInstructions();
  return sha ? Sha256::of(bytes) : QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256);
}

}  // namespace vh::files
