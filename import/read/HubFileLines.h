// The lines of a hub file, read a bounded piece at a time: a file of any length is judged and
// read without ever being held whole.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

#include "import/session/TextEncoding.h"
#include "platform/files/Digest.h"

namespace vh {

namespace files {
class OpenFile;
}

// The device a hub file is read through: the reader of the open file given, or, without one, of the
// file at `fileName` opened by the single-name open (never through a link, never a FIFO, never a
// file with other names: one may be the payroll database's, whose closing would drop the run's
// locks on it). Null, with `error` saying why, when the name is refused or cannot be opened.
std::unique_ptr<QIODevice> HubFileReader(const files::OpenFile* file, const QString& fileName, QString* error);

// A hub file's lines, one at a time. The file is UTF-8 when it starts with a UTF-8 byte-order mark
// or decodes as valid UTF-8, else Windows-1252 (TextEncoding); lines end at CR LF, CR or LF. A file
// that cannot be read, that is in another encoding (a UTF-16 or UTF-32 byte-order mark), that
// starts with a UTF-8 mark and holds bytes that are not UTF-8 (its first such byte named by line
// and offset) or that is not text at all (see LooksLikeText) is refused, with a reason; no line
// ever holds a replacement character for bytes that did not decode. The lines are decoded from one
// pass, whose bytes are hashed as they go: sha256() is the hash of exactly the bytes the lines came
// from, to hold against the fingerprint taken when the file set opened the file. The encoding is
// the verdict taken on the bytes of that fingerprint when one is given (so the lines are decoded
// as the bytes they hold to say); without one, open() judges the file itself from a first pass over
// its bytes, which keeps none of them, and the read fails when the lines' pass finds other bytes.
class HubFileLineReader {
 public:
  explicit HubFileLineReader(qsizetype pieceBytes = 64 * 1024);

  // The file at a name, opened as HubFileReader opens it.
  bool open(const QString& fileName, QString* error);
  // The same on a file already open (a random-access device), read from its start; with `judged`,
  // in that encoding (or refused for the reason it gives).
  bool open(std::unique_ptr<QIODevice> file, QString* error, const TextEncoding* judged = nullptr);
  // The next line; false at the end of the file, or when reading failed on the way (failed()).
  bool next(QString& line);

  bool failed() const { return !error_.isEmpty(); }
  const QString& error() const { return error_; }
  // Whether every byte of the file was read and its lines handed out.
  bool atEnd() const { return ended_ && pos_ >= text_.size() && !failed(); }
  // The SHA-256 of the bytes read for the lines; the file's own once atEnd().
  QByteArray sha256() const { return hash_.result(); }

 private:
  std::unique_ptr<QIODevice> file_;
  const qsizetype piece_;
  TextEncoding::Kind encoding_ = TextEncoding::Windows1252;
  files::Sha256 hash_;
  QByteArray buffer_;     // the piece being read
  QByteArray carry_;      // UTF-8 bytes of a character that the last piece cut through
  bool firstPiece_ = true;
  qsizetype skip_ = 0;    // bytes of the byte-order mark still to pass over
  QString text_;          // decoded, not yet handed out as lines
  qsizetype pos_ = 0;
  bool dropLf_ = false;   // the last line ended at a CR: an LF right after it belongs to it
  bool ended_ = false;
  QString error_;
  // What the reader's own judging pass saw, for the lines' pass to find again: the hash of every byte.
  QByteArray judgedSha256_;

  bool readMore();
  bool fail(const QString& why);
  QString decode(const QByteArray& bytes, bool last, bool* invalid);
};

// All the lines of a hub file at once (see HubFileLineReader), for files read whole by nature.
bool ReadHubFileLines(const QString& fileName, QStringList& lines, QString* error);
bool ReadHubFileLines(std::unique_ptr<QIODevice> file, QStringList& lines, QString* error);

// Whether bytes hold characters above 127 and decode as valid UTF-8 (plain ASCII gives false).
bool IsUtf8WithHighBytes(const QByteArray& bytes);
// Whether bytes can be a text file: no NUL byte, and few control characters other than a line or
// field separator; bytes that Windows-1252 leaves undefined count too, unless the bytes are UTF-8.
bool LooksLikeText(const QByteArray& bytes);

// Windows-1252 bytes as text.
QString DecodeWindows1252(const QByteArray& bytes);

}  // namespace vh
