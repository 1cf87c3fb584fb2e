#pragma once
// Binding render targets that a script names by RenderBuffers. A script keeps a buffer's surface
// pointer for as long as it likes, so the pointer is never dereferenced as given: the buffer is
// looked up through its render texture's instance id (0 for the screen) and accepted only while
// the pointer is still one of that texture's (or the back buffer's) surfaces. A buffer of a
// destroyed or released render texture resolves to nothing and is refused as a bad buffer.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxDevice;
class RenderTexture;

// The buffer exactly as a script passes it.
struct ScriptRenderBuffer
{
    int32_t instanceID;
    void* surface;
};

struct ResolvedRenderBuffer
{
    RenderSurfaceBase* surface = nullptr;
    RenderTexture* owner = nullptr;
};

ResolvedRenderBuffer ResolveRenderBuffer(const ScriptRenderBuffer& buffer, GfxDevice& device);

enum class RenderTargetError : int32_t
{
    kNone,
    kEmptyColor,
    kBadDepth,
    kBadColor,
    kMixedColor,
    kColorScreenDepthTexture,
    kDepthScreenColorTexture,
};
// The text a script sees for the error.
const char* RenderTargetErrorMessage(RenderTargetError error);
// Checks at most eight colour buffers (the rest are ignored) against the depth buffer.
RenderTargetError ValidateRenderTargets(const ResolvedRenderBuffer* colors, int32_t count, const ResolvedRenderBuffer& depth);

struct RenderTargetActions
{
    uint8_t colorLoad[kMaxColorRenderTargets] = {};
    uint8_t colorStore[kMaxColorRenderTargets] = {};
    uint8_t depthLoad = 0;
    uint8_t depthStore = 0;
};
// The pending actions the script set on the buffers' surfaces, which are reset to 0 as taken.
RenderTargetActions TakePendingActions(const ResolvedRenderBuffer* colors, int32_t count, const ResolvedRenderBuffer& depth);

// Binds validated buffers. A memoryless surface whose load or store action is 0 is warned about
// and nothing is bound (false).
bool BindRenderTargets(const ResolvedRenderBuffer* colors, int32_t count, const ResolvedRenderBuffer& depth, const RenderTargetActions& actions,
                       int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
