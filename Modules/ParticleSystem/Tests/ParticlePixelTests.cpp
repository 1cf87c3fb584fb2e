// Particles on screen: systems scheduled through the pass's geometry jobs on the GL device over
// Mesa's software renderer, drawn by the particle render node with the packed additive particle
// shader, and read back. Sizes on screen
// follow from the projection: a particle of size s at distance d under a 60-degree field of view
// covers 64 x s / (2 d tan 30) pixels of the 64-pixel target. Each case runs in a child (the
// device, the capabilities and the object managers are process-wide), once on the GL device itself
// and once through the threaded device client, whose frames must match the direct ones.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryScheduling.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Modules/ParticleSystem/Rendering/ParticleRendererNodes.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleQuadTestSupport.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace particlepixels
{
constexpr int kSize = EglContext::kSurfaceSize;
// Every frame a check read back, in order: the child writes them out for the comparison of the
// direct and the threaded run.
std::vector<uint8_t> s_Frames;
// Pixels per world unit at distance d: 64 / (2 d tan 30).
float PixelsPerUnit(float distance)
{
    return float(kSize) / (2.0f * distance * std::tan(30.0f * 3.14159265f / 180.0f));
}

// One frame: the particles of each listed system drawn from the camera at (0, 0, distance)
// looking down -z, the target cleared to black first. The image is the 64 x 64 RGBA read back.
struct Frame
{
    GfxDevice& device;
    Material& material;
    std::vector<uint8_t> image = std::vector<uint8_t>(size_t(kSize) * kSize * 4);

    // Subset 0 draws the particles, subset 1 their trails. `orthographic` shows world x and y
    // from -1 to 1 across the target instead of the 60-degree view.
    bool Draw(std::vector<ParticleSystemRenderer*> renderers, float distance, int32_t subset = 0, bool orthographic = false)
    {
        ParticleGeometryCamera camera;
        camera.worldToView.SetTranslate(Vector3f(0.0f, 0.0f, -distance));
        camera.farPlane = 100.0f;
        camera.orthographic = orthographic;
        camera.viewSize = orthographic ? 2.0f : 2.0f * camera.farPlane * std::tan(30.0f * 3.14159265f / 180.0f);
        Matrix4x4f projection;
        if (orthographic)
            projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.3f, camera.farPlane);
        else
            projection.SetPerspective(60.0f, 1.0f, 0.3f, camera.farPlane);

        RectInt viewport;
        viewport.width = kSize;
        viewport.height = kSize;
        device.SetViewport(viewport);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(camera.worldToView);

        if (ScheduleParticleGeometryJobs(device, renderers.data(), uint32_t(renderers.size()), camera) == 0)
            return false;
        GetParticleSystemManagerPtr()->WaitForRenderJobs();
        // The batch's chunk is released for drawing.
        device.EndGeometryJobFrame();

        const int32_t channels = material.SetPass(0, GetDefaultPassContext(), 0, false);
        if (channels < 0)
            return false;
        RenderNodeQueue queue(kMemTempJobAlloc);
        std::vector<ParticleNodeData> data(renderers.size());
        std::vector<uint32_t> nodes;
        std::vector<int32_t> subsets;
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            data[i] = ParticleNodeData{renderers[i]->GetRenderData(), renderers[i]->GetRenderMode()};
            RenderNode node;
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.customData = &data[i];
            node.batchedDrawCallback = GetParticleBatchedDrawCallback(data[i].renderMode, 0);
            queue.GetNodeArray().push_back(node);
            nodes.push_back(uint32_t(i));
            subsets.push_back(subset);
        }
        RenderNodeDrawArgs args;
        args.channels = uint32_t(channels);
        args.subMeshes = subsets.data();
        queue.GetNode(0).batchedDrawCallback(queue, nodes.data(), uint32_t(nodes.size()), args);
        if (!device.CaptureScreenshot(0, 0, kSize, kSize, image.data()))
            return false;
        s_Frames.insert(s_Frames.end(), image.begin(), image.end());
        return true;
    }
    const uint8_t* Pixel(int x, int y) const { return image.data() + (size_t(y) * kSize + size_t(x)) * 4; }
    bool Lit(int x, int y) const { return Pixel(x, y)[0] >= 254 && Pixel(x, y)[1] >= 254 && Pixel(x, y)[2] >= 254; }
    bool Dark(int x, int y) const { return Pixel(x, y)[0] <= 1 && Pixel(x, y)[1] <= 1 && Pixel(x, y)[2] <= 1; }
    int LitInRow(int y) const
    {
        int n = 0;
        for (int x = 0; x < kSize; ++x)
            n += Lit(x, y) ? 1 : 0;
        return n;
    }
};

