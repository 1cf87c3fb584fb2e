/*
 * Turns culled nodes or ready-made object records into draw items and draws them in render jobs,
 * for a replacement pass or a depth pass. An entry point creates the job data, fills its list
 * through AddNodes or AddVisibleObjects, which both filter in AddItem, and calls Execute, which
 * starts the sort, runs the job bodies over ranges and drops the creating reference. The list must
 * be complete before Execute, and the entry point must not touch the data after it. The job bodies
 * rely on the filters: they use materials, shaders and sub-shader indices without testing for null
 * or negative values.
 */
#include "Runtime/Camera/RenderLoops/RenderObjectJobs.h"
#include <cstring>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
const MemLabelIdentifier kRenderObjectsLabel = kMemTempJobAlloc;
const int32_t kShadowsOnly = 3;
const int32_t kDefaultGeometryQueue = 2000;

uint32_t DistanceKeyBits(float value)
{
    // Copies the bit pattern unchanged. Read as unsigned integers, positive floats rise with their
    // value, but negative ones rise with their magnitude and lie above the positive ones, so view
    // depths of -10 and -20 order nearest first.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool IsStaticallyBatched(const RenderNode& node)
{
    return node.rendererData.staticBatchInfo.subMeshCount != 0;
}

int32_t MaterialRenderQueue(const RenderNodeMaterial& material)
{
    // A custom queue of 0 or more wins, then the shader's own, then 2000. The material data is
    // read without a null test, so the caller checks it first, as DepthPassObjectsJobData::AddItem
    // does.
    if (material.customRenderQueue >= 0)
        return material.customRenderQueue;
    const Shader* shader = material.sharedMaterialData->m_BuiltForShader;
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    return parsed != nullptr ? parsed->GetRenderQueue() : kDefaultGeometryQueue;
}

float ViewDepthOf(const ForwardRenderObject& object)
{
    float depth;
    std::memcpy(&depth, &object.viewDepthKey, sizeof(depth));
    return depth;
}

void SortJob(void* userData)
{
    static_cast<RenderObjectsJobData*>(userData)->SortItems();
}

// Sorts on a worker when there is a job system; the device waits on the fence before any body.
void ScheduleSort(RenderObjectsJobData& data)
{
    if (JobSystemExists())
        ScheduleJob(data.sortFence, &SortJob, &data);
    else
        SortJob(&data);
}

// The LOD fade's sign code in the depth batch key: 0 none, 1 cross-fade, 3 percentage.
uint32_t LODFadeSignCode(float fade)
{
    const int32_t mode = GetLODFadeMode(fade);
    return mode > 0 ? 1u : mode < 0 ? 3u : 0u;
}

uint64_t DepthBatchKey(int32_t subShaderIndex, bool oddNegativeScale, uint32_t fadeCode)
{
    // Bits 0-14 hold the sub-shader, bit 15 the odd negative scale, bits 16-17 the fade code; the
    // high word is constant. Sub-shader 2 with odd negative scale and fade code 3 gives a low word
    // of 0x38002.
    const uint64_t low = (uint32_t(subShaderIndex) & 0x7FFFu) | (oddNegativeScale ? 0x8000u : 0u) | (fadeCode << 16);
    return low | (uint64_t(0xFFFFFFFFu) << 32);
}

bool HasOddNegativeScale(const RenderNode& node)
{
    return (node.rendererData.transformType & 4u) != 0;
}

void SetDepthShadowKeywords(ShaderPassContext& context, int32_t shadowProjection)
{
    ShaderKeywordSet& keywords = context.keywords;
    keywords.Enable(kKeywordShadowsDepth);
    keywords.Disable(kKeywordShadowsSoft);
    if (shadowProjection == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kKeywordShadowsSplitSpheres);
    keywords.Disable(kKeywordShadowsScreen);
    keywords.Disable(kKeywordShadowsCube);
}

// The current batch of the depth body: which material, pass and key the pending draws share.
struct DepthBatch
{
    const SharedMaterialData* material = nullptr;
    const ShaderPass* pass = nullptr;
    // No item can match this start value, because DepthBatchKey leaves bits 18-31 clear.
    uint64_t key = ~uint64_t(0);
};

// The flush cause when the item cannot join the current batch, else 0.
int32_t DepthBatchBreak(const DepthBatch& batch, const SharedMaterialData* material, const ShaderPass* pass, uint64_t key)
{
    if (material != batch.material)
        return 3;
    if (pass != batch.pass)
        return 4;
    // Material and pass are equal here, so only the key differs. Going from 0x8002 to 0x0002 in
    // the low word flips bit 15 and gives 5, even if the fade code changes too; going from fade
    // code 1 to 3 alone flips 0x20000 and gives 1.
    if (key != batch.key)
        return ((key ^ batch.key) & 0x8000u) != 0 ? 5 : 1;
    return 0;
}

void RenderDepthPassObjectsJob(PassRenderJob& job, RenderJobData& jobData)
{
    DepthPassObjectsJobData& data = static_cast<DepthPassObjectsJobData&>(jobData);
    GfxDevice& device = *job.device;
    ShaderPassContext& context = job.passContext;
    const RenderNodeQueue& nodes = data.GetNodes();
    BatchRenderer batch(device, nodes, data.dynamicBatching, data.instancing, false);
    LODFadeState fade;
    fade.Init(batch);
    device.SetViewMatrix(data.viewMatrix);
    // The caster passes are used here for camera depth, not for a shadow map, so the light's
    // shadow bias is zeroed to leave them no offset to apply.
    SetBuiltinVector(device.GetBuiltinParamValues(), kBuiltinVecLightShadowBias, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetDepthShadowKeywords(context, data.shadowProjection);

    // Each job starts with an empty batch, so a run of like items that crosses a range boundary is
    // split into two batches. The first item breaks on the null material, since AddItem keeps no
    // item without a material, and so applies its pass.
    DepthBatch current;
    for (uint32_t i = job.firstItem; i < job.firstItem + job.itemCount; ++i)
    {
        const DepthDrawItem& item = data.items[i];
        const RenderNode& node = nodes.GetNode(item.nodeIndex);
        SharedMaterialData* material = node.materials[item.materialIndex].sharedMaterialData;
        const bool odd = HasOddNegativeScale(node);
        const uint32_t fadeCode = LODFadeSignCode(node.lodFade);
        const uint64_t key = DepthBatchKey(item.subShaderIndex, odd, fadeCode);
        int32_t passIndex = 0;
        ShaderPass* pass = item.shader->GetShadowCasterPass(item.subShaderIndex, &passIndex);
        // The batch key holds only the fade's mode, so two items that cross-fade by different
        // amounts can share a batch. The amount itself is therefore passed on for each item,
        // outside the batch test.
        fade.Set(node.lodFade);
        if (const int32_t cause = DepthBatchBreak(current, material, pass, key); cause != 0)
        {
            // The pending draws belong to the old pass and must go out before the pass state
            // changes. The fade keywords have to be set before ApplyPass, which is given the
            // context that holds them.
            batch.Flush(cause);
            current.material = material;
            current.pass = pass;
            current.key = key;
            SetLODFadeKeywords(context, GetLODFadeMode(node.lodFade));
            device.SetOddNegativeScale(odd);
            (void)batch.ApplyPass(context, *material, item.shader, pass, passIndex, data.instancing ? uint32_t(kBatchPassInstanced) : 0u, false,
                                  nullptr, nullptr);
        }
        batch.Add(BatchEntry{item.nodeIndex, GetRenderObjectSubMesh(node, item.materialIndex)});
    }
    // The loop flushes only when an item breaks the batch, so the last batch is still pending
    // here.
    batch.Flush(kBatchFlushStateChange);
    context.keywords.Disable(kKeywordInstancingOn);
}

void RenderReplacementObjectsJob(PassRenderJob& job, RenderJobData& jobData)
{
    ReplacementObjectsJobData& data = static_cast<ReplacementObjectsJobData&>(jobData);
    GfxDevice& device = *job.device;
    ShaderPassContext& context = job.passContext;
    const RenderNodeQueue& nodes = data.GetNodes();
    BatchRenderer batch(device, nodes, data.dynamicBatching, true, false);
    device.SetViewMatrix(data.viewMatrix);
    for (uint32_t i = job.firstItem; i < job.firstItem + job.itemCount; ++i)
    {
        const ReplacementDrawItem& item = data.items[i];
        const RenderNode& node = nodes.GetNode(item.nodeIndex);
        ApplyLODFade(device.GetBuiltinParamValues(), context, item.lodFade);
        device.SetOddNegativeScale(HasOddNegativeScale(node));
        SharedMaterialData* material = node.materials[item.materialIndex].sharedMaterialData;
        const ParsedShader* parsed = item.shader->GetParsedForm();
        // AddItem drops negative indices, but with a replacement shader and no tag the choice is
        // sub-shader 0 without a look at the shader. A shader with no parsed form or too few
        // sub-shaders is therefore caught here.
        if (parsed == nullptr || item.subShaderIndex >= parsed->GetSubShaderCount())
            continue;
        const SubShader& subShader = parsed->GetSubShader(item.subShaderIndex);
        const uint32_t subMesh = GetRenderObjectSubMesh(node, item.materialIndex);
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            batch.RenderSingle(context, *material, item.shader, subShader.GetPass(p), p, false, item.nodeIndex, subMesh, true);
    }
    context.keywords.Disable(kKeywordInstancingOn);
}
}

uint64_t MakeRenderObjectSortKey(int32_t subShaderIndex, const RenderNode& node, InstanceID material, float distance)
{
    const uint32_t meshWord = node.meshIndex;
    // For statically batched nodes the mesh index outranks distance, so items of one mesh stay
    // together within a sub-shader. The others share 0x3FFF, the largest value of the field, so
    // they are ordered by distance next and do not sort ahead of batched ones.
    const uint64_t batchWord = IsStaticallyBatched(node) ? (meshWord & 0x3FFFu) : 0x3FFFu;
    // Ten bits of distance keep the sign, the exponent and one mantissa bit. Depths of -8 and -11
    // both give 0x304 and are ordered by the material bits next, while -12 gives 0x305 and sorts
    // later. Finer distance bits would split up items that share a material.
    return (uint64_t(uint32_t(subShaderIndex) & 0xFFu) << 56) | (batchWord << 42) | (uint64_t(DistanceKeyBits(distance) >> 22) << 32) |
           (uint64_t((uint32_t(material) >> 1) & 0xFFu) << 24) | (uint64_t(node.rendererData.staticBatchInfo.firstSubMesh & 0xFFu) << 16) |
           uint64_t(meshWord & 0xFFFFu);
}

int32_t SelectRenderObjectSubShader(const SharedMaterialData& material, const ReplacementChoice& choice)
{
    const Shader* own = material.m_BuiltForShader;
    if (choice.replacementShader == nullptr)
        return own != nullptr ? own->GetActiveSubShaderIndex() : -1;
    if (choice.tagId <= 0)
        return 0;
    // The material's own override of the tag comes first; 0 sends the lookup on to the tag of the
    // material's shader. The value found then picks the replacement's sub-shader, so the object's
    // own material decides how it is drawn.
    int32_t value = material.FindOverrideTag(choice.tagId);
    if (value == 0 && own != nullptr && own->GetParsedForm() != nullptr)
        value = own->GetParsedForm()->GetTag(choice.tagId, true);
    return choice.replacementShader->FindSubShaderWithTag(choice.tagId, value);
}

uint32_t GetRenderObjectSubMesh(const RenderNode& node, int32_t materialIndex)
{
    const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
    uint32_t index = uint32_t(materialIndex);
    // A node without a static batch has a count of 0 and is not clamped; testing for that first
    // also keeps the subtraction from wrapping. With 2 sub-meshes starting at 5, slot 3 is clamped
    // to 1 and gives sub-mesh 6.
    if (batch.subMeshCount != 0 && index > uint32_t(batch.subMeshCount) - 1)
        index = uint32_t(batch.subMeshCount) - 1;
    return index + batch.firstSubMesh;
}

bool ReplacementDrawItemLess(const ReplacementDrawItem& a, const ReplacementDrawItem& b)
{
    // The cast keeps the low word only. The sorting group word in the high half takes no part
    // here; its low 12 bits come in last, as canvasOrder.
    const uint32_t sortA = uint32_t(a.sortingData), sortB = uint32_t(b.sortingData);
    if (sortA != sortB)
        return sortA < sortB;
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.canvasOrder > b.canvasOrder;
}

bool DepthDrawItemLess(const DepthDrawItem& a, const DepthDrawItem& b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.materialIndex < b.materialIndex;
}

void SortReplacementDrawItems(ReplacementDrawItem* items, uint32_t count)
{
    // A lambda, not the function's address: the comparison inlines into the sort.
    IntroSortRenderItems(items, count, [](const ReplacementDrawItem& a, const ReplacementDrawItem& b) { return ReplacementDrawItemLess(a, b); });
}

void SortDepthDrawItems(DepthDrawItem* items, uint32_t count)
{
    IntroSortRenderItems(items, count, [](const DepthDrawItem& a, const DepthDrawItem& b) { return DepthDrawItemLess(a, b); });
}

float GetNodeViewDepth(const Matrix4x4f& view, const RenderNode& node)
{
    const Vector3f& c = node.rendererData.worldBounds.m_Center;
    // Only the third row of the matrix is needed for z. With a row of (0, 0, -1, 5) and a centre
    // at z = 20 the depth is -15.
    return view.Get(2, 0) * c.x + view.Get(2, 1) * c.y + view.Get(2, 2) * c.z + view.Get(2, 3);
}

// ---- job data ------------------------------------------------------------------------------------

RenderObjectsJobData::RenderObjectsJobData(MemLabelIdentifier label, CullResultsSharedData& data) : RenderJobData(label), shared(&data)
{
    // This reference keeps the node queue alive as long as the job data, so items can store node
    // indices instead of copies. The destructor gives it back.
    shared->AddRef();
    viewMatrix.SetIdentity();
}

RenderObjectsJobData::~RenderObjectsJobData()
{
    SyncJobFence(sortFence);
    CullResultsSharedData::Release(shared);
}

const RenderNodeQueue& RenderObjectsJobData::GetNodes() const
{
    return shared->nodeQueue;
}

ReplacementObjectsJobData::ReplacementObjectsJobData(MemLabelIdentifier label, CullResultsSharedData& data)
    : RenderObjectsJobData(label, data), items(label)
{
}

void ReplacementObjectsJobData::AddItem(uint32_t nodeIndex, const RenderNode& node, int32_t materialIndex, const ReplacementChoice& choice, float distance)
{
    const SharedMaterialData* material = node.materials[materialIndex].sharedMaterialData;
    if (material == nullptr)
        return;
    const int32_t subShader = SelectRenderObjectSubShader(*material, choice);
    // The shader must be chosen by the same rule as in SelectRenderObjectSubShader, or the index
    // would refer to another shader's sub-shaders.
    Shader* shader = choice.replacementShader != nullptr ? choice.replacementShader : material->m_BuiltForShader;
    if (subShader < 0 || shader == nullptr)
        return;
    ReplacementDrawItem item;
    item.sortKey = MakeRenderObjectSortKey(subShader, node, material->m_OwnerInstanceID, distance);
    item.sortingData = uint64_t(node.rendererData.sortingKey) | (uint64_t(node.rendererData.sortingGroupWord) << 32);
    item.shader = shader;
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = int16_t(subShader);
    item.materialIndex = int16_t(materialIndex);
    item.lodFade = node.lodFade;
    item.canvasOrder = uint16_t(node.rendererData.sortingGroupWord & 0xFFFu);
    items.push_back(item);
}

void ReplacementObjectsJobData::AddVisibleObjects(const Matrix4x4f& view, const ForwardRenderObject* objects, uint32_t count, const ReplacementChoice& choice)
{
    viewMatrix = view;
    items.reserve(count);
    const RenderNodeQueue& nodes = GetNodes();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t nodeIndex = uint32_t(objects[i].nodeIndex);
        AddItem(nodeIndex, nodes.GetNode(nodeIndex), objects[i].materialSlot, choice, ViewDepthOf(objects[i]));
    }
}

