/*
 * Reads map description files and finds the results by id, through one shared index created at
 * first use. A description takes over the path of its file, but only once reading has succeeded.
 */
#include "world/MapDescription.h"

#include "core/Error.h"
#include "os/Path.h"
#include "world/ContentId.h"
#include "world/PackageIndex.h"
#include "xml/Document.h"

#include <memory>

namespace Game {

const char* const DefaultMapId = "greenvale";

namespace {

using Packages = PackageIndex<MapDescription::Index>;

Packages& index()
{
    static Packages* theIndex = new Packages(
        {"maps", "Reading overall Map directory", "Map path does not exist", "Map path does not name a directory",
         __FILE__, __LINE__},
        // The description keeps its file.
        [](std::unique_ptr<OS::Path>& file) {
            // If the constructor throws, the unique_ptr still owns the path and frees it.
            // Releasing the path before this call would leak it on a bad file.
            MapDescription* d = new MapDescription(file.get());
            file.release();
            return d;
        });
    return *theIndex;
}

} // namespace

MapDescription::MapDescription(OS::Path* mapFile)
{
    ErrorPrefix("Reading map file %s", mapFile->CString());
    Error::EndPrefix();

    XML::Document doc(mapFile->CString());
    XML::Element* root = doc.root;
    XML::Element* description = root->Children(L"description").Get(0);
    if (root->Name() != L"map")
        throw VT_ERROR("Not a map description file");
    if (root->Attribs().Int(L"version", 0) != 3)
        throw VT_ERROR("Wrong version, should be 3");

    XML::ElementArray& ids = description->Children(L"id");
    if (ids.count() != 1)
        throw VT_ERROR("Has to have exactly one id element");
    const std::wstring& idText = ids.Get(0)->Value();
    if (idText.empty())
        throw VT_ERROR("No GUID given");
    id = SanitiseContentId(idText);
    name = description->Children(L"name").Get(0)->Value();
    // Set last, so a constructor that throws has not taken the path from its caller. From here on
    // the destructor deletes it, and the caller must give it up.
    file = mapFile;
}

MapDescription::~MapDescription() { delete file; }

MapDescription::Index& MapDescription::GetAllDescriptions()
{
    return index().all();
}

MapDescription* MapDescription::GetDescription(const std::string& id)
{
    return index().find(id);
}

MapDescription::Index& MapDescription::ReadDescriptionsBelow(const OS::Path& start)
{
    return index().readBelow(start);
}

} // namespace Game
