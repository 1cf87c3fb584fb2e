#pragma once
// A canvas's vertex and index buffers: the interleaved layout its extra channels select, buffers
// that grow and are replaced while a draw still holds them, and the geometry job that writes every
// drawn piece's vertices (in canvas space, tinted, linear when the project is) and its indices
// (relative to its sub-batch's first vertex) into them.
#include <cstdint>
#include "Modules/UI/CanvasBatching.h"
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/Jobs/JobTypes.h"

// Position, normal, colour, uv0..uv3, tangent: channel bits 0 to 7, in that order in the stream.
struct CanvasVertexLayout
{
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint32_t offsets[8] = {};
};

// The layout of the canvas's ExtraVertexChannels bits: 24 bytes, plus 12 for a normal, 8 per extra
// uv set and 16 for a tangent.
CanvasVertexLayout GetCanvasVertexLayout(int32_t extraChannels);

// The instruction the device reads while it schedules the geometry job and the job reads while it
// runs: it lives with the canvas's batch data until the job has been handed back, never with the
// job's own data, which the job frees.
struct CanvasGeometryJobRecord
{
    GeometryJobInstruction instruction = {};
    GeometryJobOutput output = {};
    void* jobData = nullptr;
    JobFence fence;  // the job itself, waited for before the record goes
};

// What the writer takes of a canvas's colour settings.
struct CanvasVertexColorMode
{
    bool linear = false;  // the project renders in linear colour space
    bool bgra = false;    // the device takes vertex colours blue first
};

// Which code writes the vertices. Every kernel writes the same bytes; the wide ones take the mesh
// formats UI meshes use and leave any other mesh to the general one. kFastest is the widest the
// processor runs.
enum class CanvasVertexKernel
{
    kFastest,
    kGeneral,
    kSSE2,
    kAVX2,  // for the 24-byte and the 76-byte layouts; the others take the SSE2 kernel
};

// True when the processor runs the kernel.
bool CanvasVertexKernelAvailable(CanvasVertexKernel kernel);

// Writes record.vertexCount vertices of the record's mesh data, from its first vertex, to dst in
// the layout.
void WriteCanvasVertices(const UI::ElementDrawRecord& record, const CanvasVertexLayout& layout, const CanvasVertexColorMode& mode, uint8_t* dst,
                         CanvasVertexKernel kernel = CanvasVertexKernel::kFastest);

// Writes the drawn records' vertices and indices into buffers of vertexCapacity vertices and
// indexCapacity indices; the cursors never pass them, and a source index outside its record's
// vertex range is written as the record's first vertex.
void WriteCanvasGeometry(const UI::ElementDrawRecord* records, int32_t count, const CanvasVertexLayout& layout, const CanvasVertexColorMode& mode,
                         uint8_t* vertices, uint32_t vertexCapacity, uint16_t* indices, uint32_t indexCapacity,
                         CanvasVertexKernel kernel = CanvasVertexKernel::kFastest);

// Sets the layout and makes both buffers large enough: a buffer is reused only while it is large
// enough and nobody else (a draw in flight) holds it.
void PrepareCanvasGeometryBuffers(UI::CanvasBatchData& batchData, uint32_t vertexCount, uint32_t indexCount, int32_t extraChannels);

// Hands the canvas's geometry job back to the device (waits for it and closes its buffer writes)
// and frees its record.
void ReleaseCanvasGeometryJob(UI::CanvasBatchData& batchData);

// A geometry job id of the device for the canvas (0 is never handed out); main thread only.
int32_t TakeCanvasGeometryJobId();
