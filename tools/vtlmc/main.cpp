// vtlmc: compiles a .vtlmprep model description (with its OBJ and MTL
// files) into the binary .vtlm form the game loads fastest, and prints the
// structure of a .vtlm file.
//
// Texture names in the output stay relative to the description's directory,
// so the .vtlm belongs in a directory laid out like the one of its sources.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "os/Path.h"
#include "res/VTLMFile.h"
#include "res/VTLMXMLFile.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vtlmc compile <input.vtlmprep> <output.vtlm>\n"
                         "       vtlmc print <file.vtlm>\n");
    return 2;
}

void printColour(const char* name, const float* c)
{
    std::printf("      %s %g %g %g %g\n", name, c[0], c[1], c[2], c[3]);
}

void print(Res::VTLMFile& model)
{
    std::printf("model %s\n", model.path->CString());
    std::printf("meshes %zu\n", model.meshes.size());
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        Res::VTLMMesh* m = model.meshes[i];
        std::printf("  mesh %zu", i);
        if (m->parent)
            std::printf(" parent %u", model.GetIndexOfMesh(m->parent));
        else
            std::printf(" root");
        std::printf(" vertices %u%s\n", m->vertexCount, m->alpha ? " transparent" : "");
        const float* p = m->matrix.m;
        std::printf("    matrix %g %g %g / %g %g %g / %g %g %g / position %g %g %g\n", p[0], p[1], p[2], p[4], p[5],
                    p[6], p[8], p[9], p[10], p[12], p[13], p[14]);
        if (m->behaviour)
            std::printf("    behaviour %u speed %g axis %g %g %g\n", m->behaviour, m->speed, m->axis.x, m->axis.y,
                        m->axis.z);
        if (m->vertexCount) {
            Math::Vector lo, hi;
            m->GetAABB(lo, hi);
            std::printf("    bounds %g %g %g to %g %g %g\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
        }
        for (std::size_t g = 0; g < m->groups.size(); ++g) {
            const Res::VTLMMesh::Group& group = m->groups[g];
            std::unique_ptr<char[]> name(group.texture ? model.path->RelativeStringToPath(group.texture) : nullptr);
            std::printf("    group %zu triangles %u texture %s shininess %g\n", g, group.indexCount / 3,
                        name ? name.get() : "(none)", group.shininess);
            printColour("diffuse ", group.colour0);
            printColour("ambient ", group.colour1);
            printColour("specular", group.colour2);
            printColour("emissive", group.colour3);
        }
    }
    std::printf("convex parts %zu%s\n", model.collisions.size(), model.singleConvex ? " (single)" : "");
    for (std::size_t i = 0; i < model.collisions.size(); ++i)
        std::printf("  part %zu points %u\n", i, model.collisions[i].pointCount);
    std::printf("static triangles %u over %u vertices\n", model.treeIndexCount / 3, model.treeVertexCount);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    try {
        if (command == "compile" && argc == 4) {
            OS::Path input(argv[2]);
            OS::Path output(argv[3]);
            Res::VTLMXMLFile model(&input);
            model.WriteToFile(&output);
            return 0;
        }
        if (command == "print" && argc == 3) {
            OS::Path input(argv[2]);
            Res::VTLMFile model(&input);
            print(model);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vtlmc: %s\n", e.what());
        // No output is better than a stale or half-written one that a build
        // would take as up to date.
        if (command == "compile")
            std::remove(argv[3]);
        return 1;
    }
    return usage();
}
