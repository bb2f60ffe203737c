/*
 * Reads the specification catalogue: a scrambled data file is descrambled, parsed as JSON, its
 * "categories" array checked against the category and specification bounds, and then read into
 * Category and Spec records. Fields are read leniently: a missing key or a value of the wrong JSON
 * type leaves the field at its default, and a specification the window could not show is dropped
 * with a debug line instead of failing the load. LoadCurrentCatalog tries the versioned file only
 * when this call could create the named mutex, which UpdateCatalog also needs before it downloads
 * that file.
 */
#include "engine/catalog.h"

#include <limits>
#include <type_traits>

#include "core/format.h"
#include "core/paths.h"
#include "core/text.h"
#include "engine/requests.h"
#include "engine/scramble.h"
#include "engine/units.h"

namespace {

using Json = nlohmann::json;

// The catalogue mutex's name: a fixed GUID, the same for every process.
constexpr wchar_t kCatalogMutexName[] = L"morvane_vemo_{6F1C2B7A-9D34-4E85-A0C1-3B5E7D92F46A}";

// On a value that is not an object, find yields end, so a non-object document or element gives
// null here as well.
const Json* Find(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

void ReadString(const Json& object, const char* key, std::wstring& field) {
  const Json* value = Find(object, key);
  if (value != nullptr && value->is_string()) {
    field = MultiByteToWString(value->get_ref<const std::string&>(), kis::str::kUtf8CodePage);
  }
}

void ReadBool(const Json& object, const char* key, bool& field) {
  const Json* value = Find(object, key);
  if (value != nullptr && value->is_boolean()) {
    field = value->get<bool>();
  }
}

// A JSON integer in the range of T: a number without sign, fraction or
// exponent, or for a signed T also a negative integer.
template <typename T>
void ReadInteger(const Json& object, const char* key, T& field) {
  const Json* value = Find(object, key);
  if (value == nullptr) {
    return;
  }
  // The parser stores non-negative integers as unsigned, so this branch covers every value from 0
  // up.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    // A value above T's maximum (300 for an 8-bit T) leaves the field unchanged instead of
    // wrapping.
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      field = static_cast<T>(number);
    }
  } else if constexpr (std::is_signed_v<T>) {
    // For an unsigned T a negative number is ignored; floating values such as 3.0 are ignored for
    // every T.
    if (value->is_number_integer()) {  // negative: the parser keeps the others unsigned
      const auto number = value->get<std::int64_t>();
      if (number >= std::numeric_limits<T>::min()) {
        field = static_cast<T>(number);
      }
    }
  }
}

// Why the window cannot show a specification, or null when it can: its sides
// are those a run can make (or 0, the photo's own) and its limit one the
// limit edit takes (or 0, the default).
const wchar_t* UnshowableField(const Spec& spec) {
  // A side of 0 passes, as does a filesize of 0; only a non-zero value outside the range drops the
  // specification.
  if (spec.width != 0 && !IsPixelSide(spec.width))
    return L"width";
  if (spec.height != 0 && !IsPixelSide(spec.height))
    return L"height";
  if (spec.filesize > kMaxLimitKb)
    return L"filesize";
  return nullptr;
}

// What a catalogue holds more of than its bound ("more than 256 categories"),
// or "".
std::wstring OverBounds(const Json& list) {
  // The category count is checked first; specifications are then summed over all categories, and
  // the scan stops as soon as the running total passes the bound.
  if (list.size() > kMaxCatalogCategories) {
    return FormatString(L"more than {} categories", kMaxCatalogCategories);
  }
  size_t specs = 0;
  for (const Json& element : list) {
    const Json* found = element.is_object() ? Find(element, "specs") : nullptr;
    specs += found != nullptr && found->is_array() ? found->size() : 0;
    if (specs > kMaxCatalogSpecs) {
      return FormatString(L"more than {} specifications", kMaxCatalogSpecs);
    }
  }
  return L"";
}

}  // namespace

