#pragma once
// The interfaces shared with the suite's dependency loader nyro_depend.dll:
// tables of methods in the manner of COM (the object first, __stdcall), so
// the slot order below is the contract. Neither declares a virtual
// destructor: GCC gives one two slots, the loader's compiler one.

#include <windows.h>

namespace nyro_depend {

// States the loader reports through OnStateChanged.
enum DependState : int {
  kStateInstalled = 1,
  kStateFailed = 2,
  kStateFailedAfterInstall = 3,
};

// Implemented by the program; the loader may call it on threads of its own.
class INyroDependObserver {
 public:
  virtual void __stdcall Reset() {}  // slot 0: the loader's deleting destructor
  virtual void __stdcall OnProgress(const wchar_t* /*component*/, double /*percent*/) {}
  virtual void __stdcall OnStateChanged(const wchar_t* /*component*/, int /*state*/) {}
  virtual void __stdcall OnReserved3() {}
  virtual void __stdcall OnReserved4() {}
  virtual void __stdcall OnReserved5() {}

 protected:
  ~INyroDependObserver() = default;
};

class INyroDepend {
 public:
  // {5B0E2C71-94AD-4F36-8C1E-7A2D90B3F4E8}
  static constexpr GUID kIid = {
      0x5b0e2c71, 0x94ad, 0x4f36, {0x8c, 0x1e, 0x7a, 0x2d, 0x90, 0xb3, 0xf4, 0xe8}};

  virtual int __stdcall Initialize(int flags) = 0;
  virtual int __stdcall Uninitialize(int timeoutMs) = 0;
  virtual void __stdcall AddObserver(INyroDependObserver* observer) = 0;
  virtual void __stdcall RemoveObserver(INyroDependObserver* observer) = 0;
  virtual int __stdcall Reserved4() = 0;
  virtual void __stdcall SelectComponent(const wchar_t* component) = 0;
  virtual int __stdcall IsComponentReady(const wchar_t* component) = 0;
  virtual int __stdcall Reserved7() = 0;
  virtual void __stdcall StartInstall(const wchar_t* component) = 0;
  virtual void __stdcall StopInstall(const wchar_t* component, int timeoutMs) = 0;

 protected:
  ~INyroDepend() = default;
};

}  // namespace nyro_depend