void ReplacementObjectsJobData::AddNodes(const Matrix4x4f& view, const ReplacementChoice& choice)
{
    viewMatrix = view;
    const RenderNodeQueue& nodes = GetNodes();
    for (uint32_t n = 0; n < nodes.GetNodeCount(); ++n)
    {
        const RenderNode& node = nodes.GetNode(n);
        const float depth = GetNodeViewDepth(view, node);
        for (int32_t m = 0; m < node.materialCount; ++m)
            AddItem(n, node, m, choice, depth);
    }
}

void ReplacementObjectsJobData::SortItems()
{
    SortReplacementDrawItems(items.data(), uint32_t(items.size()));
}

void ReplacementObjectsJobData::Execute(GfxDevice& device, const ShaderPassContext& context)
{
    // The sort may still be running when the item count is read for the next call. That works
    // because sorting moves items but does not change how many there are.
    ScheduleSort(*this);
    ExecutePassRenderJobs(device, *this, uint32_t(items.size()), context, &RenderReplacementObjectsJob, sortFence);
    // Drops the reference the object was created with. If nothing else retained it, it is
    // destroyed here, so no member may be used past this line.
    Release();
}

DepthPassObjectsJobData::DepthPassObjectsJobData(MemLabelIdentifier label, CullResultsSharedData& data)
    : RenderObjectsJobData(label, data), items(label)
{
}

