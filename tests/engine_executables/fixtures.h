#pragma once
// Paths of the engine fixtures (tests/data/engines, made by scripts/make-engine-fixtures.py
// and scripts/make-model-references.sh), of the crafted inputs kept with the fuzz
// targets' reproducers (fuzz/regressions) and of the shared portraits.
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

// A reproducer of a fuzz target: fuzz/regressions/TARGET/NAME.
inline std::filesystem::path FuzzRegression(const std::string& target, const std::string& name) {
  const char* root = std::getenv("LUMIDOR_FUZZ_REGRESSIONS");
  return std::filesystem::path(root ? root : ".") / target / name;
}

// A shared portrait (beside the clone, in shared/fixtures/portraits).
inline std::filesystem::path Portrait(const std::string& name) {
  return std::filesystem::path(LUMIDOR_PORTRAITS_DIR) / name;
}
