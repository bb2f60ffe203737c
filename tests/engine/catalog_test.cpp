/*
 * Tests the catalogue engine from the bytes on disk up. Scrambling is checked directly, then
 * LoadScrambledDataFile, then LoadCatalog, which turns the unmasked JSON into categories and their
 * specifications, and then the shipped catalogue's own data. Each case writes its bytes through
 * WriteWork into a work folder and reads them back through the engine call under test. Spec fields
 * are parsed straight through from_json, without a file. The last tests cover how
 * LoadCurrentCatalog picks between the refreshed file and the shipped file while NamedMutex marks
 * a running refresh.
 */
#include "engine/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <map>
#include <set>
#include <string>

#include "engine/scramble.h"
#include "engine/units.h"
#include "test_files.h"

namespace {

// Each call takes its folder from FreshWorkDir("catalog") and gives the Windows path that the
// loaders take.
std::wstring WriteWork(const std::string& name, const std::string& bytes) {
  const std::wstring path = WinPath(FreshWorkDir("catalog") + "/" + name);
  WriteBytes(path, bytes);
  return path;
}

TEST(Scramble, IsItsOwnInverseWithWordAndByteMasks) {
  // 4n + 3 bytes: two whole words, then three bytes with the 8-bit mask.
  std::string text = "0123456789a";
  // Eleven bytes are two whole words (bytes 0 to 7) masked with kScrambleWordMask, then bytes 8 to
  // 10 masked one by one with kScrambleByteMask.
  ASSERT_EQ(DescrambleBuffer(text.data(), 11), S_OK);
  for (int i = 8; i < 11; ++i) {
    EXPECT_EQ(static_cast<std::uint8_t>(text[i]),
              static_cast<std::uint8_t>("0123456789a"[i] ^ kScrambleByteMask))
        << i;
  }
  // memcpy reads the word in host order; the characters "0123" are 0x30 to 0x33, so on
  // little-endian Windows the word is 0x33323130.
  std::uint32_t first = 0;
  std::memcpy(&first, text.data(), 4);
  EXPECT_EQ(first, 0x33323130u ^ kScrambleWordMask);
  // The masks are applied with XOR, so a second pass restores the original text.
  ASSERT_EQ(DescrambleBuffer(text.data(), 11), S_OK);
  EXPECT_EQ(text, "0123456789a");
  // A null buffer and a zero length are both refused with E_FAIL, not treated as empty success.
  EXPECT_EQ(DescrambleBuffer(nullptr, 4), E_FAIL);
  EXPECT_EQ(DescrambleBuffer(text.data(), 0), E_FAIL);
}

TEST(Scramble, LoadScrambledDataFile) {
  // A catalogue with an empty payload is just the leading magic; the cases cut it to three bytes
  // or replace its first four bytes to make invalid headers.
  const std::string magic = ScrambledCatalog("");
  struct Case {
    const char* name;
    std::string bytes;
    const char* payload;  // null: the load fails
  };
  const Case cases[] = {
      {"payload", ScrambledCatalog("{\"a\":1}"), "{\"a\":1}"},
      {"one byte", ScrambledCatalog("x"), "x"},
      {"only the magic", magic, nullptr},
      {"empty file", "", nullptr},
      {"short file", magic.substr(0, 3), nullptr},
      {"wrong magic", "\x1E\x34\x1F\x72" + ScrambledCatalog("{}").substr(4), nullptr},
      {"plain JSON", "{\"categories\": []}", nullptr},
  };
  // All cases reuse the same file name, so each load reads only the bytes written for that case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = WriteWork("data.dat", c.bytes);
    int length = -1;
    char* buffer = LoadScrambledDataFile(path.c_str(), &length);
    if (c.payload == nullptr) {
      EXPECT_EQ(buffer, nullptr);
      continue;
    }
    ASSERT_NE(buffer, nullptr);
    // The length covers the payload only, and the buffer has one more byte holding a terminating
    // zero.
    EXPECT_EQ(std::string(buffer, length), c.payload);
    EXPECT_EQ(buffer[length], '\0');
    // The caller owns the returned buffer and frees it with LocalFree.
    LocalFree(buffer);
  }
  int length = 0;
  // An empty path and a missing file both give null rather than an error code.
  EXPECT_EQ(LoadScrambledDataFile(L"", &length), nullptr);
  EXPECT_EQ(
      LoadScrambledDataFile(WinPath(LUMIDOR_ENGINE_TEST_WORK "/missing.dat").c_str(), &length),
      nullptr);
}

