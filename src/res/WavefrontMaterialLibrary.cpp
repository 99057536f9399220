// MTL statements must start in the first column and be followed by one
// blank; everything the game does not take from a material is ignored.
#include "res/WavefrontMaterialLibrary.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "res/TextLines.h"

namespace Res {

namespace {

// A line shorter than the prefix differs at its terminating zero, where the comparison stops.
bool startsWith(const char* line, const char* prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

} // namespace

WavefrontMaterialLibrary::WavefrontMaterialLibrary(const char* fileName)
{
    TextLines lines;
    if (!lines.open(fileName))
        throw std::invalid_argument("Datei kann nicht geoeffnet werden");

    // The material being filled. Entries of a std::map stay where they are when others are added,
    // so the pointer survives later insertions.
    Material* current = nullptr;
    char line[TextLines::maxLine + 1];
    char token[TextLines::maxLine + 1];
    while (lines.next(line)) {
        if (startsWith(line, "newmtl ")) {
            // Cleared first, so that after a newmtl without a name the following statements are
            // dropped instead of changing the previous material.
            current = nullptr;
            if (std::sscanf(line, "newmtl %254s", token) == 1) {
                // A name defined twice starts again from the defaults; nothing of the first
                // definition remains.
                materials[token] = Material();
                current = &materials[token];
            }
            continue;
        }
        if (!current)
            continue;
        // The blank in each prefix keeps a short keyword from matching a longer one that begins
        // alike.
        if (startsWith(line, "d "))
            readNumbers(line + 2, &current->d, 1);
        else if (startsWith(line, "Ns "))
            readNumbers(line + 3, &current->Ns, 1);
        else if (startsWith(line, "Ka "))
            readNumbers(line + 3, current->Ka, 3);
        else if (startsWith(line, "Kd "))
            readNumbers(line + 3, current->Kd, 3);
        else if (startsWith(line, "Ks "))
            readNumbers(line + 3, current->Ks, 3);
        else if (startsWith(line, "Ke "))
            readNumbers(line + 3, current->Ke, 3);
        else if (startsWith(line, "map_Kd ")) {
            if (std::sscanf(line, "map_Kd %254s", token) == 1)
                current->map_Kd = token;
        }
    }
}

WavefrontMaterialLibrary::Material* WavefrontMaterialLibrary::GetMaterial(const char* name)
{
    // find adds no entry for an unknown name, as operator[] would. The result points into the map
    // and ends with the library, so callers copy what they need.
    auto it = materials.find(name);
    return it == materials.end() ? nullptr : &it->second;
}

} // namespace Res
