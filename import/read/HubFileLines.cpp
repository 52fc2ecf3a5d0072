// The lines of a hub file, read a bounded piece at a time.
#include "import/read/HubFileLines.h"

#include <QStringDecoder>

#include "platform/files/OpenFile.h"

#include <algorithm>

namespace vh {

namespace {

const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString cannotRead(const QIODevice& file) { return QStringLiteral("Cannot read file : ") + file.errorString(); }

// Where UTF-8 bytes may be cut so that what comes before the cut decodes exactly as it does within
// the whole: just after the last ASCII byte, which no character (valid or not) runs through.
qsizetype utf8Cut(const QByteArray& bytes) {
  for (qsizetype i = bytes.size(); i > 0; --i)
    if (static_cast<unsigned char>(bytes[i - 1]) < 0x80) return i;
  return 0;
}

// UTF-8 decoded a piece at a time, cut where utf8Cut says: `carry` holds the bytes after the cut
// until the next piece, `first` is true until the first text is decoded. Like the decoding of the
// whole, only a byte-order mark at the very start is dropped. `last` decodes what was held back.
QString takeUtf8(QByteArray& carry, bool& first, const QByteArray& bytes, bool last, bool* invalid) {
  carry += bytes;
  const qsizetype cut = last ? carry.size() : utf8Cut(carry);
  if (cut == 0) return QString();
  QStringDecoder decoder(QStringDecoder::Utf8, first ? QStringDecoder::Flag::Stateless
                                                     : QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  first = false;
  QString text = decoder.decode(QByteArrayView(carry.constData(), cut));
  if (invalid && decoder.hasError()) *invalid = true;
  carry.remove(0, cut);
  return text;
}

// What the bytes of a file say about its kind, gathered a piece at a time.
class ByteScan {
 public:
  void add(const QByteArray& bytes, bool last) {
    bool high = false;
    for (const char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      if (b == 0) nul_ = true;
      if (b > 127) high = true;
      if ((b < 32 && b != '\t' && b != '\r' && b != '\n' && b != '\f' && b != 0x1A) || b == 0x7F) ++control_;
      // Undefined in Windows-1252, but ordinary continuation bytes of UTF-8 (с is D1 81, 東 E6 9D B1):
      // they count against the file only once it is known not to be UTF-8.
      if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) ++undefined1252_;
    }
    size_ += bytes.size();
    high_ = high_ || high;
    // Plain ASCII is valid UTF-8 as it stands; only a piece with high bytes, or one that ends
    // what the piece before began, needs decoding.
    if (high || pendingUtf8_ || last) {
      takeUtf8(carry_, first_, bytes, last, &invalidUtf8_);
      pendingUtf8_ = high;
    }
  }
  // A NUL byte, or more than one byte in fifty that is a control character (other than TAB, CR,
  // LF, form feed and the end-of-file mark) or, in a file that is not UTF-8, a byte Windows-1252
  // leaves undefined, is not text. The file is judged as UTF-8 first.
  bool looksLikeText() const {
    const qint64 odd = control_ + (isUtf8WithHighBytes() ? 0 : undefined1252_);
    return !nul_ && odd * 50 <= size_;
  }
  bool isUtf8WithHighBytes() const { return high_ && !invalidUtf8_; }

 private:
  qint64 size_ = 0;
  qint64 control_ = 0;
  qint64 undefined1252_ = 0;
  bool nul_ = false;
  bool high_ = false;
  bool pendingUtf8_ = false;
  QByteArray carry_;
  bool first_ = true;
  bool invalidUtf8_ = false;
};

}  // namespace

std::unique_ptr<QIODevice> HubFileReader(const files::OpenFile* file, const QString& fileName, QString* error) {
  if (file) return file->reader();
  QString why;
  // The device holds the file open for as long as it reads.
  const std::shared_ptr<files::OpenFile> opened = files::OpenFile::open(fileName, &why);
  if (opened) return opened->reader();
  if (error) *error = QStringLiteral("Cannot read file : ") + why;
  return nullptr;
}

HubFileLineReader::HubFileLineReader(qsizetype pieceBytes) : piece_(std::max<qsizetype>(pieceBytes, 1)) {}

bool HubFileLineReader::open(const QString& fileName, QString* error) {
  std::unique_ptr<QIODevice> file = HubFileReader(nullptr, fileName, error);
  if (!file) {
    ended_ = true;
    return false;
  }
  return open(std::move(file), error);
}

bool HubFileLineReader::open(std::unique_ptr<QIODevice> file, QString* error) {
  file_ = std::move(file);
  auto refuse = [&](const QString& why) {
    if (error) *error = why;
    file_->close();
    ended_ = true;
    return false;
  };
  if (!file_->isOpen() || !file_->seek(0)) return refuse(cannotRead(*file_));
  QByteArray head(4, Qt::Uninitialized);
  const qint64 got = file_->read(head.data(), head.size());
  if (got < 0) return refuse(cannotRead(*file_));
  head.truncate(got);
  if (head.startsWith("\xEF\xBB\xBF")) {
    encoding_ = Encoding::Utf8AfterMark;
    skip_ = 3;
  } else if (head.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)) || head.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))) {
    return refuse(QStringLiteral("File encoding not supported (UTF-32); save it as ANSI or UTF-8 text"));
  } else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
    return refuse(QStringLiteral("File encoding not supported (UTF-16); save it as ANSI or UTF-8 text"));
  } else {
    // The encoding is a verdict on every byte: the first pass reads them all and keeps none.
    if (!file_->seek(0)) return refuse(cannotRead(*file_));
    ByteScan scan;
    QByteArray bytes;
    for (bool last = false; !last;) {
      bytes.resize(piece_);
      const qint64 n = file_->read(bytes.data(), piece_);
      if (n < 0) return refuse(cannotRead(*file_));
      bytes.truncate(n);
      last = n == 0;
      scan.add(bytes, last);
    }
    if (!scan.looksLikeText()) return refuse(QStringLiteral("File is not a text file (binary or unreadable bytes)"));
    encoding_ = scan.isUtf8WithHighBytes() ? Encoding::Utf8 : Encoding::Windows1252;
  }
  if (!file_->seek(0)) return refuse(cannotRead(*file_));
  return true;
}

