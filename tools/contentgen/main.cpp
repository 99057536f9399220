// contentgen: the build's painter and modeller of the game's content.
//   contentgen picture <kind> <out.png>
//   contentgen sky <preset> <out-dir>
//   contentgen terrain <preset> <height.png> <terrain.png>
//   contentgen model <name> <out-dir>
//   contentgen preview <model> <out.png> [yaw pitch]
#include "Models.h"
#include "Pictures.h"
#include "Preview.h"
#include "Sky.h"
#include "Terrain.h"


#include <cstdio>
#include <exception>
#include <string>

using namespace ContentGen;

// Returns 2 so that main can pass it straight on as the exit status, distinct from the 1 of an
// exception. The picture and model names are asked for at run time, so new ones appear here
// without an edit.
static int usage()
{
    std::fprintf(stderr, "usage: contentgen picture <kind> <out.png> | sky <preset> <dir> | "
                         "terrain <preset> <height.png> <terrain.png> | model <name> <dir>\n");
    std::fprintf(stderr, "pictures:");
    for (auto& k : pictureKinds())
        std::fprintf(stderr, " %s", k.c_str());
    std::fprintf(stderr, "\nmodels:");
    for (auto& k : modelNames())
        std::fprintf(stderr, " %s", k.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

int main(int argc, char** argv)
{
    try {
        // With no arguments argv[1] is null, which std::string must not be built from; the empty
        // command matches no branch and ends in usage().
        std::string cmd = argc > 1 ? argv[1] : "";
        // Stays false on a wrong argument count too: "terrain greenvale h.png" gives argc 4, not
        // 5, and so prints the usage.
        bool known = false;
        if (cmd == "picture" && argc == 4)
            known = makePicture(argv[2], argv[3]);
        else if (cmd == "sky" && argc == 4)
            known = makeSky(argv[2], argv[3]);
        else if (cmd == "terrain" && argc == 5)
            known = makeTerrain(argv[2], argv[3], argv[4]);
        else if (cmd == "model" && argc == 4)
            known = makeModel(argv[2], argv[3]);
        else if (cmd == "preview" && (argc == 4 || argc == 6)) {
            // Yaw and pitch come together or not at all, as argc 5 matches no branch. std::stof
            // throws on text that is not a number, which ends in the handler below with status 1.
            previewModel(argv[2], argv[3], argc == 6 ? std::stof(argv[4]) : 30.0f, argc == 6 ? std::stof(argv[5]) : 20.0f);
            known = true;
        }
        return known ? 0 : usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "contentgen: %s\n", e.what());
        return 1;
    }
}