void DepthPassObjectsJobData::AddItem(uint32_t nodeIndex, const RenderNode& node, int32_t materialIndex, const ReplacementChoice& choice, float distance)
{
    const RenderNodeMaterial& slot = node.materials[materialIndex];
    // The null test has to come first, since the queue lookup reads the material. A custom queue
    // of 3000 drops even a material whose shader is opaque; a negative one leaves the decision to
    // the shader.
    if (slot.sharedMaterialData == nullptr || MaterialRenderQueue(slot) > kLastOpaqueRenderQueue)
        return;
    const SharedMaterialData& material = *slot.sharedMaterialData;
    const int32_t subShader = SelectRenderObjectSubShader(material, choice);
    Shader* shader = choice.replacementShader != nullptr ? choice.replacementShader : material.m_BuiltForShader;
    if (subShader < 0 || shader == nullptr)
        return;
    int32_t passIndex = 0;
    // Only the presence of the pass matters here; the job body looks it up again, so the item does
    // not carry it.
    if (shader->GetShadowCasterPass(subShader, &passIndex) == nullptr)
        return;
    DepthDrawItem item;
    item.sortKey = MakeRenderObjectSortKey(subShader, node, material.m_OwnerInstanceID, distance);
    item.shader = shader;
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = int16_t(subShader);
    item.materialIndex = int16_t(materialIndex);
    items.push_back(item);
}

