// How a hub text file's bytes are to be read, judged from every byte of the file as they go by: a
// file is UTF-8 when it starts with a UTF-8 byte-order mark or decodes as valid UTF-8, else
// Windows-1252; one in another encoding, one whose mark says UTF-8 where its bytes are not, or one
// that is not text at all, is refused with the reason.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vh {

// The verdict on a text file's bytes.
struct TextEncoding {
  enum Kind { Utf8, Utf8AfterMark, Windows1252 };
  Kind Encoding = Windows1252;
  QString Refusal;  // why the file cannot be read as text; empty when it can
  // Bytes of the byte-order mark at the start, which no line holds.
  qsizetype markBytes() const { return Encoding == Utf8AfterMark ? 3 : 0; }
};

// UTF-8 decoded a piece at a time: `carry` holds the bytes of a character that the piece cut
// through until the next piece, `first` is true until the first text is decoded. Like the decoding
// of the whole, only a byte-order mark at the very start is dropped. `last` decodes what was held back.
QString DecodeUtf8Piece(QByteArray& carry, bool& first, QByteArrayView bytes, bool last, bool* invalid = nullptr);

// What the bytes of a file say about its kind, gathered a piece at a time (whatever the pieces,
// the verdict is that on the bytes whole). Every byte counts, also after a byte-order mark: a
// file whose mark says UTF-8 is held to it, and to the test of text any file is held to, which it
// fails naming its first byte at fault.
class TextEncodingJudge {
 public:
  // The next bytes of the file.
  void add(QByteArrayView bytes);
  // The verdict, once every byte was given.
  TextEncoding verdict();

  // Whether the bytes can be a text file: no NUL byte, and no more than one byte in fifty that is
  // a control character (other than TAB, CR, LF, form feed and the end-of-file mark) or, in a file
  // that is not UTF-8, a byte that Windows-1252 leaves undefined.
  bool looksLikeText();
  // Whether the bytes hold characters above 127 and decode as valid UTF-8.
  bool isUtf8WithHighBytes();

 private:
  // A byte of the file and where it stands: its offset from the file's start and its line (from 1;
  // a line ends at CR LF, CR or LF).
  struct Place {
    qint64 Offset = -1;
    qint64 Line = 0;
    unsigned char Byte = 0;
  };
  QByteArray head_;  // the first four bytes, where a byte-order mark stands
  qint64 size_ = 0;
  qint64 control_ = 0;
  qint64 undefined1252_ = 0;
  bool nul_ = false;
  bool high_ = false;
  Place firstNul_;      // the first NUL byte
  Place firstControl_;  // the first byte counted as a control character (a NUL included)
  qint64 lineEnds_ = 0;
  bool afterCr_ = false;
  // UTF-8 as the decoder takes it (no overlong form, no surrogate, nothing above U+10FFFF): the
  // continuation bytes the character at hand still needs, the range its next one must fall in,
  // and where it started.
  int need_ = 0;
  unsigned char low_ = 0x80;
  unsigned char top_ = 0xBF;
  Place start_;
  Place invalid_;  // the first byte that is not UTF-8: the start of its ill-formed character
  bool ended_ = false;
  void utf8(unsigned char b, qint64 offset);
  void end();
};

}  // namespace vh
