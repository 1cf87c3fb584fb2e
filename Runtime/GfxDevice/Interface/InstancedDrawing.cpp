/*
 * Draws many copies of a mesh in few draw calls by putting per-copy values into property-sheet
 * arrays that hold one element per instance. BuildInstancingLayout learns from the programs'
 * tables which arrays exist and how many instances fit; a defaults sheet put into the layout
 * afterwards supplies values the copies lack. DrawInstancedNodes splits a node list into batches,
 * fills a sheet per batch and draws it mesh by mesh, while DrawMeshInstancedFromArrays cuts a
 * caller's ready arrays into draws. DrawMeshOncePerMatrix takes such arrays too, but draws the
 * copies singly.
 */
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// A name's position is its bit in builtinArrays and its index in the kinds table below. The fill
// and draw code also tests these positions as plain numbers (3 is ObjectToWorld, 4 its inverse),
// so a new order must be carried through all of them.
const char* const kInstanceArrayNames[kBuiltinInstanceArrayCount] = {
    "tovan_LODFadeArray", "tovan_SpriteFlipArray", "tovan_SpriteRendererColorArray", "tovan_ObjectToWorldArray", "tovan_WorldToObjectArray",
};
const ShaderPropertyKind kInstanceArrayKinds[kBuiltinInstanceArrayCount] = {
    kShaderPropFloat, kShaderPropVector, kShaderPropVector, kShaderPropMatrix, kShaderPropMatrix,
};
// Bytes of one element, indexed by instanced kind. That is the sheet kind plus one, hence the kind
// + 1 wherever a sheet kind is at hand. A vector takes 16 bytes however many columns the shader
// declares.
const int32_t kInstancedKindBytes[4] = {0, 4, 16, 64};
// The capabilities' shader feature bit for instancing.
const uint32_t kShaderFeatureInstancing = 0x800;
const uint32_t kOddNegativeScaleBit = 4;

// Set from the capabilities whenever they are initialized, and by SetInstancingSupported; the last
// write wins.
bool s_InstancingSupported = false;

// Property ids live for one run; they are looked up when first needed.
struct InstancingNames
{
    FastPropertyName builtin[kBuiltinInstanceArrayCount];
    FastPropertyName baseInstanceId;
};

const InstancingNames& Names()
{
    static InstancingNames s_Names;
    // baseInstanceId is looked up last, so once it is valid the built-in names are known to be
    // filled in as well.
    if (!s_Names.baseInstanceId.IsValid())
    {
        for (int i = 0; i < kBuiltinInstanceArrayCount; ++i)
            s_Names.builtin[i] = FastPropertyName::FromName(kInstanceArrayNames[i]);
        s_Names.baseInstanceId = FastPropertyName::FromName("tovan_BaseInstanceID");
    }
    return s_Names;
}

// Gives the position in kInstanceArrayNames, or -1 for a property of the shader's own.
int BuiltinArrayOf(int32_t nameId)
{
    const InstancingNames& names = Names();
    for (int i = 0; i < kBuiltinInstanceArrayCount; ++i)
        if (names.builtin[i].index == nameId)
            return i;
    return -1;
}

ShaderPropertyKind SheetKindOf(int32_t instancedKind)
{
    return ShaderPropertyKind(instancedKind - 1);
}

// One column makes a float and more make a vector; the matrix flag is tested first because a
// matrix has columns too.
int32_t InstancedKindOf(const ValueParameter& parameter)
{
    if (parameter.flags & kValueParameterMatrix)
        return kInstancedPropertyMatrix;
    return parameter.columns == 1 ? kInstancedPropertyFloat : kInstancedPropertyVector;
}

// Stable sort by name id, keeping the first entry of each name.
void SortAndDropDuplicates(dynamic_array<InstancedProperty>& properties)
{
    // Stability decides which duplicate survives. BuildInstancingLayout appends the not-instanced
    // names after the instanced ones, so a name found in both groups keeps its instanced kind.
    std::stable_sort(properties.begin(), properties.end(), [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameId < b.nameId; });
    auto end = std::unique(properties.begin(), properties.end(), [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameId == b.nameId; });
    properties.resize_uninitialized(size_t(end - properties.begin()));
}

// A binary search, so it needs the order left by SortAndDropDuplicates. The result points into the
// layout's array and is lost when that array changes.
const InstancedProperty* FindProperty(const InstancingLayout& layout, int32_t nameId)
{
    auto it = std::lower_bound(layout.properties.begin(), layout.properties.end(), nameId,
                               [](const InstancedProperty& p, int32_t id) { return p.nameId < id; });
    return it != layout.properties.end() && it->nameId == nameId ? &*it : nullptr;
}

// The sheets made here are plain value bytes laid out by the sheet; the per-instance fills write
// them in bulk rather than a value at a time through the setters.
uint8_t* ArrayData(ShaderPropertySheet& sheet, int32_t index)
{
    return const_cast<uint8_t*>(sheet.GetValueData()) + ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index));
}