void DepthPassObjectsJobData::AddVisibleObjects(const Matrix4x4f& view, const ForwardRenderObject* objects, uint32_t count, const ReplacementChoice& choice,
                                                bool noDynamicBatching)
{
    viewMatrix = view;
    dynamicBatching = !noDynamicBatching;
    items.reserve(count);
    const RenderNodeQueue& nodes = GetNodes();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t nodeIndex = uint32_t(objects[i].nodeIndex);
        AddItem(nodeIndex, nodes.GetNode(nodeIndex), objects[i].materialSlot, choice, ViewDepthOf(objects[i]));
    }
}

void DepthPassObjectsJobData::AddNodes(const Matrix4x4f& view, const ReplacementChoice& choice, bool noDynamicBatching)
{
    viewMatrix = view;
    dynamicBatching = !noDynamicBatching;
    const RenderNodeQueue& nodes = GetNodes();
    for (uint32_t n = 0; n < nodes.GetNodeCount(); ++n)
    {
        const RenderNode& node = nodes.GetNode(n);
        // Such nodes do not show in the camera's image, so their depth must stay out of it.
        // AddVisibleObjects has no such test and takes its records as given.
        if (node.GetCastShadows() == kShadowsOnly)
            continue;
        const float depth = GetNodeViewDepth(view, node);
        for (int32_t m = 0; m < node.materialCount; ++m)
            AddItem(n, node, m, choice, depth);
    }
}

