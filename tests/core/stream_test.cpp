/*
 * Tests BasicStream, whose writes insert bytes at the cursor and move the cursor past them. Moving
 * the cursor to the start and writing therefore puts bytes in front. Cursor moves are clamped to
 * the buffer, and Replace edits bytes without moving the cursor.
 */
#include <gtest/gtest.h>

#include "core/stream.h"

using kis::mem::BasicStream;

TEST(BasicStream, WritesInsertAtTheCursor) {
  BasicStream stream;
  stream.Write("abc", 3).Write("de", 2);
  EXPECT_EQ(stream.Bytes(), "abcde");
  EXPECT_EQ(stream.GetCursor().Position(), 5u);

  BasicStream header;
  // StreamBegin sets the cursor to 0, so "XY" goes in front of "abc" and the cursor stops at 2,
  // where "Z" follows.
  header.Write("abc", 3) << kis::mem::StreamBegin;
  header.Write("XY", 2);
  EXPECT_EQ(header.Bytes(), "XYabc");
  EXPECT_EQ(header.GetCursor().Position(), 2u);
  header.Write("Z", 1);
  EXPECT_EQ(header.Bytes(), "XYZabc");

  header.Write("", 0);
  EXPECT_EQ(header.Bytes(), "XYZabc");
  EXPECT_EQ(header.GetCursor().Position(), 3u);
}

TEST(BasicStream, CursorMovesStayInsideTheBuffer) {
  struct Case {
    const char* name;
    void (*move)(BasicStream::Cursor&);
    uint32_t expected;
  };
  // Each move starts at 3 in five bytes: Skip(-10) stops at 0, Skip(10) stops at 5, and Skip(-2)
  // gives 1.
  const Case cases[] = {
      {"skip back past start", [](BasicStream::Cursor& c) { c.Skip(-10); }, 0},
      {"skip past end", [](BasicStream::Cursor& c) { c.Skip(10); }, 5},
      {"skip inside", [](BasicStream::Cursor& c) { c.Skip(-2); }, 1},
      {"seek past end", [](BasicStream::Cursor& c) { c.Seek(99); }, 5},
      {"seek inside", [](BasicStream::Cursor& c) { c.Seek(4); }, 4},
      {"seek to end", [](BasicStream::Cursor& c) { c.SeekToEnd(); }, 5},
      {"rewind", [](BasicStream::Cursor& c) { c.Rewind(); }, 0},
  };
  for (const Case& c : cases) {
    BasicStream stream;
    stream.Write("abcde", 5);
    stream.GetCursor().Seek(3);
    c.move(stream.GetCursor());
    EXPECT_EQ(stream.GetCursor().Position(), c.expected) << c.name;
  }
}

TEST(BasicStream, ReplaceWorksOnTheBufferAlone) {
  BasicStream stream;
  stream.Write("abcdef", 6);
  // The range is half-open: [1,3) covers "bc", giving "aXYZdef"; [0,2) with no bytes then deletes
  // "aX"; [5,5) inserts "gh" at the end.
  stream.Replace(1, 3, "XYZ", "XYZ" + 3);
  EXPECT_EQ(stream.Bytes(), "aXYZdef");
  stream.Replace(0, 2, nullptr, nullptr);
  EXPECT_EQ(stream.Bytes(), "YZdef");
  stream.Replace(5, 5, "gh", "gh" + 2);
  EXPECT_EQ(stream.Bytes(), "YZdefgh");
  // The cursor stays at 6, where the writes left it, even though the buffer has grown to 7.
  EXPECT_EQ(stream.GetCursor().Position(), 6u);
  EXPECT_TRUE(stream.Enabled());
}
