// Eye images on the GL device over Mesa's software renderer, read back from the textures: the
// engine eye textures carried into the device's textures in each layout pair, the device view of
// one or both eyes fitted into a 320 x 180 target, the distortion grid, and the mock headset's
// hidden-area mesh, and a stereo camera drawing into the device's own eye textures (in HDR into
// float ones). Each case runs in a child process.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/VR/Rendering/VREyeBlits.h"
#include "Modules/VR/Rendering/VREyeTextureManager.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceDefinitions.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace eyeimages
{
struct Rgba
{
    int r, g, b;
};
const Rgba kRed = {255, 0, 0};
const Rgba kGreen = {0, 255, 0};
const Rgba kBlue = {0, 0, 255};
const Rgba kBlack = {0, 0, 0};
const Rgba kWhite = {255, 255, 255};

bool Near(const uint8_t* p, const Rgba& c)
{
    return std::abs(int(p[0]) - c.r) <= 2 && std::abs(int(p[1]) - c.g) <= 2 && std::abs(int(p[2]) - c.b) <= 2;
}

// The pixel at (x, y) (rows from the bottom) of one slice of the texture; null texture: back buffer.
std::vector<uint8_t> Pixel(GfxDevice& device, RenderTexture* texture, int slice, int x, int y)
{
    std::vector<uint8_t> p(4, 0);
    ImageReference image(1, 1, 4, TextureFormat::RGBA32, p.data());
    if (!RenderTexture::SetActive(texture, 0, -1, slice) || !device.ReadbackImage(image, x, y, 1, 1, 0, 0))
        p.assign(4, 77);
    return p;
}

bool PixelIs(GfxDevice& device, RenderTexture* texture, int slice, int x, int y, const Rgba& c)
{
    const std::vector<uint8_t> p = Pixel(device, texture, slice, x, y);
    if (!Near(p.data(), c))
        fprintf(stderr, "pixel (%d, %d) of slice %d: %d %d %d, expected %d %d %d\n", x, y, slice, p[0], p[1], p[2], c.r, c.g, c.b);
    return Near(p.data(), c);
}

// Clears a rectangle (pixels, from the bottom left) of one slice (-1: every slice) to a colour.
void Fill(GfxDevice& device, RenderTexture* texture, int slice, const RectInt& rect, const Rgba& c)
{
    RenderTexture::SetActive(texture, 0, -1, slice);
    device.SetScissorRect(rect);
    const float colour[4] = {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, 1.0f};
    device.Clear(kClearAll, colour, 1.0f, 0);
    device.DisableScissor();
}

RectInt Rect(int x, int y, int width, int height)
{
    RectInt r;
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    return r;
}

bool InstallBlitShaders()
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    for (const char* description : {"Internal-BlitCopy.json", "Internal-VRBlitTexArraySlice.json", "Internal-VRDistortion.json"})
    {
        Shader* shader = glpixeltest::LoadPackedShader(description);
        if (shader == nullptr || !shader->IsSupported())
            return false;
        mapper->AddShader(*shader);
    }
    return true;
}

VREyeTextureDescription Description(uint32_t layouts, uint32_t width, uint32_t height, uint32_t flags)
{
    VREyeTextureDescription d = {};
    d.supportedLayouts = layouts;
    d.width = width;
    d.height = height;
    d.textureCount = 1;
    d.flags = flags;
    return d;
}

struct Carry
{
    VREyeTextureManager manager;
    RenderTexture* engine = nullptr;
    const VREyeTextureSet* device = nullptr;
};

bool MakeCarry(Carry& carry, int32_t requested, const VREyeTextureDescription& description, float scale)
{
    carry.manager.SetRenderOptions(requested, false, 1);
    carry.manager.SetDeviceDescription(description);
    if (!carry.manager.CreateEyeTextures(scale) || !carry.manager.UsesEngineTextures())
        return false;
    carry.manager.SelectFrameTextures(0);
    carry.engine = carry.manager.GetEngineSet().textures[0];
    carry.device = &carry.manager.GetDeviceSet(0);
    return carry.engine != nullptr && carry.device->textures[0] != nullptr;
}

