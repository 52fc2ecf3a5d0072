// The hub files of the file set being read (see SetHubFiles.h).
#include "import/session/SetHubFiles.h"

#include "platform/files/SafeFiles.h"

namespace vh {

SetHubFile& SetHubFiles::open(const QString& name) {
  const auto found = files_.find(name);
  if (found != files_.end()) return found->second;
  SetHubFile& f = files_[name];
  if (!files::IsPlainName(name)) {
    f.Refused = true;
    f.Why = files::RefusalReason(name);
    return f;
  }
  f.File = files::OpenFile::open(name, &f.Why, &f.Refused);
  if (!f.File) {
    // The reasons every other step gives for what is at a name ("a folder, not a file").
    if (f.Refused)
      if (const QString reason = files::RefusalReason(name); !reason.isEmpty()) f.Why = reason;
    return f;
  }
  // A file whose bytes cannot be read is unreadable, for that reason: none of its rows can be
  // held against what it held.
  f.Pieces = std::make_shared<files::PieceDigests>();
  f.Read = FingerprintOf(*f.File, &f.Why, f.Pieces.get());
  if (!f.Read.valid()) {
    f.File.reset();
    f.Pieces.reset();
  }
  return f;
}

const SetHubFile* SetHubFiles::find(const QString& name) const {
  const auto found = files_.find(name);
  return found == files_.end() ? nullptr : &found->second;
}

std::pair<QString, QString> SetHubFiles::firstChanged() const {
  for (const auto& [name, f] : files_) {
    if (!f.File || !f.ReadByReader) continue;
    if (const QString why = f.File->whyChanged(); !why.isEmpty()) return {name, why};
    if (f.Pieces && f.Pieces->OtherBytes) return {name, kReaderReadOtherBytes};
    // A write within the tick of the file's last change leaves its change time as it was; its
    // bytes still tell.
    if (FingerprintOf(*f.File).Sha256 != f.Read.Sha256) return {name, QStringLiteral("its bytes are not those it held when it was opened")};
  }
  return {};
}

}  // namespace vh
