/*
 * Checks how TelvoRecord parses schemas, the width limits of its integer setters, its text setter,
 * and that Init and copies each keep their own fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "telemetry/record.h"

TEST(TelvoRecord, SchemaParsing) {
  struct Case {
    const wchar_t* schema;
    bool valid;
    uint32_t tableId;
    size_t fields;
  };
  // The table id sits in the first token and is read with 0x as hex and a leading 0 as octal (010
  // is 8). A bad id still leaves the fields after it parsed. A bad field token stops parsing,
  // keeping the fields before it, and any fault reports table 0. Type names are case-sensitive. A
  // doubled space passes, but a leading or trailing one does not. Duplicate names are kept.
  const Case cases[] = {
      {L"t:1", false, 0, 0},
      {L"t:1 a:int", true, 1, 1},
      {L"t:1  a:int", true, 1, 1},
      {L"t:1 a:int ", false, 0, 1},
      {L" t:1 a:int", false, 0, 0},  // tokens "", "t:1", "a:int": "t:1" is no field
      {L"t:0x10 a:int", true, 16, 1},
      {L"t:010 a:int", true, 8, 1},
      {L"t:1x a:int", false, 0, 1},
      {L"t: a:int", false, 0, 1},
      {L":1 a:int", false, 0, 1},
      {L"t:1 a:Int", false, 0, 0},
      {L"t:1 a:", false, 0, 0},
      {L"t:1 :int", false, 0, 0},
      {L"t:1 a:b:int", false, 0, 0},
      {L"t:1 a:int b:nope c:int", false, 0, 1},
      {L"t:99999999999 a:int", false, 0, 1},
      {L"t:1 a:int a:byte", true, 1, 2},
      {kPublicSchema, true, 1, 16},
      {kPicmorvMainSchema, true, 183, 4},
      {kXiaoguoSchema, true, 169, 5},
  };
  for (const Case& c : cases) {
    TelvoRecord record(c.schema);
    std::string name(c.schema, c.schema + wcslen(c.schema));
    EXPECT_EQ(record.Valid(), c.valid) << name;
    EXPECT_EQ(record.TableId(), c.tableId) << name;
    EXPECT_EQ(record.Fields().size(), c.fields) << name;
  }
}

TEST(TelvoRecord, IntegerSettersKeepTheFieldWidth) {
  struct Case {
    const char* name;
    const wchar_t* field;
    bool isUnsigned;
    int64_t value;
    bool accepted;
  };
  const Case cases[] = {
      {"byte 255", L"b", false, 255, true},
      {"byte 256", L"b", false, 256, false},
      {"byte -1", L"b", false, -1, false},
      {"bit 1", L"f", false, 1, true},
      {"bit 2", L"f", false, 2, false},
      {"short 65535", L"s", false, 65535, true},
      {"short 65536", L"s", false, 65536, false},
      {"int unsigned max", L"i", true, 4294967295LL, true},
      {"int -1", L"i", false, -1, false},
      {"int64 -1", L"l", false, -1, true},
      {"string field", L"t", false, 1, false},
      {"missing field", L"nope", false, 1, false},
  };
  for (const Case& c : cases) {
    TelvoRecord record(L"t:1 f:bit b:byte s:short i:int l:int64 t:string");
    // Each value goes through the setter's own parameter type, so 4294967295 reaches the int field
    // only via SetUInt, and int64 -1 arrives as int32 -1.
    bool accepted = c.isUnsigned ? record.SetUInt(c.field, static_cast<uint32_t>(c.value))
                                 : record.SetInt(c.field, static_cast<int32_t>(c.value));
    EXPECT_EQ(accepted, c.accepted) << c.name;
    if (TelvoField* field = record.FindField(c.field)) {
      // A rejected value leaves the field at 0.
      int64_t expected = accepted ? c.value : 0;
      if (field->type == kTelvoString)
        EXPECT_EQ(field->text, "") << c.name;
      else
        EXPECT_EQ(field->value, expected) << c.name;
    }
  }
}

TEST(TelvoRecord, TextSetter) {
  TelvoRecord record(L"t:1 s:string u:uuid i:int a:int a:byte");
  EXPECT_TRUE(record.SetText(L"s", L"abc\xe9"));
  EXPECT_EQ(record.FindField(L"s")->text, "abc\xe9");
  EXPECT_TRUE(record.SetText(L"u", std::wstring(L"ab\0cd", 5)));
  // The text stops at an embedded null.
  EXPECT_EQ(record.FindField(L"u")->text, "ab");
  EXPECT_TRUE(record.SetText(L"s", L"\x4e2d"));  // not in code page 1252
  // A character outside code page 1252 still returns true but leaves the text empty.
  EXPECT_EQ(record.FindField(L"s")->text, "");
  EXPECT_FALSE(record.SetText(L"i", L"1"));
  // 65535 characters is the longest text accepted.
  EXPECT_FALSE(record.SetText(L"s", std::wstring(65536, L'x')));
  EXPECT_TRUE(record.SetText(L"s", std::wstring(65535, L'x')));

  EXPECT_TRUE(record.SetInt(L"a", 7));
  // With a duplicate name, SetInt sets the first field (index 3) and the second stays 0.
  EXPECT_EQ(record.Fields()[3].value, 7);
  EXPECT_EQ(record.Fields()[4].value, 0);
}

TEST(TelvoRecord, ReinitialisingForgetsTheOldSchema) {
  TelvoRecord record(kXiaoguoSchema);
  record.SetInt(L"egid", 202);
  // The copy made before Init keeps its own fields, while Init drops the old ones entirely.
  TelvoRecord copy = record;
  EXPECT_TRUE(record.Init(kPicmorvMainSchema));
  EXPECT_EQ(record.FindField(L"egid"), nullptr);
  EXPECT_EQ(record.Fields().size(), 4u);
  EXPECT_EQ(copy.FindField(L"egid")->value, 202);
}
