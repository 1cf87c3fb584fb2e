/*
 * Chooses a camera's skybox material and draws it on a mesh around the camera. RenderCameraSkybox
 * picks the material and passes it to DrawSkybox, which swaps in the sky's matrices, sets the
 * lighting, runs the passes and puts the matrices back. DrawSkyboxForCubeFace is the way in for
 * captures: it sets the world matrix alone and takes view, projection and lighting as its caller
 * left them. Both use the cube mesh for a material with six passes and the sphere for any other.
 * While the capture counter is above zero, SetupSkyboxLighting makes the sun's colour black.
 */
#include "Runtime/Camera/Environment/SkyboxDrawing.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Environment/Internal/BuiltinVectorByName.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Environment/Skybox.h"
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// A counter and not a flag, so that nested captures stay in force until the outermost one ends.
int32_t s_CubemapCaptureDepth = 0;

// Far enough out that every vertex lies beyond the geometry; the infinite projection keeps it.
const float kSkyboxScaleOfFar = 10.0f;
// In stereo the eyes' own projections stay: the cube's corners, √3 times the scale away, must
// stay inside the far plane.
const float kStereoSkyboxScaleOfFar = 0.99f * 0.57735026f;
// Brings the near plane in for the sky: a camera near of 0.3 becomes 0.003.
const float kSkyboxNearScale = 0.01f;
// The infinite projection's small depth offset that keeps the sky inside the depth range.
const float kInfiniteProjectionEpsilon = 1e-6f;
// The pass count alone decides between cube and sphere, so a material that happens to have six
// passes is drawn as six-sided.
const int32_t kSixFacedPassCount = 6;

// Use passes draw nothing and grab passes grab instead of drawing.
bool IsDrawablePass(const ShaderPass& pass)
{
    return pass.GetKind() == kShaderPassNormal;
}

bool IsSkyboxSpherePassType(int32_t lightMode)
{
    return lightMode == kPassTypeAlways || lightMode == kPassTypeVertex || lightMode == kPassTypeForwardBase;
}

bool UsesStereoSkyboxPlacement(const Camera& camera)
{
    const CameraVRDevice* device = GetCameraVRInterface();
    return device != nullptr && camera.GetStereoEnabled() && !device->KeepsMonoSkybox();
}

Matrix4x4f ScaledAt(float scale, const Vector3f& position)
{
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    return world;
}

void DrawVertices(GfxDevice& device, const SkyboxMesh& mesh, uint32_t firstVertex, uint32_t vertexCount)
{
    // The mesh getters return an empty mesh when there is no device.
    if (mesh.vertexBuffer == nullptr)
        return;
    const VertexStreamSource stream{mesh.vertexBuffer, mesh.stride};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, mesh.declaration);
}

void DrawPasses(Material& material, Shader& shader, ShaderPassContext& context, GfxDevice& device)
{
    ParsedShader* parsed = shader.GetParsedForm();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return;
    SubShader& subShader = parsed->GetSubShader(shader.GetActiveSubShaderIndex());
    const int32_t passCount = subShader.GetPassCount();
    if (passCount == kSixFacedPassCount)
    {
        const SkyboxMesh& cube = GetSkyboxCubeMesh();
        // Pass n paints cube face n, whose six vertices start at 6·n: pass 2 draws vertices 12 to
        // 17. A pass that can't be set leaves its face undrawn and the others go on.
        for (int32_t face = 0; face < kSkyboxCubeFaceCount; ++face)
        {
            ShaderPass* pass = subShader.GetPass(face);
            if (!IsDrawablePass(*pass) || material.SetPassWithShader(pass, context, &shader, face, true) < 0)
                continue;
            DrawVertices(device, cube, uint32_t(face) * 6, 6);
        }
        return;
    }
    // Each pass that qualifies draws the whole sphere, in pass order, so a later pass goes over an
    // earlier one.
    const SkyboxMesh& sphere = GetSkyboxSphereMesh();
    for (int32_t p = 0; p < passCount; ++p)
    {
        ShaderPass* pass = subShader.GetPass(p);
        if (!IsDrawablePass(*pass) || !IsSkyboxSpherePassType(pass->GetLightMode()))
            continue;
        if (material.SetPassWithShader(pass, context, &shader, p, true) < 0)
            continue;
        DrawVertices(device, sphere, 0, sphere.vertexCount);
    }
}
}

void DrawSkyboxForCubeFace(Material& material, int face, GfxDevice& device)
{
    // Capture faces run +X, −X, +Y, −Y, +Z, −Z, while the cube mesh starts with +Z and −Z: face 0
    // maps to pass 2, whose corners all have x = 1.
    static const int32_t kPassOfFace[kSkyboxCubeFaceCount] = {2, 3, 4, 5, 0, 1};
    Shader* shader = material.GetShader();
    ShaderPassContext* context = GetDefaultPassContextPtr();
    ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (context == nullptr || parsed == nullptr || parsed->GetSubShaderCount() == 0 || face < 0 || face >= kSkyboxCubeFaceCount)
        return;
    // Inside the capture's 0.1 to 10 depth range, the cube's corners included.
    Matrix4x4f world;
    // The cube's faces then lie 5 from the origin and its corners 5·√3, about 8.66. The matrix is
    // set on each call because the capture changes the view per face, which resets the world
    // matrix.
    world.SetScale(Vector3f(5, 5, 5));
    device.SetWorldMatrix(world);
    SubShader& subShader = parsed->GetSubShader(shader->GetActiveSubShaderIndex());
    if (subShader.GetPassCount() != kSixFacedPassCount)
    {
        DrawPasses(material, *shader, *context, device);
        return;
    }
    const int32_t passIndex = kPassOfFace[face];
    ShaderPass* pass = subShader.GetPass(passIndex);
    if (!IsDrawablePass(*pass) || material.SetPassWithShader(pass, *context, shader, passIndex, true) < 0)
        return;
    DrawVertices(device, GetSkyboxCubeMesh(), uint32_t(passIndex) * 6, 6);
}

