#pragma once
// Where the engine executables live and which build runs. The inference
// engine follows Use64BitEngines (64-bit Windows without [cfg] "no64"); the
// resize tool and the converter follow the bitness of Windows only.

#include <functional>
#include <string>

bool Use64BitEngines();
std::wstring InferenceExeName();
inline std::wstring InferenceExeNameFor(bool use64BitEngines) {
  return use64BitEngines ? L"inference64_5.exe" : L"inference_5.exe";
}
std::wstring EngineComponentDir();  // "vemo64" or "vemo32" beside the executable
std::wstring InferenceExePath();
std::wstring ImcExePath();
std::wstring ImageCoreExePath();

// The rule behind Use64BitEngines: readNo64 is asked only on 64-bit Windows
// (bitness 2); a value of 1 or more keeps the 32-bit engine.
bool Use64BitEnginesFor(int osBitness, const std::function<int()>& readNo64);

struct EnginePaths {
  std::wstring componentDir;
  std::wstring inference;
  std::wstring imc;
  std::wstring imageCore;
};
EnginePaths MakeEnginePaths(const std::wstring& exeDir, int osBitness, bool use64BitEngines);
