// Times the engines' networks as the engines run them (their allocator, one
// network loaded once per process), for scripts/bench-networks.sh:
//   network_bench MODELS_DIR RUNS [--sse2] [--threads N]
// prints one line per network: its name, the first run's time, then RUNS
// warm runs' times, in milliseconds. The input is fixed noise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/network.h"
#include "imaging/parallel.h"
#include "imaging/tensor_ops.h"

namespace {

struct Model {
  const char* name;
  const char* file;
  std::vector<std::string> outputs;
};

const Model kModels[] = {
    {"selfie", "selfie.json", {"activation_10"}},
    {"blazeface", "blazeface-front.json", {"Identity", "Identity_1", "Identity_2", "Identity_3"}},
};

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: network_bench MODELS_DIR RUNS [--sse2] [--threads N]\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::u8path(argv[1]);
  const int runs = std::atoi(argv[2]);
  int threads = 1;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--sse2"))
      imaging::UseSse2Only(true);
    else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
      threads = std::atoi(argv[++i]);
  }
  imaging::SetWorkers(threads - 1);
  try {
    for (const Model& m : kModels) {
      const imaging::Network net = imaging::Network::Load(dir / m.file);
      imaging::Tensor input(net.InputShape());
      unsigned seed = 1;
      for (float& v : input.data) {
        seed = seed * 1664525u + 1013904223u;
        v = float(seed >> 8) / float(1 << 24);
      }
      std::printf("%s", m.name);
      for (int run = 0; run <= runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<imaging::Tensor> out = net.Run(input, m.outputs);
        std::printf(" %.3f", Milliseconds(std::chrono::steady_clock::now() - start));
      }
      std::printf("\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "network_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
