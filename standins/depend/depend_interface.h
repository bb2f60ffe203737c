#pragma once
// The loader's interfaces as the program declares them (slot order and
// calling convention are the contract; neither has a virtual destructor).

#include <windows.h>

namespace nyro_depend {

class INyroDependObserver {
 public:
  virtual void __stdcall Reset() = 0;
  virtual void __stdcall OnProgress(const wchar_t* component, double percent) = 0;
  virtual void __stdcall OnStateChanged(const wchar_t* component, int state) = 0;
  virtual void __stdcall OnReserved3() = 0;
  virtual void __stdcall OnReserved4() = 0;
  virtual void __stdcall OnReserved5() = 0;

 protected:
  ~INyroDependObserver() = default;
};

class INyroDepend {
 public:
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

// {5B0E2C71-94AD-4F36-8C1E-7A2D90B3F4E8}
inline constexpr GUID kIid = {
    0x5b0e2c71, 0x94ad, 0x4f36, {0x8c, 0x1e, 0x7a, 0x2d, 0x90, 0xb3, 0xf4, 0xe8}};

enum State : int { kInstalled = 1, kFailed = 2, kFailedAfterInstall = 3 };

// The one loader object of the library.
INyroDepend* TheLoader();

}  // namespace nyro_depend