void DepthPassObjectsJobData::SortItems()
{
    SortDepthDrawItems(items.data(), uint32_t(items.size()));
}

void DepthPassObjectsJobData::Execute(GfxDevice& device, const ShaderPassContext& context)
{
    ScheduleSort(*this);
    ExecutePassRenderJobs(device, *this, uint32_t(items.size()), context, &RenderDepthPassObjectsJob, sortFence);
    Release();
}

// ---- entry points --------------------------------------------------------------------------------

namespace
{
ReplacementChoice MakeReplacementChoice(Shader* shader, const char* tagName)
{
    ReplacementChoice choice;
    choice.replacementShader = shader;
    // A null or empty name gives id 0, which SelectRenderObjectSubShader reads as no tag: with a
    // replacement shader, each object then takes its sub-shader 0.
    choice.tagId = tagName != nullptr && tagName[0] != '\0' ? ShaderTagNameToID(tagName) : 0;
    return choice;
}
}

void RenderReplacementObjects(GfxDevice& device, Camera& camera, CullResultsSharedData& shared, Shader* replacementShader, const char* tagName,
                              ShaderPassContext& context)
{
    // There is no early return here: an empty node queue still runs one job with an empty range,
    // as CalculateRenderJobCount gives at least 1.
    ReplacementObjectsJobData* data = TOVAN_NEW(ReplacementObjectsJobData, kRenderObjectsLabel)(kRenderObjectsLabel, shared);
    data->AddNodes(camera.GetWorldToCameraMatrix(), MakeReplacementChoice(replacementShader, tagName));
    data->Execute(device, context);
}

