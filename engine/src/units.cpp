#include "engine/units.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

constexpr float kMmPerInch = 25.4f;
constexpr double kMinDpi = 0.000001;

}  // namespace

int PxToMm(int px, float dpi) {
  if (static_cast<double>(dpi) <= kMinDpi) {
    return 0;
  }
  return static_cast<int>(std::roundf(static_cast<float>(px) / dpi * kMmPerInch));
}

int MmToPx(int mm, float dpi) {
  if (static_cast<double>(dpi) <= kMinDpi) {
    return 0;
  }
  return static_cast<int>(std::roundf(static_cast<float>(mm) * dpi / kMmPerInch));
}

std::wstring FormatByteSize(std::uint64_t bytes) {
  static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB", L"TB", L"PB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024.0 && unit < 5) {
    ++unit;
    value *= 1.0 / 1024.0;
  }
  std::wostringstream out;
  out.imbue(std::locale::classic());
  double whole = 0.0;
  if (std::modf(value, &whole) < 0.01) {
    out << static_cast<std::int64_t>(std::round(value));
  } else {
    out << std::fixed << std::setprecision(value < 10.0 && unit > 0 ? 2 : 1) << value;
  }
  out << L' ' << kUnits[unit];
  return out.str();
}
