// The catalogue data file: magic, scrambled JSON, categories and
// specifications. An input that starts with the magic is taken as a whole
// file; any other input is the JSON payload and is scrambled first. A loaded
// catalogue written back as JSON and scrambled loads to the same records.
#include <cstring>

#include "core/text.h"
#include "engine/catalog.h"
#include "engine/scramble.h"
#include "support.h"

namespace {

using Json = nlohmann::json;

std::string Utf8(const std::wstring& text) {
  return WStringToMultiByte(text, kis::str::kUtf8CodePage);
}

Json ToJson(const std::vector<Category>& categories) {
  Json list = Json::array();
  for (const Category& category : categories) {
    Json specs = Json::array();
    for (const Spec& s : category.specs) {
      specs.push_back({{"name", Utf8(s.name)}, {"desc", Utf8(s.desc)}, {"bgc", Utf8(s.bgc)},
                       {"id", s.id}, {"render", s.render}, {"width", s.width},
                       {"height", s.height}, {"filesize", s.filesize}, {"selected", s.selected},
                       {"showmm", s.showmm}, {"cover_crop", s.cover_crop}, {"method", s.method}});
    }
    list.push_back({{"id", Utf8(category.id)}, {"name", Utf8(category.name)},
                    {"group", category.group}, {"specs", specs}});
  }
  return Json{{"categories", list}};
}

bool SameSpec(const Spec& a, const Spec& b) {
  return a.name == b.name && a.desc == b.desc && a.bgc == b.bgc && a.id == b.id &&
         a.render == b.render && a.width == b.width && a.height == b.height &&
         a.filesize == b.filesize && a.selected == b.selected && a.showmm == b.showmm &&
         a.cover_crop == b.cover_crop && a.method == b.method;
}

bool SameCatalog(const std::vector<Category>& a, const std::vector<Category>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].group != b[i].group ||
        a[i].specs.size() != b[i].specs.size())
      return false;
    for (size_t k = 0; k < a[i].specs.size(); ++k) {
      if (!SameSpec(a[i].specs[k], b[i].specs[k]))
        return false;
    }
  }
  return true;
}

std::string DataFile(std::string payload) {
  std::string file(4, '\0');
  std::memcpy(file.data(), &kCatalogMagic, 4);
  if (!payload.empty())
    FUZZ_CHECK(DescrambleBuffer(payload.data(), unsigned(payload.size())) == S_OK);
  return file + payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool whole = size >= 4 && std::memcmp(data, &kCatalogMagic, 4) == 0;
  const std::string file = whole ? input : DataFile(input);
  const std::filesystem::path path = fuzz::Scratch() / "categories.dat";
  fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());

  std::vector<Category> categories(1);
  const bool loaded = LoadCatalog(fuzz::Wide(path), categories);
  if (!loaded) {
    FUZZ_CHECK(categories.empty());
  }

  // The reader's verdict matches a plain parse of the payload up to its first zero.
  std::string payload = file.substr(std::min<size_t>(4, file.size()));
  if (!payload.empty())
    DescrambleBuffer(payload.data(), unsigned(payload.size()));
  const Json plain = Json::parse(payload.c_str(), nullptr, false, true);
  const bool expected = file.size() > 4 && !plain.is_discarded() && plain.is_object() &&
                        plain.contains("categories") && plain["categories"].is_array();
  FUZZ_CHECK(loaded == expected);
  if (!loaded)
    return 0;
  FUZZ_CHECK(categories.size() == plain["categories"].size());

  const std::string again = DataFile(ToJson(categories).dump());
  fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(again.data()), again.size());
  std::vector<Category> reloaded;
  FUZZ_CHECK(LoadCatalog(fuzz::Wide(path), reloaded));
  FUZZ_CHECK(SameCatalog(categories, reloaded));
  return 0;
}
