#pragma once
// What the VR tests share: build settings with a chosen device list, a recording graphics device,
// the VR interface registered, the device manager made and torn down, and a provider whose
// functions record every call the engine makes into them (in one list, in call order).
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

class BuildSettings;
class Camera;
class GameObject;
class PlayerSettings;
class ScreenManager;

namespace vrtests
{
// One call into the recording provider: "event", "render", "refresh", "init" or "present".
struct ProviderCall
{
    std::string kind;
    int32_t code;
    intptr_t value;
    std::thread::id thread;
};

struct RecordingProvider
{
    std::vector<ProviderCall> calls;
    bool initializeAnswer = true;
    bool present = true;
    // Copied into the callback record by initializeDevice.
    VRDeviceCallbacks fill{};
    int initializations = 0;
};
// The one recording provider the definitions below call.
RecordingProvider& Provider();
void ResetProvider();

// A definition named `name` whose functions are the recording provider's.
TovanVRDeviceDefinition RecordingDefinition(const char* name);
// A tracked-node record as a provider reports it, named "node <id>".
TovanVRTrackedObjectInfo TrackedNodeRecord(uint64_t id, int32_t type, bool tracked, const Vector3f& position = Vector3f(0, 0, 0),
                                           const Quaternionf& rotation = Quaternionf(0, 0, 0, 1));
// A definition whose initializeDevice answers false.
TovanVRDeviceDefinition FailingDefinition(const char* name);

// Counts console lines (the log's plain text) that contain a text while alive.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    size_t Count(const char* text) const;
    std::string All() const;
};

// On the camera tests' environment: a recording device (renderer 17 here), an 800 x 600 screen and
// cameras on game objects.
class VRTest : public cameratest::CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    void SetBuildList(std::vector<const char*> names);
    void SetCommandLine(std::vector<const char*> arguments);
    // Registers through the VR interface fetched from the plug-in registry by its identifier.
    void Register(const TovanVRDeviceDefinition& definition);

    BuildSettings* build = nullptr;
    PlayerSettings* player = nullptr;
};

// The render-thread codes (and values) the provider heard, in order.
std::vector<std::pair<int32_t, intptr_t>> CallsOfKind(const char* kind);

// A data folder of its own with a "Plugins" folder, where native providers are shipped and from
// where the plug-in registry loads them.
class VRProviderPlugin : public VRTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Copies a built library file to a path.
    void CopyLibraryTo(const char* library, const std::string& path);
    void CopyProviderTo(const std::string& path);

    TemporaryFolder m_Folder;
};
}