TEST(LoadCatalog, AcceptsOrRefusesDocuments) {
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    size_t categories;
  };
  // Nesting 100000 arrays deep must be refused rather than parsed.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Non-object entries still count as categories ("two categories" gives 2 from {} and 5). JSON
  // comments are allowed. The zero byte ends the text, so the junk after it is never seen;
  // trailing text that is actually read still fails, as in "text after the value".
  const Case cases[] = {
      {"empty list", ScrambledCatalog(R"({"categories": []})"), true, 0},
      {"two categories", ScrambledCatalog(R"({"x": 1, "categories": [{}, 5]})"), true, 2},
      {"comment", ScrambledCatalog("// shipped\n{\"categories\": [/* one */ {}]}"), true, 1},
      {"object instead of array", ScrambledCatalog(R"({"categories": {}})"), false, 0},
      {"no categories", ScrambledCatalog(R"({"specs": []})"), false, 0},
      {"top level array", ScrambledCatalog(R"([{"categories": []}])"), false, 0},
      {"text after the value", ScrambledCatalog(R"({"categories": []} x)"), false, 0},
      {"truncated", ScrambledCatalog(R"({"categories": [{"id": "a", "specs": [)"), false, 0},
      {"not scrambled", ScrambledCatalog("").substr(0, 4) + R"({"categories": []})", false, 0},
      {"invalid UTF-8", ScrambledCatalog("{\"categories\": [{\"name\": \"\xC3\x28\"}]}"), false, 0},
      {"deep nesting", ScrambledCatalog(deep), false, 0},
      {"zero byte inside", ScrambledCatalog(std::string("{\"categories\": []}\0junk", 23)), true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = WriteWork("categories.dat", c.bytes);
    // Starting with three entries shows that LoadCatalog clears the vector, including when it
    // fails, where the expected size is 0.
    std::vector<Category> categories(3);
    EXPECT_EQ(LoadCatalog(path, categories), c.loads);
    EXPECT_EQ(categories.size(), c.categories);
  }
  std::vector<Category> categories(1);
  // An empty path fails and also leaves the vector cleared.
  EXPECT_FALSE(LoadCatalog(L"", categories));
  EXPECT_TRUE(categories.empty());
  // A folder path cannot be read as a file and fails.
  EXPECT_FALSE(LoadCatalog(WinPath(FreshWorkDir("catalog")), categories));
}

// Calls from_json on a parsed value directly, so spec parsing is tested without scrambling or a
// file.
Spec ReadSpec(const char* json) {
  Spec spec;
  from_json(nlohmann::json::parse(json), spec);
  return spec;
}

