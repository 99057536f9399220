// The joint that keeps a rail car on its track: every physics step it finds
// the piece under the car (passing on to a neighbouring piece at an end) and
// holds the car there across the track, with its heading along it and its
// up axis upright, leaving it free to roll along.
#pragma once

#include "core/Math.h"
#include "world/PhysicJoint.h"

#include <array>

namespace Rail {

class Car;
class Piece;

class Joint : public Physic::Joint {
public:
    struct Row {
        Math::Vector onCar, onTrack, direction;
    };
    static constexpr int RowCount = 5;

    // The car (which must have a physics body) is held against the world.
    // The pieces must outlive the joint.
    Joint(Game::World* world, Piece* piece, Car* car);

    void SubmitConstraint() override;

    // The rows for a car at frame car on the track frame track: its
    // reference point on the track point (across the track and vertically),
    // a point 50 ahead of it on the point 50 along the track (ahead or
    // behind, whichever way the car faces), and its up axis on the track's.
    static std::array<Row, RowCount> Rows(const Math::Matrix& track, const Math::Matrix& car);

    // Null once the car has left every piece; it stays free from then on.
    Piece* GetPiece() const { return piece; }
    Car* GetCar() const { return car; }

private:
    Piece* piece;
    Car* car;
};

} // namespace Rail
