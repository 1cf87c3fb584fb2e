// The texture sheet's sprite mode reads its frames from sprite assets.
#include "Modules/ParticleSystem/Modules/UVModuleSpriteLookup.h"
#include "Modules/ParticleSystem/Modules/UVModule.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
// The sprite (loaded when needed): the part of its texture it draws, its pivot and its texture.
bool LookUpSpriteAsset(int32_t instanceId, ParticleSpriteInfo& out)
{
    out = ParticleSpriteInfo();
    Object* object = DereferenceInstanceID(instanceId);
    if (object == nullptr || !object->IsDerivedFrom(Sprite::GetTypeStatic()))
        return false;
    const Sprite& sprite = *static_cast<const Sprite*>(object);
    const SpriteRenderData& data = sprite.GetRenderData();
    out.found = true;
    out.rect[0] = data.textureRect.x;
    out.rect[1] = data.textureRect.y;
    out.rect[2] = data.textureRect.width;
    out.rect[3] = data.textureRect.height;
    out.pivot[0] = sprite.GetPivot().x;
    out.pivot[1] = sprite.GetPivot().y;
    if (const Texture2D* texture = data.texture.Get())
    {
        out.textureInstanceId = texture->GetInstanceID();
        out.textureWidth = texture->GetDataWidth();
        out.textureHeight = texture->GetDataHeight();
        out.textureGraphicsId = texture->GetTextureID();
    }
    return true;
}
}

void InstallParticleSpriteLookup() { SetParticleSpriteLookup(&LookUpSpriteAsset); }
void RemoveParticleSpriteLookup() { SetParticleSpriteLookup(nullptr); }
