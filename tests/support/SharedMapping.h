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
#include <ctime>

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

// Whether the file system of `folder` moves a file's times for a write through a shared mapping
// into a page written out since it was last written (disk file systems do; tmpfs never does): a
// scratch file there is written through a mapping, written out, and written again through it
// once the coarse clock that stamps its times has passed the change time it had.
inline bool MappedWritesMoveTimes(const QString& folder) {
  const QByteArray name = (folder + "/.mapped-write-probe").toUtf8();
  const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::unlink(name.constData());
  bool moved = false;
  void* at = ::ftruncate(fd, 4096) == 0 ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (at != MAP_FAILED) {
    volatile char* page = static_cast<char*>(at);
    page[0] = 'a';
    struct stat before {}, after {};
    if (::fdatasync(fd) == 0 && ::fstat(fd, &before) == 0) {
      for (struct timespec now {}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                                   (now.tv_sec < before.st_ctim.tv_sec ||
                                    (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec <= before.st_ctim.tv_nsec));) {
      }
      page[0] = 'b';
      moved = ::fstat(fd, &after) == 0 &&
              (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec);
    }
    ::munmap(at, 4096);
  }
  ::close(fd);
  return moved;
}

}  // namespace vhtest