uint32_t Draws(const CountingGL& counting)
{
    return counting.CountOf("glDrawArrays") + counting.CountOf("glDrawElements") + counting.CountOf("glDrawElementsBaseVertex") +
           counting.CountOf("glDrawRangeElements");
}

// Exit codes: 20s set-up, 30s checks.
int DoubleWideIntoSeparate(GfxDeviceGLES& device)
{
    GLES_CHILD_CHECK(InstallBlitShaders(), 20);
    Carry carry;
    GLES_CHILD_CHECK(MakeCarry(carry, kVRLayoutDoubleWide, Description(kVRLayoutSeparate, 1024, 1024, 0), 1.0f), 21);
    GLES_CHILD_CHECK(carry.engine->GetWidth() == 2048 && carry.engine->GetHeight() == 1024, 22);
    Fill(device, carry.engine, 0, Rect(0, 0, 1024, 1024), kRed);
    Fill(device, carry.engine, 0, Rect(1024, 0, 1024, 1024), kGreen);
    CountingGL counting(device.GetApi());
    carry.manager.CopyToDeviceTextures();
    GLES_CHILD_CHECK(counting.CountOf("glCopyImageSubData") == 0, 30);
    GLES_CHILD_CHECK(Draws(counting) == 2, 31);
    for (int x : {0, 512, 1023})
        for (int y : {0, 512, 1023})
        {
            GLES_CHILD_CHECK(PixelIs(device, carry.device->textures[0], 0, x, y, kRed), 32);
            GLES_CHILD_CHECK(PixelIs(device, carry.device->textures[1], 0, x, y, kGreen), 33);
        }
    return 0;
}

int ArrayIntoArray(GfxDeviceGLES& device)
{
    GLES_CHILD_CHECK(InstallBlitShaders(), 20);
    // Equal sizes (the device wants a copy): two slice copies.
    {
        Carry carry;
        GLES_CHILD_CHECK(MakeCarry(carry, kVRLayoutArray, Description(kVRLayoutArray, 256, 256, kVREyeAlwaysUseEngineTextures), 1.0f), 21);
        Fill(device, carry.engine, 0, Rect(0, 0, 256, 256), kRed);
        Fill(device, carry.engine, 1, Rect(0, 0, 256, 256), kGreen);
        CountingGL counting(device.GetApi());
        carry.manager.CopyToDeviceTextures();
        GLES_CHILD_CHECK(counting.CountOf("glCopyImageSubData") == 2 && Draws(counting) == 0, 30);
        GLES_CHILD_CHECK(PixelIs(device, carry.device->textures[0], 0, 128, 128, kRed), 31);
        GLES_CHILD_CHECK(PixelIs(device, carry.device->textures[0], 1, 128, 128, kGreen), 32);
        carry.manager.ReleaseEyeTextures();
    }
    // Engine textures at 0.8 of the device's: drawn scaled, slice by slice, and flipped on this
    // device (it projects with GL clip depth): the bottom band arrives at the top.
    {
        Carry carry;
        GLES_CHILD_CHECK(MakeCarry(carry, kVRLayoutArray, Description(kVRLayoutArray, 256, 256, kVREyeDeviceKeepsDescriptionSize), 0.8f), 22);
        GLES_CHILD_CHECK(carry.engine->GetWidth() == 205 && carry.device->textures[0]->GetWidth() == 256, 23);
        Fill(device, carry.engine, -1, Rect(0, 0, 205, 102), kRed);
        Fill(device, carry.engine, -1, Rect(0, 102, 205, 103), kBlue);
        CountingGL counting(device.GetApi());
        carry.manager.CopyToDeviceTextures();
        GLES_CHILD_CHECK(counting.CountOf("glCopyImageSubData") == 0 && Draws(counting) == 2, 33);
        for (int slice = 0; slice < 2; ++slice)
        {
            GLES_CHILD_CHECK(PixelIs(device, carry.device->textures[0], slice, 128, 240, kRed), 34);
            GLES_CHILD_CHECK(PixelIs(device, carry.device->textures[0], slice, 128, 16, kBlue), 35);
        }
        carry.manager.ReleaseEyeTextures();
    }
    return 0;
}

