// The hub files of the file set being read (see SetHubFiles.h).
#include "import/session/SetHubFiles.h"

#include "import/session/FileList.h"
#include "platform/files/SafeFiles.h"

namespace vh {

namespace {

// One read of the open file's bytes: their fingerprint, with (when asked) the digest of each piece
// and the verdict on their encoding.
HubFileFingerprint readWhole(const files::OpenFile& file, QString* why, std::shared_ptr<files::PieceDigests>* pieces,
                             std::optional<TextEncoding>* text) {
  std::shared_ptr<files::PieceDigests> digests = pieces ? std::make_shared<files::PieceDigests>() : nullptr;
  TextEncodingJudge judge;
  std::function<void(QByteArrayView)> see;
  if (text) see = [&judge](QByteArrayView bytes) { judge.add(bytes); };
  const HubFileFingerprint fp = FingerprintOf(file, why, digests.get(), see);
  if (fp.valid()) {
    if (pieces) *pieces = digests;
    if (text) *text = judge.verdict();
  }
  return fp;
}

bool readByWorkbookReader(const QString& path) { return OwnFileName(path).toUpper().contains(QStringLiteral(".XLS")); }
bool readByTextReader(const QString& path) { return OwnFileName(path).toUpper().contains(QStringLiteral(".CSV")); }

}  // namespace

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
  f.Read = readWhole(*f.File, &f.Why, readByWorkbookReader(name) ? &f.Pieces : nullptr, readByTextReader(name) ? &f.Text : nullptr);
  if (!f.Read.valid()) f.File.reset();
  return f;
}

bool SetHubFiles::takeForReader(SetHubFile& file, bool pieces, bool text) {
  pieces = pieces && !file.Pieces;
  text = text && !file.Text;
  if (!pieces && !text) return true;
  if (!file.File) return false;
  std::shared_ptr<files::PieceDigests> digests;
  std::optional<TextEncoding> encoding;
  const HubFileFingerprint fp = readWhole(*file.File, nullptr, pieces ? &digests : nullptr, text ? &encoding : nullptr);
  if (!fp.valid() || fp.Sha256 != file.Read.Sha256) return false;
  if (pieces) file.Pieces = digests;
  if (text) file.Text = encoding;
  return true;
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
