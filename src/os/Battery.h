// The state of the machine's battery, for the battery indicator. On Linux it
// is read from the kernel's power-supply class; the shell polls it once a
// frame through Update(), which looks again only every few seconds.
#pragma once

#include <chrono>
#include <string>

namespace OS {

class Battery {
public:
    // The machine has a battery; once false it stays false and the other
    // fields mean nothing.
    bool available = true;
    // The first battery says it is present.
    bool present = false;
    // No mains supply is online (where the machine reports none: the
    // battery says it is discharging).
    bool onBattery = false;
    // Fill level, 0 to 1.
    float charge = 0.0f;

    // Reads $VORTELIA_POWER_SUPPLY when set, else /sys/class/power_supply.
    static Battery* StandardBattery();

    Battery();
    // Reads the power-supply class below root (a directory of supplies,
    // each with files such as "type", "scope", "present", "status",
    // "capacity", "online").
    explicit Battery(const std::string& root);

    // Reads the state again, unless no battery was found before. A value
    // the battery does not report keeps its previous value.
    void UpdateState();
    static void PowerStatusChanged(void* context);

    // Called every frame: reads the state again when PollInterval has
    // passed since the last reading.
    void Update();
    void Update(std::chrono::steady_clock::time_point now);
    static constexpr std::chrono::seconds PollInterval{5};

private:
    std::string root;
    std::chrono::steady_clock::time_point lastReading;
};

} // namespace OS
