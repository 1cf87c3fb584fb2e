// Canvas drawing: overlay canvases straight through the device after their display's cameras, in
// a pixel-space projection with depth testing off; camera and world canvases handed to cameras as
// one per-frame renderer per batch, with depth testing on. Nested canvases draw where their
// placeholder batch stands. Main thread; every walk first waits for the canvas's build and its
// geometry job.
#include "Modules/UI/CanvasDrawing.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasPlacement.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const float kZTestLessEqual = 4.0f;
const float kZTestAlways = 8.0f;
const uint32_t kDefaultMaterialHideFlags = 61;
const uint32_t kMaxEmissionCounter = 65535;
const char* const kClipRectKeyword = "TOVAN_UI_CLIP_RECT";

// Builds the name in a single expression, so callers can initialise a function-local static with
// it and look the name up just once, on first use.
FastPropertyName NamedProperty(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// The value goes into the default pass context and stays there until the next call, so overlay
// drawing and both camera emission entry points set their own mode before anything else is drawn.
// Without a context or its property sheet nothing is set.
void SetGUIZTestMode(float mode)
{
    static const FastPropertyName s_Name = NamedProperty("tovan_GUIZTestMode");
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (context != nullptr && context->properties != nullptr)
        context->properties->SetFloat(s_Name, mode, kShaderPropFlagNone);
}

Material* ResolveMaterial(int32_t id)
{
    return id != 0 ? PPtr<Material>::FromInstanceID(id).Get() : nullptr;
}

// The root's transform is used even when the canvas is nested, so the vertices of nested canvases
// have to be in the root's space as well. A root without a transform gives identity.
Matrix4x4f RootLocalToWorld(Canvas& canvas)
{
    Matrix4x4f m;
    m.SetIdentity();
    if (Transform* t = canvas.GetRootCanvas()->GetTransformPtr())
        t->GetLocalToWorldMatrix(m);
    return m;
}

bool IsCameraActiveAndEnabled(const Camera& camera)
{
    GameObject* go = camera.GetGameObjectPtr();
    return go != nullptr && go->IsActive() && camera.GetEnabled();
}

// The batches and buffers are read only after the jobs that write them.
void WaitForCanvasJobs(Canvas& canvas)
{
    // The build fence comes first: the call after it reads the batch data, geometry job handle
    // included, which the build may still be writing.
    SyncJobFence(canvas.GetBuildFence());
    ReleaseCanvasGeometryJob(canvas.GetBatchData());
}

// One corner with all three components at its infinity is enough. Such a box must not reach the
// centre calculation in EmitBatch, where +infinity plus -infinity would give NaN.
bool IsInvalidBox(const MinMaxAABB& b)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (b.m_Min.x == inf && b.m_Min.y == inf && b.m_Min.z == inf) || (b.m_Max.x == -inf && b.m_Max.y == -inf && b.m_Max.z == -inf);
}

DrawBuffersRange RangeOf(const UI::CanvasSubBatch& sub)
{
    DrawBuffersRange range;
    range.firstIndexByte = sub.firstIndexByte;
    range.indexCount = sub.indexCount;
    // The indices count from the sub-batch's own first vertex, so the draw call has to add that
    // vertex back as its base.
    range.baseVertex = int32_t(sub.firstVertex);
    range.vertexCount = sub.vertexCount;
    return range;
}

// The renderer order within one emission, past 65535 batches held at the last value, biased into
// the renderer's 16-bit signed sort order.
int16_t EmissionSortOrder(uint32_t counter)
{
    // Counter 1, the first one EmitToCamera hands out, becomes -32767; 65535 and everything above
    // it becomes 32767. Without the clamp, larger counters would wrap round and sort in front of
    // earlier batches.
    return int16_t(int32_t(std::min(counter, kMaxEmissionCounter)) - 32768);
}

// The pipeline is asked on every call and its material is never put in the cache, so a pipeline
// that starts or stops supplying one takes effect at once. If creation fails the cache stays null
// and the next call tries again.
Material* MakeDefaultMaterial(int32_t pipelineKind, const char* shaderName, const char* materialName, Material*& cache)
{
    if (Material* pipeline = GetRenderPipelineDefaultMaterial(pipelineKind))
        return pipeline;
    if (cache != nullptr)
        return cache;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(shaderName)) : nullptr;
    if (shader == nullptr)
        shader = GetErrorShader();
    cache = Material::CreateMaterial(shader, kDefaultMaterialHideFlags);
    if (cache != nullptr)
        cache->SetName(materialName);
    return cache;
}

