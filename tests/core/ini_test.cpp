/*
 * Checks KIniWrap on text and on files. Section and key names match regardless of case and are
 * trimmed of blanks, a later key replaces an earlier one, and a failed parse keeps the entries
 * read before the failure. LoadFile reads UTF-8 with or without a byte-order mark and fails on the
 * two-byte "[a" and on a file over 2 MiB. A lookup that finds nothing returns the default passed
 * to GetString.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ini.h"
#include "temp_folder.h"

TEST(KIniWrap, ParsesSectionsAndKeys) {
  struct Lookup {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* expected;  // "<none>" when the default comes back
  };
  struct Case {
    const char* name;
    const wchar_t* text;
    // Whether Parse should report success; lookups are made even after a failure, to see what the
    // parse kept.
    bool parses;
    std::vector<Lookup> lookups;
  };
  const Case cases[] = {
      {"version in mixed case",
       L"[Infos]\nVersion = 2024010112\n",
       true,
       {{L"infos", L"version", L"2024010112"}, {L"INFOS", L"VERSION", L"2024010112"}}},
      {"last occurrence wins", L"[a]\nk=1\nk=2", true, {{L"a", L"k", L"2"}}},
      {"comment fails, earlier entries stay",
       L"[a]\nk=1\n; note\n[b]\nj=2",
       false,
       {{L"a", L"k", L"1"}, {L"b", L"j", L"<none>"}}},
      {"empty section name", L"[ ]\nk=1", false, {{L"", L"k", L"<none>"}}},
      {"empty value", L"[a]\nk=", true, {{L"a", L"k", L""}}},
      {"empty key", L"[a]\n=v", false, {}},
      {"keys before the first section are ignored",
       L"k=0\n[a]\nj=1",
       true,
       {{L"a", L"k", L"<none>"}, {L"a", L"j", L"1"}}},
      {"no section at all", L"k=1", false, {}},
      {"unclosed section", L"[a\nk=1", false, {}},
      {"spaces around names", L"[ a ]\n  key  =  v w  \n", true, {{L"a", L"key", L"v w"}}},
  };
  // A new object for each case, so entries from one text cannot answer another case's lookups.
  for (const Case& c : cases) {
    KIniWrap ini;
    EXPECT_EQ(ini.Parse(c.text), c.parses) << c.name;
    for (const Lookup& lookup : c.lookups)
      EXPECT_STREQ(ini.GetString(lookup.section, lookup.key, L"<none>"), lookup.expected) << c.name;
  }
}

TEST(KIniWrap, LoadsFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    const wchar_t* version;
  };
  const Case cases[] = {
      {"utf-8 with byte-order mark", "\xEF\xBB\xBF[infos]\r\nversion=2024010112\r\n", true,
       L"2024010112"},
      {"utf-8 text value", "[infos]\nversion=\xE7\x89\x88\n", true, L"\x7248"},
      {"two bytes", "[a", false, L""},
      {"larger than 2 MiB", "[infos]\nversion=1\n" + std::string(0x200000, ' '), false, L""},
  };
  TempFolder temp;
  const std::wstring path = temp / L"test.ini";
  for (const Case& c : cases) {
    // Every case overwrites the same file.
    ASSERT_TRUE(WriteBytes(path, c.bytes)) << c.name;
    KIniWrap ini;
    EXPECT_EQ(ini.LoadFile(path.c_str()), c.loads) << c.name;
    // After a failed load the version is absent, so the empty default comes back.
    EXPECT_STREQ(ini.GetString(L"infos", L"version", L""), c.version) << c.name;
  }
  // With the file deleted, loading the same path must fail.
  DeleteFileW(path.c_str());
  KIniWrap missing;
  EXPECT_FALSE(missing.LoadFile(path.c_str()));
}
