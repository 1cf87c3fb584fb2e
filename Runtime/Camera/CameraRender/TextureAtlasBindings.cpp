// Script call of Texture2D that lays sizes out on one atlas page and answers where each went.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/RectanglePacker.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The rectangles go into the script's list only on success; on failure it keeps its contents.
uint8_t Texture2D_GenerateAtlasInternal(ScriptingArrayPtr sizes, int32_t padding, int32_t atlasSize, ScriptingObjectPtr results)
{
    RaiseNullReferenceIfNull(sizes);
    RaiseNullReferenceIfNull(results);
    const int32_t count = GetScriptingArrayLength(sizes);
    const Vector2f* items = count > 0 ? static_cast<const Vector2f*>(GetScriptingArrayElementPtr(sizes, 0, sizeof(Vector2f))) : nullptr;
    dynamic_array<Rectf> rects(kMemTempAlloc);
    if (!GenerateTextureAtlas(items, size_t(count), padding, atlasSize, rects))
        return 0;
    return FillScriptingList(results, FindEngineScriptingClass("Rect"), int32_t(sizeof(Rectf)), rects.data(), int32_t(rects.size())) ? 1 : 0;
}

const InternalCallEntry kTextureAtlasCalls[] = {
    {"TovanEngine.Texture2D::GenerateAtlasInternal", reinterpret_cast<const void*>(Texture2D_GenerateAtlasInternal)},
    {nullptr, nullptr},
};
}

void RegisterTextureAtlasBindings()
{
    RegisterInternalCallBlock(kTextureAtlasCalls);
}
