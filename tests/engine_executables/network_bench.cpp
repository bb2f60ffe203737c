// Times the engines' networks as the engines run them (their allocator, one
// network loaded once per process), for scripts/bench-networks.sh:
//   network_bench MODELS_DIR RUNS [--sse2] [--threads N] [--warmup N]
//                 [--input DIR] [--output DIR]
// prints one line per network: its name, the first run's time, then RUNS
// runs' times after WARMUP more untimed runs, in milliseconds. The input is
// DIR/<network>.f32 (the input tensor's floats) when given, else fixed noise;
// with --output each network's outputs, one after another, go to
// DIR/<network>.f32.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <fstream>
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

void FillInput(imaging::Tensor& input, const std::filesystem::path& dir, const char* name) {
  if (dir.empty()) {
    unsigned seed = 1;
    for (float& v : input.data) {
      seed = seed * 1664525u + 1013904223u;
      v = float(seed >> 8) / float(1 << 24);
    }
    return;
  }
  const std::filesystem::path file = dir / (std::string(name) + ".f32");
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(input.data.data()),
          std::streamsize(input.data.size() * sizeof(float)));
  if (!in || in.peek() != EOF)
    throw std::runtime_error(file.u8string() + ": not the input tensor's size");
}

void WriteOutputs(const std::vector<imaging::Tensor>& out, const std::filesystem::path& dir,
                  const char* name) {
  std::ofstream file(dir / (std::string(name) + ".f32"), std::ios::binary);
  for (const imaging::Tensor& t : out)
    file.write(reinterpret_cast<const char*>(t.data.data()),
               std::streamsize(t.data.size() * sizeof(float)));
  if (!file)
    throw std::runtime_error(std::string("cannot write the outputs of ") + name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: network_bench MODELS_DIR RUNS [--sse2] [--threads N] [--warmup N]"
                 " [--input DIR] [--output DIR]\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::u8path(argv[1]);
  const int runs = std::atoi(argv[2]);
  int threads = 1;
  int warmup = 0;
  std::filesystem::path inputs, outputs;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--sse2"))
      imaging::UseSse2Only(true);
    else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
      threads = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--warmup") && i + 1 < argc)
      warmup = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--input") && i + 1 < argc)
      inputs = std::filesystem::u8path(argv[++i]);
    else if (!std::strcmp(argv[i], "--output") && i + 1 < argc)
      outputs = std::filesystem::u8path(argv[++i]);
  }
  imaging::SetWorkers(threads - 1);
  try {
    for (const Model& m : kModels) {
      const imaging::Network net = imaging::Network::Load(dir / m.file);
      imaging::Tensor input(net.InputShape());
      FillInput(input, inputs, m.name);
      std::printf("%s", m.name);
      for (int run = 0; run <= runs + warmup; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<imaging::Tensor> out = net.Run(input, m.outputs);
        if (run == 0 || run > warmup)
          std::printf(" %.3f", Milliseconds(std::chrono::steady_clock::now() - start));
        if (run == 0 && !outputs.empty())
          WriteOutputs(out, outputs, m.name);
      }
      std::printf("\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "network_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
