// The catalogue data file, two ways from one input.
// As choices: categories and specifications are made up field by field, each
// key given with a value of its type and range, with a value outside them
// (another type, a sign, a fraction, too large) or left out, in any order
// among keys the reader must not take ("Name", "extra"); the document is
// written as JSON, scrambled by the rule of the format (every whole 32-bit
// little-endian word XORed with the word mask, the last 0 to 3 bytes with
// the byte mask) behind the magic, and loaded: every field must come back
// as made, or as its default where its value was not admissible, and a
// specification the window cannot show (a side above 9999 pixels, a limit
// above 2^40 KB) must be left out.
// As raw bytes: an input that starts with the magic is a whole file, any
// other the JSON payload; it loads exactly when the payload is JSON with a
// "categories" array, and the records written back load to the same records.
#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/text.h"
#include "engine/catalog.h"
#include "engine/scramble.h"
#include "support.h"

namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;
using Fields = std::vector<std::pair<std::string, Ordered>>;

std::string Utf8(const std::wstring& text) {
  return WStringToMultiByte(text, kis::str::kUtf8CodePage);
}

Json ToJson(const std::vector<Category>& categories) {
  Json list = Json::array();
  for (const Category& category : categories) {
    Json specs = Json::array();
    for (const Spec& s : category.specs) {
      specs.push_back({{"name", Utf8(s.name)},
                       {"desc", Utf8(s.desc)},
                       {"bgc", Utf8(s.bgc)},
                       {"id", s.id},
                       {"render", s.render},
                       {"width", s.width},
                       {"height", s.height},
                       {"filesize", s.filesize},
                       {"selected", s.selected},
                       {"showmm", s.showmm},
                       {"cover_crop", s.cover_crop},
                       {"method", s.method}});
    }
    list.push_back({{"id", Utf8(category.id)},
                    {"name", Utf8(category.name)},
                    {"group", category.group},
                    {"specs", specs}});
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

// The format's scrambling, written apart from the reader's.
std::string Scrambled(const std::string& json) {
  std::string file;
  for (int i = 0; i < 4; ++i)
    file += char(kCatalogMagic >> (8 * i));
  const size_t words = json.size() / 4 * 4;
  for (size_t i = 0; i < json.size(); ++i) {
    const uint8_t mask =
        i < words ? uint8_t(kScrambleWordMask >> (8 * (i % 4))) : kScrambleByteMask;
    file += char(uint8_t(json[i]) ^ mask);
  }
  return file;
}

// Makes up one field: its value in the document, or none, and what the
// reader must make of it.
class Maker {
 public:
  explicit Maker(fuzz::Choices& choices) : choices_(choices) {}

  void Text(const char* key, std::wstring& expected) {
    const size_t form = choices_.Below(4);
    if (form == 0)
      return;
    if (form == 1) {
      static const Ordered kOther[] = {5, nullptr, Ordered::array({"x"}), Ordered::object(), true};
      Add(key, choices_.Pick(kOther));
      return;
    }
    std::string utf8;
    const size_t length = choices_.Below(10);
    for (size_t i = 0; i < length; ++i)
      fuzz::AppendCodePoint(utf8, expected, fuzz::PickCodePoint(choices_));
    Add(key, utf8);
  }

  void Flag(const char* key, bool& expected) {
    const size_t form = choices_.Below(4);
    if (form == 0)
      return;
    if (form == 1) {
      static const Ordered kOther[] = {1, 0, "true", nullptr};
      Add(key, choices_.Pick(kOther));
      return;
    }
    expected = choices_.Flip();
    Add(key, expected);
  }

  // A number of T's range, most often one up to `shown`, the largest the
  // window shows.
  template <typename T>
  void Number(const char* key, T& expected,
              std::uint64_t shown = std::numeric_limits<std::uint64_t>::max()) {
    const size_t form = choices_.Below(5);
    if (form == 0)
      return;
    if (form == 1) {
      Add(key, Inadmissible<T>());
      return;
    }
    if constexpr (std::is_same_v<T, std::uint64_t>)
      expected = choices_.Word64();
    else
      expected = T(choices_.Word());
    if (form > 2 && shown != std::numeric_limits<std::uint64_t>::max())
      expected = T(std::uint64_t(expected) % (shown + 1));
    Add(key, expected);
  }

  void Extra() {
    if (choices_.Below(4) == 0)
      Add(choices_.Flip() ? "Name" : "extra", "not read");
  }

  void Add(const char* key, Ordered value) { fields_.emplace_back(key, std::move(value)); }

  // The fields in an order of the input's choosing.
  Ordered Object() {
    for (size_t i = fields_.size(); i > 1; --i)
      std::swap(fields_[i - 1], fields_[choices_.Below(i)]);
    Ordered object = Ordered::object();
    for (auto& [key, value] : fields_)
      object[key] = std::move(value);
    fields_.clear();
    return object;
  }

 private:
  template <typename T>
  Ordered Inadmissible() {
    constexpr uint64_t kMax = std::numeric_limits<T>::max();
    if constexpr (kMax == std::numeric_limits<uint64_t>::max()) {
      const Ordered other[] = {-1, 2.0, 1.8446744073709552e19, "7", nullptr};
      return choices_.Pick(other);
    } else {
      // Any integer above the range, and for a signed T any below it.
      const uint64_t above = kMax + 1 + choices_.Word64() % (UINT64_MAX - kMax);
      if constexpr (std::is_signed_v<T>) {
        const std::int64_t below = -std::int64_t(kMax) - 2 - std::int64_t(choices_.Word64() >> 2);
        const Ordered other[] = {above, below, 3.0, "5", false};
        return choices_.Pick(other);
      } else {
        const Ordered other[] = {-1, above, 1.5, "12", true};
        return choices_.Pick(other);
      }
    }
  }

  fuzz::Choices& choices_;
  Fields fields_;
};

// What the window shows: sides in pixels, limits in KB.
constexpr std::uint64_t kLargestSide = 9999;
constexpr std::uint64_t kLargestLimitKb = std::uint64_t(1) << 40;

bool Showable(const Spec& spec) {
  return spec.width <= kLargestSide && spec.height <= kLargestSide &&
         spec.filesize <= kLargestLimitKb;
}

Ordered MakeSpec(fuzz::Choices& choices, Spec& spec) {
  if (choices.Below(16) == 0)
    return 7;  // not an object: a record of defaults
  Maker make(choices);
  make.Text("name", spec.name);
  make.Text("desc", spec.desc);
  make.Text("bgc", spec.bgc);
  make.Number("id", spec.id);
  make.Number("render", spec.render);
  make.Number("width", spec.width, kLargestSide + 1);
  make.Number("height", spec.height, kLargestSide + 1);
  make.Number("filesize", spec.filesize, kLargestLimitKb + 1);
  make.Flag("selected", spec.selected);
  make.Flag("showmm", spec.showmm);
  make.Flag("cover_crop", spec.cover_crop);
  make.Number("method", spec.method);
  make.Extra();
  return make.Object();
}

Ordered MakeCategory(fuzz::Choices& choices, Category& category) {
  if (choices.Below(16) == 0)
    return "not an object";
  Maker make(choices);
  make.Text("id", category.id);
  make.Text("name", category.name);
  make.Number("group", category.group);
  make.Extra();
  switch (choices.Below(4)) {
    case 0:
      break;  // no specifications
    case 1:
      make.Add("specs", Ordered::object());  // not an array
      break;
    default: {
      Ordered specs = Ordered::array();
      const size_t count = choices.Below(4);
      for (size_t i = 0; i < count; ++i) {
        Spec spec;
        specs.push_back(MakeSpec(choices, spec));
        if (Showable(spec))
          category.specs.push_back(spec);
      }
      make.Add("specs", std::move(specs));
    }
  }
  return make.Object();
}

void CheckMadeUp(const uint8_t* data, size_t size) {
  fuzz::Choices choices(data, size);
  std::vector<Category> made;
  Ordered list = Ordered::array();
  const size_t count = choices.Below(4);
  for (size_t i = 0; i < count; ++i) {
    made.emplace_back();
    list.push_back(MakeCategory(choices, made.back()));
  }
  Ordered document = Ordered::object();
  if (choices.Flip())
    document["version"] = 2;
  document["categories"] = list;
  std::string json = document.dump(choices.Flip() ? 2 : -1);
  if (choices.Flip())
    json = "// shipped catalogue\n" + json;

  const std::filesystem::path path = fuzz::Scratch() / "made.dat";
  const std::string file = Scrambled(json);
  fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());
  std::vector<Category> loaded;
  FUZZ_CHECK(LoadCatalog(fuzz::Wide(path), loaded));
  FUZZ_CHECK(SameCatalog(loaded, made));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckMadeUp(data, size);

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
