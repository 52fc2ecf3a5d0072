// The lines of a hub file, read a bounded piece at a time.
#include "import/read/HubFileLines.h"

#include "platform/files/OpenFile.h"

#include <algorithm>

namespace vh {

namespace {

const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString cannotRead(const QIODevice& file) { return QStringLiteral("Cannot read file : ") + file.errorString(); }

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

bool HubFileLineReader::open(std::unique_ptr<QIODevice> file, QString* error, const TextEncoding* judged) {
  file_ = std::move(file);
  auto refuse = [&](const QString& why) {
    if (error) *error = why;
    file_->close();
    ended_ = true;
    return false;
  };
  if (!file_->isOpen() || !file_->seek(0)) return refuse(cannotRead(*file_));
  TextEncoding verdict;
  if (judged) {
    verdict = *judged;
  } else {
    // The encoding is a verdict on every byte (a byte-order mark included, which the bytes after it
    // must bear out): a first pass reads them and keeps none but their hash, which the lines' pass
    // must find again: lines are never decoded in a verdict on other bytes.
    TextEncodingJudge judge;
    files::Sha256 judgedBytes;
    QByteArray bytes(piece_, Qt::Uninitialized);
    for (;;) {
      const qint64 n = file_->read(bytes.data(), piece_);
      if (n < 0) return refuse(cannotRead(*file_));
      if (n == 0) break;
      judge.add(QByteArrayView(bytes.constData(), n));
      judgedBytes.add(QByteArrayView(bytes.constData(), n));
    }
    judgedSha256_ = judgedBytes.result();
    verdict = judge.verdict();
    if (!file_->seek(0)) return refuse(cannotRead(*file_));
  }
  if (!verdict.Refusal.isEmpty()) return refuse(verdict.Refusal);
  encoding_ = verdict.Encoding;
  skip_ = verdict.markBytes();
  return true;
}

QString HubFileLineReader::decode(const QByteArray& bytes, bool last, bool* invalid) {
  if (encoding_ == TextEncoding::Windows1252) return DecodeWindows1252(bytes);
  return DecodeUtf8Piece(carry_, firstPiece_, bytes, last, invalid);
}

// A read that fails hands out nothing more, not even the start of a line it had decoded.
bool HubFileLineReader::fail(const QString& why) {
  error_ = why;
  ended_ = true;
  text_.clear();
  pos_ = 0;
  file_->close();
  return false;
}

bool HubFileLineReader::readMore() {
  if (ended_ || !file_) return false;
  buffer_.resize(piece_);
  const qint64 n = file_->read(buffer_.data(), piece_);
  if (n < 0) return fail(cannotRead(*file_));
  buffer_.truncate(n);
  hash_.add(buffer_);
  if (skip_ > 0) {
    const qsizetype k = std::min<qsizetype>(skip_, n);
    buffer_.remove(0, k);
    skip_ -= k;
  }
  const bool last = n == 0;
  text_.remove(0, pos_);
  pos_ = 0;
  bool invalid = false;
  const QString text = decode(buffer_, last, &invalid);
  // Bytes that do not decode in the verdict taken on the file's bytes are other bytes: no line of
  // them is handed out (never one holding replacement characters).
  if (invalid || (last && !judgedSha256_.isEmpty() && hash_.result() != judgedSha256_))
    return fail(QStringLiteral("File changed while it was read: its encoding was judged on other bytes than its lines hold"));
  text_ += text;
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
  TextEncodingJudge judge;
  judge.add(bytes);
  return judge.isUtf8WithHighBytes();
}

bool LooksLikeText(const QByteArray& bytes) {
  TextEncodingJudge judge;
  judge.add(bytes);
  return judge.looksLikeText();
}

}  // namespace vh
