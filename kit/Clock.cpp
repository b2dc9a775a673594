// The millisecond counter and random numbers.
#include "KitInternal.h"
#include "MediaKit.h"

#include <random>
#include <time.h>

namespace kit {
namespace {

std::mt19937 generator;  // seeded when the kit starts

}  // namespace

void SeedRandom()
{
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    generator.seed(seed);
}

}  // namespace kit

// Milliseconds of a monotonic clock, kept to 32 bits: it wraps after about
// 49.7 days, and callers compare readings by unsigned difference.
std::uint32_t GetMillisecondCount(int)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint32_t(std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u);
}

int GetRandomUpTo(int max)
{
    if (max < 0)
        return -1;
    return std::uniform_int_distribution<int>(0, max)(kit::generator);
}
