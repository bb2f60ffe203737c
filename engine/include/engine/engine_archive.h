#pragma once
// Unpacking of the engine component's archive ("redist.zip") that the
// dependency loader installs into the component folder.

#include <cstddef>
#include <string>
#include <vector>

// Unpacks every entry of the ZIP archive `zip` into `folder` (created when
// missing). An entry that fails, or whose name would leave `folder`, is
// skipped without failing the whole, and counted in `skipped` when given;
// false only when the archive is missing or unreadable or the folder cannot
// be made.
bool UnzipAll(const std::wstring& zip, const std::wstring& folder, size_t* skipped = nullptr);

// The mark written into the component folder once its archive was unpacked
// whole: without it, files there may be left from an unpack that was cut off.
inline constexpr wchar_t kComponentCompleteMark[] = L"unpacked.ok";

// What the engine needs from its component folder ("vemo64" or "vemo32"),
// relative to it.
std::vector<std::wstring> RequiredComponentFiles(const std::wstring& componentDir);

// The component is there as a whole: its mark and every required file.
bool IsEngineComponentComplete(const std::wstring& componentDir);

// Unpacks componentDir's "redist.zip" into componentDir. True only when no
// entry was skipped and every required file is there; the mark is removed
// first and written last, so an unpack that fails or is cut off leaves a
// component that is installed again.
bool ExtractEngineArchive(const std::wstring& componentDir);

// An entry name stays inside the target folder: relative, no drive or stream
// (":"), no component of dots and spaces but "."; "/" and "\" both separate.
bool IsContainedEntryName(const std::wstring& name);
