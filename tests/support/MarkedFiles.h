// Hub text files that start with a UTF-8 byte-order mark and are still not text as it says, for
// every reader of hub text: a name saved in Windows-1252, a NUL byte inside a name, and control
// characters in it, each with the reason the file is refused for, naming its first byte at fault
// where a text or hex editor finds it.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vhtest {

struct MarkedFile {
  const char* what;
  QByteArray bytes;  // the mark, then the lines given with the name spelt as the case spells it
  QString refusal;   // why every reader refuses it
};

// `lines`: the file's lines after the mark (lines end in LF or CR LF), holding `name` once.
inline std::vector<MarkedFile> MarkedFilesThatAreNotText(const QByteArray& lines, const QByteArray& name) {
  const QByteArray mark = "\xEF\xBB\xBF";
  const auto make = [&](const char* what, const QByteArray& spelt, char byte, const QString& refusal) {
    QByteArray bytes = mark + lines;
    bytes.replace(name, spelt);
    const qsizetype at = bytes.indexOf(byte);
    const QString place = QStringLiteral("byte 0x%1 at line %2 (byte offset %3 from the start of the file)")
                              .arg(QString::number(static_cast<unsigned char>(byte), 16).toUpper().rightJustified(2, u'0'))
                              .arg(bytes.left(at).count('\n') + 1)
                              .arg(at);
    return MarkedFile{what, bytes, refusal.arg(place)};
  };
  // One byte in fifty may be a control character, as in any text file: more make it binary.
  const qsizetype controls = (lines.size() + 40) / 40;
  return {
      make("a name in Windows-1252", "Zed P\xE9rson", '\xE9',
           "File starts with a UTF-8 byte-order mark, but %1 is not UTF-8; save it as UTF-8 text, or as ANSI text without the mark"),
      make("a NUL byte inside a name", QByteArray("Zed P\0rson", 10), '\0',
           "File is not a text file (binary or unreadable bytes): %1 is a NUL byte"),
      make("control characters inside a name", "Zed P" + QByteArray(controls, '\x1B') + "rson", '\x1B',
           QStringLiteral("File is not a text file (binary or unreadable bytes): %1 is the first of ") + QString::number(controls) +
               QStringLiteral(" control characters, more than one byte in fifty")),
  };
}

}  // namespace vhtest