// The value of `name` in the material's sheet as raw bytes, or null when the material lacks it.
const uint8_t* DefaultValue(const InstancingLayout& layout, FastPropertyName name, ShaderPropertyKind kind)
{
    // The returned pointer aims into the defaults sheet, so it may be used only while that sheet
    // is alive and unchanged.
    if (layout.defaultsSheet == nullptr)
        return nullptr;
    const int32_t index = layout.defaultsSheet->Find(name, kind);
    if (index < 0)
        return nullptr;
    return layout.defaultsSheet->GetValueData() + ShaderPropertySheet::GetOffset(layout.defaultsSheet->GetDescriptor(index));
}

// `count` copies of the default of `name` (zeros without one).
void FillDefaults(const InstancingLayout& layout, FastPropertyName name, ShaderPropertyKind kind, uint8_t* out, uint32_t count)
{
    const size_t bytes = size_t(kInstancedKindBytes[kind + 1]);
    const uint8_t* value = DefaultValue(layout, name, kind);
    if (value == nullptr)
    {
        memset(out, 0, bytes * count);
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
        memcpy(out + k * bytes, value, bytes);
}

// Positive fades drop to a multiple of 1/16 and stop at 15/16: 0.3 becomes floor(4.8) / 16 = 0.25,
// and 1.0 becomes 0.9375 rather than 1. Zero and negative fades just change sign, without
// rounding, so -0.3 gives 0.3.
float QuantizedLODFade(float fade)
{
    if (fade <= 0.0f)
        return -fade;
    return std::min(std::floor(16.0f * fade), 15.0f) / 16.0f;
}

void InvertOrZero(const Matrix4x4f& m, Matrix4x4f& out)
{
    // A singular matrix leaves the zero matrix in out.
    (void)m.InvertAffine(out);
}

const ShaderPropertySheet* CustomSheet(const InstanceNodeView& nodes, int32_t node)
{
    return nodes.Field<const ShaderPropertySheet*>(node, nodes.customPropertiesOffset);
}

void FillCustomArray(const InstancingLayout& layout, FastPropertyName name, ShaderPropertyKind kind, uint8_t* out, const BatchItem* items,
                     uint32_t count, const InstanceNodeView& nodes)
{
    const size_t bytes = size_t(kInstancedKindBytes[kind + 1]);
    // The property is looked up once, in the first node's sheet, and that offset serves the whole
    // run; this is why items must not be empty. If the first node lacks the property, the whole
    // run takes the default.
    const ShaderPropertySheet* first = CustomSheet(nodes, items[0].nodeIndex);
    const int32_t index = first != nullptr ? first->Find(name, kind) : -1;
    if (index < 0)
    {
        FillDefaults(layout, name, kind, out, count);
        return;
    }
    // Nodes of one fill run share the first node's sheet layout; a sheet too short for the offset
    // (which only a caller's mistake makes) gets the default rather than a read past its values.
    const uint32_t offset = ShaderPropertySheet::GetOffset(first->GetDescriptor(index));
    for (uint32_t k = 0; k < count; ++k)
    {
        const ShaderPropertySheet* sheet = CustomSheet(nodes, items[k].nodeIndex);
        if (sheet != nullptr && offset + bytes <= sheet->GetValueSize())
            memcpy(out + k * bytes, sheet->GetValueData() + offset, bytes);
        else
            FillDefaults(layout, name, kind, out + k * bytes, 1);
    }
}

// Sprites draw through their own batches, never instanced: an instanced draw's sprite arrays
// hold opaque white and no flips.
void FillSpriteArray(uint8_t* out, bool flip, uint32_t count)
{
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float unflipped[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < count; ++k)
        memcpy(reinterpret_cast<float*>(out) + 4 * k, flip ? unflipped : white, sizeof(white));
}

// Consecutive items whose own sheets agree in layout, so that one lookup serves them all. first
// indexes the item list, while base is the place of the run's first instance in the batch's
// arrays.
struct FillRun
{
    uint32_t first;
    uint32_t count;
    uint32_t base;
};

// Consecutive items with the same mesh and submesh, drawn by one call. first and base mean the
// same as in FillRun, but the two lists are cut at different places. prepareMesh is false when the
// mesh of the draw before can be used again.
struct InstancedDraw
{
    uint32_t first;
    uint32_t count;
    uint32_t base;
    bool prepareMesh;
};

// Whether two nodes' own sheets may share a fill run.
bool SameCustomSheet(const InstanceNodeView& nodes, int32_t a, int32_t b)
{
    const ShaderPropertySheet* sa = CustomSheet(nodes, a);
    const ShaderPropertySheet* sb = CustomSheet(nodes, b);
    const size_t sizeA = sa != nullptr ? sa->GetValueSize() : 0;
    const size_t sizeB = sb != nullptr ? sb->GetValueSize() : 0;
    const uint32_t* hashA = &nodes.Field<uint32_t>(a, nodes.propertiesHashOffset);
    const uint32_t* hashB = &nodes.Field<uint32_t>(b, nodes.propertiesHashOffset);
    // Only value size and the second hash word are compared. The values themselves may differ,
    // since FillCustomArray copies them from each node's own sheet.
    return sizeA == sizeB && hashA[1] == hashB[1];
}

bool SameMesh(const InstanceNodeView& nodes, const BatchItem& a, const BatchItem& b)
{
    return a.subMesh == b.subMesh && nodes.Field<uint32_t>(a.nodeIndex, nodes.meshIndexOffset) == nodes.Field<uint32_t>(b.nodeIndex, nodes.meshIndexOffset);
}

// Cuts the items into fill runs and draws in one pass; both lists are also cut where a batch
// reaches maxInstanceCount. With a maximum of 4 and six items of one mesh whose sheets change at
// item 2, the runs (first, count, base) are (0,2,0), (2,2,2), (4,2,0) and the draws (0,4,0),
// (4,2,0). Needs at least one item, as the last run and draw are closed after the loop.
void SplitItems(const InstancingLayout& layout, const InstanceNodeView& nodes, const BatchItem* items, uint32_t itemCount, dynamic_array<FillRun>& runs,
                dynamic_array<InstancedDraw>& draws)
{
    FillRun run = {0, 0, 0};
    InstancedDraw draw = {0, 0, 0, true};
    for (uint32_t i = 1; i < itemCount; ++i)
    {
        const bool meshChanged = !SameMesh(nodes, items[i - 1], items[i]);
        // The left side is the place item i would take in the current batch. Reaching the maximum
        // means the batch is full, and item i opens the next one at base 0.
        if (i - run.first + run.base == layout.maxInstanceCount)
        {
            run.count = i - run.first;
            draw.count = i - draw.first;
            runs.push_back(run);
            draws.push_back(draw);
            run = FillRun{i, 0, 0};
            // A batch that begins with the mesh of the item before it need not prepare that mesh
            // again.
            draw = InstancedDraw{i, 0, 0, meshChanged};
            continue;
        }
        if (!SameCustomSheet(nodes, items[run.first].nodeIndex, items[i].nodeIndex))
        {
            run.count = i - run.first;
            runs.push_back(run);
            // The base moves on by the length of the closed run, so the new run's values land
            // right behind it in the same arrays.
            run = FillRun{i, 0, run.base + run.count};
        }
        if (meshChanged)
        {
            draw.count = i - draw.first;
            draws.push_back(draw);
            // A new mesh needs a new draw but no new arrays: its base tells where in the current
            // batch its instances start.
            draw = InstancedDraw{i, 0, draw.base + draw.count, true};
        }
    }
    run.count = itemCount - run.first;
    draw.count = itemCount - draw.first;
    runs.push_back(run);
    draws.push_back(draw);
}

void ApplyBaseInstance(GfxDevice& device, float value)
{
    // The value travels in a small sheet of its own, apart from the batch's arrays, because it
    // changes from draw to draw while the arrays stay.
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(Names().baseInstanceId, value, kShaderPropFlagNone);
    device.SetShaderPropertiesShared(&sheet);
}

void DrawMesh(GfxDevice& device, const InstancedMeshBuffers& buffers, const DrawBuffersRange& range)
{
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration);
}

