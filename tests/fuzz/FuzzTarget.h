// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput:
// it hands one input of untrusted bytes to the code under test the way the
// game would, and returns 0. A clean Error (or any std::exception) is a sound
// answer to bad bytes; a crash, a sanitizer report, a hang or running out of
// memory is a fault. In the clang fuzz build libFuzzer drives the target; in
// the GCC builds FuzzReplay.cpp runs the seeds through it as a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace Fuzz {

inline std::string bytes(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A scratch directory for targets whose code reads files; it lives as long
// as the process, and each input overwrites the files of the one before.
inline const TestSupport::TempDir& scratch()
{
    static const TestSupport::TempDir dir;
    return dir;
}

// An input that carries several files: the first file's bytes, then for each
// further file a line "=== <name>" and its bytes, each section after the
// first starting on a line of its own. Names are kept to a plain file name.
struct Section {
    std::string name;
    std::string bytes;
};

inline bool plainName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-'))
            return false;
    return true;
}

inline std::vector<Section> sections(const std::string& input)
{
    static const std::string marker = "\n=== ";
    std::vector<Section> out;
    std::size_t at = input.find(marker);
    out.push_back(Section{"", input.substr(0, at)});
    while (at != std::string::npos) {
        const std::size_t nameStart = at + marker.size();
        const std::size_t nameEnd = input.find('\n', nameStart);
        if (nameEnd == std::string::npos)
            break;
        const std::size_t next = input.find(marker, nameEnd);
        Section s{input.substr(nameStart, nameEnd - nameStart),
                  input.substr(nameEnd + 1, next == std::string::npos ? std::string::npos : next - nameEnd - 1)};
        if (plainName(s.name))
            out.push_back(std::move(s));
        at = next;
    }
    return out;
}

} // namespace Fuzz
