#pragma once
// The catalogue of document-photo specifications: its two records, read from a
// scrambled JSON data file in the data folder beside the program.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct Spec {
  std::wstring name;
  std::wstring desc;
  std::wstring bgc;
  std::int32_t id = 0;
  std::uint32_t render = 0;
  std::uint32_t width = 0;     // pixels; 0: the photo's own
  std::uint32_t height = 0;    // pixels; 0: the photo's own
  std::uint64_t filesize = 0;  // KB; 0: the default limit
  bool selected = false;
  bool showmm = false;
  bool cover_crop = false;
  std::uint32_t method = 0;  // 101 to 110 select a verification stamp
};

struct Category {
  std::wstring id;
  std::wstring name;
  std::uint32_t group = 0;
  std::vector<Spec> specs;
};

// Record readers: a missing key, a value of another type or out of range leaves
// the field at its default; they never fail. A category drops, with a debug
// log line, a specification the window cannot show: a width or height above
// 9999 pixels, or a file-size limit above kMaxLimitKb.
void from_json(const nlohmann::json& json, Spec& spec);
void from_json(const nlohmann::json& json, Category& category);

// What one catalogue may hold, far above the shipped one (10 categories, 86
// specifications): the window makes a tab for each category and a tile for each
// specification when it starts.
inline constexpr size_t kMaxCatalogCategories = 256;
inline constexpr size_t kMaxCatalogSpecs = 2048;

// Clears the list, then fills it from a data file. False (list empty) when the
// file is missing or unreadable, not scrambled, not JSON (comments are allowed),
// has no "categories" array, or holds more categories or specifications (the
// "specs" arrays' elements, counted before any is read) than the bounds above.
bool LoadCatalog(const std::wstring& path, std::vector<Category>& categories);

std::wstring CatalogFileName();          // the refreshed catalogue, "categories_v2.dat"
std::wstring CatalogFallbackFileName();  // the shipped one, "categories.dat"

// Loads the catalogue the interface shows from dataDir: the refreshed file, then
// the shipped one; while a refresh holds the catalogue mutex only the shipped
// one. A candidate that is empty or does not load gives way to the next.
// Gives the loaded file's path, or "" (list empty) when none loads.
std::wstring LoadCurrentCatalog(const std::wstring& dataDir, std::vector<Category>& categories);

// The catalogue mutex, shared by the background refresh and the catalogue view;
// neither waits for it.
class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex() { Release(); }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when this call created the mutex (and so owns it).
  bool TryAcquire();
  void Release();

 private:
  HANDLE handle_ = nullptr;  // owned
};
