// A table of interface texts (strings.<language> in the resources).
#include <exception>
#include <sstream>

#include "FuzzTarget.h"
#include "os/Localisator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(Fuzz::bytes(data, size));
    try {
        OS::Localisator table(in);
        // The results are dropped; the lookups only run the search over whatever table the input
        // produced, once with an empty first argument. No scratch file is needed here.
        table.getString(L"Back", L"menu");
        table.getString(L"Pause", L"pause_menu");
        table.getString(L"", L"default");
    } catch (const std::exception&) {
    }
    return 0;
}
