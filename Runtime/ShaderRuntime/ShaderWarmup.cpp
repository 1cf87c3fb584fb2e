/*
 * Gets shader variants prepared by drawing a degenerate triangle with each of them. A device scope
 * supplies an open frame, the vertex chunk and a temporary projection, and a local pass context
 * carries the keywords, so the engine's own matrices and context are left as they were. Two routes
 * share the same apply-and-draw step: one walks the variants listed in a collection, the other
 * walks every loaded shader's passes and their program variants. Drawing is allowed only while the
 * scope reports itself ready.
 */
#include "Runtime/ShaderRuntime/ShaderWarmup.h"
#include <chrono>
#include <cstring>
#include <unordered_set>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/BlitQuad.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderVariantCollection.h"

namespace
{
// Position, normal, colour, two texture coordinates and tangent: every channel a pass may read.
const uint32_t kWarmupChannels = 0x9F;
const uint32_t kWarmupVertexStride = 60;
const uint32_t kWarmupVertexCount = 3;

// Opens a frame when none is open, and readies one chunk of three zero vertices (a degenerate
// triangle at the origin) under a full-screen orthographic projection. `ready` is false when
// nothing may be drawn: an invalid device, the null device or no buffer room.
class WarmupDeviceScope
{
public:
    // Each early return leaves a different state: an invalid device leaves the scope neither valid
    // nor ready, while the null device or a failed chunk request leaves it valid but not ready.
    WarmupDeviceScope() : m_Device(GetGfxDevice())
    {
        if (!m_Device.IsInsideFrame())
        {
            m_Device.BeginFrame();
            // Recorded before the validity test, so that the destructor ends the frame even when
            // the constructor gives up on the next line.
            m_BeganFrame = true;
            if (!m_Device.IsValidState())
                return;
        }
        m_Valid = true;
        if (m_Device.GetRenderer() == kGfxRendererNull)
            return;
        m_Buffer = &m_Device.GetDynamicVBO();
        if (!m_Buffer->GetChunk(kWarmupVertexStride, kWarmupVertexCount, 0, kDynamicVBOTriangleStrip, m_Chunk))
            return;
        // Clears all 3 vertices of 60 bytes, 180 bytes in total, and must happen before the chunk
        // is released. The released chunk is then reused for every warm-up draw.
        memset(m_Chunk.vertices, 0, kWarmupVertexStride * kWarmupVertexCount);
        m_Buffer->ReleaseChunk(m_Chunk, kWarmupVertexCount, 0);
        // The matrices are saved before LoadFullScreenOrtho replaces the current setup.
        m_World = m_Device.GetWorldMatrix();
        m_View = m_Device.GetViewMatrix();
        m_Projection = m_Device.GetProjectionMatrix();
        m_Device.LoadFullScreenOrtho(-1.0f, 100.0f);
        m_Ready = true;
    }
    ~WarmupDeviceScope()
    {
        // Matrices were saved only if the constructor reached its end, so restoring them in any
        // other case would write values never read from the device. A frame is ended only if this
        // scope began it; one opened by the caller stays open.
        if (m_Ready)
        {
            m_Device.SetProjectionMatrix(m_Projection);
            m_Device.SetViewMatrix(m_View);
            m_Device.SetWorldMatrix(m_World);
        }
        if (m_BeganFrame)
            m_Device.EndFrame();
    }
    WarmupDeviceScope(const WarmupDeviceScope&) = delete;
    WarmupDeviceScope& operator=(const WarmupDeviceScope&) = delete;

