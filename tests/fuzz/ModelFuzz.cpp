// A binary model (.vtlm): helicopters, the missile, placed objects.
#include <exception>

#include "FuzzTarget.h"
#include "core/Math.h"
#include "os/Path.h"
#include "res/VTLMFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = Fuzz::scratch().write("model.vtlm", Fuzz::bytes(data, size));
    OS::Path path(file.c_str());
    try {
        Res::VTLMFile model(&path);
        // When the loader accepts the bytes, the box of each mesh is computed as well, so that
        // code also meets values from the input. An exception from either step ends the input
        // normally.
        for (Res::VTLMMesh* mesh : model.meshes) {
            Math::Vector lo, hi;
            mesh->GetAABB(lo, hi);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
