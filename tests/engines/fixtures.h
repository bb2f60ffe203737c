#pragma once
// Paths of the engine fixtures (tests/data/engines, made by scripts/make-engine-fixtures.py
// and scripts/make-model-references.sh) and of the portraits (tests/data/portraits
// and the shared ones).
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path TestData() {
  const char* root = std::getenv("LUMIDOR_TEST_DATA");
  return std::filesystem::path(root ? root : ".");
}

inline std::filesystem::path Fixture(const std::string& name) {
  return TestData() / "engines" / name;
}

inline std::filesystem::path Portrait(const std::string& name) {
  return TestData() / "portraits" / name;
}

// A shared portrait (beside the clone, in shared/fixtures/portraits).
inline std::filesystem::path SharedPortrait(const std::string& name) {
  return std::filesystem::path(SHARED_PORTRAITS) / name;
}
