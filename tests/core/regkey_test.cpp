/*
 * Tests RegKey and SetupKeyHandle against real values under HKEY_CURRENT_USER. The fixture deletes
 * and recreates a test key before each test, writes values of chosen types and byte sizes, and
 * deletes the key again afterwards, so every test starts from the same values.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/regkey.h"

namespace {

constexpr wchar_t kTestKey[] = L"Software\\LumidorTests\\RegKey";

class RegKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Deleting first removes anything left by an earlier run that stopped before TearDown.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw_,
                    nullptr);
    // Sizes are in bytes and include the terminator: "abc" is 3 units plus NUL, times 2, which
    // gives 8, and "%TEMP%" gives 14. "empty" holds only the NUL, "nodata" holds no bytes, and
    // "odd" holds 3 bytes, which is not a whole number of UTF-16 units.
    SetValue(L"abc", REG_SZ, L"abc", 8);
    SetValue(L"empty", REG_SZ, L"", 2);
    SetValue(L"nodata", REG_SZ, nullptr, 0);
    SetValue(L"expand", REG_EXPAND_SZ, L"%TEMP%", 14);
    SetValue(L"odd", REG_SZ, L"ab", 3);
    DWORD number = 42;
    SetValue(L"number", REG_DWORD, &number, sizeof(number));
  }
  void TearDown() override {
    RegCloseKey(raw_);
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
  }
  void SetValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    RegSetValueExW(raw_, name, 0, type, static_cast<const BYTE*>(data), size);
  }

  HKEY raw_ = nullptr;
};

}  // namespace

TEST_F(RegKeyTest, QueryStringAndDword) {
  RegKey key;
  // Only the registry-view bit of the requested access is kept as ViewFlags; KEY_READ is dropped.
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kTestKey, KEY_READ | KEY_WOW64_32KEY));
  EXPECT_EQ(key.ViewFlags(), static_cast<REGSAM>(KEY_WOW64_32KEY));
  struct Case {
    const wchar_t* name;
    bool ok;
    const wchar_t* text;
    LONG error;
  };
  const Case strings[] = {
      {L"abc", true, L"abc", ERROR_SUCCESS},          {L"empty", true, L"", ERROR_SUCCESS},
      {L"nodata", true, L"", ERROR_SUCCESS},          {L"expand", true, L"%TEMP%", ERROR_SUCCESS},
      {L"odd", false, L"", ERROR_INVALID_DATA},       {L"number", false, L"", ERROR_INVALID_DATA},
      {L"missing", false, L"", ERROR_FILE_NOT_FOUND},
  };
  // Every case also checks that a failed query leaves the text empty and sets LastError. The odd
  // byte count and the DWORD are both refused as ERROR_INVALID_DATA.
  for (const Case& c : strings) {
    std::wstring text;
    EXPECT_EQ(key.QueryString(c.name, text), c.ok) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(key.LastError(), c.error) << c.name;
  }

  DWORD number = 0;
  EXPECT_TRUE(key.QueryDWORD(L"number", &number));
  EXPECT_EQ(number, 42u);
  EXPECT_FALSE(key.QueryDWORD(L"abc", &number));
  EXPECT_EQ(key.LastError(), ERROR_INVALID_DATA);
  DWORD size = 0;
  // The size reported is the stored byte count, NUL included.
  EXPECT_TRUE(key.QueryValueSize(L"abc", &size));
  EXPECT_EQ(size, 8u);
}

TEST_F(RegKeyTest, OpenCloseAndMove) {
  RegKey key;
  // Closing a key that was never opened succeeds.
  EXPECT_TRUE(key.Close());
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kTestKey, KEY_READ));
  // A failed Open leaves the key closed, even though it was open before the call.
  EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, L"Software\\LumidorTests\\Missing", KEY_READ));
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.LastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kTestKey, KEY_READ));
  // The move hands over the open handle, and the moved-from key reports closed.
  RegKey moved(std::move(key));
  EXPECT_FALSE(key.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  std::wstring text;
  EXPECT_TRUE(moved.QueryString(L"abc", text));
  EXPECT_TRUE(moved.Close());
}

TEST(SetupKeyHandle, InstallTimeMustBeADword) {
  const wchar_t* path = L"Software\\morvane\\setup";
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw,
                            nullptr),
            ERROR_SUCCESS);
  // 6 bytes are "12" and its NUL; stored as REG_SZ, it must not be read as the install time.
  RegSetValueExW(raw, L"installtime", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"12"), 6);
  SetupKeyHandle key;
  int32_t value = 7;
  ASSERT_TRUE(key.Open());
  // The query refuses the string value, so the expected result is false.
  EXPECT_FALSE(key.QueryInstallTime(value));
  DWORD time = 1700000000;
  RegSetValueExW(raw, L"installtime", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&time), 4);
  // Once the same value is rewritten as a 4-byte REG_DWORD, the already open handle reads it.
  EXPECT_TRUE(key.QueryInstallTime(value));
  EXPECT_EQ(value, 1700000000);
  // Only the value is removed; the key itself stays.
  RegDeleteValueW(raw, L"installtime");
  RegCloseKey(raw);
}
