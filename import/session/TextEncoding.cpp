// The encoding of a hub text file, judged from its bytes (see TextEncoding.h).
#include "import/session/TextEncoding.h"

#include <QStringDecoder>

#include <algorithm>

namespace vh {

namespace {

// Where UTF-8 bytes may be cut so that what comes before the cut decodes exactly as it does within
// the whole: just after the last ASCII byte, which no character (valid or not) runs through.
qsizetype utf8Cut(const QByteArray& bytes) {
  for (qsizetype i = bytes.size(); i > 0; --i)
    if (static_cast<unsigned char>(bytes[i - 1]) < 0x80) return i;
  return 0;
}

}  // namespace

QString DecodeUtf8Piece(QByteArray& carry, bool& first, QByteArrayView bytes, bool last, bool* invalid) {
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

void TextEncodingJudge::add(QByteArrayView bytes) {
  if (head_.size() < 4) head_ += bytes.first(std::min<qsizetype>(4 - head_.size(), bytes.size()));
  const char* p = bytes.data();
  for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if (b >= 0x80 || need_ > 0) utf8(b, size_ + i);
    if (b >= 0x80) {
      high_ = true;
      // Undefined in Windows-1252, but ordinary continuation bytes of UTF-8 (с is D1 81, 東 E6 9D B1):
      // they count against the file only once it is known not to be UTF-8.
      if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) ++undefined1252_;
    } else if (b == '\r') {
      ++lineEnds_;
    } else if (b == '\n') {
      if (!afterCr_) ++lineEnds_;
    } else if (b == 0 || (b < 32 && b != '\t' && b != '\f' && b != 0x1A) || b == 0x7F) {
      if (b == 0 && !nul_) {
        nul_ = true;
        firstNul_ = {size_ + i, lineEnds_ + 1, b};
      }
      if (control_++ == 0) firstControl_ = {size_ + i, lineEnds_ + 1, b};
    }
    afterCr_ = b == '\r';
  }
  size_ += bytes.size();
}

// The byte at `offset` of a character being read as UTF-8 (a byte above 127, or one that the
// character before it still needs).
void TextEncodingJudge::utf8(unsigned char b, qint64 offset) {
  if (invalid_.Offset >= 0) return;  // the first byte that is not UTF-8 says what the file is
  if (need_ > 0) {
    if (b >= low_ && b <= top_) {
      --need_;
      low_ = 0x80;
      top_ = 0xBF;
    } else {
      invalid_ = start_;
    }
    return;
  }
  start_ = {offset, lineEnds_ + 1, b};
  if (b >= 0xC2 && b <= 0xDF) {
    need_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need_ = 2;
    if (b == 0xE0) low_ = 0xA0;  // a shorter form of a character below U+0800
    if (b == 0xED) top_ = 0x9F;  // a surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    need_ = 3;
    if (b == 0xF0) low_ = 0x90;  // a shorter form of a character below U+10000
    if (b == 0xF4) top_ = 0x8F;  // above U+10FFFF
  } else {
    invalid_ = start_;  // a continuation byte where a character starts, or no lead byte at all
  }
}

void TextEncodingJudge::end() {
  if (ended_) return;
  ended_ = true;
  if (need_ > 0 && invalid_.Offset < 0) invalid_ = start_;  // a character cut short by the file's end
}

bool TextEncodingJudge::looksLikeText() {
  end();
  const qint64 odd = control_ + (isUtf8WithHighBytes() ? 0 : undefined1252_);
  return !nul_ && odd * 50 <= size_;
}

bool TextEncodingJudge::isUtf8WithHighBytes() {
  end();
  return high_ && invalid_.Offset < 0;
}

namespace {

// Where a byte stands, as a text or hex editor finds it.
QString placeOf(unsigned char byte, qint64 line, qint64 offset) {
  return QStringLiteral("byte 0x%1 at line %2 (byte offset %3 from the start of the file)")
      .arg(QString::number(byte, 16).toUpper().rightJustified(2, u'0'))
      .arg(line)
      .arg(offset);
}

const QString kNotText = QStringLiteral("File is not a text file (binary or unreadable bytes)");

}  // namespace

TextEncoding TextEncodingJudge::verdict() {
  end();
  TextEncoding v;
  if (head_.startsWith("\xEF\xBB\xBF")) {
    // The mark says UTF-8: bytes that are not would be stored as replacement characters, and
    // reading the file by another rule would second-guess its sender. Nor does the mark make text
    // of bytes that are not: a NUL would be dropped from the name it stands in, and control
    // characters stored as they are. The first byte at fault is named where a hex editor finds it.
    if (invalid_.Offset >= 0)
      v.Refusal = QStringLiteral("File starts with a UTF-8 byte-order mark, but ") + placeOf(invalid_.Byte, invalid_.Line, invalid_.Offset) +
                  QStringLiteral(" is not UTF-8; save it as UTF-8 text, or as ANSI text without the mark");
    else if (nul_)
      v.Refusal = kNotText + QStringLiteral(": ") + placeOf(firstNul_.Byte, firstNul_.Line, firstNul_.Offset) + QStringLiteral(" is a NUL byte");
    else if (!looksLikeText())
      v.Refusal = kNotText + QStringLiteral(": ") + placeOf(firstControl_.Byte, firstControl_.Line, firstControl_.Offset) +
                  QStringLiteral(" is the first of %1 control characters, more than one byte in fifty").arg(control_);
    else
      v.Encoding = TextEncoding::Utf8AfterMark;
  } else if (head_.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)) || head_.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))) {
    v.Refusal = QStringLiteral("File encoding not supported (UTF-32); save it as ANSI or UTF-8 text");
  } else if (head_.startsWith("\xFF\xFE") || head_.startsWith("\xFE\xFF")) {
    v.Refusal = QStringLiteral("File encoding not supported (UTF-16); save it as ANSI or UTF-8 text");
  } else if (!looksLikeText()) {
    v.Refusal = kNotText;
  } else {
    v.Encoding = isUtf8WithHighBytes() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
  }
  return v;
}

}  // namespace vh
