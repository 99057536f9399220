// A diesel locomotive on rail track: a heavy rail car driven by a constant
// force along its length, kept on the track by its rail joint, with a chase
// camera that trails behind and above it.
#pragma once

#include "gra/Drawable.h"
#include "world/RailCar.h"

#include <memory>

namespace Gra {
class ComplexObject;
}
namespace OS {
class Path;
}
namespace Res {
class VTLMFile;
}
namespace Game {
class World;
}

namespace Rail {

class Joint;
class Piece;

class EMDF3 : public Car, public Gra::Camera {
public:
    static constexpr float Mass = 104000.0f;
    static constexpr float Thrust = 3.0e6f;
    static constexpr float StartSpeed = 40.0f;
    static constexpr float ContactDistance = 9.0f;

    // Placed at start on piece, already rolling forward at StartSpeed. On a
    // world without physics (a client) it is only shown: no body, no joint.
    // Without a renderer it keeps its own copy of the model and shows
    // nothing.
    EMDF3(Game::World* world, const Math::Matrix& start, Piece* piece);
    // The joint goes first, then the drawable, then the body.
    ~EMDF3() override;

    // Rail::Car
    void GetTrackMatrix(Math::Matrix& m) override;
    float GetTrackCenterToMatrixPointDistance() override;
    // Physic::Body
    void UpdatePhysics(float t) override;
    // Gra::Camera
    void ApplyTransformation() override;
    void GetCameraPosition(Math::Vector& position) override;

    Joint* GetJoint() const { return joint.get(); }
    Gra::ComplexObject* GetDrawable() const { return drawable.get(); }

private:
    std::unique_ptr<Joint> joint;
    std::unique_ptr<Gra::ComplexObject> drawable;
    Math::Vector eye{0, 0, 0, 1};
    // Only without a renderer; the model keeps a pointer to its path.
    std::unique_ptr<OS::Path> ownModelPath;
    std::unique_ptr<Res::VTLMFile> ownModel;
};

} // namespace Rail
