// The hub files of the file set being read, each opened once when the set first names it: every
// reader and both passes of the set read that open file, and the set holds it against its name.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <utility>

#include "import/session/HubFileLedger.h"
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
  // The digest of each piece of those bytes, from the same read: a reader that reads the file at
  // any place (a workbook's) holds every piece it reads to them, and a piece that differs fails
  // the set as a change does.
  std::shared_ptr<files::PieceDigests> Pieces;
  bool ReadByReader = false;              // a reader of the set has read it
};

class SetHubFiles {
 public:
  // The file at `name`, opened (and its bytes hashed) the first time the set names it.
  SetHubFile& open(const QString& name);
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