// A field keeps its default (zero, empty or false) when its JSON type is wrong or its value does
// not fit the field type.
TEST(LoadCatalog, ReadsSpecFieldsByTypeAndRange) {
  const Spec full = ReadSpec(
      R"({"method": 105, "name": "一寸", "desc": "d", "bgc": "ffffff", "id": -5, "render": 2,
          "width": 295, "height": 413, "filesize": 18446744073709551615, "selected": true,
          "showmm": true, "cover_crop": true})");
  EXPECT_EQ(full.name, L"一寸");
  EXPECT_EQ(full.desc, L"d");
  EXPECT_EQ(full.bgc, L"ffffff");
  EXPECT_EQ(full.id, -5);
  EXPECT_EQ(full.render, 2u);
  EXPECT_EQ(full.width, 295u);
  EXPECT_EQ(full.height, 413u);
  EXPECT_EQ(full.filesize, UINT64_MAX);
  EXPECT_TRUE(full.selected && full.showmm && full.cover_crop);
  EXPECT_EQ(full.method, 105u);

  struct Case {
    const char* json;
    std::uint32_t width;
    std::int32_t id;
  };
  // width is unsigned 32-bit, so 4294967296 (2^32) and -1 give 0 while 4294967295 is kept. 3.0 and
  // 1e2 are floating numbers and are refused even though they are whole. id is signed 32-bit:
  // -2147483648 fits, 2147483648 does not. A non-object spec leaves every field at its default.
  const Case cases[] = {
      {R"({"width": "295"})", 0, 0},
      {R"({"width": -1})", 0, 0},
      {R"({"width": 4294967296})", 0, 0},
      {R"({"width": 4294967295})", 4294967295u, 0},
      {R"({"width": 3.0})", 0, 0},
      {R"({"width": 1e2})", 0, 0},
      {R"({"id": 2147483648})", 0, 0},
      {R"({"id": 2147483647})", 0, 2147483647},
      {R"({"id": -2147483648})", 0, INT32_MIN},
      {R"({"id": -2147483649})", 0, 0},
      {R"({"id": "7"})", 0, 0},
      {R"([1, 2])", 0, 0},
      {R"("spec")", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Spec spec = ReadSpec(c.json);
    EXPECT_EQ(spec.width, c.width);
    EXPECT_EQ(spec.id, c.id);
  }
  // There is no conversion between types: 1 is not a bool, "true" is a string, and -1 does not fit
  // the 64-bit unsigned size.
  const Spec wrong = ReadSpec(R"({"name": 1, "selected": 1, "showmm": "true", "filesize": -1})");
  EXPECT_EQ(wrong.name, L"");
  EXPECT_FALSE(wrong.selected || wrong.showmm);
  EXPECT_EQ(wrong.filesize, 0u);
}

TEST(LoadCatalog, ReadsCategoriesInOrder) {
  // Order is kept. The 7 among the specs becomes a nameless spec in its place. The numeric id, the
  // negative group and the specs object each fall back to empty or zero.
  const std::wstring path = WriteWork("categories.dat", ScrambledCatalog(R"({"categories": [
        {"id": "a", "name": "签证", "group": 11, "specs": [{"name": "x"}, 7, {"name": "y"}]},
        {"id": 3, "name": "b", "group": -1, "specs": {"name": "z"}}]})"));
  std::vector<Category> categories;
  ASSERT_TRUE(LoadCatalog(path, categories));
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].id, L"a");
  EXPECT_EQ(categories[0].name, L"签证");
  EXPECT_EQ(categories[0].group, 11u);
  ASSERT_EQ(categories[0].specs.size(), 3u);
  EXPECT_EQ(categories[0].specs[0].name, L"x");
  EXPECT_EQ(categories[0].specs[1].name, L"");
  EXPECT_EQ(categories[0].specs[2].name, L"y");
  EXPECT_EQ(categories[1].id, L"");
  EXPECT_EQ(categories[1].group, 0u);
  EXPECT_TRUE(categories[1].specs.empty());
}

// A specification the window cannot show (a side above 9999 pixels, a limit
// above 2^40 KB) is left out of its category; the others stay, in order.
TEST(LoadCatalog, DropsSpecificationsTheWindowCannotShow) {
  // The bounds are inclusive: 9999 pixels and 1099511627776 (2^40) are kept, while 10000 and 2^40
  // + 1 are dropped. Zero sides are allowed. Category b stays even though its only spec is
  // dropped.
  const std::wstring path = WriteWork("categories.dat", ScrambledCatalog(R"({"categories": [
        {"id": "a", "specs": [
          {"name": "kept", "width": 295, "height": 413},
          {"name": "widest", "width": 4294967295, "height": 413},
          {"name": "largest", "width": 9999, "height": 9999, "filesize": 1099511627776},
          {"name": "one too wide", "width": 10000},
          {"name": "one too high", "height": 10000},
          {"name": "limit too large", "filesize": 1099511627777},
          {"name": "own size", "width": 0, "height": 0}]},
        {"id": "b", "specs": [{"name": "alone", "height": 4294967295}]}]})"));
  std::vector<Category> categories;
  ASSERT_TRUE(LoadCatalog(path, categories));
  ASSERT_EQ(categories.size(), 2u);
  std::vector<std::wstring> names;
  for (const Spec& spec : categories[0].specs)
    names.push_back(spec.name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"largest", L"own size"}));
  EXPECT_TRUE(categories[1].specs.empty());
}

