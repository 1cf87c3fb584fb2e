// The skybox captured into cube faces on the Vulkan device (lavapipe, validation layer) through
// both of the capture's callers: the GI environment cube and the ambient probe. A six-pass sky
// whose pass f writes white through its own colour mask shows which face each pass landed on; a
// sky whose colour is the direction it is seen in shows which way each texel of the cube looks,
// so a face read upside down or mirrored fails. Each capture runs inside the caller's frame with
// the caller's render texture active, and that texture is active again afterwards.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>
#include "Runtime/Camera/Environment/SkyboxAmbientProbe.h"
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include "Runtime/GI/Enlighten/Inputs/GIEnvironment.h"
#include "Runtime/GI/Enlighten/Tests/CubeTexelDirections.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanDeviceOnLavapipe.h"
#include "Runtime/Graphics/GraphicsWiring.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"

namespace
{
const int kCubeSize = 8;

class SkyboxCaptureOnLavapipe : public DeviceOnLavapipe
{
protected:
    void SetUp() override
    {
        DeviceOnLavapipe::SetUp();
        if (IsSkipped())
            return;
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        SetParsedShaderBuilder(nullptr);
        InstallGraphicsWiring();
        InstallProgramValuesWriter();
        SetCreateVulkanGpuProgramFunction(&CreateGpuProgramVK);
        SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
        ASSERT_NE(MakeDeviceWithWindow(false, 32, 32), nullptr);
        SetRealGfxDevice(m_Device);
        SetGfxDevice(m_Device);
        SetThreadGfxDevice(m_Device);
        CreateRenderSurfaceMap();
        CreateTempRenderTexturePool();
        CreateDefaultPassContext();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (Object* object : m_Objects)
                DestroySingleObject(object);
            ReleaseSkyboxMeshes();
            DestroyDefaultPassContext();
            GetTempRenderTexturePool()->ReleaseAllTempBuffers();
            DeleteTempRenderTexturePool();
            DestroyRenderSurfaceMap();
            m_Device->FinishRendering();
            SetThreadGfxDevice(nullptr);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            SetCreateVulkanGpuProgramFunction(nullptr);
        }
        DeviceOnLavapipe::TearDown();
    }

    Material* LoadSky(const char* description)
    {
        Shader* shader = glpixeltest::LoadPackedShader(description);
        if (shader == nullptr || !shader->IsSupported())
            return nullptr;
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        m_Objects.push_back(shader);
        return material;
    }

    // Runs the capture inside a frame with a render texture of the caller's active; true when
    // that texture is active again afterwards.
    template<class Capture>
    bool CaptureInCallersFrame(Capture capture)
    {
        RenderTexture* callers = GetTempRenderTexturePool()->GetTempBuffer(4, 4, 0, 0, 0, 1, 1, 0);
        EXPECT_NE(callers, nullptr);
        if (callers == nullptr)
            return false;
        m_Device->BeginFrame();
        EXPECT_TRUE(RenderTexture::SetActive(callers));
        const RenderSurfaceHandle callersSurface = m_Device->GetActiveRenderColorSurface(0);
        EXPECT_TRUE(capture());
        const bool restored = RenderTexture::GetActive() == callers && callersSurface != nullptr &&
                              m_Device->GetActiveRenderColorSurface(0) == callersSurface;
        RenderTexture::SetActive(nullptr);
        m_Device->EndFrame();
        GetTempRenderTexturePool()->ReleaseTempBuffer(callers);
        return restored;
    }

    std::vector<Object*> m_Objects;
};

TEST_F(SkyboxCaptureOnLavapipe, TheGIEnvironmentCubeShowsEachFaceAndLooksWhereItsTexelsLook)
{
    Material* faces = LoadSky("Test-SkyboxFaces.json");
    ASSERT_NE(faces, nullptr);
    std::vector<float> cube(6 * kCubeSize * kCubeSize * 4, -1.0f);
    EXPECT_TRUE(CaptureInCallersFrame([&] { return RenderSkyboxToCube(*faces, kCubeSize, cube.data(), 1.0f); }));
    // Face f draws pass 2, 3, 4, 5, 0, 1; pass p masks R, G, B, RG, RB, GB.
    const float masks[6][3] = {{0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int face = 0; face < 6; ++face)
    {
        int wrong = 0;
        for (int t = 0; t < kCubeSize * kCubeSize; ++t)
        {
            const float* texel = &cube[(size_t(face) * kCubeSize * kCubeSize + t) * 4];
            for (int c = 0; c < 3; ++c)
                wrong += std::fabs(texel[c] - masks[face][c]) > 1e-3f ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << "face " << face;
    }

    Material* direction = LoadSky("Test-SkyboxDirection.json");
    ASSERT_NE(direction, nullptr);
    EXPECT_TRUE(CaptureInCallersFrame([&] { return RenderSkyboxToCube(*direction, kCubeSize, cube.data(), 1.0f); }));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(cubetexels::CountTexelsLookingElsewhere(cube.data(), kCubeSize, face), 0) << "face " << face;
}

TEST_F(SkyboxCaptureOnLavapipe, TheAmbientProbeSeesEachFaceItsOwnPass)
{
    Material* faces = LoadSky("Test-SkyboxFaces.json");
    ASSERT_NE(faces, nullptr);
    SphericalHarmonicsL2 probe;
    EXPECT_TRUE(CaptureInCallersFrame([&] { return ComputeSkyboxAmbientProbe(faces, probe); }));
    // Half of the sphere (three faces) is lit in each channel: red on -X, +Y and +Z, green on -X,
    // -Y and -Z, blue on +X, +Y and -Y.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(probe.sh[channel * 9], 0.5f, 1e-3f) << "channel " << channel;
    // Along each axis the probe differs between a lit and an unlit side and not between two alike
    // ones. The sign its x and y terms carry is the projection's own (both at once); what shows a
    // face in the wrong place is the side along z and the product of the sides along x and y.
    const Vector3f axes[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    ColorRGBAf seen[6];
    probe.Evaluate(axes, 6, seen);
    // Per channel and axis: +1 where the positive side is lit and the negative one not, -1 the
    // other way round, 0 where both are alike.
    const int litSide[3][3] = {{-1, 1, 1}, {-1, -1, -1}, {1, 0, 0}};
    for (int channel = 0; channel < 3; ++channel)
    {
        int side[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const float positive = (&seen[axis * 2].r)[channel], negative = (&seen[axis * 2 + 1].r)[channel];
            side[axis] = std::fabs(positive - negative) < 1e-3f ? 0 : positive > negative ? 1 : -1;
        }
        const int* lit = litSide[channel];
        EXPECT_EQ(side[2], lit[2]) << "channel " << channel;
        EXPECT_EQ(side[0] * side[1], lit[0] * lit[1]) << "channel " << channel;
        EXPECT_EQ(std::abs(side[0]) + 2 * std::abs(side[1]), std::abs(lit[0]) + 2 * std::abs(lit[1])) << "channel " << channel;
    }
}
} // namespace