int DoubleWideIntoArray(GfxDeviceGLES& device)
{
    GLES_CHILD_CHECK(InstallBlitShaders(), 20);
    Carry carry;
    GLES_CHILD_CHECK(MakeCarry(carry, kVRLayoutDoubleWide, Description(kVRLayoutArray, 256, 128, 0), 1.0f), 21);
    GLES_CHILD_CHECK(carry.device->layout == kVRLayoutArray && carry.engine->GetWidth() == 512, 22);
    Fill(device, carry.engine, 0, Rect(0, 0, 256, 128), kRed);
    Fill(device, carry.engine, 0, Rect(256, 0, 256, 128), kGreen);
    CountingGL counting(device.GetApi());
    carry.manager.CopyToDeviceTextures();
    GLES_CHILD_CHECK(counting.CountOf("glCopyImageSubData") == 2 && Draws(counting) == 0, 30);
    GLES_CHILD_CHECK(PixelIs(device, carry.device->textures[0], 0, 0, 0, kRed) && PixelIs(device, carry.device->textures[0], 0, 255, 127, kRed), 31);
    GLES_CHILD_CHECK(PixelIs(device, carry.device->textures[0], 1, 0, 0, kGreen) && PixelIs(device, carry.device->textures[0], 1, 255, 127, kGreen), 32);
    return 0;
}

// The provider of the device-view cases: a regular grid whose texture coordinates are its positions.
bool RegularGrid(int32_t, uint32_t columns, uint32_t rows, float* positions, float* coordinates, uint32_t* indices)
{
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
        {
            const uint32_t i = r * columns + c;
            positions[2 * i] = coordinates[2 * i] = float(c) / float(columns - 1);
            positions[2 * i + 1] = coordinates[2 * i + 1] = float(r) / float(rows - 1);
        }
    uint32_t k = 0;
    for (uint32_t r = 0; r + 1 < rows; ++r)
        for (uint32_t c = 0; c + 1 < columns; ++c)
        {
            const uint32_t a = r * columns + c;
            for (uint32_t v : {a, a + columns, a + columns + 1, a, a + columns + 1, a + 1})
                indices[k++] = v;
        }
    return true;
}

