// A write into a file through a shared mapping of it, as another process (or a network or FUSE
// share serving one) can make it: the page is mapped and written once when the mapping is made,
// so that later writes through it move neither the file's size nor its times.
#pragma once

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vhtest {

class SharedMapping {
 public:
  explicit SharedMapping(const QString& path) {
    fd_ = ::open(path.toUtf8().constData(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size == 0) return;
    size_ = size_t(st.st_size);
    void* at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (at == MAP_FAILED) return;
    at_ = static_cast<char*>(at);
    // Each page is made writable now, the file's times set now.
    volatile char* pages = at_;
    for (size_t page = 0; page < size_; page += 4096) pages[page] = pages[page];
  }
  ~SharedMapping() {
    if (at_) ::munmap(at_, size_);
    if (fd_ >= 0) ::close(fd_);
  }
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  bool valid() const { return at_ != nullptr; }
  // Puts bytes over the file's own from its start (no more than it holds).
  void write(const QByteArray& bytes) {
    if (at_) std::memcpy(at_, bytes.constData(), std::min(size_, size_t(bytes.size())));
  }

 private:
  int fd_ = -1;
  size_t size_ = 0;
  char* at_ = nullptr;
};

}  // namespace vhtest
