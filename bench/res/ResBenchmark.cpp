// Loading speed of the asset formats: a large PNG beside libpng's own
// simplified reader, compiling a big OBJ model through a .vtlmprep
// description, and reading the same model in its binary form.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "os/Path.h"
#include "res/Image.h"
#include "res/VTLMFile.h"
#include "res/VTLMXMLFile.h"
#include "support/PngWriter.h"
#include "support/TempDir.h"

namespace {

const unsigned pictureSide = 2048;
const unsigned gridSide = 317; // 316 x 316 quads: 199,712 triangles

struct Files {
    TestSupport::TempDir temp;
    // Initialised from temp, so temp has to stay declared above it: members are built in
    // declaration order.
    const std::string dir = temp.path();
    std::string png;
    std::string prep;
    std::string vtlm;
    unsigned triangles = 0;

    Files()
    {
        makePicture();
        makeModel();
    }

    void makePicture()
    {
        // Smooth gradients with some noise: compresses like a real texture.
        TestSupport::PngPicture p;
        p.width = p.height = pictureSide;
        // Type 6 is PNG's RGBA, which is why samples holds four bytes for each pixel.
        p.colourType = 6;
        p.samples.resize(std::size_t(pictureSide) * pictureSide * 4);
        // The fixed seed gives the same noise, and so the same picture, on every run.
        std::mt19937 random(7);
        std::size_t i = 0;
        for (unsigned y = 0; y < pictureSide; ++y)
            for (unsigned x = 0; x < pictureSide; ++x) {
                // The gradient climbs one step every 8 pixels and the noise adds 0 to 7. Near the
                // right edge the sum passes 255 and wraps: x = 2047 gives 255 + 7 = 262, stored as
                // 6.
                p.samples[i++] = (x / 8 + random() % 8) & 255;
                p.samples[i++] = (y / 8 + random() % 8) & 255;
                p.samples[i++] = ((x + y) / 16) & 255;
                // Alpha stays between 252 and 255, so the fourth channel also varies a little.
                p.samples[i++] = 255 - (random() % 4);
            }
        png = temp.write("picture.png", TestSupport::encodePng(p));
    }

    void makeModel()
    {
        std::ofstream mtl(dir + "/grid.mtl");
        mtl << "newmtl ground\nKd 0.5 0.5 0.5\nNs 10\nmap_Kd ground.png\n";
        // Closed here so the material is on disk before the model that names it is compiled.
        mtl.close();

        std::ofstream obj(dir + "/grid.obj");
        obj << "mtllib grid.mtl\no grid\n";
        char line[128];
        for (unsigned z = 0; z < gridSide; ++z)
            for (unsigned x = 0; x < gridSide; ++x) {
                // Dividing by gridSide - 1 makes the texture coordinates run from 0 to exactly 1
                // across the grid. Heights repeat in steps of 0.1 from 0 to 1.
                std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\nvt %.5f %.5f\n", x * 0.5, 0.1 * ((x * 7 + z * 3) % 11),
                              z * 0.5, double(x) / (gridSide - 1), double(z) / (gridSide - 1));
                obj << line;
            }
        obj << "vn 0 1 0\nvn 0.1 0.99 0\n";
        // Four groups of bands, so the model has several triangle groups.
        const unsigned bands = 4;
        for (unsigned band = 0; band < bands; ++band) {
            obj << "g band" << band << "\nusemtl ground\n";
            // Multiplying before dividing makes each band start where the previous one ended, so
            // no row is lost or doubled. With 316 rows and 4 bands, band 1 covers rows 79 to 157.
            for (unsigned z = band * (gridSide - 1) / bands; z < (band + 1) * (gridSide - 1) / bands; ++z)
                for (unsigned x = 0; x + 1 < gridSide; ++x) {
                    // OBJ counts vertices from 1 and they were written row by row. For x = 0, z =
                    // 0 the corners are a = 1, b = 2, c = 319 and d = 318, which goes round the
                    // quad without crossing it.
                    const unsigned a = z * gridSide + x + 1, b = a + 1, c = a + gridSide + 1, d = a + gridSide;
                    // Alternates between the two normals like a chessboard, so neighbouring quads
                    // do not share the same vertex and normal pairs.
                    const unsigned n = 1 + (x + z) % 2;
                    std::snprintf(line, sizeof line, "f %u/%u/%u %u/%u/%u %u/%u/%u %u/%u/%u\n", a, a, n, b, b, n, c, c,
                                  n, d, d, n);
                    obj << line;
                    triangles += 2;
                }
        }
        // Flushes the faces; the compile below reads this file back.
        obj.close();

