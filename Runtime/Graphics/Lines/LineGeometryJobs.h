#pragma once
// Per render pass, the vertices of every visible line are written by geometry jobs into one chunk
// of the device's dynamic buffer: preparation (main thread) reserves each line's range, takes a
// reference on its points and parameters for its job and records in the renderer where the range
// is and how many vertices it holds; the jobs build the strips on the workers; the job data is
// freed by a job that runs after them. The render nodes then draw the recorded ranges.
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4f.h"

class GfxDevice;
class LineRenderer;

// Schedules the geometry of one pass's visible lines (`worldToView` is the pass's camera matrix)
// on `device`; answers how many lines got a job. Lines with fewer than two points, and lines
// whose range would not fit in one chunk (an error names them), get none: their recorded range
// is emptied so that no node draws it.
uint32_t PrepareLineGeometryJobs(GfxDevice& device, LineRenderer* const* renderers, uint32_t count, const Matrix4x4f& worldToView);
// The fence after which the last scheduled pass's jobs have written and its job data is freed.
JobFence GetLastLineGeometryFence();