// The catalogue the program ships: it loads, and its data is what the
// interface relies on: unique ids, names unique across all categories (the
// search lists every specification by name), a hexadecimal colour, a size
// shown in millimetres that is, to the pixel, the whole millimetres shown at
// 300 dpi (or a print size named below), and a size limit that holds the
// photo at one bit per pixel at least.
TEST(ShippedCatalog, LoadsWithRealSpecifications) {
  std::vector<Category> categories;
  ASSERT_TRUE(LoadCatalog(WinPath(LUMIDOR_SHIPPED_CATALOG), categories));
  EXPECT_GE(categories.size(), 9u);
  std::set<std::wstring> categoryIds;
  std::set<std::int32_t> specIds;
  // Collects the stamp methods, 101 to 110; the final count of 10 requires every one of them to
  // appear somewhere.
  std::set<std::uint32_t> stamps;
  int selected = 0;
  int covered = 0;
  int uncovered = 0;
  // Built as the loop goes, so a find before the insert catches a second spec with the same name
  // in any category.
  std::multimap<std::wstring, const Spec*> byName;
  // Print sizes whose pixels are the customary ones rather than the whole
  // millimetres shown: 三寸 as photo labs size it, 五寸 as 3.5 x 5 inches.
  const std::map<std::wstring, std::pair<std::uint32_t, std::uint32_t>> printSizes = {
      {L"三寸", {649, 991}}, {L"五寸", {1050, 1500}}};
  for (const Category& category : categories) {
    SCOPED_TRACE(testing::Message() << category.id);
    EXPECT_FALSE(category.name.empty());
    EXPECT_TRUE(categoryIds.insert(category.id).second);
    EXPECT_FALSE(category.specs.empty());
    for (const Spec& spec : category.specs) {
      SCOPED_TRACE(testing::Message() << spec.id);
      EXPECT_FALSE(spec.name.empty());
      const auto same = byName.find(spec.name);
      // gtest streams the message only when the check fails, so same is dereferenced only when it
      // points at a real entry.
      EXPECT_TRUE(same == byName.end())
          << "a second specification named so, first " << same->second->id;
      EXPECT_EQ(spec.name.find_first_of(L"\"<>&'"), std::wstring::npos);  // markup-safe
      EXPECT_TRUE(specIds.insert(spec.id).second) << spec.id;
      EXPECT_GT(spec.width, 0u);
      EXPECT_GT(spec.height, 0u);
      EXPECT_GT(spec.filesize, 0u);
      EXPECT_EQ(spec.bgc.size(), 6u);
      EXPECT_TRUE(std::all_of(spec.bgc.begin(), spec.bgc.end(), [](wchar_t c) {
        return iswxdigit(c) != 0;
      })) << spec.bgc;
      if (spec.showmm) {
        const auto print = printSizes.find(spec.name);
        if (print != printSizes.end()) {
          EXPECT_EQ(spec.width, print->second.first);
          EXPECT_EQ(spec.height, print->second.second);
        } else {
          for (std::uint32_t px : {spec.width, spec.height}) {
            const int px32 = static_cast<int>(px);
            // The pixel count must survive converting to millimetres at 300 dpi and back
            // unchanged; otherwise the millimetres shown would not match the photo's size.
            EXPECT_EQ(MmToPx(PxToMm(px32, 300), 300), px32) << px << " px";
          }
        }
      }
      // The limit is in KB, so it is multiplied by 8192 bits. For 295 x 413 = 121835 pixels, 15 KB
      // (122880 bits) passes and 14 KB (114688 bits) does not.
      EXPECT_GE(spec.filesize * 1024 * 8, std::uint64_t{spec.width} * spec.height);
      if (spec.method != 0) {
        EXPECT_GE(spec.method, 101u);
        EXPECT_LE(spec.method, 110u);
        EXPECT_FALSE(spec.desc.empty());
        stamps.insert(spec.method);
      }
      if (category.group == 11) {
        EXPECT_LE(spec.desc.size(), 24u);
      }
      selected += spec.selected;
      (spec.cover_crop ? covered : uncovered) += 1;
      byName.emplace(spec.name, &spec);
    }
  }
  // Exactly one spec in the whole catalogue is selected.
  EXPECT_EQ(selected, 1);
  EXPECT_GT(covered, 0);
  EXPECT_GT(uncovered, 0);
  EXPECT_EQ(stamps.size(), 10u);
  // Known photo sizes in millimetres, in pixels at their resolution.
  struct Known {
    const wchar_t* name;
    double widthMm, heightMm;
    int dpi;
  };
  for (const Known& k : {Known{L"一寸", 25, 35, 300}, Known{L"二寸", 35, 49, 300},
                         Known{L"小一寸", 22, 32, 300}, Known{L"居民身份证", 26, 32, 350},
                         Known{L"护照", 33, 48, 300}, Known{L"美国签证", 50.8, 50.8, 300}}) {
    SCOPED_TRACE(testing::Message() << k.name);
    ASSERT_EQ(byName.count(k.name), 1u);
    const Spec& spec = *byName.find(k.name)->second;
    // For example, 一寸: 25 mm * 300 / 25.4 = 295.28, which rounds to 295, and 35 mm gives 413.39,
    // which rounds to 413.
    EXPECT_EQ(static_cast<long>(spec.width), std::lround(k.widthMm * k.dpi / 25.4));
    EXPECT_EQ(static_cast<long>(spec.height), std::lround(k.heightMm * k.dpi / 25.4));
  }
}

