#pragma once
// Unpacking of the engine component's archive ("redist.zip") that the
// dependency loader installs into the component folder.

#include <string>

// Unpacks every entry of the ZIP archive `zip` into `folder` (created when
// missing). An entry that fails, or whose name would leave `folder`, is
// skipped without failing the whole; false only when the archive is missing
// or unreadable or the folder cannot be made.
bool UnzipAll(const std::wstring& zip, const std::wstring& folder);

// UnzipAll of componentDir's "redist.zip" into componentDir.
bool ExtractEngineArchive(const std::wstring& componentDir);

// An entry name stays inside the target folder: relative, no drive or stream
// (":"), no component of dots and spaces but "."; "/" and "\" both separate.
bool IsContainedEntryName(const std::wstring& name);
