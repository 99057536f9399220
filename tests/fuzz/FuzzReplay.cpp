// The GCC builds' main for a fuzz target: runs every seed its seed list names
// through the target once, so that the target keeps compiling with the code
// it drives and the shipped content and fixtures keep loading soundly (the
// sanitizer build catches what they must not do).
//   fuzz_<name> <seed list> [more inputs...]
#include <cstdio>
#include <exception>
#include <string>

#include "FuzzSeeds.h"
#include "FuzzTarget.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed list> [input files...]\n", argv[0]);
        return 2;
    }
    try {
        std::vector<Fuzz::Seed> seeds = Fuzz::seedsOf(argv[1]);
        for (int i = 2; i < argc; ++i)
            seeds.push_back(Fuzz::Seed{argv[i], Fuzz::readWhole(argv[i])});
        if (seeds.empty()) {
            std::fprintf(stderr, "%s: no seeds found for %s\n", argv[0], argv[1]);
            return 1;
        }
        for (const Fuzz::Seed& seed : seeds)
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.bytes.data()), seed.bytes.size());
        std::printf("%zu seeds ran cleanly\n", seeds.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