    // A valid device state: the timing of the whole warm-up starts here.
    bool Valid() const { return m_Valid; }
    bool Ready() const { return m_Ready; }
    // Dereferences a pointer that stays null on the early exits before the buffer is fetched, so
    // call it only when Ready() is true.
    DynamicVBO& Buffer() const { return *m_Buffer; }
    const DynamicVBOChunk& Chunk() const { return m_Chunk; }

private:
    GfxDevice& m_Device;
    DynamicVBO* m_Buffer = nullptr;
    DynamicVBOChunk m_Chunk{};
    Matrix4x4f m_World, m_View, m_Projection;
    bool m_BeganFrame = false;
    bool m_Valid = false;
    bool m_Ready = false;
};

// A pass context copied from the engine's own, with a sheet of its own.
class LocalPassContext
{
public:
    // Keywords set during warm-up land in this copy and not in the engine's default context.
    // Without a default context the copy is skipped and the context keeps its initial state. The
    // destructor gives up the reference to the sheet created here.
    LocalPassContext()
    {
        m_Context.properties = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        if (ShaderPassContext* global = GetDefaultPassContextPtr())
            m_Context.CopyFrom(*global);
    }
    ~LocalPassContext() { m_Context.properties->Release(); }
    LocalPassContext(const LocalPassContext&) = delete;
    LocalPassContext& operator=(const LocalPassContext&) = delete;
    ShaderPassContext& Get() { return m_Context; }

private:
    ShaderPassContext m_Context;
};

// Applies the pass with the context's keywords; true when something was drawn.
bool ApplyAndDraw(Shader& shader, ShaderPass& pass, DynamicVBO& buffer, const DynamicVBOChunk& chunk, ShaderPassContext& context)
{
    // ApplyPass returns the vertex channels the pass needs, or -1 when it could not be applied, in
    // which case nothing is drawn. The shader must have a parsed form, which both callers' loops
    // check beforehand.
    const int32_t channels = pass.ApplyPass(0, shader.GetParsedForm()->m_DefaultProperties, context, &shader, nullptr, nullptr, nullptr);
    if (channels == -1)
        return false;
    DrawQuadChunk(buffer, kWarmupChannels, uint32_t(channels), chunk);
    return true;
}

// The stage program whose variants stand for the pass: the fragment program unless the vertex
// program has more variants.
ShaderProgram* ChooseWarmupProgram(const ShaderPass& pass)
{
    ShaderProgram* vertex = pass.m_State.GetStageProgram(kPassProgramVertex);
    ShaderProgram* fragment = pass.m_State.GetStageProgram(kPassProgramFragment);
    // Ties go to the fragment program: 8 against 8 picks fragment, while 12 vertex variants
    // against 8 picks vertex. With only one of the two bound that one is taken, and with neither
    // the result is null.
    if (fragment != nullptr && (vertex == nullptr || fragment->GetVariantCount() >= vertex->GetVariantCount()))
        return fragment;
    return vertex;
}

// Counts the combinations one pass adds.
int32_t WarmupPassVariants(Shader& shader, ShaderPass& pass, std::unordered_set<const ShaderProgram*>& programsSeen, DynamicVBO& buffer,
                           const DynamicVBOChunk& chunk, ShaderPassContext& context)
{
    ShaderProgram* program = ChooseWarmupProgram(pass);
    if (program == nullptr)
        return 1;
    // Passes can share a program, and its variants are run through only for the first pass that
    // brings it; later ones add 0.
    if (!programsSeen.insert(program).second)
        return 0;
    int32_t count = 0;
    for (int32_t j = 0; j < program->GetVariantCount(); ++j)
    {
        // The keyword set of each variant of the chosen program is applied to the whole pass. Only
        // variants that were really drawn are counted.
        context.keywords = program->GetVariant(j)->GetKeywords();
        if (ApplyAndDraw(shader, pass, buffer, chunk, context))
            ++count;
    }
    return count;
}
}

// The unnamed parameter is the sub-shader index, which this callback ignores but needs in order to
// match VariantPassFunction. A pass that cannot be applied is skipped without notice.
void WarmupVariantPass(Shader& shader, int32_t, ShaderPass& pass, const VariantInfo& variant, DynamicVBO& buffer, const DynamicVBOChunk& chunk,
                       ShaderPassContext& context)
{
    context.keywords = variant.keywords;
    ApplyAndDraw(shader, pass, buffer, chunk, context);
}

