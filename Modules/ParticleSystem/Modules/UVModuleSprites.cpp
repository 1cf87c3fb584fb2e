// Sprite mode of the texture sheet: one frame record per usable sprite and the renderer's
// "_MainTex" pointed at the first sprite's texture.
#include <cstring>
#include "Modules/ParticleSystem/Modules/UVModule.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
ParticleSpriteLookup s_SpriteLookup = nullptr;

FastPropertyName MainTexName()
{
    static const FastPropertyName s_Name = FastPropertyName::FromName("_MainTex");
    return s_Name;
}

SpriteFrameRecord DefaultRecord()
{
    return SpriteFrameRecord{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
}

SpriteFrameRecord RecordOf(const ParticleSpriteInfo& info, float firstWidth)
{
    const float w = float(info.textureWidth);
    const float h = float(info.textureHeight);
    return SpriteFrameRecord{info.rect[0] / w, info.rect[1] / h, (info.rect[0] + info.rect[2]) / w, (info.rect[1] + info.rect[3]) / h,
                             0.5f - info.pivot[0], 0.5f - info.pivot[1], info.rect[2] / firstWidth, info.rect[3] / firstWidth};
}

// FNV-1a over the bytes of what the records are made of.
uint64_t HashBytes(uint64_t hash, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

bool LookUpSprite(int32_t instanceId, ParticleSpriteInfo& info)
{
    info = ParticleSpriteInfo();
    return instanceId != 0 && s_SpriteLookup != nullptr && s_SpriteLookup(instanceId, info) && info.found;
}

// The sheet keeps no way to drop a single property: every other property goes to `out`.
void CopyAllPropertiesBut(const ShaderPropertySheet& source, FastPropertyName skipped, ShaderPropertySheet& out)
{
    for (int32_t i = 0; i < source.GetPropertyCount(); ++i)
    {
        const FastPropertyName name = source.GetName(i);
        const uint32_t descriptor = source.GetDescriptor(i);
        if (i >= source.GetRangeBegin(kShaderPropTexture) && i < source.GetRangeEnd(kShaderPropTexture))
        {
            if (name != skipped)
                out.CopyTexturePropertyFrom(TexturePropertyNames{name, FastPropertyName(), FastPropertyName(), FastPropertyName()}, source);
            continue;
        }
        // Companion vectors come along with their texture.
        if ((descriptor & kShaderPropCompanionBit) != 0)
            continue;
        ShaderPropertyKind kind = kShaderPropFloat;
        while (i >= source.GetRangeEnd(kind))
            kind = ShaderPropertyKind(kind + 1);
        const int32_t count = ShaderPropertySheet::GetArraySize(descriptor);
        out.SetArrayProperty(name, kind, source.GetValueData() + ShaderPropertySheet::GetOffset(descriptor), count > 0 ? count : 1);
    }
}
} // namespace

void SetParticleSpriteLookup(ParticleSpriteLookup lookup)
{
    s_SpriteLookup = lookup;
}

ParticleSpriteLookup GetParticleSpriteLookup()
{
    return s_SpriteLookup;
}

void UVModule::BuildSpriteRecords(ParticleSpriteInfo& first)
{
    spriteRenderData.resize_uninitialized(sprites.size());
    size_t k = 0;
    bool sameTexture = true;
    bool haveFirst = false;
    // The width and texture of the first sprite that has a texture set the scale and the atlas.
    bool haveWidth = false;
    float firstWidth = 0.0f;
    int32_t firstTexture = 0;
    ParticleSpriteInfo info;
    for (const SpriteData& entry : sprites)
    {
        if (!LookUpSprite(entry.sprite.GetInstanceID(), info))
            continue;
        if (!haveFirst)
        {
            first = info;
            haveFirst = true;
        }
        if (info.textureInstanceId == 0)
            continue;
        if (!haveWidth)
        {
            haveWidth = true;
            firstWidth = info.rect[2];
            firstTexture = info.textureInstanceId;
        }
        else if (info.textureInstanceId != firstTexture)
            sameTexture = false;
        spriteRenderData[k++] = RecordOf(info, firstWidth);
    }
    if (k == 0)
    {
        spriteRenderData.resize_uninitialized(1);
        spriteRenderData[0] = DefaultRecord();
        return;
    }
    spriteRenderData.resize_uninitialized(k);
    // Sprites on different textures cannot share one draw: all show the first.
    if (!sameTexture)
        for (size_t i = 1; i < k; ++i)
            spriteRenderData[i] = spriteRenderData[0];
}

void UVModule::UpdateSpriteRenderData(Renderer& renderer, bool jobPending)
{
    if (!m_Enabled || mode != kUVModeSprites)
    {
        RemoveMainTexOverride(renderer);
        return;
    }
    // What the records depend on: the list and what each entry resolves to now.
    uint64_t hash = 14695981039346656037ull;
    bool anySprite = false;
    ParticleSpriteInfo info;
    for (const SpriteData& entry : sprites)
    {
        const int32_t id = entry.sprite.GetInstanceID();
        const bool found = LookUpSprite(id, info);
        anySprite = anySprite || found;
        hash = HashBytes(hash, &id, sizeof(id));
        if (found)
            hash = HashBytes(hash, &info, sizeof(info));
    }
    // Records an earlier camera's geometry job may still read are left as they are until the next draw.
    ParticleSpriteInfo first;
    if (!jobPending && (!m_SpriteRecordsBuilt || hash != m_SpriteSourceHash))
    {
        BuildSpriteRecords(first);
        m_SpriteSourceHash = hash;
        m_SpriteRecordsBuilt = true;
    }
    else
    {
        for (const SpriteData& entry : sprites)
            if (LookUpSprite(entry.sprite.GetInstanceID(), first))
                break;
    }
    if (!anySprite)
    {
        RemoveMainTexOverride(renderer);
        return;
    }
    ShaderPropertySheet& properties = renderer.GetWritableCustomProperties();
    if (!mainTexOverridden)
    {
        const int32_t index = properties.Find(MainTexName(), kShaderPropTexture);
        m_HadMainTex = index >= 0;
        if (m_HadMainTex)
            std::memcpy(m_SavedMainTex, properties.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(properties.GetDescriptor(index)))),
                        sizeof(m_SavedMainTex));
    }
    properties.SetTextureId(MainTexName(), first.textureInstanceId != 0 ? first.textureGraphicsId : 0, 2, 0);
    properties.ComputeHash();
    mainTexOverridden = true;
}

void UVModule::RemoveMainTexOverride(Renderer& renderer)
{
    if (!mainTexOverridden)
        return;
    mainTexOverridden = false;
    ShaderPropertySheet& properties = renderer.GetWritableCustomProperties();
    if (m_HadMainTex)
    {
        TexturePropertyEntry saved;
        std::memcpy(&saved, m_SavedMainTex, sizeof(saved));
        properties.SetTextureEntry(MainTexName(), &saved);
        properties.ComputeHash();
        m_HadMainTex = false;
        return;
    }
    // Only the override goes: whatever else a script set on the renderer stays.
    ShaderPropertySheet rest(properties.GetMemoryLabel());
    CopyAllPropertiesBut(properties, MainTexName(), rest);
    renderer.ClearPropertyBlock();
    if (rest.GetPropertyCount() == 0)
        return;
    rest.ComputeHash();
    renderer.SetPropertyBlock(rest);
}