int DeviceView(GfxDevice& device)
{
    GLES_CHILD_CHECK(InstallBlitShaders(), 20);
    VREyeTextureManager manager;
    manager.SetRenderOptions(kVRLayoutSeparate, false, 1);
    manager.SetDeviceDescription(Description(kVRLayoutSeparate, 1024, 1024, 0));
    GLES_CHILD_CHECK(manager.CreateEyeTextures(1.0f), 21);
    manager.SelectFrameTextures(0);
    const VREyeTextureSet& set = manager.GetDeviceSet(0);
    // Left red, right green, the top tenth of the rows blue.
    Fill(device, set.textures[0], 0, Rect(0, 0, 1024, 1024), kRed);
    Fill(device, set.textures[1], 0, Rect(0, 0, 1024, 1024), kGreen);
    for (RenderTexture* eye : set.textures)
        Fill(device, eye, 0, Rect(0, 922, 1024, 102), kBlue);
    RenderTexture* window = NewObject<RenderTexture>();
    window->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    window->SetWidth(320);
    window->SetHeight(180);
    GLES_CHILD_CHECK(window->Create(), 22);
    VRDeviceCallbacks callbacks = {};
    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    struct Case
    {
        int32_t mode;
        bool letterbox;
        std::vector<std::pair<int, Rgba>> row;  // pixels of row 90
    };
    const Case cases[] = {
        {1, true, {{35, kBlack}, {285, kBlack}, {160, kRed}, {71, kRed}, {248, kRed}}},
        {1, false, {{0, kRed}, {160, kRed}, {319, kRed}}},
        {3, false, {{10, kRed}, {150, kRed}, {170, kGreen}, {310, kGreen}}},
        {2, false, {{0, kGreen}, {319, kGreen}}},
    };
    int code = 30;
    for (const Case& c : cases)
    {
        Fill(device, window, 0, Rect(0, 0, 320, 180), kBlack);
        manager.DrawDeviceViewToTarget(callbacks, c.mode, c.letterbox, whole, whole, window);
        for (const auto& [x, colour] : c.row)
            GLES_CHILD_CHECK(PixelIs(device, window, 0, x, 90, colour), code);
        ++code;
    }
    // An array set shows the right eye (mode 2) from its second slice.
    {
        VREyeTextureManager arrays;
        arrays.SetRenderOptions(kVRLayoutArray, false, 1);
        arrays.SetDeviceDescription(Description(kVRLayoutArray, 256, 256, 0));
        GLES_CHILD_CHECK(arrays.CreateEyeTextures(1.0f), 23);
        arrays.SelectFrameTextures(0);
        RenderTexture* slices = arrays.GetDeviceSet(0).textures[0];
        Fill(device, slices, 0, Rect(0, 0, 256, 256), kRed);
        Fill(device, slices, 1, Rect(0, 0, 256, 256), kGreen);
        Fill(device, window, 0, Rect(0, 0, 320, 180), kBlack);
        arrays.DrawDeviceViewToTarget(callbacks, 2, false, whole, whole, window);
        GLES_CHILD_CHECK(PixelIs(device, window, 0, 160, 90, kGreen) && PixelIs(device, window, 0, 5, 5, kGreen), 44);
        arrays.ReleaseEyeTextures();
    }

    // Cropped, the blue top of the eye image is cut off: no row of the window is blue.
    Fill(device, window, 0, Rect(0, 0, 320, 180), kBlack);
    manager.DrawDeviceViewToTarget(callbacks, 1, false, whole, whole, window);
    for (int y = 0; y < 180; y += 4)
        GLES_CHILD_CHECK(PixelIs(device, window, 0, 160, y, kRed), 40);

    // Into the back buffer (no target): the screen's size, both eyes side by side.
    Fill(device, nullptr, 0, Rect(0, 0, 64, 64), kBlack);
    manager.DrawDeviceViewToTarget(callbacks, 3, false, whole, whole, nullptr);
    GLES_CHILD_CHECK(PixelIs(device, nullptr, 0, 16, 32, kRed) && PixelIs(device, nullptr, 0, 48, 32, kGreen), 43);

    // The distortion-corrected view: the default grid of 40 x 40 per eye, each eye its half of
    // the back buffer.
    callbacks.getDistortionMesh = &RegularGrid;
    manager.DrawDeviceViewToTarget(callbacks, 4, false, whole, whole, window);
    for (int eye = 0; eye < 2; ++eye)
    {
        const Mesh* mesh = manager.GetDistortionPass().GetMesh(eye);
        GLES_CHILD_CHECK(mesh != nullptr && mesh->GetVertexCount() == 1600 && mesh->GetIndexCount() == 9126, 41);
    }
    GLES_CHILD_CHECK(PixelIs(device, nullptr, 0, 16, 20, kRed) && PixelIs(device, nullptr, 0, 48, 20, kGreen), 42);
    manager.ReleaseEyeTextures();
    return 0;
}

// The device of that name started through the device manager (its definition registered first when
// given); null unless it renders.
VRDevice* StartDevice(const char* name, const TovanVRDeviceDefinition* definition);

