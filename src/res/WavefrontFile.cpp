// OBJ keywords count only in the first column; every statement the model
// compiler has no use for (comments, smoothing groups, lines, ...) is
// ignored, and so are face forms without all three indices.
#include "res/WavefrontFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/Diagnostic.h"
#include "core/Error.h"
#include "os/Path.h"
#include "res/TextLines.h"
#include "res/WavefrontMaterialLibrary.h"

namespace Res {

namespace {

Math::Vector readVector(const char* text, int count)
{
    float v[3] = {0, 0, 0};
    readNumbers(text, v, count);
    return Math::Vector(v[0], v[1], v[2], 1);
}

void copyColour(float* out, const float* rgb)
{
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
    out[3] = 1;
}

} // namespace

WavefrontFile::WavefrontFile(OS::Path* path)
{
    ScopedErrorPrefix context("Reading Wavefront File %s", path->CString());
    TextLines lines;
    if (!lines.open(path->CString()))
        throw VT_ERROR("Could not open file");

    std::unique_ptr<WavefrontMaterialLibrary> library;
    char line[TextLines::maxLine + 1];
    char token[TextLines::maxLine + 1];
    unsigned c[12];

    // A handful of notes tell the author what is wrong; a broken file must
    // not flood the log.
    unsigned notes = 0;
    const auto note = [&](const char* what) {
        if (notes < 10)
            PrintDiagnostic(std::string(path->CString()) + ", line " + std::to_string(lines.number()) + ": " + what +
                                ", ignored\n",
                            DiagnosticStream::Error);
        else if (notes == 10)
            PrintDiagnostic(std::string(path->CString()) + ": further notes left out\n", DiagnosticStream::Error);
        ++notes;
    };
    const auto addCorner = [&](int k) {
        positionIndices.push_back(c[3 * k]);
        texCoordIndices.push_back(c[3 * k + 1]);
        normalIndices.push_back(c[3 * k + 2]);
    };

    while (lines.next(line)) {
        // "v" takes a space after it, as the material keywords do; a tab
        // there does not make a position.
        if (line[0] == 'v' && line[1] == ' ') {
            positions.push_back(readVector(line + 1, 3));
        } else if (line[0] == 'v' && line[1] == 'n') {
            normals.push_back(readVector(line + 2, 3));
        } else if (line[0] == 'v' && line[1] == 't') {
            Math::Vector t = readVector(line + 2, 2);
            texCoords.push_back(t);
        } else if (line[0] == 'f') {
            int n = std::sscanf(line, "\nf %u/%u/%u %u/%u/%u %u/%u/%u %u/%u/%u", &c[0], &c[1], &c[2], &c[3],
                                &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11]);
            if (n == 9) {
                addCorner(0), addCorner(1), addCorner(2);
            } else if (n == 12) {
                addCorner(0), addCorner(1), addCorner(2);
                addCorner(0), addCorner(2), addCorner(3);
            }
            // Any other count: a face without all three indices per corner,
            // or one whose later corners are broken. It is left out whole so
            // that the three index lists stay one entry per corner.
        } else if (line[0] == 'o') {
            if (!objects.empty())
                objects.back().vertexCount = static_cast<unsigned>(positions.size()) - objects.back().firstVertex;
            Object o;
            o.firstVertex = objects.empty() ? 0 : static_cast<unsigned>(positions.size());
            objects.push_back(o);
        } else if (line[0] == 'g') {
            const unsigned triangles = static_cast<unsigned>(positionIndices.size() / 3);
            if (!groups.empty())
                groups.back().triangleCount = triangles - groups.back().firstTriangle;
            Group g;
            g.firstTriangle = groups.empty() ? 0 : triangles;
            groups.push_back(g);
        } else if (std::strncmp(line, "usemtl", 6) == 0) {
            if (std::sscanf(line, "usemtl %254s\n", token) != 1)
                continue;
            if (!library) {
                note("usemtl before any mtllib line");
                continue;
            }
            if (groups.empty()) {
                note("usemtl before any group");
                continue;
            }
            const WavefrontMaterialLibrary::Material* m = library->GetMaterial(token);
            if (!m) {
                note("usemtl names a material the library does not have");
                continue;
            }
            Group& g = groups.back();
            g.texture = m->map_Kd;
            g.shininess = m->Ns;
            copyColour(g.colour0, m->Kd);
            copyColour(g.colour1, m->Ka);
            copyColour(g.colour2, m->Ks);
            copyColour(g.colour3, m->Ke);
        } else if (std::strncmp(line, "mtllib", 6) == 0) {
            if (std::sscanf(line, "mtllib %254s\n", token) != 1)
                continue;
            library.reset();
            std::unique_ptr<OS::Path> resolved(path->RelativePath(token));
            library.reset(new WavefrontMaterialLibrary(resolved->CString()));
        }
    }

    library.reset();
    if (!groups.empty())
        groups.back().triangleCount =
            static_cast<unsigned>(positionIndices.size() / 3) - groups.back().firstTriangle;
    if (!objects.empty())
        objects.back().vertexCount = static_cast<unsigned>(positions.size()) - objects.back().firstVertex;
}

WavefrontFile::~WavefrontFile() = default;

} // namespace Res
