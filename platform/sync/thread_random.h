#pragma once
// One random generator per thread, seeded once from the system's entropy.
// Tests replace the source of the calling thread.
#include <cstdint>
#include <functional>

namespace platform {

// A uniformly distributed 32-bit value.
std::uint32_t ThreadRandom32();
// A uniformly distributed value in [0, bound); 0 when bound is 0.
std::uint64_t ThreadRandomBelow(std::uint64_t bound);

// Replaces the generator of the calling thread (an empty function restores
// the seeded one). The source yields uniformly distributed 64-bit values.
void SetThreadRandomSourceForTest(std::function<std::uint64_t()> source);

}  // namespace platform
