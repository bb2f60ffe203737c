/*
 * Copies the built engine executables to the paths the program resolves for them, for the life of
 * an InstalledEngines, and removes them in its destructor. HiddenFile renames one file aside while
 * it lives. EngineTestSwitch sets an environment variable while it lives.
 */
#include "installed_engines.h"

#include "core/os_info.h"
#include "core/paths.h"
#include "engine/engine_archive.h"
#include "engine/engine_paths.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The built engines: the 32-bit ones of this tree, the 64-bit ones of the
// sibling x86_64 tree.
fs::path BuiltEngines(bool sixtyFourBit) {
  return fs::path(L"Z:") / (sixtyFourBit ? LUMIDOR_ENGINES64_DIR : LUMIDOR_ENGINES32_DIR);
}

void CopyInto(const fs::path& from, const std::wstring& to) {
  std::error_code ignored;
  fs::copy(from, fs::path(to), fs::copy_options::recursive | fs::copy_options::overwrite_existing,
           ignored);
}

}  // namespace

InstalledEngines::InstalledEngines()
    : componentDir(EngineComponentDir()),
      inference(InferenceExePath()),
      imc(ImcExePath()),
      imageCore(ImageCoreExePath()) {
  // The component follows Use64BitEngines(), and the two executables follow the Windows bitness;
  // copy errors are ignored, so Complete() is how a test learns whether anything is missing.
  const bool os64 = GetOsBitness() == 2;
  const fs::path component = BuiltEngines(Use64BitEngines()) / GetFileName(componentDir);
  CopyInto(component, componentDir);
  CopyInto(BuiltEngines(os64) / GetFileName(imc), imc);
  CopyInto(BuiltEngines(os64) / GetFileName(imageCore), imageCore);
}

InstalledEngines::~InstalledEngines() {
  std::error_code ignored;
  fs::remove_all(fs::path(componentDir), ignored);
  fs::remove(fs::path(imc), ignored);
  fs::remove(fs::path(imageCore), ignored);
}

bool InstalledEngines::Complete() const {
  return FileExists(inference) && FileExists(imc) && FileExists(imageCore);
}

void InstalledEngines::MarkComponentInstalled() const {
  // Writes one byte into each of the two files before the mark is written over the required file
  // list.
  for (const wchar_t* name : {L"redist.zip", L"onnxruntime.dll"})
    std::ofstream(fs::path(componentDir) / name) << "x";
  WriteComponentMark(componentDir, RequiredComponentFiles(componentDir));
}

HiddenFile::HiddenFile(std::wstring path) : path_(std::move(path)) {
  // The return value is ignored: when path_ does not exist nothing moves, and the destructor's
  // move back fails the same way.
  MoveFileExW(path_.c_str(), (path_ + L".hidden").c_str(), MOVEFILE_REPLACE_EXISTING);
}

HiddenFile::~HiddenFile() {
  MoveFileExW((path_ + L".hidden").c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
}

EngineTestSwitch::EngineTestSwitch(const std::wstring& value) {
  SetEnvironmentVariableW(L"LUMIDOR_ENGINE_TEST", value.c_str());
}

EngineTestSwitch::~EngineTestSwitch() {
  // A null value deletes the variable, so any value it held before is not restored.
  SetEnvironmentVariableW(L"LUMIDOR_ENGINE_TEST", nullptr);
}
