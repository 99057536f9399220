// Tests of one executable run in parallel and would share one preference
// file: the first call points this process's store at a directory of its
// own, before anything reads a preference.
#pragma once

#include "os/UserDefaults.h"
#include "support/TempDir.h"

#include <cstdlib>

namespace MenuTest {

inline OS::UserDefaults* PrivatePreferences()
{
    static TestSupport::TempDir dir;
    static const bool pointed = [] { return setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1) == 0; }();
    (void)pointed;
    return OS::UserDefaults::StandardDefaults();
}

} // namespace MenuTest
