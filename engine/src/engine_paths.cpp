/*
 * Chooses and builds the paths of the engine executables in the program's folder. The 64-bit
 * engines are used only on a 64-bit OS, which is bitness 2, and only while the no64 setting is
 * below 1. The setting is read from the ini file on first need and cached in gNo64. Every path
 * getter rebuilds the whole EnginePaths from the current state and returns one field of it.
 */
#include "engine/engine_paths.h"

#include "core/os_info.h"
#include "core/paths.h"

#include <windows.h>

#include <atomic>

namespace {

// [cfg] "no64" of data/vemo.ini, read once; -1 until read. A negative value
// from the file is kept too and makes the next call read again.
std::atomic<int> gNo64{-1};

int ReadNo64() {
  int value = gNo64.load(std::memory_order_relaxed);
  if (value < 0) {
    std::wstring ini = GetExeDir();
    JoinPath(ini, L"data/vemo.ini");
    // A missing file or key yields the default 0, which allows the 64-bit engines. Two threads
    // racing here may both read the file, but they store the same value.
    value = static_cast<int>(GetPrivateProfileIntW(L"cfg", L"no64", 0, ini.c_str()));
    gNo64.store(value, std::memory_order_relaxed);
  }
  return value;
}

EnginePaths CurrentEnginePaths() {
  return MakeEnginePaths(GetExeDir(), GetOsBitness(), Use64BitEngines());
}

}  // namespace

bool Use64BitEnginesFor(int osBitness, const std::function<int()>& readNo64) {
  // The short-circuit means readNo64 runs, and so the file is read, only on a 64-bit OS.
  return osBitness == 2 && readNo64() < 1;
}

bool Use64BitEngines() {
  return Use64BitEnginesFor(GetOsBitness(), ReadNo64);
}

std::wstring InferenceExeName() {
  return InferenceExeNameFor(Use64BitEngines());
}

// The component folder and the inference executable follow the engine choice, while imc and
// imagecore follow the OS bitness alone. On a 64-bit OS with no64 set to 1, this gives vemo32 but
// imc64.exe and imagecore64.exe.
EnginePaths MakeEnginePaths(const std::wstring& exeDir, int osBitness, bool use64BitEngines) {
  const bool os64 = osBitness == 2;
  EnginePaths paths;
  paths.componentDir = exeDir;
  JoinPath(paths.componentDir, use64BitEngines ? L"vemo64" : L"vemo32");
  paths.inference = paths.componentDir;
  JoinPath(paths.inference, InferenceExeNameFor(use64BitEngines));
  paths.imc = exeDir;
  JoinPath(paths.imc, os64 ? L"imc64.exe" : L"imc.exe");
  paths.imageCore = exeDir;
  JoinPath(paths.imageCore, os64 ? L"imagecore64.exe" : L"imagecore32.exe");
  return paths;
}

std::wstring EngineComponentDir() {
  return CurrentEnginePaths().componentDir;
}

std::wstring InferenceExePath() {
  return CurrentEnginePaths().inference;
}

std::wstring ImcExePath() {
  return CurrentEnginePaths().imc;
}

std::wstring ImageCoreExePath() {
  return CurrentEnginePaths().imageCore;
}