// Where an instanced property sits in the caller's arrays sheet.
struct FoundArray
{
    const InstancedProperty* property;
    uint32_t offset;
    uint32_t available;
};

void InvertInto(uint8_t* out, const Matrix4x4f* matrices, uint32_t count)
{
    Matrix4x4f* inverses = reinterpret_cast<Matrix4x4f*>(out);
    for (uint32_t k = 0; k < count; ++k)
        InvertOrZero(matrices[k], inverses[k]);
}

// The caller owns the sheet and has to Release it, directly or through ApplyAndRelease.
ShaderPropertySheet* NewTempJobSheet()
{
    return TOVAN_NEW(ShaderPropertySheet, kMemTempJobAlloc)(kMemTempJobAlloc);
}

void ApplyAndRelease(GfxDevice& device, ShaderPropertySheet* sheet)
{
    // The copying form of the call is needed here, because the sheet is given up on the next line.
    device.SetShaderPropertiesCopied(sheet);
    sheet->Release();
}
}

const char* GetBuiltinInstanceArrayName(int bit)
{
    return bit >= 0 && bit < kBuiltinInstanceArrayCount ? kInstanceArrayNames[bit] : "";
}

void ResetInstancingLayout(InstancingLayout& layout)
{
    layout.maxInstanceCount = 0;
    layout.builtinArrays = 0;
    layout.defaultsSheet = nullptr;
    layout.properties.clear();
    layout.propertyCount = 0;
    layout.bytesPerInstance = 0;
}

