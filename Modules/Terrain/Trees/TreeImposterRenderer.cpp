/*
 * Draws a picture of each tree prototype into its own strip of one shared texture, for the
 * billboard quads to show. The constructor lays out the strips and creates the texture and a
 * disabled orthographic camera, both owned here. UpdateImposters redraws the whole texture when
 * the view angles have moved far enough or the texture was lost, and RenderPrototypes aims that
 * camera at one prototype after another. The angles stored by the last update also drive
 * GetBillboardFade, so that comes after an update.
 */
#include "Modules/Terrain/Trees/TreeImposterRenderer.h"
#include <algorithm>
#include <cmath>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Data/TreeDatabase.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraRenderOldState.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
const float kTwoPi = 6.28318530717958647692f;
// A tenth of a degree in radians.
const float kRenderAngleStep = 0.0017453292f;
const float kRadiansToDegrees = 57.2957763671875f;
const int32_t kStripHeight = 256;
const int32_t kMaxTextureWidth = 2048;
const uint32_t kClearSolidColor = 2;
const uint32_t kClearNothing = 4;

// (a - b) taken into (-pi, pi].
float AngleDifference(float a, float b)
{
    float d = a - b;
    // Removing whole turns leaves a value from 0 up to 2 pi, and the upper half is then shifted
    // down. Angles 0.05 and 6.25 differ by -6.2, which becomes about 0.083, so crossing the zero
    // angle does not look like a large turn.
    d -= std::floor(d / kTwoPi) * kTwoPi;
    return d > kTwoPi * 0.5f ? d - kTwoPi : d;
}

float RelativeWidthOf(const TreePrototypeRecord& record)
{
    return TreeImposterRelativeWidth(record.billboardWidth, record.billboardHeight);
}

} // namespace

float TreeImposterRelativeWidth(float width, float height)
{
    // A flat or broken prototype counts as square, which keeps infinities and NaN out of the
    // layout sums.
    return height > 0.0f && std::isfinite(width / height) ? width / height : 1.0f;
}

// Returns the texture width and fills one rectangle per prototype in fractions of the texture.
// Strips are 256 texels high and at most as wide, plus one texel each in the sum. Relative widths
// 1 and 0.5 give 257 + 129 = 386 texels, a texture 512 wide, and strips starting at 0 and about
// 0.663.
int32_t TreeImposterRenderer::ComputeLayout(const float* relativeWidths, size_t count, dynamic_array<Rectf>& outRects)
{
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
        sum += std::min(relativeWidths[i], 1.0f) * float(kStripHeight) + 1.0f;
    const int32_t d = int32_t(sum + 0.5f);
    int32_t p = 1;
    while (p < d)
        p *= 2;
    // Takes the nearer power of two, the larger on a tie: 386 is 130 above 256 but 126 below 512,
    // so 512 wins. With no prototypes p / 2 is 0, and the clamp below raises it to 1.
    int32_t width = d - p / 2 < p - d ? p / 2 : p;
    width = std::clamp(width, 1, kMaxTextureWidth);
    outRects.resize_uninitialized(count);
    float start = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        // Divides by the unrounded sum, so the strips stretch or shrink together when the texture
        // width differs from it, also at the 2048 limit.
        const float w = float(kStripHeight) * std::min(relativeWidths[i], 1.0f) / sum;
        // One texel stays free on each side of every strip.
        outRects[i] = Rectf(start + 1.0f / float(width), 0.0f, w - 2.0f / float(width), 1.0f);
        start += w;
    }
    return width;
}

