// The preferences file, which any program of the user may have written.
#include <exception>

#include "FuzzTarget.h"
#include "os/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::scratch().write("preferences", Fuzz::bytes(data, size));
    try {
        OS::UserDefaults defaults(Fuzz::scratch().path());
        // The keys the game reads at start-up, of every kind.
        for (const char* key : {"display_width", "display_height", "display_fullscreen", "player_name",
                                "server_address", "mouse_sensitivity", "language"}) {
            if (!defaults.HasValueForKey(key))
                continue;
            defaults.GetIntForKey(key);
            defaults.GetFloatForKey(key);
            defaults.GetBoolForKey(key);
            delete[] defaults.GetStringForKey(key);
            delete[] defaults.GetWStringForKey(key);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