TEST(CatalogFiles, Names) {
  EXPECT_EQ(CatalogFileName(), L"categories_v2.dat");
  EXPECT_EQ(CatalogFallbackFileName(), L"categories.dat");
}

// LoadCurrentCatalog takes the data folder and returns the path it loaded, or an empty string when
// neither file loads.
TEST(CatalogFiles, CurrentCatalogFallsBackToTheShippedFile) {
  const std::string shipped = ScrambledCatalog(UsableCatalogJson("shipped"));
  const std::string refreshed = ScrambledCatalog(UsableCatalogJson("refreshed"));
  struct Case {
    const char* name;
    const char* v2;  // null: no file
    bool refreshRunning;
    bool haveShipped;
    const wchar_t* loaded;  // first specification's name, or null: nothing loads
  };
  const Case cases[] = {
      {"refreshed file first", "refreshed", false, true, L"refreshed"},
      {"no refreshed file", nullptr, false, true, L"shipped"},
      {"empty refreshed file", "", false, true, L"shipped"},
      {"damaged refreshed file", "damaged", false, true, L"shipped"},
      {"refresh running", "refreshed", true, true, L"shipped"},
      {"nothing usable", "damaged", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = FreshWorkDir("current");
    if (c.haveShipped) {
      WriteBytes(WinPath(data + "/categories.dat"), shipped);
    }
    if (c.v2 != nullptr) {
      const std::string v2 = c.v2;
      // "damaged" is the first 40 bytes of a valid refreshed file, so the magic is right but the
      // JSON is cut short.
      WriteBytes(WinPath(data + "/categories_v2.dat"), v2 == "refreshed" ? refreshed
                                                       : v2 == "damaged" ? refreshed.substr(0, 40)
                                                                         : v2);
    }
    // Holding the mutex stands for a refresh in progress; the shipped file is then read even when
    // the refreshed one is sound.
    NamedMutex refresh;
    if (c.refreshRunning) {
      ASSERT_TRUE(refresh.TryAcquire());
    }
    std::vector<Category> categories;
    const std::wstring path = LoadCurrentCatalog(WinPath(data), categories);
    if (c.loaded == nullptr) {
      EXPECT_EQ(path, L"");
      EXPECT_TRUE(categories.empty());
      continue;
    }
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].specs.at(0).name, c.loaded);
    // The returned path names the file that was actually used: the shipped file or the _v2 file.
    EXPECT_NE(path.find(std::wstring(c.loaded) == L"shipped" ? L"categories.dat" : L"_v2"),
              std::wstring::npos);
  }
}

TEST(CatalogFiles, MutexIsHeldByOneOwnerAtATime) {
  // Two separate NamedMutex objects contend for one mutex, so only one can hold it until Release
  // is called.
  NamedMutex first;
  NamedMutex second;
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_FALSE(second.TryAcquire());
  first.Release();
  EXPECT_TRUE(second.TryAcquire());
}

}  // namespace
