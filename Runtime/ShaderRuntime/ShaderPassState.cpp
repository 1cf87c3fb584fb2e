/*
 * Turns the stored state and programs of a shader pass into device calls. A state value is a
 * constant or names a property; the resolve methods look it up, clamp it and fill the descriptions
 * from which device objects are created. Apply selects a variant for each stage, with the error
 * shader's programs as fallback, sets them with their values, then sets state objects taken from
 * the cache by key, or made on the spot when CollectStateProperties marked the pass dynamic.
 * Keyword sets found unsupported during selection gather in the pass and drive the removal of
 * variants.
 */
#include "Runtime/ShaderRuntime/ShaderPassState.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <xxhash.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderPropertyValueLookup.h"

namespace
{
const uint32_t kStatePropertyHashSeed = 0x8F37154B;
// The tenth unsupported answer in one selection ends the retries, as 10 is the first count above
// 9.
const int kMaxVariantRetries = 9;
// The stage of one linked program that carries every stage of a pass.
const int32_t kGpuProgramStageLinked = 6;

// The program values of one Apply, which the device has read by the time Apply returns: kept per
// thread, a pass change then reuses the block instead of allocating and freeing one each time.
struct PassValuesScratch
{
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemShader);
    bool inUse = false;
};
thread_local PassValuesScratch t_PassValues;

bool NamesProperty(const SerializedShaderFloatValue& value)
{
    // Index -1 means the constant in val applies; with any other index the property is looked up
    // and val is ignored.
    return value.name.index != -1;
}

bool IsBuiltinName(int32_t id)
{
    return (id & FastPropertyName::kBuiltinMask) != 0;
}

bool IsDefaultStencilOp(const ShaderPassStencilOp& op)
{
    // A named property counts as set whatever it holds now, because its value can change with the
    // material.
    if (NamesProperty(op.comp) || NamesProperty(op.pass) || NamesProperty(op.fail) || NamesProperty(op.zFail))
        return false;
    // A NaN compares unequal to 0 and so counts as set.
    return op.pass.val == 0.0f && op.fail.val == 0.0f && op.zFail.val == 0.0f && op.comp.val == 8.0f;
}

// Ties the read lock to a scope, so that a return from the middle of a search also unlocks.
struct PassReadGuard
{
    explicit PassReadGuard(ShaderProgramLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~PassReadGuard() { m_Lock.ReadUnlock(); }
    ShaderProgramLock& m_Lock;
};

void AppendUnique(dynamic_array<int32_t>& list, int32_t id)
{
    // A linear search that keeps the order of first appearance. That order matters where the list
    // is hashed, since the same values in another order give another hash.
    for (int32_t existing : list)
        if (existing == id)
            return;
    list.push_back(id);
}

// The pass kinds of the state map onto the device's stage slots.
int32_t StageSlotOfKind(int32_t kind)
{
    switch (kind)
    {
        case kPassProgramVertex: return kShaderStageVertex;
        case kPassProgramFragment: return kShaderStageFragment;
        case kPassProgramGeometry: return kShaderStageGeometry;
        case kPassProgramHull: return kShaderStageHull;
        case kPassProgramDomain: return kShaderStageDomain;
        // Apply skips a kind that has no stage slot.
        default: return -1;
    }
}
}

int32_t ClampStateValue(float value, int32_t low, int32_t high)
{
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so these cases
    // are settled before the cast. With the range 0 to 10, 3.9 gives 3, -2 gives 0, 12 gives 10
    // and NaN gives 0; a range without 0 turns NaN into its low end.
    if (std::isnan(value))
        return low <= 0 && high >= 0 ? 0 : low;
    if (value <= float(low))
        return low;
    // float(INT32_MAX) rounds up to 2147483648, so the test must be >= for that value to return
    // high instead of reaching the cast.
    if (value >= float(high))
        return high;
    return int32_t(value);   // truncation toward zero, now in range
}

// ---- PassStateObjectCache ----

PassStateObjectCache::~PassStateObjectCache()
{
    // Frees the segments only; the device objects their entries point to are left alone. No other
    // thread may use the cache by now, hence the relaxed load.
    for (std::atomic<PassStateObjects*>& segment : m_Segments)
    {
        PassStateObjects* entries = segment.load(std::memory_order_relaxed);
        if (entries != nullptr)
            TOVAN_FREE(kMemShader, entries);
    }
}

