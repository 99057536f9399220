// What the world's files share behind World.h: the world function numbers
// and the few helpers more than one of them uses. Only the world's own .cpp
// files include this.
#pragma once

#include "net/Controller.h"
#include "net/DataStream.h"
#include "os/Localisator.h"

#include <string>

namespace Game::WorldInternal {

// World function numbers (the world is object 0 on every side).
enum WorldFunction : unsigned {
    FunctionClientConnected = 0,
    FunctionServerAccepted = 1,
    FunctionOtherConnectedPlayer = 3,
    FunctionOwnCleanup = 5,
    FunctionPlayerLeft = 6,
    FunctionCreateActor = 7,
    FunctionDeleteActor = 8,
    FunctionLoadMap = 9,
};

const char* const HelicopterClass = "hli";

inline std::wstring& text(const wchar_t* key, const wchar_t* context)
{
    return OS::Localisator::StandardLocalisator()->getString(key, context);
}

inline void callAll(Net::Controller& controller, unsigned function, const Net::WriteDataStream& payload)
{
    controller.CallFunction(0, function, payload.GetLength(), payload.GetData());
}

} // namespace Game::WorldInternal
