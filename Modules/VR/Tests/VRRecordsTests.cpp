/*
 * Pins the memory layout of the provider records, which separately compiled plugins depend on. The
 * static_asserts stop the build when a size or offset moves in C++, and the single test compares
 * the values a C compiler reported with the same numbers.
 */
#include <gtest/gtest.h>
#include <cstddef>
#include "Modules/VR/TovanVRDeviceRecords.h"

// Needs C linkage to match the definition in the C file. An index past its table returns 0, which
// matches no expected entry.
extern "C" size_t VRRecordsLayoutFromC(size_t index);

// The engine's own view of the layout providers compiled apart rely on.
static_assert(sizeof(TovanVRDeviceDefinition) == 832);
static_assert(offsetof(TovanVRDeviceDefinition, isHeadMounted) == 780);
// This offset is checked on the C++ side only; the C table has no entry for it.
static_assert(offsetof(TovanVRDeviceDefinition, rendersToGameWindow) == 782);
static_assert(offsetof(TovanVRDeviceDefinition, initializeDevice) == 792);
static_assert(offsetof(TovanVRDeviceDefinition, getAudioInputDriver) == 824);
static_assert(sizeof(VRDeviceCallbacks) == 520);
static_assert(offsetof(VRDeviceCallbacks, frameIndex) == 108);
static_assert(offsetof(VRDeviceCallbacks, eyeTextureDescription) == 112);
static_assert(offsetof(VRDeviceCallbacks, modelHash) == 144);
static_assert(offsetof(VRDeviceCallbacks, frameSyncMode) == 172);
static_assert(offsetof(VRDeviceCallbacks, notHeadMounted) == 180);
static_assert(offsetof(VRDeviceCallbacks, cannotUnload) == 190);
static_assert(offsetof(VRDeviceCallbacks, stats) == 192);
static_assert(offsetof(VRDeviceCallbacks, renderScaleBias) == 216);
static_assert(offsetof(VRDeviceCallbacks, nativePointer) == 224);
static_assert(offsetof(VRDeviceCallbacks, onEvent) == 232);
static_assert(offsetof(VRDeviceCallbacks, getUserPresence) == 424);
static_assert(offsetof(VRDeviceCallbacks, queryHook) == 472);
static_assert(offsetof(VRDeviceCallbacks, actionHook) == 512);
static_assert(sizeof(TovanVRTrackedObjectInfo) == 160);
static_assert(offsetof(TovanVRTrackedObjectInfo, nodeType) == 72);
static_assert(offsetof(TovanVRTrackedObjectInfo, isTracked) == 156);

TEST(VRRecords, CAndCppAgreeOnEveryCheckedOffset)
{
    // Compared by position, so a new entry must go in the same place here and in the C table.
    const size_t expected[] = {832, 780, 792, 824, 520, 112, 190, 192, 232, 512, 160, 156};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
        EXPECT_EQ(VRRecordsLayoutFromC(i), expected[i]) << "entry " << i;
}
