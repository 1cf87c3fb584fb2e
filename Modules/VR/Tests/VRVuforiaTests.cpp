/*
 * Runs the Vuforia device against a fake plug-in library and checks what the device hands to the
 * engine. Each test first decides what lies in the Plugins folder: nothing, or the library that
 * Ship copies there and puts into a chosen state. Start then registers the device and lets the
 * device manager load it, so Ship has to come before Start. From there the tests work through the
 * device's callback record and a VRDistortionPass built on it, and read the log for expected
 * errors.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/VR/Providers/Vuforia/VuforiaProvider.h"
#include "Modules/VR/Rendering/VRDistortionPass.h"
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/LogCapture.h"

using namespace vrtests;

namespace
{
// The Vuforia device, registered next to the built-in ones, over the fake plug-in shipped in the
// data folder's Plugins.
class VRVuforia : public VRProviderPlugin
{
protected:
    void SetUp() override
    {
        VRProviderPlugin::SetUp();
        SetBuildList({"Vuforia"});
    }
    // The handle is not closed, so the library stays loaded with the state set here, and a later
    // dlopen of the same file gets this instance. A spoil of 0 gives a usable distortion mesh, 1 a
    // mesh with an index outside the grid. EXPECT_NE does not stop the function, hence the null
    // check before dlsym and the callers' own ASSERT.
    void* Ship(int spoil)
    {
        const std::string path = m_Folder.Join("Plugins/libVuforiaWrapper.so");
        CopyLibraryTo(TOVAN_FAKE_VUFORIA, path);
        void* handle = dlopen(path.c_str(), RTLD_NOW);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (handle != nullptr)
            reinterpret_cast<void (*)(int)>(dlsym(handle, "FakeVuforiaReset"))(spoil);
        return handle;
    }
    // Registration comes first so that the manager can find the device when it loads the startup
    // one. The result is null when no device could be started.
    VRDevice* Start()
    {
        (void)RegisterVuforiaDevice();
        GetVRDeviceManager()->PreCreateDevice();
        GetVRDeviceManager()->LoadStartupDevice();
        return GetVRDevice();
    }
};
} // namespace

TEST_F(VRVuforia, WithoutThePluginTwoErrorsInOrderAndNoDevice)
{
    LogCapture log;
    EXPECT_EQ(Start(), nullptr);
    const std::string all = log.All();
    const size_t loading = all.find("VRVuforia: Loading Vuforia Plugin failed.");
    const size_t failed = all.find("VRVuforia: Initialization failed, can't initialize VRVuforia.");
    // Both finds must succeed before the positions are compared: a missing second message would
    // give npos, the largest size_t, and the order check would pass.
    ASSERT_NE(loading, std::string::npos) << all;
    ASSERT_NE(failed, std::string::npos) << all;
    EXPECT_LT(loading, failed);
    EXPECT_EQ(log.Count("VRVuforia: Loading Vuforia Plugin failed."), 1u);
}

TEST_F(VRVuforia, TheDeviceTakesItsOpticsEyesAndDistortionGridFromThePlugin)
{
    ASSERT_NE(Ship(0), nullptr);
    VRDevice* device = Start();
    ASSERT_NE(device, nullptr);
    VRDeviceCallbacks& record = device->GetCallbacks();
    record.refreshDeviceInfo(&record);
    EXPECT_FLOAT_EQ(record.aspectRatio, 1.7777778f);
    EXPECT_STREQ(record.modelName, "Vuforia");
    EXPECT_EQ(record.deviceViewAvailable, 4u);
    EXPECT_EQ(record.eyeTextureDescription.width, 1280u);

    TovanVRTrackedObjectInfo nodes[20];
    record.getNodeStates(nodes, 20);
    const char* names[3] = {"Left Eye", "Right Eye", "Center Eye"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(nodes[i].name, names[i]);
        EXPECT_EQ(nodes[i].uniqueID, uint64_t(i));
        EXPECT_TRUE(nodes[i].isTracked);
    }
    EXPECT_FLOAT_EQ(nodes[0].position[0], -0.032f);
    float matrix[16];
    EXPECT_FALSE(record.getProjection(2, matrix, 0.1f, 100.0f));
    EXPECT_TRUE(record.getProjection(1, matrix, 0.1f, 100.0f));

    ASSERT_TRUE(record.distortionMeshChanged());
    const uint32_t side = 20;
    // The fill values are ones the grid cannot contain, so an entry the provider leaves unwritten
    // shows up in the checks below.
    std::vector<float> positions(2 * side * side, -9.0f), coordinates(2 * side * side, -9.0f);
    std::vector<uint32_t> indices(6 * (side - 1) * (side - 1), 12345u);
    ASSERT_TRUE(record.getDistortionMesh(0, side, side, positions.data(), coordinates.data(), indices.data()));
    // Plug-in vertex (-1, -1) lands at the corner (0, 0), (1, 1) at (1, 1).
    EXPECT_FLOAT_EQ(positions[0], 0.0f);
    EXPECT_FLOAT_EQ(positions[1], 0.0f);
    // A 20 x 20 grid has vertices 0 to 399 with two floats each, so 2 * 399 is the x of the last
    // corner. Vertex 21 is column 1 of row 1, whose plug-in x of -1 + 2/19 maps to 1/19.
    EXPECT_FLOAT_EQ(positions[2 * 399], 1.0f);
    EXPECT_FLOAT_EQ(positions[2 * 399 + 1], 1.0f);
    EXPECT_FLOAT_EQ(positions[2 * 21], 0.5f * (-1.0f + 2.0f / 19.0f) + 0.5f);
    // Every index of the grid is copied, the last quad's too.
    EXPECT_EQ(indices[indices.size() - 2], 399u);

    // Device view mode 4 draws each eye through the distortion pass, which builds its meshes
    // from the same grid.
    EXPECT_EQ(record.deviceViewAvailable, 4u);
    VRDistortionPass pass;
    pass.Update(record);
    ASSERT_NE(pass.GetMesh(0), nullptr);
    EXPECT_EQ(pass.GetMesh(0)->GetVertexCount(), 400u);
    EXPECT_EQ(pass.GetMesh(0)->GetIndexCount(), 6u * 19u * 19u);
}

TEST_F(VRVuforia, AMeshNamingAVertexOutsideTheGridIsDroppedWithOneError)
{
    ASSERT_NE(Ship(1), nullptr);
    VRDevice* device = Start();
    ASSERT_NE(device, nullptr);
    VRDeviceCallbacks& record = device->GetCallbacks();
    ASSERT_TRUE(record.distortionMeshChanged());
    const uint32_t side = 20;
    std::vector<float> positions(2 * side * side), coordinates(2 * side * side);
    // The 7s show that a refused mesh leaves the caller's indices alone. Vertex 400 is the first
    // number past the grid's 0 to 399.
    std::vector<uint32_t> indices(6 * (side - 1) * (side - 1), 7u);
    LogCapture log;
    EXPECT_FALSE(record.getDistortionMesh(1, side, side, positions.data(), coordinates.data(), indices.data()));
    EXPECT_EQ(log.Count("names vertex 400 of a 20 x 20 grid"), 1u) << log.All();
    EXPECT_EQ(indices[0], 7u);

    // The distortion pass then leaves both eyes without a mesh, with the provider's error only.
    log.Clear();
    VRDistortionPass pass;
    pass.Update(record);
    EXPECT_EQ(pass.GetMesh(0), nullptr);
    EXPECT_EQ(pass.GetMesh(1), nullptr);
    EXPECT_EQ(log.Count("names vertex 400"), 2u) << log.All();
    EXPECT_EQ(log.Count("the mesh is not used"), 2u) << log.All();
}
