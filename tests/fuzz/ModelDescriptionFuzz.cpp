// An XML model description (.vtlmprep) with the OBJ and MTL files it names,
// as the game compiles it when a package ships one instead of a binary model.
// The input is sections (Fuzz::sections): the description, then its files.
#include <cstdio>
#include <exception>

#include "FuzzTarget.h"
#include "os/Path.h"
#include "res/VTLMXMLFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<Fuzz::Section> parts = Fuzz::sections(Fuzz::bytes(data, size));
    const std::string description = Fuzz::scratch().write("model.vtlmprep", parts[0].bytes);
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i].name != "model.vtlmprep")
            Fuzz::scratch().write(parts[i].name, parts[i].bytes);
    OS::Path path(description.c_str());
    try {
        Res::VTLMXMLFile model(&path);
    } catch (const std::exception&) {
    }
    // The next input must not find this one's files.
    for (std::size_t i = 1; i < parts.size(); ++i)
        std::remove(Fuzz::scratch().file(parts[i].name).c_str());
    return 0;
}
