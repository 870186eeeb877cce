#include "media/device_selection.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(DeviceSelection, TheSavedNameMustMatchExactlyElseTheDefaultIsUsed) {
    const std::vector<std::string> inputs = {"HDA Intel PCH: ALC892 Analog (hw:0,0)", "USB Audio",
                                             "usb audio", "USB Audio"};
    const struct {
        const char* wanted;
        std::optional<std::size_t> chosen;
    } cases[] = {
        {"USB Audio", 1},       // the first of equal names
        {"usb audio", 2},       // case counts
        {"USB", std::nullopt},  // a part is not enough
        {"USB Audio ", std::nullopt},
        {"", std::nullopt},  // nothing chosen yet
        {"default", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseDevice(inputs, c.wanted), c.chosen) << '"' << c.wanted << '"';
    }
    EXPECT_EQ(chooseDevice({}, "USB Audio"), std::nullopt);
}

TEST(DeviceSelection, TheMixerIsTheLastWhoseNameContainsOrIsContainedInTheDevicesName) {
    const std::vector<std::string> mixers = {"HDA Intel PCH", "USB Audio Device", "Loopback"};
    const struct {
        const char* device;
        std::size_t mixer;
    } cases[] = {
        {"USB Audio", 1},                              // the mixer's name holds the device's
        {"HDA Intel PCH: ALC892 Analog (hw:0,0)", 0},  // the device's name holds the mixer's
        {"Bluetooth headset", 0},                      // none: the first
        {"", 2},                                       // every one matches: the last
    };
    for (const auto& c : cases)
        EXPECT_EQ(findMixerForDevice(c.device, mixers), c.mixer) << c.device;
    EXPECT_EQ(findMixerForDevice("USB Audio", {"USB Audio", "USB Audio Device"}), 1u);
    EXPECT_EQ(findMixerForDevice("anything", {}), 0u);
}

TEST(DeviceSelection, ListedNamesAreCutToTheSavedLengthOnACharacterBoundary) {
    EXPECT_EQ(listedDeviceName("Built-in"), "Built-in");
    std::string ascii(200, 'a');
    EXPECT_EQ(listedDeviceName(ascii), std::string(kDeviceNameBytes, 'a'));
    // A two-byte character straddling the limit is left out whole.
    std::string wide = std::string(kDeviceNameBytes - 1, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(listedDeviceName(wide), std::string(kDeviceNameBytes - 1, 'a'));
}

}  // namespace
}  // namespace talvo