// One slot per getter below, passed by reference to MakeDefaultMaterial; a slot stays null for as
// long as the pipeline supplies that material.
Material* s_DefaultMaterial = nullptr;
Material* s_OverdrawMaterial = nullptr;
Material* s_ETC1Material = nullptr;
} // namespace

// Looks for a nonzero "_UseClipRect" among the floats of each sub-batch's sheet and stops at the
// first one found. The keyword belongs to the material, not the sub-batch, so a single clipping
// sub-batch turns it on for the whole batch. Batches can share a material, hence the explicit
// disable when none clips.
void UpdateCanvasClipKeyword(const UI::CanvasBatchData& data, const UI::CanvasBatch& batch, Material& material)
{
    static const FastPropertyName s_UseClipRect = NamedProperty("_UseClipRect");
    bool clips = false;
    for (int32_t i = 0; i < batch.subBatchCount && !clips; ++i)
    {
        const ShaderPropertySheet* sheet = data.subBatches[size_t(batch.firstSubBatch + i)].sheet;
        if (sheet == nullptr)
            continue;
        for (int32_t p = sheet->GetRangeBegin(kShaderPropFloat); p < sheet->GetRangeEnd(kShaderPropFloat); ++p)
            if (sheet->GetName(p).index == s_UseClipRect.index)
            {
                float value;
                // The sheet stores values as raw bytes; copying them out avoids any assumption
                // about alignment or type.
                std::memcpy(&value, sheet->GetValueData() + ShaderPropertySheet::GetOffset(sheet->GetDescriptor(p)), 4);
                clips = value != 0.0f;
                // Ends the search of this sheet only; when the value was zero, the outer loop goes
                // on to the next sub-batch.
                break;
            }
    }
    if (clips)
        material.EnableKeyword(kClipRectKeyword);
    else
        material.DisableKeyword(kClipRectKeyword);
}

void PrepareOverlayRendering(int32_t display)
{
    GfxDevice& device = GetGfxDevice();
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Only the stencil flag is passed, so the colour and depth arguments have no effect and the
    // picture the cameras left stays underneath.
    device.Clear(kClearStencil, black, 1.0f, 0);
    const Vector2f size = GetDisplaySize(display);
    const RectInt pixels = RectToPixelRect(Rectf(0.0f, 0.0f, size.x, size.y));
    device.SetViewport(pixels);
    int slot = -1;
    if (FindBuiltinVector("_ScreenParams", &slot) && slot >= 0)
    {
        const float w = float(pixels.width), h = float(pixels.height);
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        builtins.changed = 1;
        float* v = builtins.GetVector(slot);
        v[0] = w;
        v[1] = h;
        // The last two components are one plus the reciprocal of the size: 1920 by 1080 gives
        // about 1.00052 and 1.00093. A zero size gives 2 instead of dividing by zero.
        v[2] = 1.0f + (w != 0.0f ? 1.0f / w : 1.0f);
        v[3] = 1.0f + (h != 0.0f ? 1.0f / h : 1.0f);
    }
    SetGUIZTestMode(kZTestAlways);
}

// Expects both buffers to exist and the matrices to be set, which DrawOverlay sees to. Each pass
// goes over all sub-batches before the next pass begins.
void Canvas::DrawBatch(const UI::CanvasBatch& batch)
{
    Material* material = ResolveMaterial(batch.material);
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    stream.buffer = m_BatchData.vertexBuffer->buffer;
    stream.stride = m_BatchData.vertexStride;
    for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // Has to come before SetPass, which applies the material with the keywords it has at that
        // moment.
        UpdateCanvasClipKeyword(m_BatchData, batch, *material);
        if (material->SetPass(pass, GetDefaultPassContext(), 0, true) == -1)
            continue;
        for (int32_t i = 0; i < batch.subBatchCount; ++i)
        {
            const UI::CanvasSubBatch& sub = m_BatchData.subBatches[size_t(batch.firstSubBatch + i)];
            // Applied after SetPass, so that the sub-batch's own values, such as its texture and
            // clip rect, go on top of the pass's.
            if (sub.sheet != nullptr)
                device.SetShaderPropertiesCopied(sub.sheet);
            const DrawBuffersRange range = RangeOf(sub);
            device.DrawBuffers(m_BatchData.indexBuffer->buffer, &stream, 1, &range, 1, m_BatchData.vertexDeclaration);
        }
    }
}

