// The hub file's lines read a piece at a time: whatever the piece size, the lines, the encoding
// verdict and the refusals are those of the file read whole; the hash is that of the file's bytes.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "import/read/HubFileLines.h"
#include "tests/support/MarkedFiles.h"

namespace {

// The file read whole: its encoding judged on all its bytes, decoded at once, then split.
QStringList wholeFileLines(const QByteArray& bytes) {
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF"))
    text = QString::fromUtf8(bytes.mid(3));
  else if (vh::IsUtf8WithHighBytes(bytes))
    text = QString::fromUtf8(bytes);
  else
    text = vh::DecodeWindows1252(bytes);
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines << text.mid(start, i - start);
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines << text.mid(start);
  return lines;
}

struct Read {
  bool opened = false;
  QString error;
  QStringList lines;
  QByteArray sha256;
};

Read readInPieces(const QString& file, qsizetype piece) {
  Read r;
  vh::HubFileLineReader in(piece);
  r.opened = in.open(file, &r.error);
  QString line;
  while (in.next(line)) r.lines << line;
  if (in.atEnd()) r.sha256 = in.sha256();
  return r;
}

class HubFileLines : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString write(const QByteArray& bytes) {
    const QString name = dir.filePath("hub.csv");
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return name;
  }
};

TEST_F(HubFileLines, PiecesOfAnySizeGiveTheLinesOfTheWholeFile) {
  const QByteArray longLine = "E9," + QByteArray(300, 'x') + ",\"Zo\xC3\xAB\"";
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList lines;  // empty: only the whole file's lines are the measure
  };
  const std::vector<Case> cases = {
      {"line ends of every kind", "A,1\r\nB,2\rC,3\n\nD,4\r\n\r\nE,5", {"A,1", "B,2", "C,3", "", "D,4", "", "E,5"}},
      {"a CR last and a CR LF last", "A\r", {"A"}},
      {"CR LF last", "A\r\nB\r\n", {"A", "B"}},
      {"UTF-8 of two, three and four bytes", "Ren\xC3\xA9" "e,\xE2\x82\xAC 5\r\n\xF0\x9F\x98\x80,\xE4\xB8\xAD\r\n",
       {QString::fromUtf8("Renée,€ 5"), QString::fromUtf8("\xF0\x9F\x98\x80,\xE4\xB8\xAD")}},
      {"Windows-1252", "Ren\xE9" "e,\x80 5\r\n", {QString::fromUtf8("Renée,€ 5")}},
      // Nearly every other byte is one Windows-1252 leaves undefined (с D1 81, я D1 8F, 東 E6 9D B1).
      {"UTF-8 made of the bytes Windows-1252 leaves undefined", "сся,東東\r\nяя\r\n",
       {QString::fromUtf8("сся,東東"), QString::fromUtf8("яя")}},
      {"UTF-8 cut short at the end is Windows-1252", "Zo\xC3\xAB\r\nEnd\xE2\x82",
       {QStringLiteral(u"Zo\u00C3\u00AB"), QStringLiteral(u"End\u00E2\u201A")}},
      {"one invalid sequence far from the start makes it Windows-1252", "Zo\xC3\xAB\r\n" + QByteArray(40, 'a') + "\xC3(\r\n", {}},
      {"a byte-order mark, a second one and a third within the lines",
       "\xEF\xBB\xBF\xEF\xBB\xBF" "A\xC3\xA9" "b\r\n\xEF\xBB\xBF" "C\xE2\x82\xAC\r\n", {}},
      {"only a byte-order mark", "\xEF\xBB\xBF", {}},
      {"a line longer than any piece", longLine + "\r\n" + longLine, {}},
      {"a quoted line break is two lines here", "E1,\"Rahman\r\nbin Osman\"\r\n", {"E1,\"Rahman", "bin Osman\""}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = write(c.bytes);
    const QStringList whole = wholeFileLines(c.bytes);
    if (!c.lines.isEmpty()) {
      EXPECT_EQ(whole, c.lines);
    }
    const QByteArray sha = QCryptographicHash::hash(c.bytes, QCryptographicHash::Sha256);
    for (const qsizetype piece : {1, 2, 3, 5, 7, 64 * 1024}) {
      SCOPED_TRACE(piece);
      const Read r = readInPieces(file, piece);
      ASSERT_TRUE(r.opened) << r.error.toStdString();
      EXPECT_EQ(r.lines, whole);
      EXPECT_EQ(r.sha256, sha);
    }
  }
}