// Collects the instanced arrays of all stages first, takes the counts and sizes from them, and
// only then adds the names that are not instanced. The reset also clears defaultsSheet, so a
// caller sets that after this call, not before.
void BuildInstancingLayout(InstancingLayout& layout, const GpuProgramParameters* const stagePrograms[kInstancingStageCount])
{
    ResetInstancingLayout(layout);
    bool sizeSet = false;
    for (int stage = 0; stage < kInstancingStageCount; ++stage)
    {
        if (stagePrograms[stage] == nullptr)
            continue;
        for (const ConstantBufferInfo& buffer : stagePrograms[stage]->constantBuffers)
        {
            if (buffer.kind != kConstantBufferInstancing)
                continue;
            for (const ValueParameter& parameter : buffer.valueParameters)
            {
                // A parameter that is not an array holds one value for the whole draw, so it
                // neither limits the instance count nor becomes a per-instance property.
                if (parameter.arraySize == 0)
                    continue;
                // The smallest array sets the limit for all stages: arrays of 500 in one stage and
                // 250 in another allow 250 instances, since a higher index would run past the
                // shorter one.
                if (!sizeSet || uint32_t(parameter.arraySize) < layout.maxInstanceCount)
                    layout.maxInstanceCount = uint32_t(parameter.arraySize);
                sizeSet = true;
                const int builtin = BuiltinArrayOf(parameter.nameId);
                if (builtin >= 0)
                    layout.builtinArrays |= 1u << builtin;
                else
                    layout.properties.push_back(InstancedProperty{parameter.nameId, InstancedKindOf(parameter)});
            }
        }
    }
    // No instanced array was found. A maximum of 0 marks the layout as unusable for instancing,
    // and both instanced draw functions return on it without drawing.
    if (layout.maxInstanceCount == 0)
    {
        ResetInstancingLayout(layout);
        return;
    }
    // A sheet array holds at most 1023 elements; larger shader arrays are filled that far.
    layout.maxInstanceCount = std::min(layout.maxInstanceCount, kMaxInstancesPerDraw);
    SortAndDropDuplicates(layout.properties);
    // Counted before the not-instanced names join the list, because CreatePerInstanceSheet
    // reserves room by these numbers and makes no arrays for those names. A property used by
    // several stages counts once.
    layout.propertyCount = int32_t(__builtin_popcount(layout.builtinArrays) + layout.properties.size());
    int32_t bytes = 0;
    for (const InstancedProperty& property : layout.properties)
        bytes += kInstancedKindBytes[property.kind];
    for (int bit = 0; bit < kBuiltinInstanceArrayCount; ++bit)
        if (layout.builtinArrays & (1u << bit))
            bytes += kInstancedKindBytes[kInstanceArrayKinds[bit] + 1];
    layout.bytesPerInstance = bytes;
    // Names read outside the instancing buffers, so that object sheets setting them are refused.
    for (int stage = 0; stage < kInstancingStageCount; ++stage)
    {
        const GpuProgramParameters* program = stagePrograms[stage];
        if (program == nullptr)
            continue;
        for (const ValueParameter& parameter : program->valueParameters)
            layout.properties.push_back(InstancedProperty{parameter.nameId, kInstancedPropertyNotInstanced});
        for (const ConstantBufferInfo& buffer : program->constantBuffers)
            if (buffer.kind != kConstantBufferInstancing)
                for (const ValueParameter& parameter : buffer.valueParameters)
                    layout.properties.push_back(InstancedProperty{parameter.nameId, kInstancedPropertyNotInstanced});
    }
    // FindProperty needs the enlarged list sorted again. Instanced entries come before the new
    // ones, so they win over a not-instanced entry of the same name.
    SortAndDropDuplicates(layout.properties);
}

// Tells whether an object's own sheet can be turned into per-instance array elements. A name the
// layout does not list is let through.
bool CanInstanceSheet(const InstancingLayout& layout, const ShaderPropertySheet& sheet)
{
    // Textures and buffers cannot vary by instance here, so a sheet holding one is refused before
    // its values are looked at.
    if (sheet.GetRangeEnd(kShaderPropBuffer) > sheet.GetRangeBegin(kShaderPropTexture))
        return false;
    for (int kind = kShaderPropFloat; kind <= kShaderPropMatrix; ++kind)
    {
        for (int32_t i = sheet.GetRangeBegin(ShaderPropertyKind(kind)); i < sheet.GetRangeEnd(ShaderPropertyKind(kind)); ++i)
        {
            // An array in the object's sheet would need an array for each instance, while the
            // per-instance arrays have room for one element each.
            if (ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(i)) != 1)
                return false;
            const InstancedProperty* property = FindProperty(layout, sheet.GetName(i).index);
            // The kinds must match exactly: a vector set for a float array is refused, and so is a
            // name read outside the instancing buffers, whose kind equals none of the three.
            if (property != nullptr && property->kind != kind + 1)
                return false;
        }
    }
    return true;
}

