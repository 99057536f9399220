/*
 * Reads helicopter description files and finds the results by id. The constructor checks a single
 * file step by step and throws at the first problem. The static methods share one PackageIndex,
 * which is created at first use and calls that constructor for the files it loads.
 */
#include "world/HelicopterDescription.h"

#include "core/Error.h"
#include "os/Path.h"
#include "world/ContentId.h"
#include "world/PackageIndex.h"
#include "xml/Document.h"

#include <memory>

namespace Game {

const char* const SharedHelicopterPackage = "common";
const char* const DefaultHelicopterId = "kestrel";

namespace {

using Packages = PackageIndex<std::map<std::string, HelicopterDescription*>>;

Packages& index()
{
    // The loader only lends the path: the description uses it to read the document and to resolve
    // the mesh, and does not keep it, so the unique_ptr still owns it afterwards.
    static Packages* theIndex = new Packages(
        {"helicopters", "Reading overall helicopter file list", "Helicopter path does not exist",
         "Helicopter path does not name a directory", __FILE__, __LINE__},
        [](std::unique_ptr<OS::Path>& file) { return new HelicopterDescription(file.get()); });
    return *theIndex;
}

} // namespace

HelicopterDescription::HelicopterDescription(OS::Path* file)
{
    // The file's context line is withdrawn again before the document is
    // read: the messages below stand on their own.
    ErrorPrefix("Reading helicopter file %s", file->CString());
    Error::EndPrefix();

    XML::Document doc(file->CString());
    XML::Element* root = doc.root;
    if (root->Name() != L"helicopter")
        throw VT_ERROR("Not a helicopter description file");
    if (root->Attribs().Int(L"version", 0) != 2)
        throw VT_ERROR("Wrong version, should be 2");

    // A rotor element must be present, but its offset may be missing and then counts as the
    // origin.
    const Math::Vector origin(0, 0, 0, 1);
    XML::ElementArray& mainRotor = root->Children(L"mainRotor");
    if (mainRotor.count() != 1)
        throw VT_ERROR("Has to have exactly one mainRotor element");
    mainRotorOffset = mainRotor.Get(0)->Attribs().Vector(L"offset", origin);

    XML::ElementArray& heckRotor = root->Children(L"heckRotor");
    if (heckRotor.count() != 1)
        throw VT_ERROR("Has to have exactly one heckRotor element");
    heckRotorOffset = heckRotor.Get(0)->Attribs().Vector(L"offset", origin);

    XML::ElementArray& physics = root->Children(L"physics");
    if (physics.count() != 1)
        throw VT_ERROR("Has to have exactly one physics element");
    const XML::AttributeArray& p = physics.Get(0)->Attribs();
    // A missing number becomes 0 and raises no error here; CreateHelicopter checks the constants
    // when a helicopter is to be made.
    mass = p.Float(L"mass", 0);
    maxLift = p.Float(L"maxLift", 0);
    handlingForce = p.Float(L"handlingForce", 0);
    heckRotorForce = p.Float(L"heckRotorForce", 0);

    XML::ElementArray& meshes = root->Children(L"mesh");
    if (meshes.count() != 1)
        throw VT_ERROR("Has to have exactly one mesh element");
    const std::wstring& src = meshes.Get(0)->Attribs()[L"src"];
    if (src.empty())
        throw VT_ERROR("No filename for mesh given");
    // Held by a unique_ptr because later checks can still throw, and the destructor does not run
    // for an object whose constructor failed.
    std::unique_ptr<OS::Path> meshPath(file->RelativePath(src.c_str()));

    XML::ElementArray& ids = root->Children(L"id");
    if (ids.count() != 1)
        throw VT_ERROR("Has to have exactly one id element");
    const std::wstring& idText = ids.Get(0)->Value();
    if (idText.empty())
        throw VT_ERROR("No GUID given");
    id = SanitiseContentId(idText);

    name = root->Children(L"name").Get(0)->Value();
    // Ownership passes to the description as the last step, after everything that can throw.
    mesh = meshPath.release();
}

HelicopterDescription::~HelicopterDescription() { delete mesh; }

std::map<std::string, HelicopterDescription*>& HelicopterDescription::GetAllDescriptions()
{
    return index().all();
}

HelicopterDescription* HelicopterDescription::GetDescription(const std::string& id)
{
    return index().find(id);
}

std::map<std::string, HelicopterDescription*>& HelicopterDescription::ReadDescriptionsBelow(const OS::Path& start)
{
    return index().readBelow(start);
}

} // namespace Game