TEST_F(HubFileLines, FilesThatAreNotTextAreRefusedWithTheirReason) {
  QByteArray mostlyControl(400, 'a');
  for (int i = 0; i < 20; ++i) mostlyControl[i * 19] = '\x01';
  QByteArray undefined1252(400, 'a');
  for (int i = 0; i < 20; ++i) undefined1252[i * 19] = "\x81\x8D\x8F\x90\x9D"[i % 5];
  struct Case {
    const char* name;
    QByteArray bytes;
    QString error;
  };
  const std::vector<Case> cases = {
      {"UTF-16", QByteArray("\xFF\xFE" "E\0", 4), "File encoding not supported (UTF-16); save it as ANSI or UTF-8 text"},
      {"UTF-16 big-endian", QByteArray("\xFE\xFF\0E", 4), "File encoding not supported (UTF-16); save it as ANSI or UTF-8 text"},
      {"UTF-32", QByteArray("\xFF\xFE\0\0E\0\0\0", 8), "File encoding not supported (UTF-32); save it as ANSI or UTF-8 text"},
      {"UTF-32 big-endian", QByteArray("\0\0\xFE\xFF\0\0\0E", 8), "File encoding not supported (UTF-32); save it as ANSI or UTF-8 text"},
      {"a NUL byte far into the file", QByteArray(200000, 'a') + QByteArray(1, '\0') + "\r\n", "File is not a text file (binary or unreadable bytes)"},
      {"one byte in twenty a control character", mostlyControl, "File is not a text file (binary or unreadable bytes)"},
      // Not UTF-8 (a lone continuation byte), so the bytes Windows-1252 leaves undefined count.
      {"one byte in twenty undefined in Windows-1252", undefined1252, "File is not a text file (binary or unreadable bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = readInPieces(write(c.bytes), 4096);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.lines.isEmpty());
  }
  const Read missing = readInPieces(dir.filePath("missing.csv"), 4096);
  EXPECT_FALSE(missing.opened);
  EXPECT_TRUE(missing.error.startsWith("Cannot read file : "));
}

// A file whose byte-order mark says UTF-8 is held to it: a byte that is not UTF-8 (a Windows-1252
// letter, a character cut short, a shorter form, a surrogate) refuses the file, naming the first
// such byte by its line and its offset from the file's start, however the pieces fall; no line of
// it is handed out, never one holding a replacement character. Without the mark such a file is
// Windows-1252.
TEST_F(HubFileLines, AFileMarkedUtf8WithBytesThatAreNotIsRefusedNamingTheFirst) {
  auto refusal = [](const char* byte, int line, int offset) {
    return QStringLiteral("File starts with a UTF-8 byte-order mark, but byte 0x%1 at line %2 (byte offset %3 from the start of "
                          "the file) is not UTF-8; save it as UTF-8 text, or as ANSI text without the mark")
        .arg(QLatin1String(byte))
        .arg(line)
        .arg(offset);
  };
  const QByteArray bom = "\xEF\xBB\xBF", heading = "EMP_NO,NAME\r\n";
  struct Case {
    const char* name;
    QByteArray bytes;
    QString error;
  };
  const std::vector<Case> cases = {
      {"a Windows-1252 letter", bom + heading + "E1,Zed P\xE9rson\r\n", refusal("E9", 2, 24)},
      {"a Windows-1252 quote, lines ending in LF", bom + "A\nB\nO\x92Neil\n", refusal("92", 3, 8)},
      {"after CR line ends and CR LF ones", bom + "A\r\rB\r\nC\xE9", refusal("E9", 4, 10)},
      {"far past the first pieces", bom + heading + QByteArray(100000, 'x') + "\r\nE2,\xC3\xA9\xFF", refusal("FF", 3, 100023)},
      {"a character cut short by the file's end", bom + heading + "E1,Zo\xC3", refusal("C3", 2, 21)},
      {"a character cut short by a line end", bom + heading + "E1,\xE2\x82\r\n", refusal("E2", 2, 19)},
      {"a shorter form of a slash", bom + "A,\xC0\xAF", refusal("C0", 1, 5)},
      {"a shorter form of a three-byte character", bom + "A,\xE0\x80\xAF", refusal("E0", 1, 5)},
      {"a surrogate", bom + "A,\xED\xA0\x80", refusal("ED", 1, 5)},
      {"above U+10FFFF", bom + "A,\xF4\xA0\x80\x80", refusal("F4", 1, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = write(c.bytes);
    for (const qsizetype piece : {1, 2, 3, 4096}) {
      SCOPED_TRACE(piece);
      const Read r = readInPieces(file, piece);
      EXPECT_FALSE(r.opened);
      EXPECT_EQ(r.error, c.error);
      EXPECT_TRUE(r.lines.isEmpty());
    }
    // The verdict of the set's own read, given to the reader, refuses it alike.
    vh::TextEncodingJudge judge;
    for (qsizetype at = 0; at < c.bytes.size(); at += 7) judge.add(c.bytes.mid(at, 7));
    EXPECT_EQ(judge.verdict().Refusal, c.error);
    // Without the mark, the same bytes are Windows-1252 text.
    const Read unmarked = readInPieces(write(c.bytes.mid(3)), 4096);
    EXPECT_TRUE(unmarked.opened) << unmarked.error.toStdString();
    EXPECT_EQ(unmarked.lines, wholeFileLines(c.bytes.mid(3)));
    EXPECT_FALSE(unmarked.lines.join(u'|').contains(QChar::ReplacementCharacter));
  }
}

// A file whose byte-order mark says UTF-8 is held to the test of text any file is held to: a NUL
// byte, or more than one byte in fifty a control character, refuses it as it refuses a file
// without the mark, naming the first such byte by its line and its offset from the file's start,
// however the pieces fall; no line of it is handed out, never one with the NUL dropped. A control
// character now and then, as in any text file, is read with the file.
TEST_F(HubFileLines, AFileMarkedUtf8IsHeldToTheTestOfTextAsAnyOther) {
  const QByteArray heading = "EMP_NO,NAME\r\n";
  std::vector<vhtest::MarkedFile> cases = vhtest::MarkedFilesThatAreNotText(heading + "E1,Ann Lee\r\nE2,Zed Person\r\n", "Zed Person");
  const auto refusal = [](const char* byte, int line, int offset, const char* what) {
    return QStringLiteral("File is not a text file (binary or unreadable bytes): byte 0x%1 at line %2 (byte offset %3 from the start "
                          "of the file) is %4")
        .arg(QLatin1String(byte))
        .arg(line)
        .arg(offset)
        .arg(QLatin1String(what));
  };
  const QByteArray bom = "\xEF\xBB\xBF";
  cases.push_back({"a NUL far past the first pieces, after CR and LF line ends",
                   bom + "A\rB\nC\r\n" + QByteArray(100000, 'x') + QByteArray("\0", 1), refusal("00", 4, 100010, "a NUL byte")});
  cases.push_back({"a NUL before a byte that is not UTF-8", bom + QByteArray("A\0\xE9", 3),
                   "File starts with a UTF-8 byte-order mark, but byte 0xE9 at line 1 (byte offset 5 from the start of the file) is not "
                   "UTF-8; save it as UTF-8 text, or as ANSI text without the mark"});
  cases.push_back({"a DEL among control characters", bom + "\x7F\x01\x02" + QByteArray(100, 'x'),
                   refusal("7F", 1, 3, "the first of 3 control characters, more than one byte in fifty")});
  for (const vhtest::MarkedFile& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = write(c.bytes);
    for (const qsizetype piece : {1, 2, 3, 4096}) {
      SCOPED_TRACE(piece);
      const Read r = readInPieces(file, piece);
      EXPECT_FALSE(r.opened);
      EXPECT_EQ(r.error, c.refusal);
      EXPECT_TRUE(r.lines.isEmpty());
    }
    vh::TextEncodingJudge judge;
    for (qsizetype at = 0; at < c.bytes.size(); at += 7) judge.add(c.bytes.mid(at, 7));
    EXPECT_EQ(judge.verdict().Refusal, c.refusal);
    // Without the mark, bytes that are not text are refused alike.
    if (c.refusal.startsWith("File is not a text file")) {
      const Read unmarked = readInPieces(write(c.bytes.mid(3)), 4096);
      EXPECT_FALSE(unmarked.opened);
      EXPECT_EQ(unmarked.error, "File is not a text file (binary or unreadable bytes)");
    }
  }
  // A control character in a hundred bytes is read, marked or not.
  const QByteArray text = heading + "E1,Ann\x1BLee" + QByteArray(100, 'x') + "\r\n";
  for (const QByteArray& bytes : {bom + text, text}) {
    const Read r = readInPieces(write(bytes), 4096);
    EXPECT_TRUE(r.opened) << r.error.toStdString();
    EXPECT_EQ(r.lines, wholeFileLines(bytes));
  }
}

// The judge takes bytes as UTF-8 exactly where the decoder does: on bytes of every kind, however
// they fall into pieces, a file is UTF-8 when its bytes decode without an error, and its lines
// never hold a replacement character that its bytes do not spell.
TEST_F(HubFileLines, TheJudgeTakesBytesAsUtf8WhereTheDecoderDoes) {
  // Bytes around the edges of every rule: ASCII, line ends, continuation bytes, lead bytes of each
  // length, the bytes that never start a character.
  const QByteArray alphabet("a\r\n\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF");
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    QByteArray bytes;
    const int size = int(next() % 12);
    for (int i = 0; i < size; ++i) bytes += alphabet[int(next() >> 8) % alphabet.size()];
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    const bool high = std::any_of(bytes.begin(), bytes.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
    vh::TextEncodingJudge judge;
    const qsizetype cut = next() % (bytes.size() + 1);
    judge.add(QByteArrayView(bytes).first(cut));
    judge.add(QByteArrayView(bytes).sliced(cut));
    EXPECT_EQ(judge.isUtf8WithHighBytes(), high && !decoder.hasError()) << bytes.toHex().toStdString();
    vh::TextEncodingJudge marked;
    marked.add("\xEF\xBB\xBF" + bytes);
    const vh::TextEncoding verdict = marked.verdict();
    EXPECT_EQ(verdict.Refusal.isEmpty(), !decoder.hasError()) << bytes.toHex().toStdString();
    if (verdict.Refusal.isEmpty()) {
      EXPECT_EQ(verdict.Encoding, vh::TextEncoding::Utf8AfterMark);
      EXPECT_FALSE(decoded.contains(QChar::ReplacementCharacter)) << bytes.toHex().toStdString();
    }
  }
}

// A file whose bytes are `first` until it has been read to its end once, and `then` once it is
// read again from its start: bytes changed (or put back) between a look at the whole file and the
// read of its lines.
class FileChangedAfterALook : public QIODevice {
 public:
  FileChangedAfterALook(const QByteArray& first, const QByteArray& then) : bytes_(first), then_(then) {
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return bytes_.size(); }
  bool seek(qint64 pos) override {
    if (pos == 0 && readToEnd_) bytes_ = then_;
    at_ = pos;
    return QIODevice::seek(pos);
  }
  qint64 bytesRead = 0;

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 n = std::max<qint64>(0, std::min<qint64>(max, bytes_.size() - at_));
    std::memcpy(data, bytes_.constData() + at_, size_t(n));
    at_ += n;
    bytesRead += n;
    if (at_ >= bytes_.size()) readToEnd_ = true;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_, then_;
  qint64 at_ = 0;
  bool readToEnd_ = false;
};

// The encoding lines are decoded in is judged on the very bytes they come from: a file whose bytes
// changed between the reader's look at the whole file and the read of its lines fails the read, and
// never hands out lines decoded in a verdict on other bytes.
TEST(HubFileLinesOfAChangingFile, LinesAreNeverDecodedInAVerdictOnOtherBytes) {
  struct Case {
    const char* name;
    QByteArray judged, read;
  };
  const std::vector<Case> cases = {
      {"unchanged", "Name\r\nZo\xC3\xAB\r\n", "Name\r\nZo\xC3\xAB\r\n"},
      {"judged Windows-1252, read as UTF-8", "Name\r\nZo\xEB\r\n", "Name\r\nZo\xC3\xAB\r\n"},
      {"judged UTF-8, read as Windows-1252", "Name\r\nZo\xC3\xAB\r\n", "Name\r\nZo\xEB\xEB\r\n"},
      {"judged text, read with a NUL byte", "Name\r\nZoe\r\n", QByteArray("Name\r\nZo\0\r\n", 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList lines;
    QString error;
    const bool read = vh::ReadHubFileLines(std::make_unique<FileChangedAfterALook>(c.judged, c.read), lines, &error);
    if (c.judged == c.read) {
      EXPECT_TRUE(read) << error.toStdString();
      EXPECT_EQ(lines, wholeFileLines(c.read));
    } else {
      EXPECT_FALSE(read);
      EXPECT_TRUE(error.startsWith("File changed while it was read")) << error.toStdString();
      EXPECT_TRUE(lines.isEmpty()) << lines.join(u'|').toStdString();
    }
  }
}

// Given the verdict taken on the bytes its read is held to (as the file's set takes it when it
// opens the file), the reader reads the file once, and decodes it, or refuses it, by that verdict.
TEST(HubFileLinesOfAChangingFile, GivenAVerdictTheFileIsReadOnceAndDecodedByIt) {
  const QByteArray bytes = "Name\r\nZo\xC3\xAB\r\n";
  vh::TextEncodingJudge judge;
  judge.add(bytes);
  const vh::TextEncoding utf8 = judge.verdict();
  ASSERT_EQ(utf8.Encoding, vh::TextEncoding::Utf8);
  vh::TextEncoding refused;
  refused.Refusal = "File is not a text file (binary or unreadable bytes)";
  for (const vh::TextEncoding& verdict : {utf8, refused}) {
    auto device = std::make_unique<FileChangedAfterALook>(bytes, bytes);
    FileChangedAfterALook& file = *device;
    vh::HubFileLineReader in;
    QString error;
    const bool opened = in.open(std::move(device), &error, &verdict);
    EXPECT_EQ(opened, verdict.Refusal.isEmpty());
    EXPECT_EQ(error, verdict.Refusal);
    QStringList lines;
    for (QString line; in.next(line);) lines << line;
    EXPECT_EQ(lines, opened ? wholeFileLines(bytes) : QStringList());
    EXPECT_EQ(file.bytesRead, opened ? bytes.size() : 0);
  }
}

}  // namespace
