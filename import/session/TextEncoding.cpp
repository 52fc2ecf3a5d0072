// The encoding of a hub text file, judged from its bytes (see TextEncoding.h).
#include "import/session/TextEncoding.h"

#include <QStringDecoder>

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
  // Plain ASCII is valid UTF-8 as it stands; only a piece with high bytes, or one that ends what the
  // piece before began, needs decoding.
  if (high || pendingUtf8_) {
    DecodeUtf8Piece(carry_, first_, bytes, false, &invalidUtf8_);
    pendingUtf8_ = high;
  }
}

void TextEncodingJudge::end() {
  if (ended_) return;
  ended_ = true;
  DecodeUtf8Piece(carry_, first_, {}, true, &invalidUtf8_);
}

bool TextEncodingJudge::settled() const {
  return head_.startsWith("\xEF\xBB\xBF") || (head_.size() >= 4 && (head_.startsWith("\xFF\xFE") || head_.startsWith("\xFE\xFF") ||
                                                                   head_.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))));
}

bool TextEncodingJudge::looksLikeText() {
  end();
  const qint64 odd = control_ + (isUtf8WithHighBytes() ? 0 : undefined1252_);
  return !nul_ && odd * 50 <= size_;
}

bool TextEncodingJudge::isUtf8WithHighBytes() {
  end();
  return high_ && !invalidUtf8_;
}

TextEncoding TextEncodingJudge::verdict() {
  TextEncoding v;
  if (head_.startsWith("\xEF\xBB\xBF")) {
    v.Encoding = TextEncoding::Utf8AfterMark;
  } else if (head_.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)) || head_.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))) {
    v.Refusal = QStringLiteral("File encoding not supported (UTF-32); save it as ANSI or UTF-8 text");
  } else if (head_.startsWith("\xFF\xFE") || head_.startsWith("\xFE\xFF")) {
    v.Refusal = QStringLiteral("File encoding not supported (UTF-16); save it as ANSI or UTF-8 text");
  } else if (!looksLikeText()) {
    v.Refusal = QStringLiteral("File is not a text file (binary or unreadable bytes)");
  } else {
    v.Encoding = isUtf8WithHighBytes() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
  }
  return v;
}

}  // namespace vh
