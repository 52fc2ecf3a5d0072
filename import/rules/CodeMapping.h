// The code mapping of the import: the PSMAPCODE rows of one database held in memory, so that the
// per-row lookups by code or description cost no database round trip, and the texts of its error rows.
#pragma once

#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace vh {

namespace db { class Dataset; }

class CodeMapIndex {
 public:
  enum class Key { Code, Desc };  // PSCODE or PSDESC

  // Rebuilds the index from a dataset over PSMAPCODE (columns CATEGORY, PSCODE, PSDESC, QZCODE),
  // read from its first row to its last in storage order.
  void load(db::Dataset& rows);
  void clear();

  // An exact key search on CATEGORY and PSCODE or PSDESC: the QZCODE of the first row stored
  // with that key, or nothing when no row has it.
  std::optional<QString> find(Key key, const QString& category, const QString& text) const;
  // The same comparing without regard to letter case; among several rows that match, the one
  // that comes first in the key's order wins.
  std::optional<QString> findIgnoringCase(Key key, const QString& category, const QString& text) const;

 private:
  struct Candidate {
    QString category, text, qzcode;
  };
  using KeyPair = std::pair<QString, QString>;
  std::map<KeyPair, QString> exact_[2];
  std::map<KeyPair, Candidate> folded_[2];
};

// The error rows of an unmapped code: the general mapping's and the allowance importers'.
QString UndefinedMappedCodeText(const QString& EmpNo, const QString& Category, const QString& Code);
QString UndefinedAllowanceCodeText(const QString& EmpNo, const QString& Category, const QString& Code);

}  // namespace vh
