#include "game/random.h"

namespace {

// splitmix64: small, fast, and every seed gives a well-mixed sequence.
struct {
  uint64_t state;  // advanced by a fixed odd step on every draw
} random;

}  // namespace

void SeedRandom(uint32_t seed) { random.state = seed; }

double NextRandom() {
  uint64_t z = (random.state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // The top 53 bits fill a double's mantissa exactly: never 1.0.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}
