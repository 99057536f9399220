// What the helicopter and map indexes share: the descriptions of the
// packages below one content directory, keyed by identifier. Descriptions
// that a later reading replaced are kept alive, since whoever took a
// pointer to one (a helicopter, a world, the start screen) may still use it.
#pragma once

#include "os/Path.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Game {

template <class Map>
struct PackageIndex {
    using Description = std::remove_pointer_t<typename Map::mapped_type>;

    Map byId;
    bool read = false;
    std::vector<Description*> retired;
    // Where the content directories are looked for; null for the start path.
    std::unique_ptr<OS::Path> start;

    const OS::Path& startPath() const { return start ? *start : *OS::Path::GetStartPath(); }

    // Forgets what was read; the next reading looks below `where`.
    void restartBelow(const OS::Path& where)
    {
        auto path = std::make_unique<OS::Path>(where);
        for (auto& entry : byId)
            retired.push_back(entry.second);
        byId.clear();
        read = false;
        start = std::move(path);
    }

    // Enters a description made by `make` from the data.xml of every entry
    // of `dir` that has one; a later package with an id already present
    // replaces the earlier. `make` may take over the path it is handed.
    // Whatever `make` throws ends the reading with the index still unread.
    template <class Make>
    void readPackages(OS::Path* dir, Make make)
    {
        OS::PathIterator it(dir, false);
        while (OS::Path* entry = it.GetNextPath()) {
            std::unique_ptr<OS::Path> file(entry->RelativePath("data.xml"));
            if (!file->Exists())
                continue;
            Description* d = make(file);
            auto [pos, inserted] = byId.emplace(d->id, d);
            if (!inserted) {
                retired.push_back(pos->second);
                pos->second = d;
            }
        }
        read = true;
    }

    Description* lookup(const std::string& id) const
    {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
};

} // namespace Game
