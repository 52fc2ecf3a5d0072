/*
 * Tests for the string helpers and the stream file copy, each checked against fixed expected
 * results. The trim functions remove blanks only. MidStr counts from 1 and clips at the end of the
 * string. ReplaceAllStr never lets its result grow past the source's length. SplitToArray fills a
 * fixed set of slots and clears any it does not use. The copy tests wrap the calls in a
 * DialogCapture, so every failure shows up as one captured message text and no box is shown.
 */
#include "core/StringRoutines.h"
#include "DialogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vh;

TEST(StringRoutines, Trimming) {
  EXPECT_EQ(TrimBoth(u"  A B  "_qs), u"A B"_qs);
  EXPECT_EQ(TrimBoth(u"\tA "_qs), u"\tA"_qs);  // a tab is not a blank
  EXPECT_EQ(TrimBoth(u"   "_qs), QString());
  EXPECT_EQ(TrimRightStr(u"   "_qs), u" "_qs);  // blanks only keep their first blank
  EXPECT_EQ(TrimLeftStr(u"  x "_qs), u"x "_qs);
  // The explicit length 5 puts the NUL inside the QString. Without it, fromUtf16 would stop at the
  // NUL by itself, and the case would no longer test TrimBoth.
  EXPECT_EQ(TrimBoth(QString::fromUtf16(u"ab\0cd", 5)), u"ab"_qs);  // seen up to the first NUL
}

TEST(StringRoutines, MidAndPad) {
  // MidStr counts from 1: start 5 and length 2 on "202004" take the fifth and sixth characters,
  // "04".
  EXPECT_EQ(MidStr(u"202004"_qs, 5, 2), u"04"_qs);
  EXPECT_EQ(MidStr(u"202004"_qs, 7, 2), QString());
  EXPECT_EQ(MidStr(u"202004"_qs, 1, 4), u"2020"_qs);
  // A start of 0 gives the same result as a start of 1.
  EXPECT_EQ(MidStr(u"202004"_qs, 0, 2), u"20"_qs);
  // Start 6 with length 9 asks for more than is left, so only the one remaining character comes
  // back.
  EXPECT_EQ(MidStr(u"202004"_qs, 6, 9), u"4"_qs);
  EXPECT_EQ(MidStr(QString(), 1, 2), QString());
  EXPECT_EQ(PadLeftStr(u"7"_qs, 3, u'0'), u"007"_qs);
  // Padding only ever lengthens: a value already longer than the width is returned whole, not cut.
  EXPECT_EQ(PadLeftStr(u"1234"_qs, 3, u'0'), u"1234"_qs);
}

TEST(StringRoutines, Replace) {
  struct Case { const char16_t *s, *from, *to, *expected; };
  // Matches are taken left to right without overlap, so "aaa" holds one "aa" and becomes "ba". The
  // result is then cut to the source's length: "abc" becomes "axyzc" and is cut to three
  // characters, "axy".
  const Case cases[] = {
      {u"01-02-2020", u"-", u"/", u"01/02/2020"},
      {u"a||b||c", u"||", u",", u"a,b,c"},
      {u"x", u"x", u"", u"x"},             // fewer than 2 characters
      {u"\"ab\"", u"\"", u"", u"ab"},
      {u"abab", u"", u"z", u"abab"},        // an empty Old replaces nothing
      {u"aaa", u"aa", u"b", u"ba"},         // no overlap
      {u"abc", u"b", u"xyz", u"axy"},       // cut to the length of S
      {u"ab", u"a", u"aa", u"aa"},          // New holding Old is not replaced again
  };
  // The streamed source string names the failing case in the test output.
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceAllStr(QString::fromUtf16(c.s), QString::fromUtf16(c.from), QString::fromUtf16(c.to)),
              QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.s).toStdString();
}

TEST(StringRoutines, KeepAllowedChars) {
  // By these expectations the parentheses and the final full stop are dropped, while the hyphen,
  // comma, blanks and digits stay.
  EXPECT_EQ(KeepAllowedChars(u"Block-A, Level 3 (East)."_qs), u"Block-A, Level 3 East"_qs);
  // '@', '_' and square brackets are kept; the tab, braces and tilde are removed.
  EXPECT_EQ(KeepAllowedChars(u"a@b_c[1]\t{x}~"_qs), u"a@b_c[1]x"_qs);
}

