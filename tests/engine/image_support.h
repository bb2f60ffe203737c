#pragma once
// Helpers for tests that read images: fixture paths and GDI+ measurements.
// GDI+ is started for the whole test run (gdiplus_environment.cpp).

#include <cstdint>
#include <string>

// A file of tests/data, as a Windows path.
std::wstring TestData(const std::wstring& name);
// A reproducer of a fuzz target, fuzz/regressions/TARGET/NAME, as a Windows path.
std::wstring FuzzRegression(const std::wstring& target, const std::wstring& name);
// A shared portrait (beside the clone, in shared/fixtures/portraits).
std::wstring Portrait(const std::wstring& name);

struct ImageSize {
  unsigned width = 0;
  unsigned height = 0;
};
// {0, 0} when GDI+ cannot read the file.
ImageSize ReadImageSize(const std::wstring& path);

// Mean absolute difference per channel over a grid of samples of two images
// of the same size (0 to 255); -1 when they cannot be compared.
double MeanPixelDifference(const std::wstring& a, const std::wstring& b);

// A JPEG of the given size filled with a gradient, written through GDI+.
bool WriteGradientJpeg(const std::wstring& path, unsigned width, unsigned height);