ShaderPropertySheet* CreatePerInstanceSheet(const InstancingLayout& layout, uint32_t instanceCount)
{
    ShaderPropertySheet* sheet = NewTempJobSheet();
    sheet->Reserve(size_t(layout.propertyCount));
    // All space is reserved in one go: 250 instances with both matrices and one vector take 250 *
    // (64 + 64 + 16) = 36000 bytes.
    sheet->ReserveValueBytes(size_t(instanceCount) * size_t(layout.bytesPerInstance));
    const int32_t count = int32_t(instanceCount);
    for (const InstancedProperty& property : layout.properties)
        if (property.kind != kInstancedPropertyNotInstanced)
            sheet->AddArrayProperty(FastPropertyName(property.nameId), SheetKindOf(property.kind), count);
    // Rising bit order puts WorldToObject directly behind ObjectToWorld among the matrices.
    // FillPerInstanceArrays looks for it there to write both in one pass.
    for (int bit = 0; bit < kBuiltinInstanceArrayCount; ++bit)
        if (layout.builtinArrays & (1u << bit))
            sheet->AddArrayProperty(Names().builtin[bit], kInstanceArrayKinds[bit], count);
    return sheet;
}

// offset is a byte position in the defaults sheet's values. A negative one, a missing sheet or a
// matrix that would reach past the values gives zero matrices instead.
void FillDefaultMatrices(const InstancingLayout& layout, Matrix4x4f* out, uint32_t count, int32_t offset)
{
    if (offset < 0 || layout.defaultsSheet == nullptr || size_t(offset) + sizeof(Matrix4x4f) > layout.defaultsSheet->GetValueSize())
    {
        memset(static_cast<void*>(out), 0, sizeof(Matrix4x4f) * count);
        return;
    }
    const uint8_t* value = layout.defaultsSheet->GetValueData() + offset;
    for (uint32_t k = 0; k < count; ++k)
        memcpy(static_cast<void*>(out + k), value, sizeof(Matrix4x4f));
}


// Writes the values of count nodes into elements baseInstance onward of the sheet's arrays. It is
// called once per fill run, so several calls together fill one sheet, and the items of one call
// must share a custom-sheet layout.
void FillPerInstanceArrays(const InstancingLayout& layout, ShaderPropertySheet& sheet, uint32_t baseInstance, const BatchItem* items, uint32_t count,
                           const InstanceNodeView& nodes)
{
    // FillCustomArray reads items[0], so an empty run has to stop here.
    if (count == 0)
        return;
    const InstancingNames& names = Names();
    const int32_t end = sheet.GetRangeEnd(kShaderPropMatrix);
    for (int32_t i = 0; i < end; ++i)
    {
        // The kind follows from the index alone, as the sheet keeps its floats first, then
        // vectors, then matrices.
        const ShaderPropertyKind kind = i < sheet.GetRangeEnd(kShaderPropFloat) ? kShaderPropFloat
                                      : i < sheet.GetRangeEnd(kShaderPropVector) ? kShaderPropVector : kShaderPropMatrix;
        const uint32_t capacity = uint32_t(ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(i)));
        if (baseInstance >= capacity)
            continue;
        // Writing stops at the array's end: 100 items from base 200 fill just 56 elements of an
        // array of 256.
        const uint32_t n = std::min(count, capacity - baseInstance);
        uint8_t* out = ArrayData(sheet, i) + size_t(baseInstance) * size_t(kInstancedKindBytes[kind + 1]);
        const FastPropertyName name = sheet.GetName(i);
        const int builtin = BuiltinArrayOf(name.index);
        if (builtin == 0)
        {
            float* fades = reinterpret_cast<float*>(out);
            for (uint32_t k = 0; k < n; ++k)
                fades[k] = QuantizedLODFade(nodes.Field<float>(items[k].nodeIndex, nodes.lodFadeOffset));
        }
        else if (builtin == 1 || builtin == 2)
        {
            FillSpriteArray(out, builtin == 1, n);
        }
        else if (builtin == 3)
        {
            Matrix4x4f* matrices = reinterpret_cast<Matrix4x4f*>(out);
            for (uint32_t k = 0; k < n; ++k)
                matrices[k] = nodes.Field<Matrix4x4f>(items[k].nodeIndex, nodes.objectToWorldOffset);
            // The inverse array is created right after this one: fill it in the same pass.
            if ((layout.builtinArrays & kInstanceArrayWorldToObject) && i + 1 < end && sheet.GetName(i + 1) == names.builtin[4])
            {
                // The inverse array gets its own limit, since its size is not taken from the
                // matrix array. m becomes 0 when the base lies outside it, and nothing is written.
                const uint32_t inverseCapacity = uint32_t(ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(i + 1)));
                const uint32_t m = baseInstance < inverseCapacity ? std::min(n, inverseCapacity - baseInstance) : 0;
                InvertInto(ArrayData(sheet, i + 1) + size_t(baseInstance) * sizeof(Matrix4x4f), matrices, m);
                // Steps over the inverse array, which would otherwise be computed a second time by
                // the branch below.
                ++i;
            }
        }
        else if (builtin == 4)
        {
            // Reached when the inverses were not written together with ObjectToWorld, for instance
            // when the program reads just the inverse. They are then computed from the node's own
            // matrix.
            Matrix4x4f* inverses = reinterpret_cast<Matrix4x4f*>(out);
            for (uint32_t k = 0; k < n; ++k)
                InvertOrZero(nodes.Field<Matrix4x4f>(items[k].nodeIndex, nodes.objectToWorldOffset), inverses[k]);
        }
        else
        {
            FillCustomArray(layout, name, kind, out, items, n, nodes);
        }
    }
}

