// Script calls of SparseTexture: creation on a device with sparse textures, the tile size and
// tile uploads, a null array unloading the tile.
#include "Runtime/Graphics/Texture/SparseTexture.h"
#include "Runtime/Graphics/TextureScripting/TextureReceivers.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
// The native texture is tied to the wrapper at the very end, so a script cannot see one whose
// creation failed.
void SparseTexture_Internal_Create(ScriptingObjectPtr wrapper, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint8_t linear)
{
    SparseTexture* texture = NewObject<SparseTexture>(kMemBaseObject);
    texture->Reset();
    // The flag changes its sense on the way: a linear texture passes 0 and any other passes 1.
    if (!texture->Create(width, height, TextureFormat(format), mipCount, linear != 0 ? 0 : 1))
    {
        // Even the failed object is awakened before it is destroyed. Both steps come before the
        // raise, because the raise does not return and the object has no wrapper that could own
        // it.
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        DestroySingleObject(texture);
        RaiseTovanException("Failed to create sparse texture because of invalid parameters.");
    }
    BindCreatedTexture(wrapper, *texture);
}

int32_t SparseTexture_get_tileWidth(ScriptingObjectPtr self) { return TextureReceiver<SparseTexture>(self).GetTileWidth(); }
int32_t SparseTexture_get_tileHeight(ScriptingObjectPtr self) { return TextureReceiver<SparseTexture>(self).GetTileHeight(); }
uint8_t SparseTexture_get_isCreated(ScriptingObjectPtr self) { return TextureReceiver<SparseTexture>(self).IsCreated() ? 1 : 0; }

void SparseTexture_UpdateTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptingArrayPtr colors)
{
    // The length counts colours here, while UpdateTileRaw hands over a count of bytes. A tile of
    // 16 colours is thus 16 in this call.
    TextureReceiver<SparseTexture>(self).UpdateTile(tileX, tileY, mip, ScriptArrayElements<ColorRGBA32>(colors), ScriptArrayLength(colors));
}

void SparseTexture_UpdateTileRaw(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptingArrayPtr bytes)
{
    // Only a null array unloads the tile; an empty one is data, too little of it.
    static const uint8_t kNoBytes = 0;
    const int32_t length = ScriptArrayLength(bytes);
    // The pointer alone tells unloading from uploading, since the length is 0 in both cases. A
    // null array passes null and 0, an empty one passes the address of the placeholder and 0, and
    // an array of 16 bytes passes its first element and 16.
    const uint8_t* data = bytes == nullptr ? nullptr : length == 0 ? &kNoBytes : ScriptArrayElements<uint8_t>(bytes);
    TextureReceiver<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, data, uint64_t(length));
}

void SparseTexture_UnloadTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip)
{
    // These are the very arguments that UpdateTileRaw passes for a null array, so both ways of
    // unloading a tile meet in the same native call.
    TextureReceiver<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
}

// Takes the script name and the function separately, so nothing ties the two together: each row
// has to pair them correctly by hand. The cast drops the signature, and a mismatch with the script
// declaration would not be noticed when compiling.
#define CALL(name, function) {"TovanEngine.SparseTexture::" name, reinterpret_cast<const void*>(function)}
// The null pair marks the end, so further calls are added before it.
const InternalCallEntry kSparseTextureCalls[] = {
    CALL("Internal_Create", SparseTexture_Internal_Create),
    CALL("get_tileWidth", SparseTexture_get_tileWidth),
    CALL("get_tileHeight", SparseTexture_get_tileHeight),
    CALL("get_isCreated", SparseTexture_get_isCreated),
    CALL("UpdateTile", SparseTexture_UpdateTile),
    CALL("UpdateTileRaw", SparseTexture_UpdateTileRaw),
    CALL("UnloadTile", SparseTexture_UnloadTile),
    {nullptr, nullptr},
};
#undef CALL
}

void RegisterSparseTextureBindings()
{
    RegisterInternalCallBlock(kSparseTextureCalls);
}
