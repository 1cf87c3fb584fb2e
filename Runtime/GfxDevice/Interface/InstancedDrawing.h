#pragma once
// Instanced drawing. A program variant compiled for instancing reads per-object values from arrays
// in its "TovanInstancing..." constant buffers. To draw many objects that share a mesh, material
// and pass in one call, their values are packed into the arrays of a per-draw property sheet,
// which the device receives with SetShaderPropertiesCopied (the values reach the program as
// overrides), followed by one draw with an instance count.
//
// Everything here runs on the thread that renders with the device; the per-instance sheets are
// reference counted atomically because a threaded device client may keep them until its render
// thread has consumed them.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxDevice;
class GpuProgramParameters;
class ShaderPropertySheet;
struct Matrix4x4f;
struct VertexDeclaration;

// The built-in per-instance arrays, as bits of InstancingLayout::builtinArrays.
enum BuiltinInstanceArray : uint32_t
{
    kInstanceArrayLODFade = 1u << 0,        // "tovan_LODFadeArray", floats
    kInstanceArraySpriteFlip = 1u << 1,     // "tovan_SpriteFlipArray", vectors
    kInstanceArraySpriteColor = 1u << 2,    // "tovan_SpriteRendererColorArray", vectors
    kInstanceArrayObjectToWorld = 1u << 3,  // "tovan_ObjectToWorldArray", matrices
    kInstanceArrayWorldToObject = 1u << 4,  // "tovan_WorldToObjectArray", matrices
};
const int kBuiltinInstanceArrayCount = 5;
const char* GetBuiltinInstanceArrayName(int bit);

// The kind of a property the pass reads: not per instance (read outside the instancing buffers),
// or a per-instance array of floats, vectors or matrices.
enum InstancedPropertyKind : int32_t
{
    kInstancedPropertyNotInstanced = 0,
    kInstancedPropertyFloat = 1,
    kInstancedPropertyVector = 2,
    kInstancedPropertyMatrix = 3,
};

struct InstancedProperty
{
    int32_t nameId;
    int32_t kind;
};

// One sheet array holds at most this many elements.
const uint32_t kMaxInstancesPerDraw = 1023;

struct InstancingLayout
{
    // The smallest array size of the instancing buffers (at most kMaxInstancesPerDraw); 0 when
    // the pass cannot be instanced.
    uint32_t maxInstanceCount = 0;
    uint32_t builtinArrays = 0;
    // The material's sheet: values of instanced properties an object does not set. Not owned.
    const ShaderPropertySheet* defaultsSheet = nullptr;
    // Sorted by name id, unique by name.
    dynamic_array<InstancedProperty> properties;
    // Number of per-instance arrays and their bytes per instance.
    int32_t propertyCount = 0;
    int32_t bytesPerInstance = 0;
};

const int kInstancingStageCount = 6;

// From the stage programs' parameter tables (null entries skipped).
void BuildInstancingLayout(InstancingLayout& layout, const GpuProgramParameters* const stagePrograms[kInstancingStageCount]);
void ResetInstancingLayout(InstancingLayout& layout);
// Whether an object's own property sheet can be expressed through the layout's arrays: no
// textures or buffers, single values only, and each name the pass reads per instance given in
// the same kind. Names the pass does not read are ignored.
bool CanInstanceSheet(const InstancingLayout& layout, const ShaderPropertySheet& sheet);
// A new sheet (reference count 1, temp-job label) with one array of `instanceCount` elements
// per per-instance array: the instanced properties in name order, then the built-in arrays in
// bit order.
ShaderPropertySheet* CreatePerInstanceSheet(const InstancingLayout& layout, uint32_t instanceCount);
// `count` copies of the matrix at byte `offset` of the defaults sheet's values, or of the zero
// matrix when offset is -1.
void FillDefaultMatrices(const InstancingLayout& layout, Matrix4x4f* out, uint32_t count, int32_t offset);

// A render node as instancing reads it: byte offsets of the fields inside the caller's node
// record, so that the node type stays the render loops'.
struct InstanceNodeView
{
    const uint8_t* nodes;
    size_t stride;
    size_t objectToWorldOffset;   // Matrix4x4f
    size_t transformTypeOffset;   // uint32, bit 2 odd negative scale
    size_t customPropertiesOffset; // const ShaderPropertySheet*, null when none
    size_t propertiesHashOffset;  // two uint32 identity words of the custom sheet
    size_t lodFadeOffset;         // float
    size_t meshIndexOffset;       // uint32 mesh identity
    size_t customDataOffset;      // void*: the renderer kind's node data

    const uint8_t* Node(int32_t index) const { return nodes + size_t(index) * stride; }
    template<class T> const T& Field(int32_t index, size_t offset) const { return *reinterpret_cast<const T*>(Node(index) + offset); }
};

// (render-node index, sub-mesh index)
struct BatchItem
{
    int32_t nodeIndex;
    int32_t subMesh;
};

// Writes elements baseInstance .. baseInstance + count - 1 of every array of `sheet` from the
// nodes named by `items`.
void FillPerInstanceArrays(const InstancingLayout& layout, ShaderPropertySheet& sheet, uint32_t baseInstance, const BatchItem* items, uint32_t count,
                           const InstanceNodeView& nodes);

// What one mesh draw needs: the index buffer, up to four streams and the declaration.
struct InstancedMeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    int32_t streamCount = 0;
    VertexStreamSource streams[4];
    VertexDeclaration* declaration = nullptr;
};

// Fills the buffers and draw range of a node's mesh; false when it cannot be drawn.
typedef bool (*PrepareInstancedMeshFunction)(const void* customData, uint32_t channels, int32_t subMesh, InstancedMeshBuffers& buffers,
                                            DrawBuffersRange& range);

// Draws the items in as few instanced draws as the layout allows.
void DrawInstancedNodes(GfxDevice& device, const InstancingLayout& layout, const InstanceNodeView& nodes, const BatchItem* items, uint32_t itemCount,
                        uint32_t channels, PrepareInstancedMeshFunction prepareMesh);
// One mesh drawn for every element of the "tovan_ObjectToWorldArray" of `arraysSheet`, the other
// per-instance values taken from its arrays (padded with defaults), in chunks of
// maxInstanceCount.
void DrawMeshInstancedFromArrays(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& arraysSheet,
                                 const InstancedMeshBuffers& buffers, const DrawBuffersRange& drawRange);
// For a pass without an instancing variant, as a device without instancing draws: the mesh once
// per element of "tovan_ObjectToWorldArray" with that matrix as the world matrix, each copy with
// the values of `arraysSheet` and element i of its other arrays as plain values. The device's
// world matrix is restored afterwards.
void DrawMeshOncePerMatrix(GfxDevice& device, const ShaderPropertySheet& arraysSheet, const InstancedMeshBuffers& buffers,
                           const DrawBuffersRange& drawRange);
// The sheet of an instanced mesh renderer: a copy of `properties` (when given) plus
// "tovan_ObjectToWorldArray" holding the matrices. Reference count 1, temp-job label.
ShaderPropertySheet* BuildInstancedRendererProperties(const Matrix4x4f* matrices, uint32_t count, const ShaderPropertySheet* properties);

// Follows the capabilities' instancing bit once they are initialised (RegisterInstancingSupport
// hooks that up at start, from the library's wiring).
bool IsInstancingSupported();
void SetInstancingSupported(bool supported);
void RegisterInstancingSupport();
void UnregisterInstancingSupport();
