// A vehicle that runs on rail track: a physics body that tells the rail
// joint where it stands and how far its rail contact points lie apart.
#pragma once

#include "physic/Body.h"

namespace Rail {

class Car : public virtual Physic::Body {
public:
    // The car's current frame, its x axis along its length.
    virtual void GetTrackMatrix(Math::Matrix& matrix) = 0;
    // How far each of the car's two rail contact points lies from its
    // reference point along its x axis.
    virtual float GetTrackCenterToMatrixPointDistance() = 0;
    ~Car() override;
};

} // namespace Rail
