/*
 * Builds a throwaway directory tree shaped like the kernel's power-supply class and checks what a
 * Battery reads from it. The tests write attribute files through the fixture, construct a Battery
 * on the root of the tree, then change files and call UpdateState, Update or PowerStatusChanged to
 * see which calls read again. Time reaches Update as an argument, so polling is checked without
 * sleeping.
 */
#include "os/Battery.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using OS::Battery;
using TestSupport::TempDir;

// A fake power-supply class tree.
class FakeSupplies : public testing::Test {
protected:
    void supply(const std::string& name, const std::string& type)
    {
        attr(name, "type", type);
    }
    void attr(const std::string& name, const std::string& file, const std::string& value)
    {
        // The line break imitates kernel attribute files, whose values end with one.
        sys.write(name + "/" + file, value + "\n");
    }
    // The defaults describe an unplugged machine: mains offline and the battery discharging at 57
    // percent, which reads as a charge of 0.57.
    void laptop(const char* capacity = "57", const char* status = "Discharging", const char* online = "0")
    {
        supply("AC", "Mains");
        attr("AC", "online", online);
        supply("BAT0", "Battery");
        attr("BAT0", "present", "1");
        attr("BAT0", "status", status);
        attr("BAT0", "capacity", capacity);
    }
    TempDir sys;
};

TEST_F(FakeSupplies, LaptopOnBattery)
{
    laptop();
    Battery b(sys.path());
    EXPECT_TRUE(b.available);
    EXPECT_TRUE(b.present);
    EXPECT_TRUE(b.onBattery);
    EXPECT_FLOAT_EQ(b.charge, 0.57f);
}

TEST_F(FakeSupplies, NoBatteryIsNeverAskedAgain)
{
    supply("AC", "Mains");
    attr("AC", "online", "1");
    Battery b(sys.path());
    EXPECT_FALSE(b.available);
    // The battery appears only after construction. Neither a direct UpdateState nor an Update one
    // hour ahead may pick it up.
    laptop();
    b.UpdateState();
    EXPECT_FALSE(b.available);
    b.Update(std::chrono::steady_clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(b.available);
}

TEST_F(FakeSupplies, MissingTreeHasNoBattery)
{
    Battery b(sys.file("absent"));
    EXPECT_FALSE(b.available);
}

TEST_F(FakeSupplies, DeviceBatteriesDoNotCount)
{
    supply("hidpp_battery_0", "Battery");
    attr("hidpp_battery_0", "scope", "Device");
    attr("hidpp_battery_0", "capacity", "90");
    Battery mouseOnly(sys.path());
    EXPECT_FALSE(mouseOnly.available);

    // The mouse battery stays in the tree at 90 percent, so a charge of 0.2 proves that BAT1 was
    // the one read.
    supply("BAT1", "Battery");
    attr("BAT1", "capacity", "20");
    attr("BAT1", "scope", "System");
    Battery b(sys.path());
    EXPECT_TRUE(b.available);
    EXPECT_FLOAT_EQ(b.charge, 0.2f);
}

TEST_F(FakeSupplies, FirstBatteryByName)
{
    laptop("80");
    supply("BAT1", "Battery");
    attr("BAT1", "capacity", "10");
    Battery b(sys.path());
    EXPECT_FLOAT_EQ(b.charge, 0.8f);
}

TEST_F(FakeSupplies, UnpluggingIsSeenAtTheNextPoll)
{
    laptop("57", "Charging", "1");
    Battery b(sys.path());
    EXPECT_FALSE(b.onBattery);
    // Taken after the constructor's reading, so Update(start) comes only moments later.
    const auto start = std::chrono::steady_clock::now();
    attr("AC", "online", "0");
    attr("BAT0", "capacity", "56");
    // Within the interval nothing is read.
    b.Update(start);
    EXPECT_FALSE(b.onBattery);
    b.Update(start + Battery::PollInterval + std::chrono::seconds(1));
    EXPECT_TRUE(b.onBattery);
    EXPECT_FLOAT_EQ(b.charge, 0.56f);
    // The next reading waits a full interval again.
    attr("AC", "online", "1");
    // One second after the previous poll, so the old mains state must still show although the file
    // has changed.
    b.Update(start + Battery::PollInterval + std::chrono::seconds(2));
    EXPECT_TRUE(b.onBattery);
    // The notification takes the object as its argument and reads at once, whatever is left of the
    // interval.
    Battery::PowerStatusChanged(&b);
    EXPECT_FALSE(b.onBattery);
}

// With no mains supply to ask, Discharging means on battery and Full does not.
TEST_F(FakeSupplies, WithoutMainsTheStatusDecides)
{
    supply("BAT0", "Battery");
    attr("BAT0", "status", "Discharging");
    attr("BAT0", "capacity", "5");
    Battery b(sys.path());
    EXPECT_TRUE(b.onBattery);
    attr("BAT0", "status", "Full");
    b.UpdateState();
    EXPECT_FALSE(b.onBattery);
}

TEST_F(FakeSupplies, MissingValuesKeepTheirPrevious)
{
    laptop("40");
    Battery b(sys.path());
    EXPECT_FLOAT_EQ(b.charge, 0.4f);
    std::filesystem::remove(sys.file("BAT0/capacity"));
    // Text that is no number must leave the earlier charge of 0.4 in place.
    attr("BAT0", "capacity", "garbage");
    b.UpdateState();
    EXPECT_FLOAT_EQ(b.charge, 0.4f);
    // The two flags part here: present follows the attribute, while available stays true once a
    // battery was found.
    attr("BAT0", "present", "0");
    b.UpdateState();
    EXPECT_FALSE(b.present);
    EXPECT_TRUE(b.available);
}

TEST_F(FakeSupplies, EnergyCountersWhenThereIsNoPercentage)
{
    // Without a capacity file the charge is the quotient of the counters: 25000000 / 50000000 =
    // 0.5.
    supply("BAT0", "Battery");
    attr("BAT0", "energy_now", "25000000");
    attr("BAT0", "energy_full", "50000000");
    Battery b(sys.path());
    EXPECT_FLOAT_EQ(b.charge, 0.5f);
    // 51000000 / 50000000 would be 1.02, so this checks the upper limit of 1.
    attr("BAT0", "energy_now", "51000000");
    b.UpdateState();
    EXPECT_FLOAT_EQ(b.charge, 1.0f);
    // A full counter of zero cannot be a divisor; the charge has to remain 1.0.
    attr("BAT0", "energy_full", "0");
    b.UpdateState();
    EXPECT_FLOAT_EQ(b.charge, 1.0f);
}

TEST(StandardBattery, OneInstance)
{
    EXPECT_EQ(Battery::StandardBattery(), Battery::StandardBattery());
}

} // namespace