// Each batch sets its arrays once and is then drawn in one or more calls, one per stretch of equal
// meshes. The order of items is kept, so a caller gets fewer draws by placing items with equal
// meshes and sheet layouts side by side.
void DrawInstancedNodes(GfxDevice& device, const InstancingLayout& layout, const InstanceNodeView& nodes, const BatchItem* items, uint32_t itemCount,
                        uint32_t channels, PrepareInstancedMeshFunction prepareMesh)
{
    if (itemCount == 0 || layout.maxInstanceCount == 0)
        return;
    // The first node decides for the whole list, so the caller must not mix mirrored and
    // unmirrored nodes in one call.
    device.SetOddNegativeScale((nodes.Field<uint32_t>(items[0].nodeIndex, nodes.transformTypeOffset) & kOddNegativeScaleBit) != 0);
    dynamic_array<FillRun> runs(kMemTempAlloc);
    dynamic_array<InstancedDraw> draws(kMemTempAlloc);
    SplitItems(layout, nodes, items, itemCount, runs, draws);

    size_t nextRun = 0;
    InstancedMeshBuffers buffers;
    DrawBuffersRange range;
    bool meshReady = false;
    for (const InstancedDraw& draw : draws)
    {
        // Base 0 occurs just at the start of a batch, so this is where a new sheet is needed;
        // later draws of the batch read the arrays already set.
        if (draw.base == 0)
        {
            // The batch size is worked out again from the list: with a maximum of 4 and six items,
            // the draw at item 4 gets min(4, 6 - 4) = 2.
            const uint32_t instances = std::min(layout.maxInstanceCount, itemCount - draw.first);
            ShaderPropertySheet* sheet = CreatePerInstanceSheet(layout, instances);
            // SplitItems closes a run at each batch end, so the runs starting inside this batch
            // also finish inside it. nextRun carries on from batch to batch and does not go back.
            while (nextRun < runs.size() && runs[nextRun].first < draw.first + instances)
            {
                const FillRun& run = runs[nextRun++];
                FillPerInstanceArrays(layout, *sheet, run.base, items + run.first, run.count, nodes);
            }
            ApplyAndRelease(device, sheet);
        }
        if (draw.prepareMesh)
        {
            const int32_t node = items[draw.first].nodeIndex;
            // buffers, range and meshReady outlive the loop step, because a draw with prepareMesh
            // false relies on what the last preparation left in them.
            meshReady = prepareMesh(nodes.Field<const void*>(node, nodes.customDataOffset), channels, items[draw.first].subMesh, buffers, range);
        }
        // Instances of a mesh that could not be prepared are left out, but their elements stay in
        // the arrays, so the bases of later draws still fit.
        if (!meshReady)
            continue;
        // The half keeps the value clear of a whole number: base 12 is passed as 12.5, which
        // truncates to 12 even after a small rounding error.
        ApplyBaseInstance(device, float(draw.base) + 0.5f);
        // Changes go into a copy, since the prepared range may serve the next batch as well.
        DrawBuffersRange instanced = range;
        instanced.instanceCount = draw.count;
        instanced.baseInstance = draw.base;
        DrawMesh(device, buffers, instanced);
    }
}

