/*
 * Reads the machine's power state from the attribute files of a power-supply directory, sysfs
 * unless an environment variable names another. The constructor takes the first reading; Update
 * repeats it once PollInterval has passed since lastReading, while PowerStatusChanged repeats it
 * at once. A reading picks one system battery, then derives presence, power source and charge from
 * its files and the mains adapters. Power source and charge keep their previous values when no
 * attribute supplies them. A scan that finds no battery clears available, and later readings then
 * return immediately.
 */
#include "os/Battery.h"

#include "os/linux/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace OS {

namespace {

// The first line of a small attribute file, without its line end; false
// when there is no such file.
bool readAttribute(const std::string& file, std::string& value)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[128];
    ssize_t n;
    do
        n = read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return false;
    value.assign(buffer, static_cast<std::size_t>(n));
    // Without a newline find gives npos, and substr then keeps the whole text.
    value = value.substr(0, value.find('\n'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\t'))
        value.pop_back();
    return true;
}

// The whole text must be a number: "87" succeeds, "87%" fails. The second case has already stored
// 87 in number, so callers must not use it after false.
bool readNumber(const std::string& file, long long& number)
{
    std::string text;
    if (!readAttribute(file, text) || text.empty())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Fill level from the remaining and full amounts, for batteries without a
// percentage; worn batteries may report more than full.
bool readRatio(const std::string& dir, const char* now, const char* full, float& charge)
{
    long long n, f;
    if (!readNumber(dir + "/" + now, n) || !readNumber(dir + "/" + full, f) || f <= 0 || n < 0)
        return false;
    // Remaining 30 of full 40 gives 0.75; 52 of 50 would give 1.04 and is cut to 1. The check
    // above keeps zero out of the divisor.
    charge = std::min(1.0f, static_cast<float>(static_cast<double>(n) / static_cast<double>(f)));
    return true;
}

} // namespace

Battery* Battery::StandardBattery()
{
    static Battery* const instance = new Battery();
    return instance;
}

Battery::Battery() : Battery([] {
    const char* root = std::getenv("VORTELIA_POWER_SUPPLY");
    return std::string(root && root[0] ? root : "/sys/class/power_supply");
}())
{
}

// lastReading starts at now because the constructor reads at once, so the first Update waits a
// full interval.
Battery::Battery(const std::string& rootDirectory) : root(rootDirectory), lastReading(std::chrono::steady_clock::now())
{
    UpdateState();
}

void Battery::UpdateState()
{
    if (!available)
        return;
    std::vector<std::string> supplies;
    // Names arrive sorted, so with BAT0 and BAT1 the loop below settles on BAT0. An unreadable
    // directory leaves the list empty and counts as having no battery.
    FileSystem::ListDirectory(root, supplies);

    std::string battery;
    bool mainsSeen = false;
    bool mainsOnline = false;
    for (const std::string& name : supplies) {
        const std::string dir = root + "/" + name;
        std::string type, scope, online;
        readAttribute(dir + "/type", type);
        if (type == "Battery") {
            // Batteries of mice and keyboards say so; they do not power the machine.
            if (readAttribute(dir + "/scope", scope) && scope == "Device")
                continue;
            if (battery.empty())
                battery = dir;
        } else if (type == "Mains") {
            mainsSeen = true;
            if (readAttribute(dir + "/online", online) && online == "1")
                mainsOnline = true;
        }
    }
    if (battery.empty()) {
        available = false;
        return;
    }

    std::string text;
    if (readAttribute(battery + "/present", text))
        present = text == "1";
    else
        present = true; // drivers without the attribute have the battery built in

    // An adapter outranks the battery's own status, and one that is online is enough. Without
    // adapters, "Full" or "Charging" means external power, while "Unknown" changes nothing.
    if (mainsSeen)
        onBattery = !mainsOnline;
    else if (readAttribute(battery + "/status", text) && !text.empty() && text != "Unknown")
        onBattery = text == "Discharging";

    long long capacity;
    if (readNumber(battery + "/capacity", capacity))
        charge = static_cast<float>(capacity) * 0.01f;
    else if (!readRatio(battery, "energy_now", "energy_full", charge))
        readRatio(battery, "charge_now", "charge_full", charge);
}

void Battery::PowerStatusChanged(void* context)
{
    static_cast<Battery*>(context)->UpdateState();
}

void Battery::Update()
{
    Update(std::chrono::steady_clock::now());
}

void Battery::Update(std::chrono::steady_clock::time_point now)
{
    if (now - lastReading < PollInterval)
        return;
    lastReading = now;
    UpdateState();
}

} // namespace OS