// The mock headset's hidden-area mesh over a white eye texture.
int HiddenArea(GfxDeviceGLES& device)
{
    GLES_CHILD_CHECK(glpixeltest::InstallBuiltinShader("Internal-Clear.shader", "Internal-Clear.json") != nullptr, 20);
    VRDevice* vr = StartDevice("split", nullptr);
    GLES_CHILD_CHECK(vr != nullptr, 21);
    // The mock's eye textures on this device: one separate pair at its own size.
    const VREyeTextureSet& pair = vr->GetEyeTextureManager()->GetDeviceSet(0);
    GLES_CHILD_CHECK(pair.textures[0] != nullptr && std::string(pair.textures[0]->GetName()) == "RTDeviceEyeTextureLeft0", 24);
    GLES_CHILD_CHECK(pair.textures[1] != nullptr && std::string(pair.textures[1]->GetName()) == "RTDeviceEyeTextureRight0", 25);
    GLES_CHILD_CHECK(pair.textures[1]->GetWidth() == 1512 && pair.textures[1]->GetHeight() == 1680 && pair.textures[1]->IsCreated(), 26);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Camera* camera = roadpixels::NewCamera(origin);
    RenderTexture* eye = NewObject<RenderTexture>();
    eye->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    eye->SetWidth(200);
    eye->SetHeight(200);
    GLES_CHILD_CHECK(eye->Create(), 22);
    struct Case
    {
        float maskScale;
        Rgba nasalEdge;  // (0.99, 0.5) of the left eye, and its corner
    };
    // The mask scales about the image centre: above 1 its band moves out past the edge.
    int code = 30;
    for (const Case& c : {Case{1.0f, kBlack}, Case{1.2f, kWhite}})
    {
        vr->SetOcclusionMaskScale(c.maskScale);
        Fill(device, eye, 0, Rect(0, 0, 200, 200), kWhite);
        vr->BeginEyeRender(*camera, 0, false);
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        RenderTexture::SetActive(eye);
        GLES_CHILD_CHECK(vr->DrawOcclusionMesh(Rectf(0.0f, 0.0f, 1.0f, 1.0f)), code);
        vr->EndEyeRender(*camera, 0);
        GLES_CHILD_CHECK(PixelIs(device, eye, 0, 198, 100, c.nasalEdge), code + 1);
        GLES_CHILD_CHECK(PixelIs(device, eye, 0, 100, 100, kWhite), code + 2);
        // So do the corner fans.
        GLES_CHILD_CHECK(PixelIs(device, eye, 0, 1, 1, c.nasalEdge), code + 3);
        code += 4;
    }
    GetVRDeviceManager()->UnloadCurrentDevice();
    return 0;
}

// A provider of one 64 x 64 separate pair in the colour format chosen per case.
int32_t s_EyeColorFormat = 0;
bool InitializeSmallHeadset(VRDeviceCallbacks* callbacks, bool)
{
    callbacks->eyeTextureDescription.supportedLayouts = kVRLayoutSeparate;
    callbacks->eyeTextureDescription.width = 64;
    callbacks->eyeTextureDescription.height = 64;
    callbacks->eyeTextureDescription.textureCount = 1;
    callbacks->eyeTextureDescription.colorFormat = uint32_t(s_EyeColorFormat);
    return true;
}
bool SmallHeadsetPresent()
{
    return true;
}

VRDevice* StartDevice(const char* name, const TovanVRDeviceDefinition* definition)
{
    const char* argv[] = {"player"};
    ParseCommandLine(1, argv);
    BuildSettings* build = NewObject<BuildSettings>();
    build->enabledVRDevices.push_back(core::string(name));
    SetManagerInContext(kBuildSettingsSlot, build);
    PlayerSettings* player = NewObject<PlayerSettings>();
    player->Reset();
    SetManagerInContext(kPlayerSettingsSlot, player);
    RegisterVRInterface();
    if (definition != nullptr)
        RegisterVRDevice(*definition);
    CreateVRDeviceManager();
    GetVRDeviceManager()->PreCreateDevice();
    GetVRDeviceManager()->LoadStartupDevice();
    VRDevice* vr = GetVRDevice();
    return vr != nullptr && vr->IsActive() ? vr : nullptr;
}

bool AddCube(Shader& shader, const Vector3f& position, float scale, const Vector4f& colour)
{
    Mesh* mesh = roadpixels::NewUnitCube();
    Material* material = Material::CreateMaterial(&shader, 0);
    material->SetColor(FastPropertyName::FromName("_Color"), colour);
    GameObject* go = roadpixels::NewGameObject("Cube");
    MeshFilter* filter = NewObject<MeshFilter>();
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    filter->SetSharedMesh(mesh->GetInstanceID());
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetPosition(position);
    transform->SetLocalScale(Vector3f(scale, scale, scale));
    go->Activate();
    return true;
}

