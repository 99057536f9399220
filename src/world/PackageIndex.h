// What the helicopter and map indexes share: the descriptions of the
// packages below one content directory, keyed by identifier, read on first
// use or again below a new start. Descriptions that a later reading replaced
// are kept alive, since whoever took a pointer to one (a helicopter, a
// world, the start screen) may still use it.
#pragma once

#include "core/Error.h"
#include "os/Path.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Game {

// The folder below the start path that holds one kind of package, and the
// texts of a reading's errors. Those errors name the index's own source
// (__FILE__ and __LINE__ where it is defined), not this header.
struct PackageFolder {
    const char* name;         // e.g. "maps"
    const char* context;      // the context line of every error of a reading
    const char* missing;      // the folder does not exist
    const char* notDirectory; // the folder is not a directory
    const char* source;
    int line;
};

template <class Map>
class PackageIndex {
public:
    using Description = std::remove_pointer_t<typename Map::mapped_type>;
    // Makes the description of one package from its data.xml; may take over
    // the path it is handed.
    using Make = Description* (*)(std::unique_ptr<OS::Path>& file);

    PackageIndex(PackageFolder folder, Make make) : folder(folder), make(make) {}
    PackageIndex(const PackageIndex&) = delete;
    PackageIndex& operator=(const PackageIndex&) = delete;

    // Every description, read below the start path on the first call (and
    // after a failed one).
    Map& all()
    {
        if (!read)
            readPackages();
        return byId;
    }

    // The description with this identifier, or null.
    Description* find(const std::string& id)
    {
        all();
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }

    // Forgets what was read and reads again below `where`.
    Map& readBelow(const OS::Path& where)
    {
        auto path = std::make_unique<OS::Path>(where);
        for (auto& entry : byId)
            retired.push_back(entry.second);
        byId.clear();
        read = false;
        start = std::move(path);
        readPackages();
        return byId;
    }

private:
    // Enters a description of the data.xml of every entry of the folder that
    // has one; a later package with an id already present replaces the
    // earlier. Whatever a description throws ends the reading with the index
    // still unread.
    void readPackages()
    {
        ScopedErrorPrefix ctx("%s", folder.context);
        const OS::Path& base = start ? *start : *OS::Path::GetStartPath();
        std::unique_ptr<OS::Path> dir(base.RelativePath(folder.name));
        if (!dir->Exists())
            throw ::Error(folder.source, folder.line, folder.missing);
        if (!dir->IsDirectory())
            throw ::Error(folder.source, folder.line, folder.notDirectory);
        OS::PathIterator it(dir.get(), false);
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

    PackageFolder folder;
    Make make;
    Map byId;
    bool read = false;
    std::vector<Description*> retired;
    // Where the content directories are looked for; null for the start path.
    std::unique_ptr<OS::Path> start;
};

} // namespace Game