// The number of copies is the length of the ObjectToWorld array; the other arrays may be shorter,
// and defaults then fill the gap. The matrices are drawn in pieces of at most maxInstanceCount.
void DrawMeshInstancedFromArrays(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& arraysSheet,
                                 const InstancedMeshBuffers& buffers, const DrawBuffersRange& drawRange)
{
    const InstancingNames& names = Names();
    const int32_t matricesIndex = arraysSheet.Find(names.builtin[3], kShaderPropMatrix);
    const uint32_t total = matricesIndex >= 0 ? uint32_t(ShaderPropertySheet::GetArraySize(arraysSheet.GetDescriptor(matricesIndex))) : 0;
    // The pieces copy their values to the front of new arrays, so instances count from 0. It is
    // set before the early return, hence also when nothing is drawn.
    ApplyBaseInstance(device, 0.0f);
    if (layout.maxInstanceCount == 0 || total == 0)
        return;
    const uint32_t maxCount = layout.maxInstanceCount;

    dynamic_array<FoundArray> found(kMemTempAlloc);
    dynamic_array<const InstancedProperty*> missing(kMemTempAlloc);
    for (const InstancedProperty& property : layout.properties)
    {
        if (property.kind == kInstancedPropertyNotInstanced)
            continue;
        const int32_t index = arraysSheet.Find(FastPropertyName(property.nameId), SheetKindOf(property.kind));
        if (index < 0)
        {
            missing.push_back(&property);
            continue;
        }
        const uint32_t descriptor = arraysSheet.GetDescriptor(index);
        found.push_back(FoundArray{&property, ShaderPropertySheet::GetOffset(descriptor), uint32_t(ShaderPropertySheet::GetArraySize(descriptor))});
    }
    if (!missing.empty())
    {
        // Properties the caller did not supply hold the same default for all instances, so one
        // sheet as long as the largest piece is applied ahead of the loop and does for each piece.
        const uint32_t n = std::min(maxCount, total);
        ShaderPropertySheet* defaults = NewTempJobSheet();
        for (const InstancedProperty* property : missing)
        {
            const ShaderPropertyKind kind = SheetKindOf(property->kind);
            const FastPropertyName name(property->nameId);
            // The null values make room without filling it; the default is then written straight
            // into the array. A negative index means that no array was made.
            const int32_t index = defaults->SetArrayProperty(name, kind, nullptr, int32_t(n));
            if (index >= 0)
                FillDefaults(layout, name, kind, ArrayData(*defaults, index), n);
        }
        ApplyAndRelease(device, defaults);
    }

    const Matrix4x4f* matrices = reinterpret_cast<const Matrix4x4f*>(arraysSheet.GetValueData() + ShaderPropertySheet::GetOffset(arraysSheet.GetDescriptor(matricesIndex)));
    const bool inverses = (layout.builtinArrays & kInstanceArrayWorldToObject) != 0;
    for (uint32_t start = 0; start < total; start += maxCount)
    {
        const uint32_t m = std::min(maxCount, total - start);
        bool allFit = true;
        for (const FoundArray& array : found)
            allFit = allFit && array.available >= m;
        // The first piece can use the caller's sheet as it is, because its values start at element
        // 0. This holds only if no supplied array is shorter than the piece; otherwise the copying
        // branch below fills the gap.
        if (start == 0 && allFit)
        {
            device.SetShaderPropertiesCopied(&arraysSheet);
            if (inverses)
            {
                ShaderPropertySheet* inverse = NewTempJobSheet();
                // The caller supplies matrices, not inverses, so these go in a sheet of their own
                // on top of the one just applied.
                const int32_t index = inverse->SetArrayProperty(names.builtin[4], kShaderPropMatrix, nullptr, int32_t(m));
                if (index >= 0)
                    InvertInto(ArrayData(*inverse, index), matrices, m);
                ApplyAndRelease(device, inverse);
            }
        }
        else
        {
            ShaderPropertySheet* chunk = NewTempJobSheet();
            chunk->ReserveValueBytes(size_t(m) * size_t(layout.bytesPerInstance));
            for (const FoundArray& array : found)
            {
                const ShaderPropertyKind kind = SheetKindOf(array.property->kind);
                const size_t bytes = size_t(kInstancedKindBytes[array.property->kind]);
                const FastPropertyName name(array.property->nameId);
                const int32_t index = chunk->SetArrayProperty(name, kind, nullptr, int32_t(m));
                if (index < 0)
                    continue;
                uint8_t* out = ArrayData(*chunk, index);
                // The part the array really has is copied and the rest gets the default. For 1000
                // matrices drawn 400 at a time and an array of 500, the piece at 400 copies 100
                // elements and defaults 300; the piece at 800 copies none and defaults 200.
                const uint32_t copied = array.available > start ? std::min(m, array.available - start) : 0;
                memcpy(out, arraysSheet.GetValueData() + array.offset + start * bytes, copied * bytes);
                FillDefaults(layout, name, kind, out + copied * bytes, m - copied);
            }
            // Built-in arrays are not among layout.properties, so the loop above did not copy
            // them; the matrices for this piece are added here.
            if (layout.builtinArrays & kInstanceArrayObjectToWorld)
                (void)chunk->SetArrayProperty(names.builtin[3], kShaderPropMatrix, matrices + start, int32_t(m));
            if (inverses)
            {
                const int32_t index = chunk->SetArrayProperty(names.builtin[4], kShaderPropMatrix, nullptr, int32_t(m));
                if (index >= 0)
                    InvertInto(ArrayData(*chunk, index), matrices + start, m);
            }
            ApplyAndRelease(device, chunk);
        }
        DrawBuffersRange range = drawRange;
        // The last piece is usually shorter, so the count is set anew for each draw.
        range.instanceCount = m;
        DrawMesh(device, buffers, range);
    }
}

