// The engines' model loader: a graph (the JSON text up to the input's first
// zero byte) and its weights (the bytes after it). Loading refuses with one
// line naming the model, or gives a network whose run on a zero input, asked
// for every output, holds no more memory at once than the loader's bound
// (512 MB of values, with room for the run's own bookkeeping), measured by the
// allocator's hooks.
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstring>

#include "image.h"
#include "network.h"
#include "support.h"

namespace {

constexpr size_t kMaxLiveBytes = (size_t(1) << 27) * sizeof(float) + (size_t(64) << 20);

std::atomic<size_t> peak{0};

void OnMalloc(const volatile void*, size_t) {
  const size_t now = __sanitizer_get_current_allocated_bytes();
  size_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void OnFree(const volatile void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int hooks = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  (void)hooks;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const std::string json(reinterpret_cast<const char*>(data), zero ? size_t(zero - data) : size);
  const std::vector<uint8_t> weights(zero ? zero + 1 : data + size, data + size);
  try {
    const imaging::Network net = imaging::Network::FromText("fuzz.json", json, weights);
    const imaging::Tensor input(net.InputShape());
    const size_t before = __sanitizer_get_current_allocated_bytes();
    peak = before;
    // Every output: a run computes only what the outputs asked for need.
    net.Run(input, net.Outputs());
    FUZZ_CHECK(peak - before <= kMaxLiveBytes);
  } catch (const imaging::Error& e) {
    const std::string message = e.what();
    FUZZ_CHECK(message.rfind("model fuzz.json: ", 0) == 0);
    FUZZ_CHECK(message.find('\n') == std::string::npos);
  }
  return 0;
}
