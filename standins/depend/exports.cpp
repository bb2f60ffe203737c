// The exports through which the program asks for the loader's interface.
// The library nyro_depend.dll has "DllQueryInterface"; variants built from
// the same file for the program's tests (DEPEND_VARIANT) export none, a
// "DllQueryInterface" that gives nothing beside a working "GetInterface", or
// only "GetInterface", giving the interface or nothing.
#include "depend_interface.h"

#define DEPEND_EXPORT extern "C" __declspec(dllexport)

namespace {

[[maybe_unused]] void* Query(const GUID* iid) {
  return iid && IsEqualGUID(*iid, nyro_depend::INyroDepend::kIid) ? nyro_depend::TheLoader() : nullptr;
}

}  // namespace

#if DEPEND_VARIANT == 0  // the loader itself
DEPEND_EXPORT void* __stdcall DllQueryInterface(const GUID* iid) {
  return Query(iid);
}
#elif DEPEND_VARIANT == 2  // a query that gives nothing, and a working fallback
DEPEND_EXPORT void* __stdcall DllQueryInterface(const GUID*) {
  return nullptr;
}
DEPEND_EXPORT int __stdcall GetInterface(const GUID* iid, void** out) {
  *out = Query(iid);
  return *out ? 0 : 1;
}
#elif DEPEND_VARIANT == 3  // only the fallback
DEPEND_EXPORT int __stdcall GetInterface(const GUID* iid, void** out) {
  *out = Query(iid);
  return *out ? 0 : 1;
}
#elif DEPEND_VARIANT == 4  // a fallback that gives nothing
DEPEND_EXPORT int __stdcall GetInterface(const GUID*, void** out) {
  *out = nullptr;
  return 0;
}
#endif                     // 1: no export at all