namespace
{
// The plain values of element `i` of every array of `arrays` but the one at `skipIndex`; false
// when no array reaches that far.
bool FillArrayElement(const ShaderPropertySheet& arrays, int32_t skipIndex, uint32_t i, ShaderPropertySheet& out)
{
    // The caller passes the same sheet for each copy, so values of the element before must go
    // first.
    out.Clear(true);
    bool any = false;
    for (int kind = kShaderPropFloat; kind <= kShaderPropMatrix; ++kind)
    {
        const size_t bytes = size_t(kInstancedKindBytes[kind + 1]);
        for (int32_t p = arrays.GetRangeBegin(ShaderPropertyKind(kind)); p < arrays.GetRangeEnd(ShaderPropertyKind(kind)); ++p)
        {
            const uint32_t descriptor = arrays.GetDescriptor(p);
            const uint32_t size = uint32_t(ShaderPropertySheet::GetArraySize(descriptor));
            // Single values are left out because they are the same for all copies and already come
            // from the whole sheet; skipIndex is the matrix array, which goes to the device as the
            // world matrix instead.
            if (p == skipIndex || size <= 1 || i >= size)
                continue;
            const uint8_t* value = arrays.GetValueData() + ShaderPropertySheet::GetOffset(descriptor) + size_t(i) * bytes;
            if (kind == kShaderPropFloat)
            {
                float f;
                memcpy(&f, value, sizeof(f));
                out.SetFloat(arrays.GetName(p), f, kShaderPropFlagNone);
            }
            else if (kind == kShaderPropVector)
            {
                Vector4f v;
                memcpy(&v, value, sizeof(v));
                out.SetVector(arrays.GetName(p), &v, kShaderPropFlagNone);
            }
            else
            {
                Matrix4x4f m;
                memcpy(&m, value, sizeof(m));
                out.SetMatrix(arrays.GetName(p), &m, kShaderPropFlagNone);
            }
            any = true;
        }
    }
    return any;
}
}

// Needs no instancing layout: the shader sees ordinary single values and an ordinary world matrix.
// The cost is one draw for each matrix, and without a matrix array nothing is drawn.
void DrawMeshOncePerMatrix(GfxDevice& device, const ShaderPropertySheet& arraysSheet, const InstancedMeshBuffers& buffers,
                           const DrawBuffersRange& drawRange)
{
    const int32_t matricesIndex = arraysSheet.Find(Names().builtin[3], kShaderPropMatrix);
    if (matricesIndex < 0)
        return;
    const uint32_t descriptor = arraysSheet.GetDescriptor(matricesIndex);
    const uint32_t total = uint32_t(ShaderPropertySheet::GetArraySize(descriptor));
    const Matrix4x4f* matrices = reinterpret_cast<const Matrix4x4f*>(arraysSheet.GetValueData() + ShaderPropertySheet::GetOffset(descriptor));
    const Matrix4x4f saved = device.GetWorldMatrix();
    // One sheet serves all the copies and is released after the loop, which saves an allocation
    // per draw.
    ShaderPropertySheet* element = NewTempJobSheet();
    DrawBuffersRange range = drawRange;
    range.instanceCount = 1;
    for (uint32_t i = 0; i < total; ++i)
    {
        // Copy i takes element i of the other arrays as its plain values, as instance i of an
        // instanced draw would; an array too short for it leaves what the whole sheet gives.
        device.SetShaderPropertiesCopied(&arraysSheet);
        if (FillArrayElement(arraysSheet, matricesIndex, i, *element))
            device.SetShaderPropertiesCopied(element);
        device.SetWorldMatrix(matrices[i]);
        DrawMesh(device, buffers, range);
    }
    element->Release();
    // The loop leaves the last copy's matrix on the device, so the caller's own is put back.
    device.SetWorldMatrix(saved);
}

// Packs a matrix list, with the caller's other properties if there are any, into a single sheet in
// the form DrawMeshInstancedFromArrays and DrawMeshOncePerMatrix read. The caller owns the result
// and must Release it.
ShaderPropertySheet* BuildInstancedRendererProperties(const Matrix4x4f* matrices, uint32_t count, const ShaderPropertySheet* properties)
{
    ShaderPropertySheet* sheet = NewTempJobSheet();
    const size_t matrixBytes = size_t(count) * sizeof(Matrix4x4f);
    if (properties != nullptr)
    {
        // Room is made for one property more than the source has, the matrix array, so adding it
        // after the copy needs no further growth.
        sheet->Reserve(size_t(properties->GetPropertyCount()) + 1);
        sheet->ReserveValueBytes(properties->GetValueSize() + matrixBytes);
        sheet->CopyFrom(*properties);
    }
    else
    {
        sheet->Reserve(1);
        sheet->ReserveValueBytes(matrixBytes);
    }
    (void)sheet->SetArrayProperty(Names().builtin[3], kShaderPropMatrix, matrices, int32_t(count));
    return sheet;
}

bool IsInstancingSupported() { return s_InstancingSupported; }
void SetInstancingSupported(bool supported) { s_InstancingSupported = supported; }

namespace
{
// Runs when the graphics capabilities have been initialized and replaces whatever
// SetInstancingSupported stored before.
void FollowCapabilities()
{
    s_InstancingSupported = (GetGraphicsCaps().shaderFeatureMask & kShaderFeatureInstancing) != 0;
}
}

// Must run before the capabilities are initialized, or the support flag stays false until they are
// initialized again or it is set by hand.
void RegisterInstancingSupport()
{
    (void)GetGlobalCallbacks().didInitializeGraphicsCaps.RegisterOnce(FollowCapabilities);
}

// Stops the updates but leaves the support flag at its last value.
void UnregisterInstancingSupport()
{
    GetGlobalCallbacks().didInitializeGraphicsCaps.Unregister(FollowCapabilities);
}
