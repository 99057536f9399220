// Placeholder until the flight model lands: the class links, the factory
// makes nothing.
#include "world/Helicopter.h"

namespace Game {

Net::ActorClass heliClass(CreateHelicopter, "hli");

Net::Actor* CreateHelicopter(World*, const std::string&, unsigned, unsigned)
{
    return nullptr;
}

Helicopter::Helicopter(World* world_, const HelicopterDescription* description_, unsigned owner_, unsigned id_)
    : Net::Actor(owner_, id_), world(world_), description(description_)
{
    states.emplace_back();
}

Helicopter::~Helicopter() = default;

Net::ActorClass* Helicopter::GetClass() { return &heliClass; }
const std::string& Helicopter::GetSubType() { return Net::Actor::GetSubType(); }
bool Helicopter::WritesVariables(bool) { return false; }
bool Helicopter::ReadsVariables(bool) { return false; }
void Helicopter::WriteVariables(Net::WriteDataStream&, bool) {}
void Helicopter::ReadVariables(Net::ReadDataStream&, bool) {}
bool Helicopter::HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) { return false; }
void Helicopter::UpdatePhysics(float) {}
void Helicopter::SetPosition(const Math::Matrix& m) { matrix = m; }
void Helicopter::SetMatrix(const float* m) { GetState().matrix = Math::Matrix(m); }
void Helicopter::ApplyTransformation() {}
void Helicopter::GetCameraPosition(Math::Vector& position) { position = eye; }
void Helicopter::restart() {}
unsigned Helicopter::nextCameraMode() { return cameraMode; }
void Helicopter::FireMissileClient() {}
void Helicopter::FireMissileServer(unsigned) {}
void Helicopter::GetMissileStartMatrix(Math::Matrix& m) { m = matrix; }
float Helicopter::GetHandlingFactor() { return 0.5f; }
void Helicopter::SetHandlingFactor(float, WorldHost*) {}
void Helicopter::setHandlingFactor(float) {}

} // namespace Game
