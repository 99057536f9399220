// Writes the seeds a seed list names into a corpus directory for libFuzzer, one
// file each (scripts/fuzz runs it before every fuzz run).
//   fuzz_corpus <seed list> <corpus directory>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "FuzzSeeds.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seed list> <corpus directory>\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<Fuzz::Seed> seeds = Fuzz::seedsOf(argv[1]);
        std::filesystem::create_directories(argv[2]);
        unsigned n = 0;
        for (const Fuzz::Seed& seed : seeds) {
            const std::filesystem::path out = std::filesystem::path(argv[2]) / ("seed-" + std::to_string(n++));
            std::ofstream(out, std::ios::binary) << seed.bytes;
        }
        std::printf("%u seeds in %s\n", n, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
