// The import switches' grid: new rows belong to "INTERFAC", and a key already used by another
// switch row is refused, since lookups by code and key find only the first.
#include "menu/setup/ParameterSetup.h"

namespace vh::setup {

ParameterSetup::ParameterSetup(db::Connection& connection) : connection_(connection) {
  // Both hooks are set once, at construction, and stay in place across every open of the grid.
  AdsQuery1.OnNewRecord = [this](db::Dataset& row) { AdsQuery1NewRecord(row); };
  AdsQuery1.BeforePost = [this](db::Dataset& row) { AdsQuery1BeforePost(row); };
}

void ParameterSetup::FormShow() {
  // Only rows with code INTERFAC are shown, ordered by key.
  grid::GridSource source{&connection_, QStringLiteral("PSPARA"), QStringLiteral("CODE;KEY"), {QString::fromLatin1(kSwitchCode)}, {}};
  AdsQuery1.open(source, {{QStringLiteral("KEY"), {}, 16}, {QStringLiteral("DESC"), {}, 30}, {QStringLiteral("PARAMETER"), {}, 80}});
}

bool ParameterSetup::FormClose() { return AdsQuery1.closeQuery(); }

void ParameterSetup::AdsQuery1NewRecord(db::Dataset& row) {
  row.FieldByName(QStringLiteral("CODE")).SetAsString(QString::fromLatin1(kSwitchCode));
}

void ParameterSetup::AdsQuery1BeforePost(db::Dataset& row) {
  db::Field& key = row.FieldByName(QStringLiteral("KEY"));
  db::Field& code = row.FieldByName(QStringLiteral("CODE"));
  const bool isNew = row.State() == db::DatasetState::Insert;
  // An edited row whose code and key are both unchanged cannot create a duplicate, so the search
  // is skipped.
  if (!isNew && key.AsString() == key.OldValue().toString() && code.AsString() == code.OldValue().toString()) return;
  db::Table others(&connection_, QStringLiteral("PSPARA"));
  others.setIndexFieldNames(QStringLiteral("CODE;KEY"));
  others.Open();
  // No row has this code and key yet, so the post goes ahead.
  if (!others.FindKey({code.AsString(), key.AsString()})) return;
  // When the first match is the edited row itself, the row is refused only if the next row in
  // CODE;KEY order has the same code and key too.
  if (!isNew && others.RowId() == row.RowId()) {
    others.Next();
    if (others.Eof() || others.FieldByName(QStringLiteral("KEY")).AsString() != key.AsString() ||
        others.FieldByName(QStringLiteral("CODE")).AsString() != code.AsString())
      return;
  }
  // The exception stops the post, and its text is the reason given for the refusal.
  throw db::DbError(QStringLiteral("The switch %1/%2 exists already: a second row of it would never be read.")
                        .arg(code.AsString(), key.AsString()));
}

}  // namespace vh::setup
