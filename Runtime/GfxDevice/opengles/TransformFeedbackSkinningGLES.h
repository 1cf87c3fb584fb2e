#pragma once
// Transform-feedback skinning on the GL device: each skinning request (UpdateSkinSourceData) is
// queued with the program of its variant, built on first use and cached for the process; the
// queue runs grouped by program, drawing each mesh's source vertices as points with rasterization
// off while transform feedback captures position, normal and tangent into the destination buffer.
// A variant whose program fails to build is remembered as failed (its message printed once) and
// its requests are dropped: nothing is drawn with a failed program.
// Threads: the thread that owns the GL context; nothing is locked.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class GfxBuffer;
class GpuSkinningInfoGLES;
struct VertexStreamSource;

void QueueTransformFeedbackSkinning(const VertexStreamSource& source, GfxBuffer* skinBuffer, GpuSkinningInfoGLES* info, GfxBuffer* destination,
                                    uint32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool executeNow);
void ExecuteDeferredSkinning();
// Deletes every program, its vertex shader and the shared fragment shader, and forgets failures.
void DestroySkinningPrograms();
// Programs made (and failed) so far, for tests.
uint32_t GetSkinningProgramCount();

// Tests build variants with a text of their own; null restores the generated one.
typedef core::string (*SkinningVertexTextFunction)(uint32_t channelMask, int32_t bonesPerVertex, uint32_t boneCount, int32_t storageKind, bool isES);
void SetSkinningVertexTextFunction(SkinningVertexTextFunction function);
