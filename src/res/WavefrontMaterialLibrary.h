// Reader of the Wavefront MTL material libraries our OBJ files name: the
// colours, dissolve, shininess and diffuse texture of each material.
#pragma once

#include <map>
#include <string>

namespace Res {

class WavefrontMaterialLibrary {
public:
    struct Material {
        float Kd[3] = {0, 0, 0};
        float Ka[3] = {0, 0, 0};
        float Ks[3] = {0, 0, 0};
        float Ke[3] = {0, 0, 0};
        float d = 1;
        float Ns = 0;
        std::string map_Kd;
    };

    // Throws std::invalid_argument when the file does not open.
    explicit WavefrontMaterialLibrary(const char* fileName);

    // The material of that name, or null when the library has none.
    Material* GetMaterial(const char* name);

    std::map<std::string, Material> materials;
};

} // namespace Res