// The middle of the run of red pixels (red above 0.5) on the middle row of a float read-back.
float RedCentre(GfxDevice& device, RenderTexture* eye, float* peak)
{
    std::vector<float> row(64 * 4, 0.0f);
    ImageReference image(64, 1, 64 * 16, TextureFormat::RGBAFloat, row.data());
    if (!RenderTexture::SetActive(eye) || !device.ReadbackImage(image, 0, 32, 64, 1, 0, 0))
        return -1.0f;
    int first = -1, last = -1;
    *peak = 0.0f;
    for (int x = 0; x < 64; ++x)
        if (row[size_t(x) * 4] > 0.5f && row[size_t(x) * 4 + 1] < 0.25f)
        {
            first = first < 0 ? x : first;
            last = x;
            *peak = std::max(*peak, row[size_t(x) * 4]);
        }
    return first < 0 ? -1.0f : 0.5f * float(first + last + 1);
}

// A stereo camera of the VR device rendering a near red cube before a far green one into the
// device's own eye textures: without HDR straight into them, with HDR through a float
// intermediate copied into float eye textures, where red 2.0 survives.
bool s_StackHDR = false;
bool s_StackMSAA = false;
int StereoStackIntoEyeTextures(GfxDevice& device)
{
    Shader* colour = roadpixels::LoadColourShader(false);
    GLES_CHILD_CHECK(colour != nullptr && InstallBlitShaders(), 20);
    const float red = s_StackHDR ? 2.0f : 1.0f;
    GLES_CHILD_CHECK(AddCube(*colour, Vector3f(0, 0, 0.6f), 0.1f, Vector4f(red, 0, 0, 1)) && AddCube(*colour, Vector3f(0, 0, 20), 30.0f, Vector4f(0, 1, 0, 1)), 21);
    GraphicsSettings* settings = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, settings);
    settings->GetActiveTierSettings().useHDR = true;
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);
    quality->SetAntiAliasing(s_StackMSAA ? 4 : 0);
    // ARGBHalf eye textures for the HDR case.
    s_EyeColorFormat = s_StackHDR ? 2 : 0;
    TovanVRDeviceDefinition definition = {};
    std::memcpy(definition.deviceName, "glhmd", 5);
    definition.initializeDevice = &InitializeSmallHeadset;
    definition.isDevicePresent = &SmallHeadsetPresent;
    VRDevice* vr = StartDevice("glhmd", &definition);
    GLES_CHILD_CHECK(vr != nullptr, 22);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Camera* camera = roadpixels::NewCamera(origin);
    camera->SetAllowHDR(s_StackHDR);
    camera->SetAllowMSAA(s_StackMSAA);
    GLES_CHILD_CHECK(camera->GetStereoEnabled(), 23);
    // The copy material is made before the frame: making it while rendering is prepared is refused.
    GLES_CHILD_CHECK(GetBlitMaterial(kBlitMaterialCopy) != nullptr, 26);
    vr->BeforeRendering();
    RenderTexture* eyes[2] = {vr->GetEyeTexture(0), vr->GetEyeTexture(1)};
    GLES_CHILD_CHECK(eyes[0] != nullptr && eyes[1] != nullptr && eyes[0] != eyes[1], 24);
    GLES_CHILD_CHECK(eyes[0]->GetColorFormat() == s_EyeColorFormat, 25);
    roadpixels::RenderFrame();
    // Multisampled eye textures are read as they are sampled: through a copy of each into a
    // plain texture of their format.
    if (s_StackMSAA)
        for (RenderTexture*& eye : eyes)
        {
            RenderTexture* plain = NewObject<RenderTexture>();
            plain->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            plain->SetWidth(64);
            plain->SetHeight(64);
            plain->SetColorFormat(eye->GetColorFormat());
            GLES_CHILD_CHECK(eye->GetAntiAliasing() == 4 && plain->Create(), 27);
            VRBlitRectRequest request;
            request.texture = eye;
            request.target = plain;
            BlitRect(request);
            eye = plain;
        }
    float peak[2] = {};
    const float left = RedCentre(device, eyes[0], &peak[0]);
    const float right = RedCentre(device, eyes[1], &peak[1]);
    fprintf(stderr, "red centres %.1f and %.1f, peaks %.3f and %.3f\n", left, right, peak[0], peak[1]);
    GLES_CHILD_CHECK(left > 0.0f && right > 0.0f, 30);
    // Each eye sees the cube from its own side: the images are shifted opposite ways.
    GLES_CHILD_CHECK(std::fabs(left - right) >= 2.0f, 31);
    GLES_CHILD_CHECK(std::fabs(peak[0] - red) < 0.01f && std::fabs(peak[1] - red) < 0.01f, 32);
    RenderTexture::SetActive(nullptr);
    GetVRDeviceManager()->UnloadCurrentDevice();
    return 0;
}

