#pragma once
// File fixtures for the catalogue tests: Windows paths of the test's work
// folder, raw files and catalogue data files made with the program's own XOR.

#include <string>

// The Windows form (Z:) of a Unix path.
std::wstring WinPath(const std::string& unixPath);
// A fresh, empty folder under the test's work folder; gives its Unix path.
std::string FreshWorkDir(const std::string& name);

std::string ReadBytes(const std::wstring& path);  // "" when missing
void WriteBytes(const std::wstring& path, const std::string& bytes);
void RemoveTree(const std::wstring& path);

// The magic and the scrambled UTF-8 text, as a catalogue data file holds them.
std::string ScrambledCatalog(const std::string& json);
// A small usable catalogue whose first specification is named `specName`.
std::string UsableCatalogJson(const std::string& specName);

// The refresh's temporary files (categories_v2.dat.<time>) in the temporary folder.
bool RefreshTempFilesExist();
void RemoveRefreshTempFiles();  // left by an earlier run that did not end normally

std::wstring IniValue(const std::wstring& ini, const wchar_t* section, const wchar_t* key);