// Keys absent or of the wrong type keep Spec's defaults; "method" fills spec.method.
void from_json(const Json& json, Spec& spec) {
  ReadString(json, "name", spec.name);
  ReadString(json, "desc", spec.desc);
  ReadString(json, "bgc", spec.bgc);
  ReadInteger(json, "id", spec.id);
  ReadInteger(json, "render", spec.render);
  ReadInteger(json, "width", spec.width);
  ReadInteger(json, "height", spec.height);
  ReadInteger(json, "filesize", spec.filesize);
  ReadBool(json, "selected", spec.selected);
  ReadBool(json, "showmm", spec.showmm);
  ReadBool(json, "cover_crop", spec.cover_crop);
  ReadInteger(json, "method", spec.method);
}

void from_json(const Json& json, Category& category) {
  ReadString(json, "id", category.id);
  ReadString(json, "name", category.name);
  ReadInteger(json, "group", category.group);
  const Json* specs = Find(json, "specs");
  if (specs != nullptr && specs->is_array()) {
    for (const Json& element : *specs) {
      Spec spec;
      from_json(element, spec);
      // A dropped specification is logged with its id, name and the failing field, and the rest of
      // the category is still read.
      if (const wchar_t* field = UnshowableField(spec)) {
        OutputDebugStringW(
            FormatString(L"catalogue: specification {} \"{}\" dropped: {} out of range\n", spec.id,
                         spec.name, field)
                .c_str());
        continue;
      }
      category.specs.push_back(std::move(spec));
    }
  }
}

bool LoadCatalog(const std::wstring& path, std::vector<Category>& categories) {
  // Cleared first, so every false return leaves the vector empty.
  categories.clear();
  if (path.empty()) {
    return false;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  int length = 0;
  char* buffer = LoadScrambledDataFile(path.c_str(), &length);
  if (buffer == nullptr) {
    return false;
  }
  Json document;
  // The call is made with exceptions off and comments allowed, so a parse error gives a discarded
  // value instead of throwing; as a C string, the payload is read only up to its first zero byte.
  if (length > 0) {
    document = Json::parse(static_cast<const char*>(buffer), nullptr, false, true);
  }
  // Freed once, before any result is checked, so no later return leaks it.
  LocalFree(buffer);
  if (length <= 0 || document.is_discarded()) {
    return false;
  }
  const Json* list = Find(document, "categories");
  if (list == nullptr || !list->is_array()) {
    return false;
  }
  // Refused before any Category is built, so an oversized catalogue costs no allocation.
  if (const std::wstring over = OverBounds(*list); !over.empty()) {
    OutputDebugStringW(FormatString(L"catalogue {} refused: {}\n", path, over).c_str());
    return false;
  }
  categories.reserve(list->size());
  for (const Json& element : *list) {
    Category category;
    from_json(element, category);
    categories.push_back(std::move(category));
  }
  return true;
}

std::wstring CatalogFileName() {
  return FormatString(L"{}_{}{}", L"categories", L"v2", L".dat");
}

std::wstring CatalogFallbackFileName() {
  return FormatString(L"{}{}", L"categories", L".dat");
}

std::wstring LoadCurrentCatalog(const std::wstring& dataDir, std::vector<Category>& categories) {
  categories.clear();
  // TryAcquire fails when the mutex already exists anywhere, including in this process, and then
  // only the fallback name is tried.
  NamedMutex mutex;
  std::vector<std::wstring> candidates;
  if (mutex.TryAcquire()) {
    candidates.push_back(CatalogFileName());
  }
  candidates.push_back(CatalogFallbackFileName());
  for (const std::wstring& name : candidates) {
    std::wstring path = dataDir;
    JoinPath(path, name);
    // A file of size 0 is passed over without being opened.
    if (GetFileSize64(path) != 0 && LoadCatalog(path, categories)) {
      return path;
    }
  }
  return L"";
}

bool NamedMutex::TryAcquire() {
  // Calling again while the mutex is held succeeds without creating another handle.
  if (handle_ != nullptr) {
    return true;
  }
  HANDLE handle = CreateMutexW(nullptr, TRUE, kCatalogMutexName);
  if (handle == nullptr) {
    return false;
  }
  // The mutex existed already: the new handle is closed so this object holds nothing and handle_
  // stays null.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(handle);
    return false;
  }
  handle_ = handle;
  return true;
}

void NamedMutex::Release() {
  if (handle_ != nullptr) {
    ReleaseMutex(handle_);
    CloseHandle(handle_);
    handle_ = nullptr;
  }
}
