/*
 * Keeps one thread_local generator per thread, a 64-bit Mersenne Twister seeded once from
 * std::random_device, which a test source set on that thread overrides until it is cleared.
 */
#include "platform/sync/thread_random.h"

#include <random>

namespace platform {
namespace {

struct ThreadGenerator {
  std::mt19937_64 engine{std::random_device{}()};
  std::function<std::uint64_t()> injected;

  std::uint64_t Next() { return injected ? injected() : engine(); }
};

ThreadGenerator& Generator() {
  thread_local ThreadGenerator gen;
  return gen;
}

}  // namespace

std::uint32_t ThreadRandom32() { return static_cast<std::uint32_t>(Generator().Next() >> 32); }

std::uint64_t ThreadRandomBelow(std::uint64_t bound) {
  if (bound == 0) return 0;
  // Rejection sampling keeps the distribution uniform for any bound.
  const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % bound);
  for (;;) {
    std::uint64_t v = Generator().Next();
    if (v < limit) return v % bound;
  }
}

void SetThreadRandomSourceForTest(std::function<std::uint64_t()> source) {
  Generator().injected = std::move(source);
}

}  // namespace platform
