#include "world/MapDescription.h"

#include "core/Error.h"
#include "os/Path.h"
#include "world/ContentId.h"
#include "xml/Document.h"

#include <memory>
#include <vector>

namespace Game {

const char* const DefaultMapId = "greenvale";

namespace {

struct State {
    MapDescription::Index byId;
    bool read = false;
    // Replaced descriptions stay alive: a world may still hold one's file.
    std::vector<MapDescription*> retired;
    // Where the packages are looked for; null for the start path.
    std::unique_ptr<OS::Path> start;
};

State& state()
{
    static State* theState = new State;
    return *theState;
}

void readIndex(State& s, const OS::Path& start)
{
    ScopedErrorPrefix ctx("Reading overall Map directory");
    std::unique_ptr<OS::Path> dir(start.RelativePath("maps"));
    if (!dir->Exists())
        throw VT_ERROR("Map path does not exist");
    if (!dir->IsDirectory())
        throw VT_ERROR("Map path does not name a directory");
    OS::PathIterator it(dir.get(), false);
    while (OS::Path* entry = it.GetNextPath()) {
        std::unique_ptr<OS::Path> file(entry->RelativePath("data.xml"));
        if (!file->Exists())
            continue;
        MapDescription* d = new MapDescription(file.get());
        file.release();
        auto [pos, inserted] = s.byId.emplace(d->id, d);
        if (!inserted) {
            s.retired.push_back(pos->second);
            pos->second = d;
        }
    }
    s.read = true;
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
    file = mapFile;
}

MapDescription::~MapDescription() { delete file; }

MapDescription::Index& MapDescription::GetAllDescriptions()
{
    State& s = state();
    if (!s.read)
        readIndex(s, s.start ? *s.start : *OS::Path::GetStartPath());
    return s.byId;
}

MapDescription* MapDescription::GetDescription(const std::string& id)
{
    Index& all = GetAllDescriptions();
    auto it = all.find(id);
    return it == all.end() ? nullptr : it->second;
}

MapDescription::Index& MapDescription::ReadDescriptionsBelow(const OS::Path& start)
{
    State& s = state();
    for (auto& [key, d] : s.byId)
        s.retired.push_back(d);
    s.byId.clear();
    s.read = false;
    s.start = std::make_unique<OS::Path>(start);
    readIndex(s, *s.start);
    return s.byId;
}

} // namespace Game
