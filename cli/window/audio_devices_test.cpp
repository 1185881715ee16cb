// Choosing what --input-device listens to among the devices a sound server
// offers (the listing itself is tested against a real server, in
// cli/play_command_test.cpp).
#include "cli/window/audio_devices.h"

#include <gtest/gtest.h>

#include "test/expect_failure.h"

namespace {

using Kind = AudioDevice::Kind;

const std::vector<AudioDevice> devices = {
    {Kind::playback, "Speakers", true},
    {Kind::playback, "Speakers HDMI", false},
    {Kind::monitor, "Monitor of Speakers", true},
    {Kind::monitor, "Monitor of Speakers HDMI", false},
    {Kind::recording, "USB Mic", true},
    {Kind::recording, "USB Mic 2", false},
};

TEST(FindRecordingDevice, TakesAWholeNameOrTheOnlyNameThatHoldsThePart) {
    const struct {
        const char *request, *chosen;
    } cases[] = {
        {"USB Mic", "USB Mic"},  // whole, though "USB Mic 2" holds it too
        {"mic 2", "USB Mic 2"},  // a part, in any case
        {"of speakers hdmi", "Monitor of Speakers HDMI"},
        // A playback device is not listened to, but its name finds its monitor.
        {"Speakers HDMI", "Monitor of Speakers HDMI"},
        {"Monitor of Speakers", "Monitor of Speakers"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(findRecordingDevice(devices, c.request), c.chosen);
}

TEST(FindRecordingDevice, NamesTheCandidatesWhenThePartIsNotEnough) {
    expectFailure([] { findRecordingDevice(devices, "HDMI 7"); },
                  "--input-device 'HDMI 7': no recording device or monitor has that name "
                  "(quivelle play --list-devices lists them)");
    expectFailure([] { findRecordingDevice(devices, "usb"); },
                  "--input-device 'usb': matches 2 devices, 'USB Mic', 'USB Mic 2'; give more "
                  "of the name");
}

TEST(ListedDevice, SaysItsKindAndWhetherItIsTheDefault) {
    EXPECT_EQ(describe(devices[0]), "playback   Speakers (default)");
    EXPECT_EQ(describe(devices[3]), "monitor    Monitor of Speakers HDMI");
    EXPECT_EQ(describe(devices[4]), "recording  USB Mic (default)");
    EXPECT_EQ(defaultMonitor(devices), "Monitor of Speakers");
    EXPECT_EQ(defaultMonitor({devices[0], devices[4]}), "");
}

}  // namespace
