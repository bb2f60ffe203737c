#pragma once
// Argument texts of the engine executables. Every path goes through one
// quoting function; every other value is a number, a fixed word or a checked
// colour.

#include "engine/requests.h"

#include <cstdint>
#include <string>

std::wstring MatteArguments(const MatteRequest& request);
std::wstring CropArguments(const CropRequest& request);
std::wstring BackgroundArguments(const BackgroundRequest& request);
// The resize tool's run, then the inference engine's size pass.
std::wstring ResizeArguments(const ResizeRequest& request);
std::wstring SizePassArguments(uint64_t sizeLimitKb, const std::wstring& input,
                               const std::wstring& passFile);

// The converter names its output <stem><suffix>.<extension> in outputDir;
// "" for an unknown format.
std::wstring ConvertOutputPath(const ConvertRequest& request, const std::wstring& suffix);
std::wstring ConvertArguments(const ConvertRequest& request, const std::wstring& suffix);
