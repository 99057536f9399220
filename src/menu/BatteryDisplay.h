// The battery icon at the top right of the window on machines with a
// battery: on mains power a plug, on battery power the charge as a bar, and
// a cross when no battery is there (any more).
#pragma once

#include "gra/Drawable.h"

namespace Gra {
class Renderer;
}
namespace OS {
class Battery;
}

namespace Game {

class BatteryDisplay : public Gra::Object2D {
public:
    enum class Mark { NoBattery, Charge, Mains };

    // Joins the renderer's overlays at once. The monitor is the process's
    // (polled by the shell once a frame) unless a test hands its own.
    explicit BatteryDisplay(Gra::Renderer* renderer);
    BatteryDisplay(Gra::Renderer* renderer, OS::Battery* battery);
    ~BatteryDisplay() override;
    BatteryDisplay(const BatteryDisplay&) = delete;
    BatteryDisplay& operator=(const BatteryDisplay&) = delete;

    void render() override;

    // What the monitor's state shows.
    static Mark MarkFor(const OS::Battery& battery);
    // The charge bar's left edge in the body's pixels (its right edge is
    // 28); a charge outside 0 ... 1 draws as the nearest end.
    static float ChargeBarLeft(float charge);

private:
    Gra::Renderer* renderer;
    OS::Battery* battery;
    unsigned texture = 0;
};

} // namespace Game
