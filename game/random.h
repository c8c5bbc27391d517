#pragma once
// The program's one random source.

#include <cstdint>

/// Starts the sequence afresh from `seed`.
void SeedRandom(uint32_t seed);
/// The next number of the sequence, uniform in [0, 1).
double NextRandom();