void RenderReplacementObjects(GfxDevice& device, Camera& camera, const ForwardRenderObject* objects, uint32_t count, CullResultsSharedData& shared,
                              Shader* replacementShader, const char* tagName, ShaderPassContext& context)
{
    ReplacementObjectsJobData* data = TOVAN_NEW(ReplacementObjectsJobData, kRenderObjectsLabel)(kRenderObjectsLabel, shared);
    data->AddVisibleObjects(camera.GetWorldToCameraMatrix(), objects, count, MakeReplacementChoice(replacementShader, tagName));
    data->Execute(device, context);
}

void RenderDepthPassObjects(GfxDevice& device, Camera& camera, CullResultsSharedData& shared, const ReplacementChoice& choice, bool noDynamicBatching,
                            ShaderPassContext& context)
{
    // This tests the nodes, not the items: when AddItem filters out all of them, one job still
    // runs with an empty range.
    if (shared.nodeQueue.GetNodeCount() == 0)
        return;
    DepthPassObjectsJobData* data = TOVAN_NEW(DepthPassObjectsJobData, kRenderObjectsLabel)(kRenderObjectsLabel, shared);
    data->AddNodes(camera.GetWorldToCameraMatrix(), choice, noDynamicBatching);
    data->Execute(device, context);
}

void RenderDepthPassObjects(GfxDevice& device, Camera& camera, const ForwardRenderObject* objects, uint32_t count, CullResultsSharedData& shared,
                            const ReplacementChoice& choice, bool noDynamicBatching, ShaderPassContext& context)
{
    if (count == 0)
        return;
    DepthPassObjectsJobData* data = TOVAN_NEW(DepthPassObjectsJobData, kRenderObjectsLabel)(kRenderObjectsLabel, shared);
    data->AddVisibleObjects(camera.GetWorldToCameraMatrix(), objects, count, choice, noDynamicBatching);
    data->Execute(device, context);
}