// Calls the function for every normal pass whose light mode equals a listed variant's pass type.
// All sub-shaders within the LOD limit are visited, not just the first that matches, so one
// variant may cause several calls or none. One context serves the whole walk, so the function has
// to set the keywords itself each time.
void ForEachVariantPass(const ShaderVariantCollection& collection, VariantPassFunction function, DynamicVBO& buffer, const DynamicVBOChunk& chunk)
{
    LocalPassContext context;
    for (const auto& entry : collection.GetShaders())
    {
        Shader* shader = ResolveCollectionShader(entry.first.GetInstanceID());
        if (shader == nullptr || shader->GetParsedForm() == nullptr)
            continue;
        ParsedShader& parsed = *shader->GetParsedForm();
        const int32_t maximumLOD = Shader::GetGlobalMaximumLOD();
        for (const VariantInfo& variant : entry.second.variants)
        {
            if (uint32_t(variant.passType) > uint32_t(kMaxVariantPassType))
                continue;
            for (int32_t s = 0; s < parsed.GetSubShaderCount(); ++s)
            {
                SubShader& subShader = parsed.GetSubShader(s);
                // With a global maximum of 300, a sub-shader of LOD 600 is passed over and one of
                // LOD 300 is kept.
                if (subShader.m_LOD > maximumLOD)
                    continue;
                for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
                {
                    ShaderPass& pass = *subShader.GetPass(p);
                    if (pass.GetLightMode() == variant.passType && pass.GetKind() == kShaderPassNormal)
                        function(*shader, s, pass, variant, buffer, chunk, context.Get());
                }
            }
        }
    }
}

void WarmUpVariantCollection(ShaderVariantCollection& collection)
{
    if (collection.IsWarmedUp())
        return;
    // Set first: a collection counts as warmed up even when nothing can be drawn.
    collection.SetWarmedUp(true);
    if (collection.GetShaders().empty())
        return;
    // Created only after the early returns, so a collection that is already warm or empty never
    // opens a frame.
    WarmupDeviceScope scope;
    if (scope.Ready())
        ForEachVariantPass(collection, &WarmupVariantPass, scope.Buffer(), scope.Chunk());
}

// An id that resolves to nothing or to an object of another class is ignored without a message.
void WarmUpVariantCollectionByID(InstanceID instanceID)
{
    Object* object = DereferenceInstanceID(instanceID);
    if (object != nullptr && object->IsDerivedFrom(ShaderVariantCollection::GetTypeStatic()))
        WarmUpVariantCollection(*static_cast<ShaderVariantCollection*>(object));
}

// Runs every normal pass of all shaders found through its program variants and logs the totals.
// Unlike the collection route it applies no LOD limit. If the scope is not ready, it returns
// without logging.
void WarmupAllShaders()
{
    // The clock starts before the scope is built, so the logged time includes opening the frame
    // and finding the shaders.
    const auto start = std::chrono::steady_clock::now();
    WarmupDeviceScope scope;
    if (!scope.Ready())
        return;
    dynamic_array<Object*, 16> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(Shader::GetTypeStatic(), shaders);
    // Both sets outlive the shader loop, so a pass or program met again under another shader is
    // not warmed twice.
    std::unordered_set<const ShaderPass*> passesSeen;
    std::unordered_set<const ShaderProgram*> programsSeen;
    int32_t shaderCount = 0;
    int32_t combinations = 0;
    for (Object* object : shaders)
    {
        Shader& shader = *static_cast<Shader*>(object);
        ParsedShader* parsed = shader.GetParsedForm();
        if (parsed == nullptr)
            continue;
        LocalPassContext context;
        for (int32_t s = 0; s < parsed->GetSubShaderCount(); ++s)
        {
            SubShader& subShader = parsed->GetSubShader(s);
            for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            {
                ShaderPass& pass = *subShader.GetPass(p);
                // The kind is tested first, so only normal passes enter the set.
                if (pass.GetKind() != kShaderPassNormal || !passesSeen.insert(&pass).second)
                    continue;
                combinations += WarmupPassVariants(shader, pass, programsSeen, scope.Buffer(), scope.Chunk(), context.Get());
            }
        }
        // Shaders without a parsed form never get here and are left out of the count; one whose
        // passes were all seen before still counts.
        ++shaderCount;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PrintConsole("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations, seconds);
}
