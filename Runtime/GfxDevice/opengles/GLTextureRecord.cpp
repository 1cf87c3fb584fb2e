#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"

GLTextureRecord* FindGLTextureRecord(int32_t textureId)
{
    if (!TextureIdMap::Exists())
        return nullptr;
    return static_cast<GLTextureRecord*>(TextureIdMap::Query(textureId));
}

GLTextureRecord& GetOrCreateGLTextureRecord(int32_t textureId)
{
    if (GLTextureRecord* found = FindGLTextureRecord(textureId))
        return *found;
    GLTextureRecord* record = TOVAN_NEW(GLTextureRecord, kMemGfxDevice)();
    if (TextureIdMap::Exists())
        TextureIdMap::Update(textureId, record);
    return *record;
}
