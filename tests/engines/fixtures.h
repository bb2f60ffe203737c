#pragma once
// Paths of the engine fixtures (tests/data/engines, made by scripts/make-engine-fixtures.py).
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path Fixture(const std::string& name) {
  const char* root = std::getenv("LUMIDOR_TEST_DATA");
  return std::filesystem::path(root ? root : ".") / "engines" / name;
}
