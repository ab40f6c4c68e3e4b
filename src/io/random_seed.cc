#include "io/random_seed.h"

#include <time.h>

#include <cstdint>

#if defined(__linux__)
#include <sys/random.h>
#endif

uint64_t random_seed() {
  uint64_t seed = 0;
#if defined(__linux__)
  // Eight bytes come whole or not at all from a call that does not block:
  // GRND_NONBLOCK fails rather than wait on a pool not yet ready at boot.
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
    return seed;
  }
#endif
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int here = 0;
  seed = static_cast<uint64_t>(now.tv_sec) * 1000000007u + static_cast<uint64_t>(now.tv_nsec);
  seed ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&here)) << 16;
  seed ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&random_seed));
  return seed;
}