void PassStateObjectCache::Locate(uint32_t index, uint32_t& segment, uint32_t& offset)
{
    // Segment s holds kFirstSegmentSize << s entries and starts at kFirstSegmentSize * (2^s - 1).
    const uint32_t scaled = index / kFirstSegmentSize + 1;
    // The position of the highest set bit; scaled is at least 1, which __builtin_clz needs. With F
    // for kFirstSegmentSize, index F - 1 gives scaled 1, so segment 0 and offset F - 1. Index F
    // gives scaled 2, so segment 1 and offset 0, and index 3F gives scaled 4, so segment 2 and
    // offset 0.
    segment = uint32_t(31 - __builtin_clz(scaled));
    offset = index - kFirstSegmentSize * ((1u << segment) - 1);
}

const PassStateObjects& PassStateObjectCache::At(uint32_t index) const
{
    // The index must be below Size(), or the segment may not exist yet. Growth adds segments and
    // moves no entry, so the returned reference stays valid as long as the cache.
    uint32_t segment, offset;
    Locate(index, segment, offset);
    return m_Segments[segment].load(std::memory_order_acquire)[offset];
}

const PassStateObjects* PassStateObjectCache::Find(int32_t key) const
{
    // Taken once, so an entry appended during the search is not seen by it.
    const uint32_t count = Size();
    for (uint32_t i = 0; i < count; ++i)
    {
        const PassStateObjects& entry = At(i);
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

const PassStateObjects* PassStateObjectCache::FindOrFirst(int32_t key) const
{
    // An unknown key gets the entry that was appended first; null comes back only while the cache
    // is empty.
    const PassStateObjects* found = Find(key);
    if (found == nullptr && Size() != 0)
        found = &At(0);
    return found;
}

void PassStateObjectCache::Append(const PassStateObjects& entry)
{
    // Readers may run alongside, but only one thread may append at a time: the count is read here
    // and stored at the end, so two appends at once would take the same slot.
    const uint32_t index = m_Count.load(std::memory_order_relaxed);
    uint32_t segment, offset;
    Locate(index, segment, offset);
    PassStateObjects* entries = m_Segments[segment].load(std::memory_order_relaxed);
    if (entries == nullptr)
    {
        // The block is raw memory that entries are assigned into and that is later freed without
        // destructors, so PassStateObjects has to stay a plain copyable struct.
        entries = static_cast<PassStateObjects*>(TOVAN_MALLOC(kMemShader, sizeof(PassStateObjects) * (size_t(kFirstSegmentSize) << segment)));
        m_Segments[segment].store(entries, std::memory_order_release);
    }
    entries[offset] = entry;
    // Stored last and with release order, so a reader that acquires the new count also sees the
    // finished entry.
    m_Count.store(index + 1, std::memory_order_release);
}

// ---- state resolution ----

ShaderPassState::ShaderPassState() = default;

ShaderPassState::~ShaderPassState()
{
    for (ShaderProgram*& program : m_Programs)
    {
        // Gives back the reference SetStageProgram took for each filled slot.
        if (program != nullptr)
            program->Release();
        program = nullptr;
    }
}

float ShaderPassState::ResolveValue(const SerializedShaderFloatValue& value, const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    if (!NamesProperty(value))
        return value.val;
    return ResolveShaderFloatValue(material, global, value.name.index);
}

void ShaderPassState::ResolveBlendState(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxBlendStateDesc& out) const
{
    std::memset(&out, 0, sizeof(out));
    for (GfxBlendTargetDesc& target : out.targets)
        target = GfxBlendTargetDesc{15, 1, 0, 1, 0, 0, 0, 0};
    // Without separate blending only target 0 is read from the pass; the others keep the defaults
    // set above.
    const int targets = rtSeparateBlend ? 8 : 1;
    for (int i = 0; i < targets; ++i)
    {
        const ShaderPassBlendTarget& source = rtBlend[i];
        GfxBlendTargetDesc& target = out.targets[i];
        // A property can hold any float, so values are limited before they are narrowed to a byte:
        // 300 becomes 10 here, where a bare cast to uint8_t would wrap it to 44.
        target.sourceColor = uint8_t(ClampStateValue(ResolveValue(source.srcBlend, material, global), 0, 10));
        target.destinationColor = uint8_t(ClampStateValue(ResolveValue(source.destBlend, material, global), 0, 10));
        target.sourceAlpha = uint8_t(ClampStateValue(ResolveValue(source.srcBlendAlpha, material, global), 0, 10));
        target.destinationAlpha = uint8_t(ClampStateValue(ResolveValue(source.destBlendAlpha, material, global), 0, 10));
        target.colorOperation = uint8_t(ClampStateValue(ResolveValue(source.blendOp, material, global), 0, 35));
        target.alphaOperation = uint8_t(ClampStateValue(ResolveValue(source.blendOpAlpha, material, global), 0, 35));
        target.writeMask = uint8_t(ClampStateValue(ResolveValue(source.colMask, material, global), 0, 15));
    }
    out.separateTargetBlend = rtSeparateBlend ? 1 : 0;
    out.alphaToMask = ResolveValue(alphaToMask, material, global) != 0.0f ? 1 : 0;
}

void ShaderPassState::ResolveDepthState(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxDepthStateDesc& out) const
{
    std::memset(&out, 0, sizeof(out));
    // Anything but zero turns writing on, NaN included, since NaN compares unequal to 0.
    out.write = ResolveValue(zWrite, material, global) != 0.0f ? 1 : 0;
    out.compareFunction = uint8_t(ClampStateValue(ResolveValue(zTest, material, global), 0, 8));
}

void ShaderPassState::ResolveRasterState(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxRasterStateDesc& out) const
{
    std::memset(&out, 0, sizeof(out));
    out.cullMode = ClampStateValue(ResolveValue(culling, material, global), 0, 2);
    // The full integer range only makes the conversion well defined. The fraction is dropped, so
    // 1.5 becomes 1, while the slope factor below stays a float.
    out.depthBias = ClampStateValue(ResolveValue(offsetUnits, material, global), INT32_MIN, INT32_MAX);
    out.slopeScaledDepthBias = ResolveValue(offsetFactor, material, global);
    out.depthClip = uint8_t(ClampStateValue(ResolveValue(zClip, material, global), 0, 1));
}

void ShaderPassState::ResolveStencilState(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t cullMode,
                                          GfxStencilStateDesc& out) const
{
    std::memset(&out, 0, sizeof(out));
    // These are the values IsDefaultStencilOp takes for unset. A face skipped in the loop below
    // keeps them, and with both faces skipped enabled stays 0.
    out.front = GfxStencilFaceDesc{8, 0, 0, 0};
    out.back = GfxStencilFaceDesc{8, 0, 0, 0};
    // The masks wrap to their low eight bits instead of being limited: 255 stays 255, 256 becomes
    // 0 and -1 becomes 255.
    out.readMask = uint8_t(ClampStateValue(ResolveValue(stencilReadMask, material, global), INT32_MIN, INT32_MAX) & 0xFF);
    out.writeMask = uint8_t(ClampStateValue(ResolveValue(stencilWriteMask, material, global), INT32_MIN, INT32_MAX) & 0xFF);

    const ShaderPassStencilOp* frontSource = &stencilOpFront;
    const ShaderPassStencilOp* backSource = &stencilOpBack;
    // While the common operation is at its defaults, each face uses its own. Otherwise cull mode 0
    // gives the common one to both faces, 1 gives it to the back and leaves the front its own, and
    // 2 does the reverse.
    if (!IsDefaultStencilOp(stencilOp))
    {
        // The common operation applies to the faces that are drawn.
        frontSource = cullMode == 1 ? &stencilOpFront : &stencilOp;
        backSource = cullMode < 2 ? &stencilOp : &stencilOpBack;
    }
    const ShaderPassStencilOp* sources[2] = {frontSource, backSource};
    GfxStencilFaceDesc* faces[2] = {&out.front, &out.back};
    for (int i = 0; i < 2; ++i)
    {
        if (IsDefaultStencilOp(*sources[i]))
            continue;
        faces[i]->compareFunction = uint8_t(ClampStateValue(ResolveValue(sources[i]->comp, material, global), 0, 8));
        faces[i]->passOperation = uint8_t(ClampStateValue(ResolveValue(sources[i]->pass, material, global), 0, 7));
        faces[i]->failOperation = uint8_t(ClampStateValue(ResolveValue(sources[i]->fail, material, global), 0, 7));
        faces[i]->depthFailOperation = uint8_t(ClampStateValue(ResolveValue(sources[i]->zFail, material, global), 0, 7));
        out.enabled = 1;
    }
}

void ShaderPassState::CreateStateObjects(GfxDevice& device, const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                         PassStateObjects& out) const
{
    GfxBlendStateDesc blend;
    GfxDepthStateDesc depth;
    GfxRasterStateDesc raster;
    GfxStencilStateDesc stencil;
    ResolveBlendState(material, global, blend);
    ResolveDepthState(material, global, depth);
    // Resolved before the stencil state, which needs the clamped cull mode to decide which faces
    // take the common operation.
    ResolveRasterState(material, global, raster);
    ResolveStencilState(material, global, raster.cullMode, stencil);
    out.blend = device.CreateBlendState(blend);
    out.depth = device.CreateDepthState(depth);
    out.raster = device.CreateRasterState(raster);
    out.stencil = device.CreateStencilState(stencil);
}

void ShaderPassState::CreateStateObjectsWithExtraBias(GfxDevice& device, const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                      PassStateObjects& out) const
{
    // Makes the complete set first; only the raster object is then exchanged for one with a
    // changed bias.
    CreateStateObjects(device, material, global, out);
    GfxRasterStateDesc raster;
    ResolveRasterState(material, global, raster);
    // With cull mode 2 and no bias of its own, the pass keeps the ordinary raster object.
    if (raster.cullMode == 2 && raster.depthBias == 0 && raster.slopeScaledDepthBias == 0.0f)
        return;
    // One unit less, except at INT32_MIN, where the subtraction would overflow: 0 becomes -1 and
    // INT32_MIN stays.
    raster.depthBias -= raster.depthBias > INT32_MIN ? 1 : 0;
    raster.slopeScaledDepthBias -= 1.0f;
    out.raster = device.CreateRasterState(raster);
}

bool ShaderPassState::AddStateObjects(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    // The first values stored under a key stay; a later call with the same key adds nothing,
    // whatever its sheets hold. False therefore means either that the key is known or that there
    // is no device.
    if (m_StateObjects.Find(key) != nullptr)
        return false;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return false;   // no device yet: nothing to create the objects with
    PassStateObjects entry;
    entry.key = key;
    CreateStateObjects(*device, material, global, entry);
    m_StateObjects.Append(entry);
    return true;
}

void ShaderPassState::CollectStateProperties(const ShaderPropertySheet* defaults, dynamic_array<int32_t>* shaderList)
{
    // List and flag are rebuilt from nothing, so a repeated call leaves no names from the earlier
    // one.
    m_StateProperties.clear();
    m_Dynamic = false;
    dynamic_array<const SerializedShaderFloatValue*> values;
    const int targets = rtSeparateBlend ? 8 : 1;
    for (int i = 0; i < targets; ++i)
    {
        const ShaderPassBlendTarget& t = rtBlend[i];
        for (const SerializedShaderFloatValue* v : {&t.srcBlend, &t.destBlend, &t.srcBlendAlpha, &t.destBlendAlpha, &t.blendOp, &t.blendOpAlpha, &t.colMask})
            values.push_back(v);
    }
    // Together with the blend and stencil values, this must cover whatever the resolve methods
    // read, or a property would affect the state without being tracked. stencilRef is left out
    // because Apply resolves it on each call and passes it beside the state object.
    for (const SerializedShaderFloatValue* v : {&alphaToMask, &zWrite, &zTest, &culling, &offsetUnits, &offsetFactor, &zClip, &stencilReadMask, &stencilWriteMask})
        values.push_back(v);
    for (const ShaderPassStencilOp* op : {&stencilOp, &stencilOpFront, &stencilOpBack})
        for (const SerializedShaderFloatValue* v : {&op->comp, &op->pass, &op->fail, &op->zFail})
            values.push_back(v);

    for (const SerializedShaderFloatValue* value : values)
    {
        const int32_t id = value->name.index;
        // Constants and built-in names enter neither list and never make the pass dynamic.
        if (id == -1 || IsBuiltinName(id))
            continue;
        AppendUnique(m_StateProperties, id);
        // A property that the defaults do not hold as a float makes the pass dynamic, so Apply
        // builds its state objects on each call instead of using the cache. Without a default
        // sheet, one listed property is enough.
        if (defaults == nullptr || defaults->Find(FastPropertyName(id), kShaderPropFloat) < 0)
            m_Dynamic = true;
    }
    if (shaderList != nullptr)
        for (int32_t id : m_StateProperties)
            AppendUnique(*shaderList, id);
}

int32_t ComputeStatePropertyHash(const dynamic_array<int32_t>& names, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    // State that depends on no property gives 0 for every material.
    if (names.empty())
        return 0;
    // 499 words; the 500th name moves the values to the heap.
    const size_t kStackWords = 1996 / 4;
    uint32_t stackWords[kStackWords];
    dynamic_array<uint32_t> heapWords;
    uint32_t* words = stackWords;
    if (names.size() > kStackWords)
    {
        heapWords.resize_uninitialized(names.size());
        words = heapWords.data();
    }
    // The bits are hashed, not the numbers, so 0.0 and -0.0 give different results although they
    // compare equal.
    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(&words[i], FindShaderFloatProperty(material, global, names[i]).value, sizeof(uint32_t));
    return int32_t(XXH32(words, 4 * names.size(), kStatePropertyHashSeed));
}

// ---- programs ----

void ShaderPassState::SetStageProgram(int32_t kind, ShaderProgram* program, Shader*)
{
    // Slot 0 is refused along with kinds out of range.
    if (program == nullptr || kind <= 0 || kind >= kPassProgramSlotCount)
        return;
    // An unsupported program is not stored, and a program already in the slot stays; only the pass
    // is marked.
    if (!program->IsSupported())
    {
        m_Unsupported = true;
        return;
    }
    MergeUnsupportedKeywords(program);
    // Retained before the old one is released, so setting the program already in the slot cannot
    // drop its last reference.
    program->Retain();
    if (m_Programs[kind] != nullptr)
        m_Programs[kind]->Release();
    m_Programs[kind] = program;
    program->UpdateShadowKeywordFlag();
}

void ShaderPassState::MergeUnsupportedKeywords(ShaderProgram* program)
{
    if (program == nullptr)
        return;
    // Writes the pass's list, which HasVariantsInUnsupportedList reads under the read lock. The
    // null test above lets SelectPrograms pass in empty slots.
    m_Lock.WriteLock();
    program->CopyUnsupportedKeywordsTo(m_UnsupportedKeywords);
    m_Lock.WriteUnlock();
}

bool ShaderPassState::HasVariantsInUnsupportedList() const
{
    PassReadGuard guard(m_Lock);
    for (ShaderProgram* program : m_Programs)
        if (program != nullptr && program->ContainsAnyKeywordSet(m_UnsupportedKeywords))
            return true;
    return false;
}

bool ShaderPassState::HasUnsupportedVariants() const
{
    return HasVariantsInUnsupportedList();
}

bool ShaderPassState::HasShadowVariants() const
{
    for (ShaderProgram* program : m_Programs)
        if (program != nullptr && program->HasShadowVariants())
            return true;
    return false;
}

void ShaderPassState::RemoveListedVariants()
{
    if (!HasVariantsInUnsupportedList())
        return;
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(m_UnsupportedKeywords);
        // Removal can leave a program unable to serve, which marks the whole pass.
        if (!program->IsSupported())
            m_Unsupported = true;
    }
}

void ShaderPassState::RemoveUnsupportedVariants(Shader*)
{
    if (HasVariantsInUnsupportedList())
        RemoveListedVariants();
}

void ShaderPassState::SelectPrograms(Shader* shader, ShaderPass* pass, ShaderSubProgram* out[kPassProgramSlotCount], const ShaderPassContext& context)
{
    // One bit for each filled slot, passed to every lookup: slots 1 and 2 filled give binary 110,
    // which is 6.
    uint32_t stageMask = 0;
    for (int k = 0; k < kPassProgramSlotCount; ++k)
        if (m_Programs[k] != nullptr)
            stageMask |= 1u << k;
    const ShaderKeywordSet request = context.keywords;
    ShaderKeywordSet matched;
    int retries = 0;
    bool retried = false;
    bool failed = false;

    for (;;)
    {
        for (int k = 0; k < kPassProgramSlotCount; ++k)
        {
            out[k] = nullptr;
            if (m_Programs[k] == nullptr)
                continue;
            int32_t status = kShaderVariantFound;
            out[k] = m_Programs[k]->FindVariant(shader, pass, request, stageMask, &matched, status);
            // Any other status accepts the result as it is, even a null one.
            if (status != kShaderVariantUnsupported)
                continue;
            // One failing stage is recorded with the programs of all stages, and the choices made
            // so far are dropped, so the stages are chosen again together. Both the requested and
            // the matched set are listed, as they can differ.
            for (ShaderProgram* program : m_Programs)
            {
                if (program == nullptr)
                    continue;
                program->AddUnsupportedKeywords(request);
                program->AddUnsupportedKeywords(matched);
            }
            for (int j = 0; j < kPassProgramSlotCount; ++j)
                out[j] = nullptr;
            ++retries;
            retried = true;
            // Past the limit the stage loop runs on to its end without restarting, and failed
            // brings in the error shader's programs.
            if (retries > kMaxVariantRetries)
            {
                failed = true;
                continue;
            }
            // The loop's increment turns this into 0.
            k = -1;   // restart at the first stage
        }
        // Once set, retried stays true. The round after a removal therefore also passes this test
        // and leaves through the check below when no listed variant remains.
        if (!retried)
            break;
        for (ShaderProgram* program : m_Programs)
            MergeUnsupportedKeywords(program);
        if (!HasVariantsInUnsupportedList())
        {
            failed |= m_Unsupported;
            break;
        }
        if (context.graphicsJobs)
        {
            // Removal takes no lock against the other render threads.
            LogMessage("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.", 0, __FILE__,
                       __LINE__, 0x200);
            break;
        }
        // The programs in out may be among the variants removed here, so they are not returned:
        // the loop either selects again or ends in the error programs.
        RemoveListedVariants();
        failed |= m_Unsupported;
        if (retries > kMaxVariantRetries)
        {
            failed = true;
            break;
        }
    }

    if (!failed)
    {
        // One linked program serves every stage from the vertex slot; alone in the fragment slot
        // it cannot be drawn.
        const ShaderSubProgram* fragment = out[kPassProgramFragment];
        const GpuProgram* fragmentProgram = fragment != nullptr ? fragment->GetGpuProgram() : nullptr;
        if (out[kPassProgramVertex] != nullptr || fragmentProgram == nullptr || fragmentProgram->stage != kGpuProgramStageLinked)
            return;
        failed = true;
    }

    Shader* errorShader = GetErrorShader();
    ParsedShader* errorParsed = errorShader != nullptr ? errorShader->GetParsedForm() : nullptr;
    ShaderPass* errorPass = nullptr;
    // If the error shader, its sub-shader or its pass is missing, errorPass stays null and the
    // loop below leaves every slot null.
    if (errorParsed != nullptr && errorParsed->GetSubShaderCount() > 0)
    {
        SubShader& active = errorParsed->GetSubShader(errorParsed->GetActiveSubShaderIndex());
        if (active.GetPassCount() > 0)
            errorPass = active.GetPass(0);
    }
    for (int k = 0; k < kPassProgramSlotCount; ++k)
    {
        out[k] = nullptr;
        ShaderProgram* program = errorPass != nullptr ? errorPass->m_State.GetStageProgram(k) : nullptr;
        if (program != nullptr && program->GetVariantCount() > 0)
        {
            // The first variant is taken whatever keywords are enabled. It did not come through
            // FindVariant, so its device program is requested explicitly.
            out[k] = program->GetVariant(0);
            out[k]->EnsureGpuProgram();
        }
    }
    // After unsupported variants the shader may still have usable ones, so it is only
    // re-evaluated; otherwise it is reset. Both wait for ProcessPendingChanges, and this call goes
    // on with the error programs.
    if (retried)
        Shader::QueueForReevaluation(shader);
    else
        Shader::QueueForErrorReset(shader);
}

int32_t ShaderPassState::Apply(int32_t stateKey, const ShaderPropertySheet* material, const ShaderPassContext& context, Shader* shader, ShaderPass* pass,
                               ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride)
{
    ShaderSubProgram* programs[kPassProgramSlotCount] = {};
    SelectPrograms(shader, pass, programs, context);
    if (programsOut != nullptr)
        for (int k = 0; k < kPassProgramSlotCount; ++k)
            programsOut[k] = programs[k];

    // Used without a null test, so a device must exist; ShaderPass::ApplyPass returns early when
    // there is none.
    GfxDevice& device = *GetThreadOrMainGfxDevice();
    PassStageEntry entries[kShaderStageCount] = {};
    GpuProgramShaderPass stages;
    size_t valuesBytes = 0;
    for (int k = 0; k < kPassProgramSlotCount; ++k)
    {
        const int32_t slot = StageSlotOfKind(k);
        if (slot < 0 || programs[k] == nullptr)
            continue;
        entries[slot] = PassStageEntry{programs[k]->GetGpuProgram(), programs[k]->GetParameters()};
        // Points into the local array above, so stages must not be used after this call returns.
        stages.stages[slot] = &entries[slot];
        // A negative size counts as 0; converted directly to size_t it would become enormous.
        if (entries[slot].parameters != nullptr)
            valuesBytes += size_t(std::max(entries[slot].parameters->valuesSize, 0));
    }
    if (ThreadableGfxDevice* threadable = device.AsThreadable())
    {
        // A nested Apply (none is known) would find the block taken and use one of its own.
        PassValuesScratch& scratch = t_PassValues;
        const bool reuse = !scratch.inUse;
        dynamic_array<uint8_t> ownValues(kMemTempAlloc);
        dynamic_array<uint8_t>& values = reuse ? scratch.bytes : ownValues;
        scratch.inUse = true;
        values.resize_uninitialized(0);
        // Room for every stage at once: each stage's writer would otherwise grow the block again.
        values.reserve(valuesBytes);
        PassProgramValues prepared;
        // The writer takes its global sheet from a values context, not from a bare sheet.
        ProgramValuesContext valuesContext;
        valuesContext.globalSheet = context.properties;
        const bool written = CollectPassProgramValues(values, prepared, stages.stages, material, &valuesContext);
        if (written)
            threadable->SetShadersPrepared(prepared);
        // Given back before the early return below, so a failed write does not leave the block
        // marked as taken. Only the call that took it does so; a nested one leaves the flag to the
        // outer call.
        if (reuse)
            scratch.inUse = false;
        // Values that could not all be written (the writer said why) are not drawn with.
        if (!written)
            return -1;
    }
    else if (!device.SetShadersMainThread(stages, material, context.properties))
        return -1;
    // Reached only once the programs were set; both failure returns above leave the matrix changes
    // pending.
    device.ClearMatricesChanged();

    // Without a vertex program this is -1, as on failure, yet the state below is still set.
    const int32_t result = programs[kPassProgramVertex] != nullptr ? programs[kPassProgramVertex]->GetChannelMask() : -1;

    PassStateObjects dynamicObjects;
    const PassStateObjects* objects = nullptr;
    // A dynamic pass ignores stateKey and resolves its state from the sheets on each call.
    if (m_Dynamic)
    {
        CreateStateObjects(device, material, context.properties, dynamicObjects);
        objects = &dynamicObjects;
    }
    else
        objects = m_StateObjects.FindOrFirst(stateKey);
    if (objects == nullptr)
    {
        // A pass the builder gave no key-0 entry: make one now rather than set nothing.
        CreateStateObjects(device, material, context.properties, dynamicObjects);
        objects = &dynamicObjects;
    }
    const DeviceBlendState* blend = objects->blend;
    const DeviceDepthState* depth = objects->depth;
    const DeviceRasterState* raster = objects->raster;
    const DeviceStencilState* stencil = objects->stencil;
    // Resolved on each call, for cached objects too, because the reference is not part of the
    // stencil object.
    int32_t reference = ClampStateValue(ResolveValue(stencilRef, material, context.properties), INT32_MIN, INT32_MAX);
    // Applied to the local pointers, so the cached entry keeps the pass's own objects for the next
    // call.
    if (stateOverride != nullptr)
        stateOverride->Apply(blend, depth, raster, stencil, reference);

    device.SetBlendState(blend);
    device.SetDepthState(depth);
    device.SetRasterState(raster);
    if (context.passSetsStencil)
        device.SetStencilState(stencil, reference);
    else
        device.SetStencilRefOrBits(reference);
    return result;
}