ParticleSystemRenderer& MakeSystem(const std::vector<Vector3f>& positions)
{
    GameObject* go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    ParticleSystemParticles& particles = *system.GetParticles();
    ResetParticles(particles, positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
    {
        particles.Channel(kParticlePositionX)[i] = positions[i].x;
        particles.Channel(kParticlePositionY)[i] = positions[i].y;
        particles.Channel(kParticlePositionZ)[i] = positions[i].z;
    }
    ParticleSystemRenderer& renderer = *go->QueryComponent<ParticleSystemRenderer>();
    // The whole particle shows at any distance.
    renderer.SetMaxParticleSize(10.0f);
    return renderer;
}

typedef std::function<int(GfxDevice&, Material&)> PixelCheck;

// A particle of size 1 at 5 units: the centre lit, the corners clear, about 11 pixels across.
int OneParticle(GfxDevice& device, Material& material)
{
    Frame frame{device, material};
    GLES_CHILD_CHECK(frame.Draw({&MakeSystem({Vector3f(0.0f, 0.0f, 0.0f)})}, 5.0f), 30);
    GLES_CHILD_CHECK(frame.Lit(kSize / 2, kSize / 2), 31);
    GLES_CHILD_CHECK(frame.Dark(0, 0) && frame.Dark(kSize - 1, 0) && frame.Dark(0, kSize - 1) && frame.Dark(kSize - 1, kSize - 1), 32);
    const int width = frame.LitInRow(kSize / 2);
    if (std::abs(float(width) - PixelsPerUnit(5.0f)) > 1.0f)
    {
        fprintf(stderr, "lit width %d, expected %.2f\n", width, PixelsPerUnit(5.0f));
        return 33;
    }
    return 0;
}

// A 3 x 3 grid, 1.5 units apart, at 5 units: each projected square lit, the gaps dark.
int Grid(GfxDevice& device, Material& material)
{
    std::vector<Vector3f> positions;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            positions.push_back(Vector3f(1.5f * float(x), 1.5f * float(y), 0.0f));
    Frame frame{device, material};
    GLES_CHILD_CHECK(frame.Draw({&MakeSystem(positions)}, 5.0f), 40);
    const float ppu = PixelsPerUnit(5.0f);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
        {
            const int px = int(std::floor(32.0f + 1.5f * float(x) * ppu));
            const int py = int(std::floor(32.0f + 1.5f * float(y) * ppu));
            GLES_CHILD_CHECK(frame.Lit(px, py), 41);
        }
    // Halfway between neighbours, 0.75 units from each centre, lies outside every square.
    for (int k = -1; k <= 0; ++k)
    {
        const int gap = int(std::floor(32.0f + (1.5f * float(k) + 0.75f) * ppu));
        GLES_CHILD_CHECK(frame.Dark(gap, 32) && frame.Dark(32, gap), 42);
    }
    return 0;
}

// A stretched particle moving along +x at 3 units a second, seen from 10 units: the quad trails
// behind the particle, its length the size times the length scale (2) plus the speed times the
// velocity scale (0.5), so it spans world x from -3.5 to 0.
int Stretched(GfxDevice& device, Material& material)
{
    ParticleSystemRenderer& renderer = MakeSystem({Vector3f(0.0f, 0.0f, 0.0f)});
    renderer.SetRenderMode(kParticleRenderModeStretch);
    renderer.SetVelocityScale(0.5f);
    renderer.SetLengthScale(2.0f);
    ParticleSystemParticles& particles = *renderer.GetGameObjectPtr()->QueryComponent<ParticleSystem>()->GetParticles();
    particles.Channel(kParticleVelocityX)[0] = 3.0f;
    Frame frame{device, material};
    GLES_CHILD_CHECK(frame.Draw({&renderer}, 10.0f), 50);
    int first = -1, last = -1;
    for (int x = 0; x < kSize; ++x)
        if (frame.Lit(x, kSize / 2))
        {
            first = first < 0 ? x : first;
            last = x;
        }
    const float ppu = PixelsPerUnit(10.0f);
    const float from = 32.0f - 3.5f * ppu, to = 32.0f;
    if (first < 0 || std::abs(float(first) - from) > 1.5f || std::abs(float(last + 1) - to) > 1.5f)
    {
        fprintf(stderr, "lit columns %d to %d, expected %.1f to %.1f\n", first, last, from, to);
        return 51;
    }
    return 0;
}

// A particle moved from x = -0.8 to 0.4 in steps of 0.2 (on y = `y`), recording a trail of
// width 0.1 whose points live as long as the particle.
ParticleSystemRenderer& MakeTrail(float y, bool lit)
{
    ParticleSystemRenderer& renderer = MakeSystem({Vector3f(-0.8f, y, 0.0f)});
    renderer.SetRenderMode(kParticleRenderModeNone);
    ParticleSystem& system = *renderer.GetGameObjectPtr()->QueryComponent<ParticleSystem>();
    TrailModule& trail = system.GetModules()->m_TrailModule;
    trail.SetEnabled(true);
    trail.minVertexDistance = 0.1f;
    trail.generateLightingData = lit;
    trail.widthOverTrail.Reset(kCurveModeConstant, 0.1f);
    ParticleSystemParticles& particles = *system.GetParticles();
    for (int step = 0; step <= 6; ++step)
    {
        particles.Channel(kParticlePositionX)[0] = -0.8f + 0.2f * float(step);
        trail.Update(TrailRecordingSpace{false, Matrix4x4f().SetIdentity()}, particles, 0, 0.1f);
    }
    return renderer;
}

// World x maps to pixel column (x + 1) × 32 and y to row (y + 1) × 32 under the orthographic view.
int Trail(GfxDevice& device, Material& material)
{
    Frame frame{device, material};
    GLES_CHILD_CHECK(frame.Draw({&MakeTrail(0.0f, false)}, 5.0f, 1, true), 60);
    // Along the segment from x = -0.8 to 0.4, the rows y = ±0.03 are lit.
    for (int x = 8; x < 44; ++x)
        GLES_CHILD_CHECK(frame.Lit(x, 31) && frame.Lit(x, 32), 61);
    // Beyond the particle's position, and away from the ribbon, the clear colour.
    for (int x = 46; x < kSize; ++x)
        GLES_CHILD_CHECK(frame.Dark(x, 31) && frame.Dark(x, 32), 62);
    for (int x = 0; x < 5; ++x)
        GLES_CHILD_CHECK(frame.Dark(x, 32), 63);
    GLES_CHILD_CHECK(frame.Dark(20, 36) && frame.Dark(20, 27), 64);
    return 0;
}

// A lit and an unlit trail drawn in one frame (separate runs of the one trail chunk) give each
// the pixels of its own frame.
int LitAndUnlitTrails(GfxDevice& device, Material& material)
{
    ParticleSystemRenderer& unlit = MakeTrail(0.5f, false);
    ParticleSystemRenderer& lit = MakeTrail(-0.5f, true);
    Frame both{device, material}, unlitOnly{device, material}, litOnly{device, material};
    GLES_CHILD_CHECK(both.Draw({&unlit, &lit}, 5.0f, 1, true), 70);
    GLES_CHILD_CHECK(unlitOnly.Draw({&unlit}, 5.0f, 1, true), 71);
    GLES_CHILD_CHECK(litOnly.Draw({&lit}, 5.0f, 1, true), 72);
    int unlitPixels = 0, litPixels = 0;
    for (size_t k = 0; k < both.image.size(); ++k)
    {
        if (k % 4 == 3)
            continue;
        const int expected = std::min(255, int(unlitOnly.image[k]) + int(litOnly.image[k]));
        GLES_CHILD_CHECK(std::abs(int(both.image[k]) - expected) <= 1, 73);
        unlitPixels += unlitOnly.image[k] >= 254 ? 1 : 0;
        litPixels += litOnly.image[k] >= 254 ? 1 : 0;
    }
    GLES_CHILD_CHECK(unlitPixels > 0 && litPixels > 0, 74);
    return 0;
}

bool WriteFrames(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(s_Frames.data(), 1, s_Frames.size(), file) == s_Frames.size();
    fclose(file);
    return written;
}

// Exit codes: 0 passed (or no pbuffer to draw into, or a threaded run under the thread
// sanitizer), 11 Init failed, 12 no client, 13 the shader, 14 the frames not written, 30 and
// above the checks.
int RunOnEgl(const PixelCheck& check, bool threaded, const std::string& framesPath)
{
    if (threaded && kUnderThreadSanitizer)
        return 0;
    playertests::EnsurePlayerObjectModel();
    if (!JobSystemExists())
        CreateJobSystem(2);
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);  // left to the child's exit
    if (!run->Ready() || !run->egl.HasSurface())
        return 0;
    ConsoleCapture quiet;
    if (!run->device->Init(12))
        return 11;
    GfxDevice* device = run->device;
    if (threaded)
    {
        device = CreateThreadedClientOnEgl(*run);
        GLES_CHILD_CHECK(device != nullptr, 12);
    }
    else
        SetRealGfxDevice(device);
    SetGfxDevice(device);
    SetThreadGfxDevice(device);
    CreateDefaultPassContext();
    Shader* shader = glpixeltest::LoadPackedShader("Particles-Additive.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 13);
    Material* material = Material::CreateMaterial(shader, 0);
    const TextureID white = glpixeltest::UploadWhiteTexel(*device);
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), white, 2, 0);
    const int result = check(*device, *material);
    if (result == 0)
        GLES_CHILD_CHECK(WriteFrames(framesPath), 14);
    fflush(stderr);
    // The device, its worker and the objects go with the process.
    _exit(result);
}

