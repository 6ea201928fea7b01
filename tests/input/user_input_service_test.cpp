// VRUserInputImpl: device registry, button states, change flags and the device list.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "input/user_input_impl.h"
#include "input_test_support.h"

namespace qarnix {
namespace {

using ButtonState = IVRUserInput::ButtonState;
using ControllerState = IVRUserInput::ControllerState;
using InputDeviceEntry = IVRUserInput::InputDeviceEntry;

// A service whose tracking update only counts its calls.
struct CountingService {
    int trackingUpdates = 0;
    // The callback captures this, so a CountingService must stay where it was built. The counter
    // is declared first, so it is initialised before the service exists.
    VRUserInputImpl service{[this] { ++trackingUpdates; }};
};

// Listed slots get pressed 1 and value 1.0. Every other slot keeps its default, which the reads
// below expect as 0.
ControllerState Pressed(std::initializer_list<uint32_t> slots) {
    ControllerState state;
    for (uint32_t slot : slots) {
        state.buttons[slot].pressed = 1;
        state.buttons[slot].value = 1.0f;
    }
    return state;
}

TEST(UserInputServiceTest, LogsConstructionAndCountsIdsPerInstance) {
    test::LogCapture log;
    // Two instances show that ids restart at 0 per service rather than counting globally.
    for (int instance = 0; instance < 2; ++instance) {
        CountingService s;
        uint32_t id = 99;
        EXPECT_EQ(s.service.AddInputDevice("7", &id), VRUserInputError_None);
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(s.service.AddInputDevice("LHR-1", &id), VRUserInputError_None);
        EXPECT_EQ(id, 1u);
        id = 99;
        EXPECT_EQ(s.service.AddInputDevice("7", &id), VRUserInputError_DeviceExists);
        // A rejected add leaves the caller's id untouched at 99.
        EXPECT_EQ(id, 99u);
        EXPECT_EQ(s.service.RemoveInputDevice(0), VRUserInputError_None);
        EXPECT_EQ(s.service.AddInputDevice("7", &id), VRUserInputError_None);
        // After removing id 0, re-adding "7" takes the next id, 2, so freed ids are never handed
        // out again.
        EXPECT_EQ(id, 2u) << "ids are not reused";
    }
    EXPECT_EQ(log.Count(" INFO  ", "Constructing User Input System"), 2);
}

TEST(UserInputServiceTest, RejectsNullArguments) {
    test::LogCapture log;
    CountingService s;
    uint32_t id = 0;
    ButtonState state;
    EXPECT_EQ(s.service.AddInputDevice(nullptr, &id), VRUserInputError_InvalidParameter);
    EXPECT_EQ(s.service.AddInputDevice("a", nullptr), VRUserInputError_InvalidParameter);
    ASSERT_EQ(s.service.AddInputDevice("a", &id), VRUserInputError_None);
    EXPECT_EQ(s.service.GetButtonState(id, 0, nullptr), VRUserInputError_InvalidParameter);
    // A null name is treated as an unknown device, not as an invalid parameter.
    EXPECT_EQ(s.service.UpdateInputDevice(nullptr, ControllerState{}), VRUserInputError_UnknownDevice);
    EXPECT_EQ(s.service.ListInputDevices(nullptr, nullptr), VRUserInputError_InvalidParameter);
    EXPECT_EQ(log.Count(" ERROR ", "(ListInputDevices) Invalid Parameter"), 1);
    // The failed calls leave the registered device fully usable.
    EXPECT_EQ(s.service.GetButtonState(id, 0, &state), VRUserInputError_None);
}

TEST(UserInputServiceTest, RemoveForgetsTheDevice) {
    CountingService s;
    uint32_t id = 0;
    ASSERT_EQ(s.service.AddInputDevice("wand", &id), VRUserInputError_None);
    // id + 1 was never assigned, so removing it fails.
    EXPECT_EQ(s.service.RemoveInputDevice(id + 1), VRUserInputError_UnknownDevice);
    EXPECT_EQ(s.service.RemoveInputDevice(id), VRUserInputError_None);
    EXPECT_EQ(s.service.RemoveInputDevice(id), VRUserInputError_UnknownDevice);
    ButtonState state;
    EXPECT_EQ(s.service.GetButtonState(id, 0, &state), VRUserInputError_UnknownDevice);
    EXPECT_EQ(s.service.UpdateInputDevice("wand", Pressed({0})), VRUserInputError_UnknownDevice);
    // Preset to 5 so that the expected 0 shows the count was written. Null entries ask only for
    // the count.
    uint32_t count = 5;
    EXPECT_EQ(s.service.ListInputDevices(nullptr, &count), VRUserInputError_None);
    EXPECT_EQ(count, 0u);
}

struct SlotCase {
    uint32_t slot;
    bool known;
    EVRUserInputError result;
    int trackingUpdates;
};

TEST(UserInputServiceTest, GetButtonStateChecksTheSlotBeforeUpdatingTracking) {
    // The slot is checked first. Slot 8 on an unknown device gives InvalidButton with no tracking
    // update. A valid slot runs the update once before an unknown device is reported. 0xFFFFFFFF
    // must not wrap into range.
    const SlotCase cases[] = {
        {8, true, VRUserInputError_InvalidButton, 0},
        {0xFFFFFFFFu, true, VRUserInputError_InvalidButton, 0},
        {8, false, VRUserInputError_InvalidButton, 0},
        {0, true, VRUserInputError_None, 1},
        {7, true, VRUserInputError_None, 1},
        {7, false, VRUserInputError_UnknownDevice, 1},
    };
    for (const SlotCase& c : cases) {
        CountingService s;
        uint32_t id = 0;
        ASSERT_EQ(s.service.AddInputDevice("wand", &id), VRUserInputError_None);
        ButtonState state;
        // Preset to 3 so the test shows a never-updated device reads back as all zeros.
        state.value = 3.0f;
        EXPECT_EQ(s.service.GetButtonState(c.known ? id : id + 1, c.slot, &state), c.result) << c.slot;
        EXPECT_EQ(s.trackingUpdates, c.trackingUpdates) << c.slot;
        if (c.result == VRUserInputError_None) {
            EXPECT_EQ(state.pressed, 0);
            EXPECT_EQ(state.changed, 0);
            EXPECT_EQ(state.value, 0.0f);
        }
    }
}

TEST(UserInputServiceTest, ChangeFlagsFollowThePressedFlagAcrossUpdates) {
    struct Step {
        std::initializer_list<uint32_t> pressed;
        uint8_t expectPressed[kInputButtonSlotCount];
        uint8_t expectChanged[kInputButtonSlotCount];
    };
    // changed is 1 exactly where pressed differs from the previous update. In step 2, slot 0 stays
    // pressed (0), slot 3 is released (1) and slot 7 is pressed (1). Step 3 releases 0 and 7, and
    // step 4 repeats an empty state.
    const Step steps[] = {
        {{0, 3}, {1, 0, 0, 1, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 0, 0}},
        {{0, 7}, {1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 1}},
        {{}, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 1}},
        {{}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    CountingService s;
    uint32_t id = 0;
    ASSERT_EQ(s.service.AddInputDevice("17", &id), VRUserInputError_None);
    for (size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_EQ(s.service.UpdateInputDevice("17", Pressed(steps[i].pressed)), VRUserInputError_None);
        for (uint32_t slot = 0; slot < kInputButtonSlotCount; ++slot) {
            ButtonState state;
            ASSERT_EQ(s.service.GetButtonState(id, slot, &state), VRUserInputError_None);
            EXPECT_EQ(state.pressed, steps[i].expectPressed[slot]) << "step " << i << " slot " << slot;
            EXPECT_EQ(state.changed, steps[i].expectChanged[slot]) << "step " << i << " slot " << slot;
            EXPECT_EQ(state.value, steps[i].expectPressed[slot] ? 1.0f : 0.0f) << "step " << i << " slot " << slot;
        }
    }
}

TEST(UserInputServiceTest, TrackingUpdateMayPublishInputOnTheSameThread) {
    // The tracking update of GetButtonState is where polled sources hand over input.
    VRUserInputImpl* self = nullptr;
    // The callback runs inside GetButtonState on the calling thread. If that call held a lock
    // across it that UpdateInputDevice also takes, this test would hang.
    VRUserInputImpl service([&self] { self->UpdateInputDevice("5", Pressed({2})); });
    // Assigned after construction, because the callback needs the finished object's address.
    self = &service;
    uint32_t id = 0;
    ASSERT_EQ(service.AddInputDevice("5", &id), VRUserInputError_None);
    ButtonState state;
    ASSERT_EQ(service.GetButtonState(id, 2, &state), VRUserInputError_None);
    EXPECT_EQ(state.pressed, 1);
    // The read happens after the callback's publish, so it already sees slot 2 pressed and
    // changed.
    EXPECT_EQ(state.changed, 1);
}

TEST(UserInputServiceTest, ListsDevicesInIdOrderWithinTheCallersRoom) {
    CountingService s;
    const std::string longName(100, 'n');
    // Added in this order, and listed in id order rather than by name.
    const char* names[] = {"zeta", "alpha", longName.c_str()};
    for (const char* name : names) {
        uint32_t id = 0;
        ASSERT_EQ(s.service.AddInputDevice(name, &id), VRUserInputError_None);
    }
    uint32_t count = 0;
    ASSERT_EQ(s.service.ListInputDevices(nullptr, &count), VRUserInputError_None);
    ASSERT_EQ(count, 3u);

    // One spare entry, filled with a pattern, shows nothing is written past the list.
    std::vector<InputDeviceEntry> entries(count + 1);
    std::memset(static_cast<void*>(entries.data()), 0xAB, entries.size() * sizeof(InputDeviceEntry));
    ASSERT_EQ(s.service.ListInputDevices(entries.data(), &count), VRUserInputError_None);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(entries[0].deviceId, 0u);
    EXPECT_STREQ(entries[0].name, "zeta");
    EXPECT_EQ(entries[1].deviceId, 1u);
    EXPECT_STREQ(entries[1].name, "alpha");
    EXPECT_EQ(entries[2].deviceId, 2u);
    // The 100-character name is cut to kInputDeviceNameSize - 1 characters plus its terminator.
    EXPECT_EQ(std::string(entries[2].name), std::string(kInputDeviceNameSize - 1, 'n'));
    const auto* spare = reinterpret_cast<const unsigned char*>(&entries[3]);
    for (size_t i = 0; i < sizeof(InputDeviceEntry); ++i) ASSERT_EQ(spare[i], 0xAB) << i;

    // A device added after the count was asked does not overflow the caller's room.
    uint32_t id = 0;
    ASSERT_EQ(s.service.AddInputDevice("late", &id), VRUserInputError_None);
    // Four devices now exist, but the room is 2. Only two entries are written, the count stays 2,
    // and the spare entry keeps its pattern.
    uint32_t room = 2;
    ASSERT_EQ(s.service.ListInputDevices(entries.data(), &room), VRUserInputError_None);
    EXPECT_EQ(room, 2u);
    for (size_t i = 0; i < sizeof(InputDeviceEntry); ++i) ASSERT_EQ(spare[i], 0xAB) << i;
}

TEST(UserInputServiceTest, ApplicationAndSourceThreadsShareTheRegistry) {
    // A source thread publishes while the application lists, reads and adds devices.
    constexpr int kRounds = 2000;
    VRUserInputImpl service([] {});
    uint32_t id = 0;
    ASSERT_EQ(service.AddInputDevice("9", &id), VRUserInputError_None);
    std::thread source([&service] {
        // Slot i % 8 is pressed on round i, so the last round (1999) presses slot 7.
        for (int i = 0; i < kRounds; ++i) service.UpdateInputDevice("9", Pressed({static_cast<uint32_t>(i % 8)}));
    });
    for (int i = 0; i < kRounds; ++i) {
        ButtonState state;
        EXPECT_EQ(service.GetButtonState(id, static_cast<uint32_t>(i % 8), &state), VRUserInputError_None);
        InputDeviceEntry entries[4];
        // Extras added at rounds 0, 500, 1000 and 1500 bring the registry to five devices, so
        // later listings fill only the four entries offered.
        uint32_t count = 4;
        EXPECT_EQ(service.ListInputDevices(entries, &count), VRUserInputError_None);
        if (i % 500 == 0) {
            uint32_t added = 0;
            EXPECT_EQ(service.AddInputDevice(("extra" + std::to_string(i)).c_str(), &added), VRUserInputError_None);
        }
    }
    source.join();
    ButtonState last;
    // After join the final publish is complete, so slot (2000 - 1) % 8 = 7 reads as pressed.
    ASSERT_EQ(service.GetButtonState(id, (kRounds - 1) % 8, &last), VRUserInputError_None);
    EXPECT_EQ(last.pressed, 1);
}

}  // namespace
}  // namespace qarnix