TEST(StringRoutines, SplitAndCount) {
  SplitSlots parts;
  // Slot 7 is given a leftover value to show that a later split clears slots it does not fill.
  parts[7] = u"stale"_qs;
  // Two separators in a row give an empty piece, so "a/b//c" fills four slots, with the third one
  // empty.
  SplitToArray(u"a/b//c"_qs, u"/"_qs, parts);
  EXPECT_EQ(parts[0], u"a"_qs);
  EXPECT_EQ(parts[1], u"b"_qs);
  EXPECT_EQ(parts[2], QString());
  EXPECT_EQ(parts[3], u"c"_qs);
  EXPECT_EQ(parts[7], QString());
  // From slot 0, three slots differ from the empty string: "a", "b" and "c".
  EXPECT_EQ(CountSlotsOtherThan(parts, 0, QString()), 3);
  // Start 256 is one past slot 255, the last slot this test uses, so nothing is counted.
  EXPECT_EQ(CountSlotsOtherThan(parts, 256, QString()), 0);
  // With no separator in the text, the whole string lands in slot 0.
  SplitToArray(u"whole"_qs, u","_qs, parts);
  EXPECT_EQ(parts[0], u"whole"_qs);

  QString many;
  // 300 numbers, each followed by a comma, so there are more pieces than slots.
  for (int i = 0; i < 300; ++i) many += QString::number(i) + u',';
  SplitToArray(many, u","_qs, parts);
  EXPECT_EQ(parts[254], u"254"_qs);
  // Slots 0 to 254 each take one number. Slot 255 takes "255,256,...,299," unsplit.
  EXPECT_TRUE(parts[255].startsWith(u"255,256,"_qs));  // the last slot keeps the rest
}

// The item comes back only when it equals an entry exactly. Otherwise the list comes back
// unchanged: neither a trailing blank on the item ("SL ") nor a blank before an entry ("AL, SL")
// is trimmed away.
TEST(StringRoutines, MatchInCommaList) {
  struct Case { const char16_t *list, *item, *expected; };
  const Case cases[] = {
      {u"AL,SL,ML", u"SL", u"SL"}, {u"AL", u"SL", u"AL"},   {u"AL,SL", u"SL ", u"AL,SL"},
      {u",SL", u"SL", u",SL"},     {u"", u"SL", u""},       {u"SL", u"SL", u"SL"},
      {u"AL, SL", u"SL", u"AL, SL"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchInCommaList(QString::fromUtf16(c.list), QString::fromUtf16(c.item)), QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.list).toStdString();
}

TEST(StringRoutines, CopyFileByStream) {
  QTemporaryDir dir;
  const QString src = dir.filePath(u"src.csv"_qs), dst = dir.filePath(u"dst.csv"_qs);
  QFile f(src);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("new content");
  f.close();
  QFile d(dst);
  ASSERT_TRUE(d.open(QIODevice::WriteOnly));
  // The old target is longer than the source. A copy that did not truncate the target would leave
  // the tail of the old text behind, and the check below would fail.
  d.write("old content that is longer");
  d.close();

  // Every message box raised from here on is recorded as text by this object rather than shown.
  DialogCapture boxes;
  EXPECT_TRUE(CopyFileByStream(src, dst));
  ASSERT_TRUE(d.open(QIODevice::ReadOnly));
  EXPECT_EQ(d.readAll(), QByteArray("new content"));
  d.close();
  EXPECT_TRUE(CopyFileByStream(src, src));  // onto itself: content kept
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("new content"));
  f.close();
  // Neither successful copy raised a box.
  EXPECT_TRUE(boxes.texts().isEmpty());

  const QString missing = dir.filePath(u"missing.csv"_qs);
  // A missing source makes the copy fail with exactly one box. The box text ends with both the
  // source path and the target path.
  EXPECT_FALSE(CopyFileByStream(missing, dst));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_TRUE(boxes.texts()[0].endsWith(u"Source File "_qs + missing + u" Target File "_qs + dst));
  // A target inside folders that do not exist also fails and raises a second box.
  EXPECT_FALSE(CopyFileByStream(src, dir.filePath(u"no/such/folder/x.csv"_qs)));
  EXPECT_EQ(boxes.texts().size(), 2);
}
