#pragma once
// Puts the engine executables where the program looks for them (beside the
// test executable, the inference engine in its component folder) for the
// life of the object, for the bitness this Windows runs them in.

#include <string>

class InstalledEngines {
 public:
  InstalledEngines();
  ~InstalledEngines();
  InstalledEngines(const InstalledEngines&) = delete;
  InstalledEngines& operator=(const InstalledEngines&) = delete;

  bool Complete() const;
  // Puts stand-ins of the component's archive and runtime beside the engine
  // and marks the component unpacked, so the program takes it as installed.
  void MarkComponentInstalled() const;

  std::wstring componentDir;
  std::wstring inference;
  std::wstring imc;
  std::wstring imageCore;
};

// Makes one executable missing while it lives.
class HiddenFile {
 public:
  explicit HiddenFile(std::wstring path);
  ~HiddenFile();
  HiddenFile(const HiddenFile&) = delete;
  HiddenFile& operator=(const HiddenFile&) = delete;

 private:
  std::wstring path_;
};

// Sets the engines' test switch (LUMIDOR_ENGINE_TEST) while it lives; the
// child processes inherit it.
class EngineTestSwitch {
 public:
  explicit EngineTestSwitch(const std::wstring& value);
  ~EngineTestSwitch();
  EngineTestSwitch(const EngineTestSwitch&) = delete;
  EngineTestSwitch& operator=(const EngineTestSwitch&) = delete;
};