// Runs the check on the device and through the threaded client; both pass, and every frame of
// the threaded run matches the direct one within one step per channel.
void ExpectPixels(const PixelCheck& check)
{
    std::vector<uint8_t> frames[2];
    for (const bool threaded : {false, true})
    {
        const std::string path = testing::TempDir() + "particle-pixels-" + std::to_string(getpid()) + (threaded ? "-threaded" : "-direct");
        ChildResult result = RunInChild([&]() { return RunOnEgl(check, threaded, path); });
        EXPECT_EQ(result.exitCode, 0) << (threaded ? "threaded: " : "direct: ") << result.output;
        frames[threaded ? 1 : 0] = ReadAndRemoveFile(path);
    }
    if (frames[0].empty() || (frames[1].empty() && kUnderThreadSanitizer))
        return;  // no pbuffer to draw into, or the threaded run left out under the thread sanitizer
    ASSERT_EQ(frames[0].size(), frames[1].size());
    size_t differing = 0;
    for (size_t k = 0; k < frames[0].size(); ++k)
        differing += std::abs(int(frames[0][k]) - int(frames[1][k])) > 1 ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "bytes of the threaded client's frames that differ from the direct ones by more than 1";
}
} // namespace particlepixels

TEST(ParticlePixels, OneParticleLightsASquareOfItsProjectedSize)
{
    particlepixels::ExpectPixels(&particlepixels::OneParticle);
}

TEST(ParticlePixels, AStretchedParticleTrailsBehindItsMotion)
{
    particlepixels::ExpectPixels(&particlepixels::Stretched);
}

TEST(ParticlePixels, ATrailLightsTheSegmentItsParticleTravelled)
{
    particlepixels::ExpectPixels(&particlepixels::Trail);
}

TEST(ParticlePixels, LitAndUnlitTrailsInOneFrameMatchTheirOwnFrames)
{
    particlepixels::ExpectPixels(&particlepixels::LitAndUnlitTrails);
}

TEST(ParticlePixels, AGridLightsNineSquaresAndNothingBetween)
{
    particlepixels::ExpectPixels(&particlepixels::Grid);
}