QString HubFileLineReader::decode(const QByteArray& bytes, bool last) {
  if (encoding_ == Encoding::Windows1252) return DecodeWindows1252(bytes);
  return takeUtf8(carry_, firstPiece_, bytes, last, nullptr);
}

bool HubFileLineReader::readMore() {
  if (ended_ || !file_) return false;
  buffer_.resize(piece_);
  const qint64 n = file_->read(buffer_.data(), piece_);
  if (n < 0) {
    error_ = cannotRead(*file_);
    ended_ = true;
    file_->close();
    return false;
  }
  buffer_.truncate(n);
  hash_.addData(buffer_);
  if (skip_ > 0) {
    const qsizetype k = std::min<qsizetype>(skip_, n);
    buffer_.remove(0, k);
    skip_ -= k;
  }
  const bool last = n == 0;
  text_.remove(0, pos_);
  pos_ = 0;
  text_ += decode(buffer_, last);
  if (last) {
    ended_ = true;
    file_->close();
  }
  return true;
}

bool HubFileLineReader::next(QString& line) {
  for (;;) {
    const qsizetype n = text_.size();
    if (dropLf_ && pos_ < n) {
      if (text_[pos_] == u'\n') ++pos_;
      dropLf_ = false;
    }
    if (!dropLf_) {
      const QChar* s = text_.constData();
      for (qsizetype i = pos_; i < n; ++i) {
        if (s[i] != u'\r' && s[i] != u'\n') continue;
        line = QString(s + pos_, i - pos_);
        if (s[i] == u'\r') {
          if (i + 1 < n) {
            if (s[i + 1] == u'\n') ++i;
          } else {
            dropLf_ = true;  // the LF, if any, is in the next piece
          }
        }
        pos_ = i + 1;
        return true;
      }
      if (ended_) {
        if (pos_ >= n) return false;
        line = QString(s + pos_, n - pos_);
        pos_ = n;
        return true;
      }
    } else if (ended_) {
      return false;
    }
    if (!readMore()) return false;
  }
}

namespace {
bool readLines(HubFileLineReader& in, QStringList& lines, QString* error) {
  QString line;
  while (in.next(line)) lines << line;
  if (in.failed()) {
    if (error) *error = in.error();
    lines.clear();
    return false;
  }
  return true;
}
}  // namespace

bool ReadHubFileLines(const QString& fileName, QStringList& lines, QString* error) {
  lines.clear();
  HubFileLineReader in;
  return in.open(fileName, error) && readLines(in, lines, error);
}

bool ReadHubFileLines(std::unique_ptr<QIODevice> file, QStringList& lines, QString* error) {
  lines.clear();
  HubFileLineReader in;
  return in.open(std::move(file), error) && readLines(in, lines, error);
}

QString DecodeWindows1252(const QByteArray& bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* d = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    d[i] = b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b);
  }
  return out;
}

bool IsUtf8WithHighBytes(const QByteArray& bytes) {
  ByteScan scan;
  scan.add(bytes, true);
  return scan.isUtf8WithHighBytes();
}

bool LooksLikeText(const QByteArray& bytes) {
  ByteScan scan;
  scan.add(bytes, true);
  return scan.looksLikeText();
}

}  // namespace vh
