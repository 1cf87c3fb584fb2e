#pragma once
// Per render pass, the ribbons of every visible trail are written by geometry jobs into one chunk
// of the device's dynamic buffer. Preparation (main thread) first expires each trail's old points
// (which may destroy an autodestructing trail's game object), then reserves the range of each
// trail that still has points, takes a reference on its points and parameters for its job and
// records in the renderer where the range is and how many vertices it holds. The jobs build the
// strips from the live position back to the oldest point; the job data is freed after them.
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4f.h"

class GfxDevice;
class TrailRenderer;

// Schedules the geometry of one pass's visible trails (`worldToView` is the pass's camera
// matrix) on `device`; answers how many trails got a job. Trails without points, and trails whose
// range would not fit in one chunk (an error names them), get none: their recorded range is
// emptied so that no node draws it.
uint32_t PrepareTrailGeometryJobs(GfxDevice& device, TrailRenderer* const* renderers, uint32_t count, const Matrix4x4f& worldToView);
// The fence after which the last scheduled pass's jobs have written and its job data is freed.
JobFence GetLastTrailGeometryFence();
// The strip's positions: the live position first, then the points from the newest to the oldest.
// `out` holds pointCount + 1 entries.
void GatherTrailStripPositions(const struct TrailPointBuffer& points, int32_t oldestIndex, int32_t pointCount, const struct Vector3f& live,
                               struct Vector3f* out);