int StereoStackLDR(GfxDeviceGLES& device)
{
    s_StackHDR = false;
    return StereoStackIntoEyeTextures(device);
}

int StereoStackMSAA(GfxDeviceGLES& device)
{
    s_StackMSAA = true;
    return StereoStackIntoEyeTextures(device);
}

int StereoStackLDRBehindClient(GfxDevice& device)
{
    s_StackHDR = false;
    return StereoStackIntoEyeTextures(device);
}

int StereoStackHDR(GfxDeviceGLES& device)
{
    s_StackHDR = true;
    return StereoStackIntoEyeTextures(device);
}

void ExpectInChild(int (*scenario)(GfxDeviceGLES&), const char* name)
{
    ChildResult result = RunInChild([scenario]() { return roadpixels::RunOnEgl(scenario); });
    EXPECT_EQ(result.exitCode, 0) << name << ": " << result.output;
}

int DeviceViewDirect(GfxDeviceGLES& device)
{
    return DeviceView(device);
}

// The same behind the threaded device client, as a player in a window runs.
void ExpectBehindClientInChild(int (*scenario)(GfxDevice&), const char* name)
{
    ChildResult result = RunInChild([scenario]() { return roadpixels::RunOnEglClient(scenario); });
    EXPECT_EQ(result.exitCode, 0) << name << ": " << result.output;
}
} // namespace eyeimages

TEST(VREyeImagesPixels, ADoubleWideEngineTextureIsDrawnIntoSeparateDeviceTextures)
{
    eyeimages::ExpectInChild(eyeimages::DoubleWideIntoSeparate, "double-wide into separate");
}

TEST(VREyeImagesPixels, ArrayEyeTexturesAreCopiedAtOneSizeAndDrawnAtAnother)
{
    eyeimages::ExpectInChild(eyeimages::ArrayIntoArray, "array into array");
}

TEST(VREyeImagesPixels, ADoubleWideEngineTextureIsCopiedHalfByHalfIntoArraySlices)
{
    eyeimages::ExpectInChild(eyeimages::DoubleWideIntoArray, "double-wide into array");
}

TEST(VREyeImagesPixels, TheDeviceViewFitsTheEyesIntoTheWindow)
{
    eyeimages::ExpectInChild(eyeimages::DeviceViewDirect, "device view");
    eyeimages::ExpectBehindClientInChild(eyeimages::DeviceView, "device view behind the device client");
}

TEST(VREyeImagesPixels, AStereoCameraDrawsEachEyeIntoTheDevicesEyeTexture)
{
    eyeimages::ExpectInChild(eyeimages::StereoStackLDR, "stereo stack");
    eyeimages::ExpectBehindClientInChild(eyeimages::StereoStackLDRBehindClient, "stereo stack behind the device client");
}

TEST(VREyeImagesPixels, AMultisampledStereoCameraResolvesIntoTheEyeTextures)
{
    eyeimages::ExpectInChild(eyeimages::StereoStackMSAA, "multisampled stereo stack");
}

TEST(VREyeImagesPixels, AnHDRStereoCameraKeepsValuesAboveOneInFloatEyeTextures)
{
    eyeimages::ExpectInChild(eyeimages::StereoStackHDR, "HDR stereo stack");
}

TEST(VREyeImagesPixels, TheHiddenAreaMeshMasksTheLensEdges)
{
    eyeimages::ExpectInChild(eyeimages::HiddenArea, "hidden area");
}
