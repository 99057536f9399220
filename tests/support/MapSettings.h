// What a test or benchmark that draws a map's terrain on its own needs from
// the map file, read as the world reads it: the fog and the first start
// position; and the chase camera's eye once a helicopter held level over
// that start has come to rest.
#pragma once

#include "core/Math.h"
#include "world/FlightModel.h"
#include "xml/AttributeArray.h"
#include "xml/Element.h"
#include "xml/ElementArray.h"

namespace TestSupport {

struct MapSettings {
    float fogBegin = 100, fogEnd = 200;
    float fogColour[4] = {0, 0, 0, 1};
    Math::Matrix start;

    explicit MapSettings(XML::Element* root)
    {
        const Math::Vector zero(0, 0, 0, 1);
        const XML::AttributeArray& fog = root->Children(L"fog").Get(0)->Attribs();
        fogBegin = fog.Float(L"begin", 100);
        fogEnd = fog.Float(L"end", 200);
        const Math::Vector c = fog.Vector(L"color", zero);
        fogColour[0] = c.x, fogColour[1] = c.y, fogColour[2] = c.z;
        const XML::AttributeArray& first = root->Children(L"starts").Get(0)->Children(L"pos").Get(0)->Attribs();
        const Math::Vector r = first.Vector(L"rotation", zero), p = first.Vector(L"position", zero);
        start = Math::EulerMatrix(r.x, r.y, r.z, p.x, p.y, p.z, Math::Degrees);
    }

    // The helicopter at the start pose lifted by aboveStart.
    Math::Vector Held(float aboveStart) const { return Math::Vector(start(3, 0), start(3, 1) + aboveStart, start(3, 2), 1); }

    // Where the chase camera comes to rest behind that helicopter.
    Math::Vector ChaseEye(float aboveStart) const
    {
        Math::Matrix held = start;
        held(3, 1) += aboveStart;
        return Game::FlightModel::ChaseTarget(held);
    }
};

} // namespace TestSupport
