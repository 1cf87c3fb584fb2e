// The script calls of ParticleSystemRenderer. The renderer is the script object's native object
// (a missing one, or an object that is no particle renderer, raises the empty
// NullReferenceException); no call waits for particle jobs, since the renderer's settings are
// read on the main thread when a frame is prepared.
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindings.h"

#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptingClasses.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
ParticleSystemRenderer& RendererReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<ParticleSystemRenderer>())
        RaiseNullException();
    return static_cast<ParticleSystemRenderer&>(*object);
}

#define PSR_PROPERTY(Type, name, read, write) \
    Type ParticleSystemRenderer_get_##name(ScriptingObjectPtr self) \
    { \
        ParticleSystemRenderer& r = RendererReceiver(self); \
        return read; \
    } \
    void ParticleSystemRenderer_set_##name(ScriptingObjectPtr self, Type v) \
    { \
        ParticleSystemRenderer& r = RendererReceiver(self); \
        write; \
    }
#define PSR_BY_REFERENCE(Type, name, read, write) \
    void ParticleSystemRenderer_INTERNAL_get_##name(ScriptingObjectPtr self, Type* out) \
    { \
        ParticleSystemRenderer& r = RendererReceiver(self); \
        read; \
    } \
    void ParticleSystemRenderer_INTERNAL_set_##name(ScriptingObjectPtr self, const Type* v) \
    { \
        ParticleSystemRenderer& r = RendererReceiver(self); \
        write; \
    }
#define PSR_CALL(name, function)
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemRendererCalls.inc"
#undef PSR_PROPERTY
#undef PSR_BY_REFERENCE
#undef PSR_CALL

// ---- Meshes --------------------------------------------------------------------------------------
ScriptingObjectPtr ParticleSystemRenderer_get_mesh(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(RendererReceiver(self).GetMesh().GetInstanceID());
}

void ParticleSystemRenderer_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ParticleSystemRenderer& r = RendererReceiver(self);
    r.SetMesh(PPtr<Mesh>::FromInstanceID(GetInstanceIDFromScriptingObject(mesh)));
}

int32_t ParticleSystemRenderer_Internal_GetMeshCount(ScriptingObjectPtr self)
{
    return RendererReceiver(self).GetMeshCount();
}

// The size counts when 0 <= size <= the array's length, else the whole array; at most four slots
// take meshes and the others are emptied.
void ParticleSystemRenderer_SetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes, int32_t size)
{
    ParticleSystemRenderer& r = RendererReceiver(self);
    const int32_t length = GetScriptingArrayLength(meshes);
    int32_t count = size >= 0 && size <= length ? size : length;
    if (count > kMaxParticleMeshes)
        count = kMaxParticleMeshes;
    PPtr<Mesh> slots[kMaxParticleMeshes];
    for (int32_t i = 0; i < count; ++i)
        slots[i] = PPtr<Mesh>::FromInstanceID(GetInstanceIDFromScriptingObject(GetScriptingArrayObjectElement(meshes, i)));
    r.SetMeshes(slots, count);
}

// Slot i goes to element i, up to the number of slots holding a live mesh; empty slots read null.
int32_t ParticleSystemRenderer_GetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes)
{
    ParticleSystemRenderer& r = RendererReceiver(self);
    const int32_t length = GetScriptingArrayLength(meshes);
    const int32_t live = r.GetMeshCount();
    const int32_t count = length < live ? length : live;
    PPtr<Mesh> slots[kMaxParticleMeshes];
    const int32_t n = r.GetMeshes(slots, count);
    for (int32_t i = 0; i < n; ++i)
        SetScriptingArrayObjectElement(meshes, i, InstanceIDToScriptingObject(slots[i].GetInstanceID()));
    return n;
}

// ---- Trail material ------------------------------------------------------------------------------
ScriptingObjectPtr ParticleSystemRenderer_get_trailMaterial(ScriptingObjectPtr self)
{
    ParticleSystemRenderer& r = RendererReceiver(self);
    if (r.GetMaterialCount() < 2)
        return nullptr;
    return InstanceIDToScriptingObject(r.GetTrailMaterial().GetInstanceID());
}

void ParticleSystemRenderer_set_trailMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    ParticleSystemRenderer& r = RendererReceiver(self);
    r.SetTrailMaterial(MaterialReference::FromInstanceID(GetInstanceIDFromScriptingObject(material)));
}

// ---- Vertex streams ------------------------------------------------------------------------------
int32_t ParticleSystemRenderer_get_activeVertexStreamsCount(ScriptingObjectPtr self)
{
    return RendererReceiver(self).GetActiveVertexStreamsCount();
}

// Each element's low byte is a stream code; at most 45 are kept, and an empty list keeps the
// position stream alone.
void ParticleSystemRenderer_SetActiveVertexStreamsInternal(ScriptingObjectPtr self, ScriptingObjectPtr streams)
{
    ParticleSystemRenderer& r = RendererReceiver(self);
    ScriptingArrayPtr items = nullptr;
    int32_t count = 0;
    if (!ReadScriptingList(streams, items, count))
        count = 0;
    if (count > kMaxParticleVertexStreams)
        count = kMaxParticleVertexStreams;
    uint8_t codes[kMaxParticleVertexStreams];
    for (int32_t i = 0; i < count; ++i)
        codes[i] = uint8_t(*static_cast<const int32_t*>(GetScriptingArrayElementPtr(items, i, sizeof(int32_t))));
    r.SetActiveVertexStreams(codes, count);
}

// The active count includes the position stream even when the stored list lacks it; the element
// standing for it reads as the position stream, never as the list's end code.
void ParticleSystemRenderer_GetActiveVertexStreamsInternal(ScriptingObjectPtr self, ScriptingObjectPtr streams)
{
    ParticleSystemRenderer& r = RendererReceiver(self);
    const int32_t count = r.GetActiveVertexStreamsCount();
    const ParticleSystemScriptingClasses& classes = GetParticleSystemScriptingClasses();
    ScriptingArrayPtr items = BeginScriptingListFill(streams, classes.particleSystemVertexStream, sizeof(int32_t), count);
    if (items == nullptr)
        return;
    int32_t codes[kMaxParticleVertexStreams];
    const int32_t n = r.GetActiveVertexStreams(codes, count);
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t code = codes[i] == kVertexStreamEnd ? int32_t(kVertexStreamPosition) : codes[i];
        *static_cast<int32_t*>(GetScriptingArrayElementPtr(items, i, sizeof(int32_t))) = code;
    }
    EndScriptingListFill(streams, count);
}

#define PSR_ENTRY(name, function) {"TovanEngine.ParticleSystemRenderer::" name, reinterpret_cast<const void*>(&function)},
#define PSR_PROPERTY(Type, name, read, write) \
    PSR_ENTRY("get_" #name, ParticleSystemRenderer_get_##name) PSR_ENTRY("set_" #name, ParticleSystemRenderer_set_##name)
#define PSR_BY_REFERENCE(Type, name, read, write) \
    PSR_ENTRY("INTERNAL_get_" #name, ParticleSystemRenderer_INTERNAL_get_##name) \
    PSR_ENTRY("INTERNAL_set_" #name, ParticleSystemRenderer_INTERNAL_set_##name)
#define PSR_CALL(name, function) PSR_ENTRY(name, function)
const InternalCallEntry kRendererCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemRendererCalls.inc"
    {nullptr, nullptr}};
#undef PSR_ENTRY
#undef PSR_PROPERTY
#undef PSR_BY_REFERENCE
#undef PSR_CALL
} // namespace

const InternalCallEntry* GetParticleSystemRendererBindingBlock() { return kRendererCalls; }