// Walks the batches in draw order and recurses at each placeholder: the first placeholder stands
// for the first nested canvas, the second for the second, and so on. The order of m_NestedCanvases
// must therefore match the order of the placeholders.
void Canvas::DrawOverlay()
{
    WaitForCanvasJobs(*this);
    size_t nested = 0;
    const Vector2f size = GetDisplaySize(GetTargetDisplay());
    for (const UI::CanvasBatch& batch : m_BatchData.batches)
    {
        if (batch.nestedCanvas)
        {
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->DrawOverlay();
            continue;
        }
        Matrix4x4f projection;
        // One canvas unit is one pixel with the origin at a corner: on a 1920 wide display x = 960
        // lands in the middle. The matrices are set again for each batch because a nested canvas
        // drawn in between sets them too.
        projection.SetOrtho(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
        // The root's transform is folded into the projection, which is why view and world can both
        // be identity.
        projection *= RootLocalToWorld(*this);
        Matrix4x4f identity;
        identity.SetIdentity();
        GfxDevice& device = GetGfxDevice();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        if (m_BatchData.vertexBuffer != nullptr && m_BatchData.indexBuffer != nullptr)
            DrawBatch(batch);
    }
    // Nested canvases that no placeholder accounted for draw last, over this canvas's own batches;
    // this also covers a canvas that has no batches at all.
    while (nested < m_NestedCanvases.size())
        m_NestedCanvases[nested++]->DrawOverlay();
}

void Canvas::EmitBatch(const UI::CanvasBatch& batch, int32_t layer, Camera* camera, uint32_t counter, const Matrix4x4f& matrix)
{
    // A nested canvas that does not override sorting borrows the bounds of its sorting canvas, so
    // its batches carry the same box as that canvas's batches.
    Canvas& boundsCanvas = m_OverrideSorting || m_ParentCanvas == nullptr ? *this : *GetSortingCanvas();
    const MinMaxAABB bounds = boundsCanvas.GetHierarchyBounds();
    if (IsInvalidBox(bounds) || m_BatchData.vertexBuffer == nullptr || m_BatchData.indexBuffer == nullptr)
        return;
    CanvasBatchSettings settings;
    settings.owner = &m_BatchOwner;
    settings.vertexBuffer = m_BatchData.vertexBuffer;
    settings.vertexDeclaration = m_BatchData.vertexDeclaration;
    settings.stride = int32_t(m_BatchData.vertexStride);
    settings.indexBuffer = m_BatchData.indexBuffer;
    settings.sortOrder = EmissionSortOrder(counter);
    settings.materialID = batch.material;
    settings.layer = layer;
    settings.cameraID = camera != nullptr ? camera->GetInstanceID() : 0;
    // AABB takes centre and half size: a box from (0, 0, 0) to (100, 50, 0) becomes centre (50,
    // 25, 0) and extent (50, 25, 0). It is in the space that the matrix maps to the world.
    const AABB localBounds((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(settings, matrix, localBounds);
    if (renderer == nullptr)
        return;
    if (Material* material = ResolveMaterial(batch.material))
        UpdateCanvasClipKeyword(m_BatchData, batch, *material);
    for (int32_t i = 0; i < batch.subBatchCount; ++i)
    {
        const UI::CanvasSubBatch& sub = m_BatchData.subBatches[size_t(batch.firstSubBatch + i)];
        renderer->AddSubBatch(RangeOf(sub), sub.sheet);
    }
}

// The counter is passed by reference through the recursion, so a nested canvas's batches are
// numbered between the parent batches before and after its placeholder. With force set, the
// camera's state is not checked; the nested canvases get the same flag.
void Canvas::EmitToCamera(Camera* camera, uint32_t& counter, bool force)
{
    WaitForCanvasJobs(*this);
    if (!force && (camera == nullptr || !IsCameraActiveAndEnabled(*camera)))
        return;
    // The layer is the canvas's own while the matrix is the root's, so a nested canvas can be on a
    // different layer from its parent.
    const int32_t layer = GetGameObjectPtr() != nullptr ? int32_t(GetGameObject().GetLayer()) : 0;
    const Matrix4x4f matrix = RootLocalToWorld(*this);
    size_t nested = 0;
    for (const UI::CanvasBatch& batch : m_BatchData.batches)
    {
        if (batch.nestedCanvas)
        {
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->EmitToCamera(camera, counter, force);
            continue;
        }
        if (batch.material == 0)
            continue;
        // Counted before EmitBatch, which may still emit nothing; that leaves a gap in the numbers
        // but keeps their order.
        ++counter;
        EmitBatch(batch, layer, camera, counter, matrix);
    }
    while (nested < m_NestedCanvases.size())
        m_NestedCanvases[nested++]->EmitToCamera(camera, counter, force);
}

namespace
{
// World canvases match whichever camera is asked about, camera canvases only their own, and
// overlay canvases none.
bool DrawnByCamera(Canvas& canvas, Camera* camera)
{
    const int32_t mode = canvas.GetRenderMode();
    return mode == kRenderModeWorld || (mode == kRenderModeCamera && canvas.GetWorldCameraPtr() == camera);
}

// A world canvas is emitted once per camera in the list, each time with fresh numbers, since the
// counter runs on across canvases and cameras.
void EmitToList(const dynamic_array<Canvas*>& canvases, CameraListKind list, uint32_t& counter)
{
    for (uint32_t i = 0; i < RenderManagerGetCameraCount(list); ++i)
    {
        Camera* camera = PPtr<Camera>::FromInstanceID(RenderManagerGetCamera(list, i)).Get();
        if (camera == nullptr)
            continue;
        for (size_t c = 0; c < canvases.size(); ++c)
            if (canvases[c]->GetRenderMode() != kRenderModeOverlay && DrawnByCamera(*canvases[c], camera))
                canvases[c]->EmitToCamera(camera, counter, false);
    }
}
} // namespace

// The selector is a bit mask, so 3 handles both lists. They share one counter, with offscreen
// cameras numbered first.
void CanvasManager::EmitToCameras(int32_t selector)
{
    SetGUIZTestMode(kZTestLessEqual);
    uint32_t counter = 0;
    if (selector & kEmitOffscreenCameras)
        EmitToList(m_Canvases, kOffscreenCameras, counter);
    if (selector & kEmitOnscreenCameras)
        EmitToList(m_Canvases, kOnscreenCameras, counter);
}

// Passes force, so the canvases are emitted even when this camera is disabled or its game object
// inactive.
void CanvasManager::EmitForCamera(Camera& camera)
{
    SetGUIZTestMode(kZTestLessEqual);
    uint32_t counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        if (DrawnByCamera(*m_Canvases[i], &camera))
            m_Canvases[i]->EmitToCamera(&camera, counter, true);
}

void CanvasManager::DrawOverlayCanvases(int32_t display)
{
    bool prepared = false;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        if (canvas->GetTargetDisplay() != display || canvas->GetRenderMode() != kRenderModeOverlay)
            continue;
        // Set-up waits for the first matching canvas, so a display without overlay canvases keeps
        // its stencil, viewport and test mode untouched. It runs once per call, and the canvases
        // then draw in list order, later ones on top.
        if (!prepared)
        {
            PrepareOverlayRendering(display);
            prepared = true;
        }
        canvas->DrawOverlay();
    }
}

// The three getters differ in pipeline material kind, fallback shader and cache slot, so one may
// return a pipeline material while another returns its cached fallback.
Material* GetDefaultCanvasMaterial()
{
    return MakeDefaultMaterial(4, "UI/Default", "Default UI Material", s_DefaultMaterial);
}

Material* GetOverdrawCanvasMaterial()
{
    return MakeDefaultMaterial(5, "Hidden/UI/Overdraw", "UI Overdraw Material", s_OverdrawMaterial);
}

Material* GetETC1SupportedCanvasMaterial()
{
    return MakeDefaultMaterial(6, "UI/DefaultETC1", "ETC1 Supported UI Material", s_ETC1Material);
}
