// The compact set of a file set's employee numbers: found, erased and walked as a set of strings
// would be, in the same order, whatever order they came in.
#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <set>

#include "import/session/EmployeeNumbers.h"

namespace {

QStringList walked(const vh::EmployeeNumbers& numbers) {
  QStringList out;
  numbers.forEach([&](const QString& n) { out << n; });
  return out;
}

TEST(EmployeeNumbers, HoldsWhatASetOfStringsHoldsInItsOrder) {
  // Numbers as files give them: out of order, repeated, with letters of both cases, an empty one,
  // one past the Basic Multilingual Plane, and one that only differs by a trailing blank.
  const QStringList given = {"E010", "E002", "e002", "E002", "", "A1", QString::fromUtf8("E\xF0\x9F\x98\x80"), "E\xE9", "E002 ",
                             "E010", "Z", "E1"};
  vh::EmployeeNumbers numbers;
  std::set<QString> reference;
  for (const QString& n : given) {
    numbers.insert(n);
    reference.insert(n);
  }
  EXPECT_EQ(numbers.size(), reference.size());
  EXPECT_EQ(walked(numbers), QStringList(reference.begin(), reference.end()));
  for (const QString& n : given) EXPECT_TRUE(numbers.contains(n)) << n.toStdString();
  for (const char* absent : {"E01", "E0100", "e010", "B"}) EXPECT_FALSE(numbers.contains(QString::fromLatin1(absent))) << absent;
}

TEST(EmployeeNumbers, ErasedNumbersAreGoneUntilAddedAgainAndNumbersAddedLaterSortIn) {
  vh::EmployeeNumbers numbers;
  for (const char* n : {"E3", "E1", "E2"}) numbers.insert(QString::fromLatin1(n));
  EXPECT_TRUE(numbers.erase(QStringLiteral("E2")));
  EXPECT_FALSE(numbers.erase(QStringLiteral("E2"))) << "erased once";
  EXPECT_FALSE(numbers.erase(QStringLiteral("E9")));
  EXPECT_FALSE(numbers.contains(QStringLiteral("E2")));
  EXPECT_EQ(walked(numbers), (QStringList{"E1", "E3"}));
  numbers.insert(QStringLiteral("E0"));
  numbers.insert(QStringLiteral("E2"));
  numbers.insert(QStringLiteral("E4"));
  numbers.insert(QStringLiteral("E0"));
  EXPECT_EQ(numbers.size(), 5u);
  EXPECT_EQ(walked(numbers), (QStringList{"E0", "E1", "E2", "E3", "E4"}));
  for (const char* n : {"E0", "E1", "E2", "E3", "E4"}) EXPECT_TRUE(numbers.erase(QString::fromLatin1(n))) << n;
  EXPECT_TRUE(numbers.empty());
  EXPECT_EQ(walked(numbers), QStringList{});
  numbers.insert(QStringLiteral("E1"));
  numbers.clear();
  EXPECT_TRUE(numbers.empty());
  EXPECT_FALSE(numbers.contains(QStringLiteral("E1")));
}

TEST(EmployeeNumbers, ManyNumbersAreFoundAndWalkedInOrder) {
  vh::EmployeeNumbers numbers;
  std::set<QString> reference;
  // A file set's worth, in a scrambled order, every tenth given twice.
  for (int i = 0; i < 20000; ++i) {
    const QString n = QStringLiteral("E%1").arg((i * 7919) % 20000, 6, 10, QLatin1Char('0'));
    numbers.insert(n);
    reference.insert(n);
    if (i % 10 == 0) numbers.insert(n);
  }
  EXPECT_EQ(numbers.size(), reference.size());
  EXPECT_EQ(walked(numbers), QStringList(reference.begin(), reference.end()));
  for (int i = 0; i < 20000; i += 3) numbers.erase(QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')));
  int held = 0;
  numbers.forEach([&](const QString& n) {
    EXPECT_NE(n.mid(1).toInt() % 3, 0) << n.toStdString();
    ++held;
  });
  EXPECT_EQ(held, 20000 - 6667);
}

}  // namespace

namespace {

// The numbers met in a file: each counted as often as it came, exactly as written (letter case
// and blanks count), however many there are and whatever their length.
TEST(EmployeeNumbersMet, CountsEachNumberAsAMapOfStringsWould) {
  vh::EmployeeNumbersMet met;
  std::map<QString, int> reference;
  QStringList given = {"E1", "e1", "E1 ", "", "E1", QString(70000, QLatin1Char('X')), QString(70000, QLatin1Char('X')) + "Y", ""};
  for (int i = 0; i < 30000; ++i) given << QStringLiteral("E%1").arg((i * 7919) % 20000);
  for (const QString& n : given) EXPECT_EQ(met.meet(n), ++reference[n]) << n.left(20).toStdString();
  EXPECT_EQ(met.size(), reference.size());
  met.clear();
  EXPECT_EQ(met.size(), 0u);
  EXPECT_EQ(met.meet(QStringLiteral("E1")), 1);
}

}  // namespace