        prep = dir + "/grid.vtlmprep";
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the model is built from it.
        std::ofstream(prep) << "<?xml version=\"1.0\"?>\n<vtlmprep version=\"2\"><mesh src=\"grid.obj\" /></vtlmprep>\n";

        vtlm = dir + "/grid.vtlm";
        OS::Path prepPath(prep.c_str());
        OS::Path vtlmPath(vtlm.c_str());
        Res::VTLMXMLFile model(&prepPath);
        // Compiled once here so that BM_ReadBinaryModel has the same model to read in binary form.
        model.WriteToFile(&vtlmPath);
    }
};

Files& files()
{
    // Built on the first call and shared by the benchmarks after that. Callers fetch their path
    // before the timing loop, which keeps the generating out of the figures.
    static Files f;
    return f;
}

void BM_ImageLoad(benchmark::State& state)
{
    const std::string& path = files().png;
    for (auto _ : state) {
        Res::Image image(path.c_str());
        benchmark::DoNotOptimize(image.data);
    }
    // Counts decoded pixels, 2048 x 2048 x 4 = 16,777,216 bytes an iteration, not the compressed
    // file size.
    state.SetBytesProcessed(state.iterations() * std::int64_t(pictureSide) * pictureSide * 4);
}
BENCHMARK(BM_ImageLoad)->Unit(benchmark::kMillisecond);

// libpng's simplified API into the same bottom-up RGBA layout.
void BM_LibpngSimplifiedLoad(benchmark::State& state)
{
    const std::string& path = files().png;
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) {
            state.SkipWithError("begin_read failed");
            break;
        }
        // Has to be set between the two read calls: the size and stride macros below compute from
        // it.
        image.format = PNG_FORMAT_RGBA;
        std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
        // A negative stride makes libpng put the top row last in the buffer. Here it is -8192,
        // from 2048 pixels of 4 bytes.
        const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
        if (!png_image_finish_read(&image, nullptr, buffer.data(), stride, nullptr)) {
            state.SkipWithError("finish_read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(pictureSide) * pictureSide * 4);
}
BENCHMARK(BM_LibpngSimplifiedLoad)->Unit(benchmark::kMillisecond);

// The texture path halves large pictures and builds mipmaps this way.
void BM_ImageHalve(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the picture is then decoded only once.
    static Res::Image image(files().png.c_str());
    for (auto _ : state) {
        Res::Image* half = image.CreateSmallerVersion(1);
        benchmark::DoNotOptimize(half->data);
        // The caller owns the smaller image, so its release is part of the measured time.
        delete half;
    }
    // Measured in bytes of the source picture, not of the smaller result.
    state.SetBytesProcessed(state.iterations() * std::int64_t(pictureSide) * pictureSide * 4);
}
BENCHMARK(BM_ImageHalve)->Unit(benchmark::kMillisecond);

void BM_CompileObjModel(benchmark::State& state)
{
    OS::Path path(files().prep.c_str());
    for (auto _ : state) {
        Res::VTLMXMLFile model(&path);
        benchmark::DoNotOptimize(model.meshes.data());
    }
    // kIsRate divides the total by the elapsed time: 10 iterations in one second would show
    // 1,997,120.
    state.counters["triangles/s"] =
        benchmark::Counter(double(files().triangles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileObjModel)->Unit(benchmark::kMillisecond);

void BM_ReadBinaryModel(benchmark::State& state)
{
    OS::Path path(files().vtlm.c_str());
    for (auto _ : state) {
        Res::VTLMFile model(&path);
        benchmark::DoNotOptimize(model.meshes.data());
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(files().triangles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadBinaryModel)->Unit(benchmark::kMillisecond);

} // namespace