// Keeps a pointer to the database, which must outlive this object. The infinite angles mark that
// nothing has been rendered yet.
TreeImposterRenderer::TreeImposterRenderer(const TreeDatabase& trees)
    : m_TreeDatabase(&trees),
      m_Rects(kMemTerrain),
      m_Camera(nullptr),
      m_Texture(nullptr),
      m_AngleX(INFINITY),
      m_AngleY(INFINITY),
      m_StripHeight(kStripHeight),
      m_MaxWidth(kMaxTextureWidth)
{
    m_CameraToWorld.SetIdentity();
    const dynamic_array<TreePrototypeRecord>& records = trees.GetPrototypeRecords();
    dynamic_array<float> widths(records.size(), kMemTempAlloc);
    for (size_t i = 0; i < records.size(); ++i)
        widths[i] = RelativeWidthOf(records[i]);
    const int32_t width = ComputeLayout(widths.data(), widths.size(), m_Rects);

    m_Texture = NewObject<RenderTexture>(kMemBaseObject);
    m_Texture->Reset();
    m_Texture->SetHideFlags(kTerrainEngineObjectHideFlags);
    m_Texture->SetName("Tree Imposter Texture");
    // Size and formats come before Create, which allocates the surface from them.
    m_Texture->SetWidth(width);
    m_Texture->SetHeight(m_StripHeight);
    m_Texture->SetColorFormat(0);
    m_Texture->SetDepthFormat(1);
    m_Texture->SetMipMap(true);
    m_Texture->SetSRGBReadWrite(false);
    m_Texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    (void)m_Texture->Create();
    // A bias of -1 samples one mip level finer than the usual choice, so small distant quads look
    // less blurred.
    m_Texture->SetMipMapBias(-1.0f);

    GameObject* go = CreateGameObjectWithHideFlags("Imposter Camera", true, kTerrainEngineObjectHideFlags, "Camera", nullptr);
    m_Camera = go->QueryComponent<Camera>();
    m_Camera->SetTargetTexture(m_Texture);
    m_Camera->SetClearFlags(kClearSolidColor);
    // Alpha 0 lets texels that no tree covers be told from the tree itself.
    m_Camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    m_Camera->SetOrthographic(true);
    // An empty mask keeps scene objects out of the pictures; RenderPrototypes issues its mesh
    // draws itself.
    m_Camera->SetCullingMask(0);
    // It renders only when asked, never as one of the frame's cameras.
    m_Camera->SetEnabled(false);
    // In play mode a scene load would otherwise destroy the camera object while m_Camera still
    // points to it.
    if (IsWorldPlaying())
        if (SceneManager* scenes = GetSceneManagerPtr())
            scenes->DontDestroyOnLoad(*go);
}

TreeImposterRenderer::~TreeImposterRenderer()
{
    if (m_Camera != nullptr)
    {
        // Detached first, so the camera does not hold the texture when that is destroyed below.
        m_Camera->SetTargetTexture(nullptr);
        DestroyGameObjectHierarchy(m_Camera->GetGameObject());
    }
    if (m_Texture != nullptr)
        DestroySingleObject(m_Texture);
}

// Angles are in radians, and a change of a tenth of a degree on either axis is enough. A texture
// whose surface is gone needs rendering whatever the angles are.
bool TreeImposterRenderer::NeedsRendering(const float viewAngles[2]) const
{
    if (m_Texture == nullptr || !m_Texture->IsCreated())
        return true;
    if (std::isinf(m_AngleX) || std::isinf(m_AngleY))
        return true;
    return std::fabs(AngleDifference(viewAngles[0], m_AngleX)) >= kRenderAngleStep ||
           std::fabs(AngleDifference(viewAngles[1], m_AngleY)) >= kRenderAngleStep;
}

// Takes the rotation about x, then about y, in radians. It is cheap to call repeatedly, because an
// unchanged view returns at the first test.
void TreeImposterRenderer::UpdateImposters(const float viewAngles[2])
{
    // Without graphics there is no pass context or render manager to render the pictures with.
    if (!NeedsRendering(viewAngles) || m_Texture == nullptr || GetDefaultPassContextPtr() == nullptr || GetRenderManagerPtr() == nullptr)
        return;
    // Records whether this call opened the device frame. Only then is it ended below; a frame that
    // was already running belongs to the caller.
    bool beganFrame = false;
    if (!BeginFrameIfNeeded(beganFrame))
        return;
    if (!m_Texture->IsCreated())
        (void)m_Texture->Create();
    m_AngleX = viewAngles[0];
    m_AngleY = viewAngles[1];
    Transform* transform = m_Camera->GetGameObject().QueryComponent<Transform>();
    transform->SetLocalEulerAngles(Vector3f(viewAngles[0] * kRadiansToDegrees, viewAngles[1] * kRadiansToDegrees, 0.0f));
    // Read after the new rotation is set and before RenderPrototypes moves the camera from tree to
    // tree.
    m_Camera->GetCameraToWorldMatrix(m_CameraToWorld);
    RenderPrototypes();
    if (beganFrame)
        GetGfxDevice().EndFrame();
}

