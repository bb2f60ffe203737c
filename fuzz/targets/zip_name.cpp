// Entry-name safety of the engine archive, against a model of Windows' naming
// rules (windows_names.h). The input is UTF-16 (two bytes a unit). A name the
// model finds unsafe (it leaves the folder, reaches a device or a stream, or
// Windows would shorten it) is refused; a name of plain components is taken.
#include "engine/engine_archive.h"
#include "support.h"
#include "windows_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring name;
  for (size_t i = 0; i + 1 < size; i += 2)
    name += wchar_t(data[i] | data[i + 1] << 8);
  const bool accepted = IsSafeEntryName(name);
  const fuzz::NameVerdict verdict = fuzz::JudgeEntryName(name);
  if (verdict == fuzz::NameVerdict::kUnsafe)
    FUZZ_CHECK(!accepted);
  if (verdict == fuzz::NameVerdict::kPlain)
    FUZZ_CHECK(accepted);
  return 0;
}
