#include "engine/units.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

constexpr float kMmPerInch = 25.4f;
constexpr double kMinDpi = 0.000001;
constexpr double kSmallestLimit = 0.000001;
constexpr std::uint64_t kKbPerMb = 1024;
constexpr size_t kLimitChars = 5;

// `units` / 10^decimals written with exactly that many decimals.
std::wstring Decimals(std::uint64_t units, int decimals) {
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  std::wstring text = std::to_wstring(units / scale);
  if (decimals > 0) {
    std::wstring fraction = std::to_wstring(units % scale);
    text += L'.' + std::wstring(static_cast<size_t>(decimals) - fraction.size(), L'0') + fraction;
  }
  return text;
}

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

std::uint64_t LimitKbOf(double value, bool megabytes) {
  if (!std::isfinite(value) || value <= kSmallestLimit)
    return 0;
  // A decimal whose KB are whole is exact in binary, so the product is too.
  const double kb = std::floor(megabytes ? value * static_cast<double>(kKbPerMb) : value);
  if (kb > static_cast<double>(kMaxLimitKb))
    return 0;
  return static_cast<std::uint64_t>(kb);
}

std::wstring LimitText(std::uint64_t kb, bool megabytes) {
  if (!megabytes)
    return std::to_wstring(kb);
  // Candidates with 0 to 3 decimals, each the smallest of its kind not below
  // kb / 1024: the first that reads back as kb, else the most precise that fits.
  std::wstring above = std::to_wstring((kb + kKbPerMb - 1) / kKbPerMb);
  std::uint64_t aboveUnits = 0, aboveScale = 0;
  std::uint64_t scale = 1;
  for (int decimals = 0; decimals <= 3; ++decimals, scale *= 10) {
    if (kb > (UINT64_MAX - kKbPerMb) / scale)
      break;
    const std::uint64_t units = (kb * scale + kKbPerMb - 1) / kKbPerMb;
    const std::wstring text = Decimals(units, decimals);
    if (text.size() > kLimitChars)
      break;
    if (units * kKbPerMb / scale == kb)
      return text;
    // Fewer than six digits each: the cross products fit.
    if (aboveScale == 0 || units * aboveScale < aboveUnits * scale) {
      above = text;
      aboveUnits = units;
      aboveScale = scale;
    }
  }
  return above;
}
