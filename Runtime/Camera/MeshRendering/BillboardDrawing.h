#pragma once
// Drawing of billboard render nodes: each billboard is its asset's outline written into the
// device's dynamic buffer, one vertex per outline vertex, all at the node's world position with
// the renderer's scale and heading; the shader turns it to the camera. A batch draws the nodes
// that share an asset's record as one chunk, its vertices written by jobs of about 512 billboards.
//
// Nodes whose x or y scale is not positive, and records that cannot be drawn (no vertices, no
// indices, more vertices than 16-bit indices address, or an index past the vertices), draw
// nothing and never end a batch.
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class RenderNodeQueue;
struct RenderNode;
struct RenderNodeDrawArgs;
struct SharedBillboardData;

// The custom data of a billboard render node, from the queue's page block.
struct BillboardNodeData
{
    // One reference held for the node's lifetime.
    SharedBillboardData* data;
    float scaleX;
    float scaleY;
    float yaw;
    // Passed to the shader unchanged: a billboard renderer's wind value (0 without wind).
    float fourth;
    InstanceID rendererID;
};

// One billboard of a draw: its record, world position and the four floats of its vertices.
struct BillboardInstance
{
    const SharedBillboardData* data;
    float position[3];
    float params[4];
};

namespace BillboardRendering
{
// How many billboards of a record one batch holds: the 16-bit indices' limit over its vertices.
uint32_t GetMaxInstancesPerBatch(uint32_t vertexCount);
// The fill jobs of a batch of `instances`: one per 512, at least one.
uint32_t GetFillJobCount(uint32_t instances);
// Whether the node can be drawn at all.
bool IsNodeDrawable(const BillboardNodeData& node);
// Groups the drawable nodes into batches: `order` receives node positions (0 .. count - 1),
// batch after batch, and `batchSizes` each batch's length; answers the number of batches. A
// batch starts at the first node not yet drawn and takes every later node of the same record, in
// list order, up to the record's limit. Both outputs hold room for `count`.
uint32_t PlanBatches(const BillboardNodeData* const* nodes, uint32_t count, uint32_t* order, uint32_t* batchSizes);
// Writes billboards [first, end) of `instances`, their vertices from `vertices` and indices from
// `indices`; each index gets the billboard's first vertex within the batch added, counted from
// `baseInstance`.
void FillInstances(const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t baseInstance, uint8_t* vertices, uint16_t* indices);

void DrawSingle(const RenderNode& node, uint32_t channels);
void DrawBatch(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, uint32_t channels);
}