// Changes the current camera, render target and pass properties, so it saves them first and
// restores them on both ways out.
void TreeImposterRenderer::RenderPrototypes()
{
    ShaderPassContext& context = GetDefaultPassContext();
    CameraRenderOldState oldState;
    CameraRenderOldState::SaveOldState(oldState, *context.properties);
    GetRenderManager().SetCurrentCameraOnly(m_Camera);
    m_Camera->SetCurrentTargetTexture(m_Texture);
    if (!RenderTexture::SetActive(m_Texture))
    {
        RestoreCameraRenderOldState(oldState, context);
        return;
    }
    // One clear covers the whole texture. The strips that follow clear nothing, since a solid
    // clear set for them could wipe pictures already drawn.
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    m_Camera->SetClearFlags(kClearSolidColor);
    SetupCameraRenderDefault(*m_Camera, context, kCameraRenderSetupViewport);
    ClearCamera(*m_Camera, false);
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplyRenderSettings();

    Transform* transform = m_Camera->GetGameObject().QueryComponent<Transform>();
    const Vector3f forward = RotateVectorByQuaternion(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
    const dynamic_array<TreePrototypeRecord>& records = m_TreeDatabase->GetPrototypeRecords();
    // Meshes stay at the world origin and the camera moves instead.
    Matrix4x4f origin;
    origin.SetIdentity();
    // The rectangles date from construction, so prototypes added to the database since then have
    // no strip and are not drawn.
    for (size_t i = 0; i < records.size() && i < m_Rects.size(); ++i)
    {
        const TreePrototypeRecord& record = records[i];
        Object* object = DereferenceInstanceID(record.mesh);
        Mesh* mesh = object != nullptr && object->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(object) : nullptr;
        // A prototype without mesh or materials leaves its strip as cleared.
        if (mesh == nullptr || record.meshMaterials.empty())
            continue;
        const float height = record.billboardHeight, width = record.billboardWidth;
        const float relativeWidth = RelativeWidthOf(record);
        const Vector3f middle(0.0f, record.billboardTop - height * 0.5f, 0.0f);
        // Steps back from the tree's middle against the view direction: height 4 and width 10 give
        // 28 units. In an orthographic view the distance does not change the picture's size; it
        // just puts the camera outside the tree.
        transform->SetPosition(middle - forward * (2.0f * (height + width)));
        m_Camera->SetClearFlags(kClearNothing);
        m_Camera->SetNormalizedViewportRect(m_Rects[i]);
        // The view is as high as the larger dimension. Height 10 and width 4 give a view 4 wide
        // and 10 high; height 4 and width 10 give a square of 10 with 3 units free above and
        // below, the same padding GenerateTreeBillboardMesh adds to its quad.
        m_Camera->SetAspect(std::min(relativeWidth, 1.0f));
        m_Camera->SetOrthographicSize(std::max(width, height) * 0.5f);
        SetupCameraRenderDefault(*m_Camera, context, kCameraRenderSetupViewport);
        // Submesh k is drawn with material k, so submeshes or materials without a partner are left
        // out.
        const uint32_t subMeshes = std::min<uint32_t>(mesh->GetSubMeshCount(), uint32_t(record.meshMaterials.size()));
        for (uint32_t k = 0; k < subMeshes; ++k)
        {
            Material* material = record.meshMaterials[k];
            Shader* shader = material != nullptr ? material->GetShader() : nullptr;
            if (shader == nullptr)
                continue;
            for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
            {
                // The pass must be set before the draw, which needs the channel mask it returns;
                // -1 means there is nothing to draw with.
                const int32_t channels = material->SetPass(pass, context, shader->GetActiveSubShaderIndex(), true);
                if (channels != -1)
                    DrawMeshNow(uint32_t(channels), *mesh, int32_t(k), origin, 0);
            }
        }
    }
    m_Camera->SetCurrentTargetTexture(nullptr);
    RestoreCameraRenderOldState(oldState, context);
}

// Derives both values from the last rendered angle about x. They have no meaning before the first
// update, while that angle is infinite.
void TreeImposterRenderer::GetBillboardFade(float& oneMinusCos, float& fade) const
{
    float a = m_AngleX * kRadiansToDegrees;
    // Brings angles just under a full turn to small negative ones: 350 degrees becomes -10.
    if (a > 90.0f)
        a -= 360.0f;
    oneMinusCos = 1.0f - std::cos(a / kRadiansToDegrees);
    const float magnitude = std::fabs(a);
    if (magnitude < 40.0f)
    {
        fade = 0.1f;
        return;
    }
    // Eases from 0 at 40 degrees to 1 at 90 with a smoothstep, never below 0.1. At 65 degrees b is
    // 0.5 and so is the fade; at 45 the curve gives 0.028 and the floor of 0.1 applies.
    const float b = (magnitude - 40.0f) / 50.0f;
    fade = b > 1.0f ? 1.0f : std::max(3.0f * b * b - 2.0f * b * b * b, 0.1f);
}
