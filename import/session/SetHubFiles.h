// The hub files of the file set being read, each opened once when the set first names it: every
// reader and both passes of the set read that open file, and the set holds it against its name.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "import/session/HubFileLedger.h"
#include "import/session/TextEncoding.h"
#include "platform/files/OpenFile.h"

namespace vh {

// Why a set fails when a reader of one of its files read bytes other than those the set opened.
inline const QString kReaderReadOtherBytes = QStringLiteral("its reader read other bytes than it held when it was opened");

// One file of the set as it was opened.
struct SetHubFile {
  std::shared_ptr<files::OpenFile> File;  // null when it could not be opened
  QString Why;                            // why not
  bool Refused = false;                   // refused for what is at its name (a link, a FIFO, other names)
  HubFileFingerprint Read;                // its size, time and bytes' SHA-256 when it was opened
  // From the same read, what its readers hold it to. A workbook's reader reads the file at any
  // place: it holds every piece it reads to the digest of that piece, and a piece that differs
  // fails the set as a change does. A text file's readers decode it in the encoding judged on
  // these bytes, and their read is held to its SHA-256: the lines are decoded as the very bytes
  // they come from say.
  std::shared_ptr<files::PieceDigests> Pieces;  // taken of a name a workbook reader takes (".XLS")
  std::optional<TextEncoding> Text;             // taken of a name a text reader takes (".CSV")
  bool ReadByReader = false;              // a reader of the set has read it
};

class SetHubFiles {
 public:
  // The file at `name`, opened (and its bytes hashed) the first time the set names it.
  SetHubFile& open(const QString& name);
  // What a reader needs of an open file that its open did not take (by its name: the pieces'
  // digests, the text's encoding), from another read of its bytes, taken only when that read
  // found the bytes of its fingerprint. False when it did not (the file changed, or is unreadable).
  static bool takeForReader(SetHubFile& file, bool pieces, bool text);
  // The file at `name` when the set has opened it; null otherwise.
  const SetHubFile* find(const QString& name) const;
  // The first file a reader of the set read that is not the file that was opened any more (its
  // identity or its bytes, or what its name names): its name, and why; an empty name when every
  // one still is.
  std::pair<QString, QString> firstChanged() const;
  void close() { files_.clear(); }

  // Held by whatever runs a set: its files are closed when the outermost holder ends.
  class Scope {
   public:
    explicit Scope(SetHubFiles& files) : files_(files) { ++files_.depth_; }
    ~Scope() {
      if (--files_.depth_ == 0) files_.close();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SetHubFiles& files_;
  };

 private:
  std::map<QString, SetHubFile> files_;
  int depth_ = 0;
};

}  // namespace vh