void BeginSkyboxCubemapCapture() { ++s_CubemapCaptureDepth; }
void EndSkyboxCubemapCapture()
{
    // An unmatched end leaves the counter at zero, so that the next begin still counts.
    if (s_CubemapCaptureDepth > 0)
        --s_CubemapCaptureDepth;
}
bool IsSkyboxCubemapCaptureInProgress() { return s_CubemapCaptureDepth > 0; }

Material* GetCameraSkyboxMaterial(Camera& camera)
{
    if (GameObject* go = camera.GetGameObjectPtr())
    {
        Skybox* skybox = go->QueryComponent<Skybox>();
        // A disabled component, or one without a material, doesn't blank the sky: the search goes
        // on to the scene's material.
        if (skybox != nullptr && skybox->GetEnabled())
            if (Material* material = skybox->GetMaterial())
                return material;
    }
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void RenderCameraSkybox(Camera* camera)
{
    if (camera != nullptr && camera->GetClearFlags() == kCameraClearSkybox)
        DrawSkybox(GetCameraSkyboxMaterial(*camera), *camera);
}

void MakeProjectionInfinite(Matrix4x4f& projection, float nearPlane, float epsilon)
{
    // With element (3, 3) at 0, a point at eye depth −near gets z = −near and w = near, a ratio of
    // −1; towards infinity z/w nears 1 − epsilon, just short of the far limit. nearPlane must be
    // the one the projection was built with.
    projection.Get(2, 2) = epsilon - 1.0f;
    projection.Get(2, 3) = (epsilon - 2.0f) * nearPlane;
    projection.Get(3, 2) = -1.0f;
}

void SetupSkyboxLighting(Camera& camera, GfxDevice& device)
{
    (void)camera;
    // These defaults stand when there is no sun; a sun without a transform keeps the default
    // direction but can still give its colour.
    Vector4f direction(0, 0, -1, 0);
    Vector4f color(0, 0, 0, 0);
    RenderSettings* settings = GetRenderSettingsPtr();
    if (Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
    {
        GameObject* go = sun->GetGameObjectPtr();
        if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        {
            const Vector3f d = transform->TransformDirection(Vector3f(0, 0, -1));
            direction = Vector4f(d.x, d.y, d.z, 0);
        }
        if (!IsSkyboxCubemapCaptureInProgress())
        {
            const ColorRGBAf& c = sun->GetLightData().m_FinalColor;
            color = Vector4f(c.r, c.g, c.b, c.a);
        }
    }
    SetBuiltinVectorByName(device, "_WorldSpaceLightPos0", direction);
    SetBuiltinVectorByName(device, "_LightColor0", color);
    // The per-vertex light built-ins for zero lights; the keywords of the scratch context are not used.
    ShaderPassContext noLightKeywords;
    SetupVertexLitLights(0, nullptr, device.GetBuiltinParamValues(), noLightKeywords);
    // A batch renderer of no nodes carries the per-draw sheet: the zero probe reaches the shader
    // the way per-object probes do.
    RenderNodeQueue noNodes(kMemTempAlloc);
    BatchRenderer batch(device, noNodes, false, false, true);
    SphericalHarmonicsL2 noProbe;
    noProbe.Clear();
    RecordSHConstants(batch, noProbe);
    if (batch.HasPerDrawValues())
        batch.ApplyPerDrawSheet();
}

void DrawSkybox(Material* material, Camera& camera)
{
    if (material == nullptr || !IsGfxDevice())
        return;
    Shader* shader = material->GetShader();
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (shader == nullptr || context == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    if (UsesStereoSkyboxPlacement(camera))
    {
        // View and projection stay as the eyes have them. With a far plane at 1000 the scale is
        // about 571.6 and a cube corner lies at 990.
        device.SetWorldMatrix(ScaledAt(camera.GetFar() * kStereoSkyboxScaleOfFar, camera.GetPosition()));
    }
    else
    {
        const float nearPlane = kSkyboxNearScale * camera.GetNear();
        Matrix4x4f projection;
        // A parallel projection would show a single sky direction across the whole screen. An
        // orthographic camera therefore starts from the identity, which MakeProjectionInfinite
        // turns into a perspective by making w depend on depth.
        if (camera.GetOrthographic())
            projection.SetIdentity();
        else
            camera.GetSkyboxProjectionMatrix(nearPlane, projection);
        MakeProjectionInfinite(projection, nearPlane, kInfiniteProjectionEpsilon);
        device.SetProjectionMatrix(projection);
        // Only a view change recomputes the view-projection product the shaders read.
        device.UpdateViewProjectionMatrix();
        // The mesh lies well beyond the camera's far plane, at 10000 for a far of 1000, which
        // works only under the infinite projection set above.
        device.SetWorldMatrix(ScaledAt(camera.GetFar() * kSkyboxScaleOfFar, camera.GetPosition()));
    }

    SetupSkyboxLighting(camera, device);
    DrawPasses(*material, *shader, *context, device);

    // The view last: it recomputes the view-projection product, and resets the world matrix.
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
