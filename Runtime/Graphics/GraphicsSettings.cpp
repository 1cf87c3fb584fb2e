// The graphics settings manager: built-in shader settings, custom shader materials, the render
// pipeline asset, preloaded shader warm-up, tiers, shader define sets, the light flags and the
// stored form (version 12).
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/ShaderRuntime/ShaderWarmup.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <concepts>
#include <new>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Transfer/Transfer.h"

// Stores the reference as a bare instance ID under the type name given as the template argument,
// so neither reading nor writing needs the definition of the referenced class.
template<const char* TypeName>
struct SerializeTraits<ForeignObjectReference<TypeName>>
{
    static const char* GetTypeString(const ForeignObjectReference<TypeName>*) { return TypeName; }
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(ForeignObjectReference<TypeName>& data, TransferFunction& transfer)
    {
        // The transfer works on a copy. The member takes the result only when the transfer says it
        // assigns references, so one that merely visits them leaves the settings unchanged.
        InstanceID id = data.id;
        transfer.TransferPPtrInstanceID(id);
        if (transfer.AssignsReferences())
            data.id = id;
    }
};

namespace
{
// The managed render pipeline's clean-up and the lights live above this library, in the camera
// library: the slots start empty and the start-up check names them when their wiring is missing.
GraphicsSettingsHooks s_GraphicsSettingsHooks = {};
const HookSlotName kGraphicsSettingsHooksSlots[] = {
    HOOK_SLOT(GraphicsSettingsHooks, cleanupRenderPipeline),
    HOOK_SLOT(GraphicsSettingsHooks, refreshAllLights),
};
RegisterHookTable s_GraphicsSettingsHooksRegistration("GraphicsSettingsHooks", s_GraphicsSettingsHooks, kGraphicsSettingsHooksSlots);
const uint32_t kCustomShaderMaterialHideFlags = 61;
// The render pipeline's default material of the 2D kind.
const int32_t kSpriteDefaultMaterialIndex = 7;



// The stored form of one built-in shader setting: mode first, then the shader.
struct StoredBuiltinShaderSettings
{
    // A reference, not a copy: a read through this short-lived wrapper lands directly in the
    // settings object it was built from.
    BuiltinShaderSettings& s;
    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(s.m_Mode, "m_Mode");
        transfer.Transfer(s.m_Shader, "m_Shader");
    }
};

// Wraps one tier by reference to give it a stored form. The three integers come first, then the
// four flags back to back; alignment is requested once, on the last flag, so a flag added after it
// would have to take over the align flag.
struct StoredTierSettings
{
    TierGraphicsSettings& t;
    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t.renderingPath, "renderingPath");
        transfer.Transfer(t.hdrMode, "hdrMode");
        transfer.Transfer(t.realtimeGICPUUsage, "realtimeGICPUUsage");
        transfer.Transfer(t.useCascadedShadowMaps, "useCascadedShadowMaps");
        transfer.Transfer(t.prefer32BitShadowMaps, "prefer32BitShadowMaps");
        transfer.Transfer(t.enableLPPV, "enableLPPV");
        transfer.Transfer(t.useHDR, "useHDR", kAlignBytesFlag);
    }
};
}

// One define word stored as a "fixed_bitset": an "Array" of words. Only a single stored word is
// taken; other counts keep the word, and surplus stored words are skipped one by one (never
// allocated for, and never more than the bytes that are left).
struct StoredDefineWord
{
    uint32_t word = 0;
};

// Picks one of three ways at compile time by what the transfer type offers: an array scope that
// can be opened and closed, a count check for reading word by word, or neither, in which case a
// temporary array carries the word.
template<>
struct SerializeTraits<StoredDefineWord>
{
    static const char* GetTypeString(const StoredDefineWord*) { return "fixed_bitset"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredDefineWord& data, TransferFunction& transfer)
    {
        if constexpr (requires(int32_t& n) { { transfer.BeginArrayTransfer("Array", "Array", n) } -> std::same_as<bool>; })
        {
            int32_t count = 0;
            if (!transfer.BeginArrayTransfer("Array", "Array", count))
                return;
            // With any other count nothing is read here and the word keeps the value it came in
            // with. The scope is still closed below, because BeginArrayTransfer succeeded.
            if (count == 1)
                transfer.Transfer(data.word, "data");
            transfer.EndArrayTransfer();
        }
        else if constexpr (requires(int64_t n) { transfer.ValidateCount(n, 4); })
        {
            int32_t count = 0;
            transfer.TransferBasicData(count);
            // A rejected count ends the read before the loop, with the word unchanged.
            if (!transfer.ValidateCount(count, sizeof(uint32_t)))
                return;
            // Every stored word has to be consumed, wanted or not, or the fields after the bitset
            // would be read from the wrong position. A count of 3 reads three words and keeps
            // none; a count of 1 reads one and keeps it.
            for (int32_t i = 0; i < count; ++i)
            {
                uint32_t stored = 0;
                transfer.TransferBasicData(stored);
                if (count == 1)
                    data.word = stored;
            }
        }
        else
        {
            // The word travels as a one-element array, which gives it the same count-and-data form
            // the other two branches read. On reading, the array may come back with another size,
            // so the size is checked before the word is taken back.
            dynamic_array<uint32_t> words(kMemTempAlloc);
            words.push_back(data.word);
            transfer.TransferSTLStyleArray(words);
            if constexpr (TransferFunction::kIsReading)
            {
                if (words.size() == 1)
                    data.word = words[0];
            }
        }
    }
};

template<>
struct SerializeTraits<PlatformShaderDefines>
{
    static const char* GetTypeString(const PlatformShaderDefines*) { return "PlatformShaderDefines"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    // The size of a set with one word in each bitset: 4 bytes for the platform, then three times a
    // 4-byte count and a 4-byte word, 4 + 3 * 8 = 28.
    static constexpr uint64_t kMinStoredSize = 28;
    template<class TransferFunction>
    static void Transfer(PlatformShaderDefines& data, TransferFunction& transfer)
    {
        static const char* const kTierNames[3] = {"defines_Tier1", "defines_Tier2", "defines_Tier3"};
        transfer.Transfer(data.shaderPlatform, "shaderPlatform");
        for (int tier = 0; tier < 3; ++tier)
        {
            // The wrapper starts from the current value, so when the stored word is not taken, the
            // assignment after the transfer puts the same value back. Each tier is aligned
            // separately.
            StoredDefineWord word{data.defines[tier]};
            transfer.Transfer(word, kTierNames[tier], kAlignBytesFlag);
            if constexpr (TransferFunction::kIsReading)
                data.defines[tier] = word.word;
        }
        transfer.Align();
    }
};

// The define list as the readers see it: elements the stored count adds start zero-filled, so a
// bitset whose stored word is not taken reads as no defines.
struct ZeroFilledDefineList
{
    // The typedefs and members below mirror a container's interface, so that TransferSTLStyleArray
    // can work on this view while the elements stay in the wrapped list.
    typedef PlatformShaderDefines value_type;
    typedef PlatformShaderDefines* iterator;
    typedef const PlatformShaderDefines* const_iterator;
    dynamic_array<PlatformShaderDefines>& list;

    size_t size() const { return list.size(); }
    bool empty() const { return list.empty(); }
    PlatformShaderDefines* data() { return list.data(); }
    const PlatformShaderDefines* data() const { return list.data(); }
    PlatformShaderDefines* begin() { return list.data(); }
    PlatformShaderDefines* end() { return list.data() + list.size(); }
    const PlatformShaderDefines* begin() const { return list.data(); }
    const PlatformShaderDefines* end() const { return list.data() + list.size(); }
    PlatformShaderDefines& operator[](size_t i) { return list[i]; }
    void clear() { list.clear(); }
    void resize(size_t count)
    {
        // The old size must be taken before the resize, since it marks where the uninitialized
        // elements begin. Growing from 2 to 5 resets elements 2, 3 and 4; shrinking resets
        // nothing, and elements that were already there keep their values.
        const size_t old = list.size();
        list.resize_uninitialized(count);
        for (size_t i = old; i < list.size(); ++i)
            list[i] = PlatformShaderDefines();
    }
};

template<>
struct SerializeTraits<ZeroFilledDefineList>
{
    static const char* GetTypeString(const ZeroFilledDefineList*) { return "vector"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(ZeroFilledDefineList& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferFlags); }
};

IMPLEMENT_OBJECT_CLASS(GraphicsSettings, {.persistentTypeID = 30})

GraphicsSettingsHooks& GetGraphicsSettingsHooks() { return s_GraphicsSettingsHooks; }

void WarmUpSettingsShaders()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->WarmUpPreloadedShaders();
}

void SelectSettingsShaderDefines(int32_t renderer)
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->SelectPlatformShaderDefinesForRenderer(renderer);
}

void GetTransparencySortDefaults(int32_t& mode, Vector3f& axis)
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        mode = settings->GetTransparencySortMode();
        axis = settings->GetTransparencySortAxis();
    }
}

int32_t GetActiveTierRenderingPath()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetActiveTierSettings().renderingPath : 1;
}

GraphicsSettings& GetGraphicsSettings()
{
    return ManagerOrDefaults(GetGraphicsSettingsPtr(), "The graphics settings were asked for before they were loaded; their defaults are used.", kMemRenderer);
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    Object* manager = GetManagerFromContext(kGraphicsSettingsSlot);
    // The class is checked before the cast, so an empty slot and a slot holding an object of
    // another class both answer null.
    return manager != nullptr && manager->Is<GraphicsSettings>() ? static_cast<GraphicsSettings*>(manager) : nullptr;
}

namespace
{
// Does nothing while the hook is unset, so the flags can be changed or loaded before the lights'
// side is wired; they are stored either way.
void RefreshAllLights()
{
    if (s_GraphicsSettingsHooks.refreshAllLights != nullptr)
        s_GraphicsSettingsHooks.refreshAllLights();
}
}

// Works from the shader reference alone and does not look at m_Mode, so a caller that cares
// whether the effect is enabled has to check that itself.
void BuiltinShaderSettings::ValidateCustomShader(Material*& material, int32_t requiredPassCount) const
{
    // An unset reference and, below, one that does not resolve to a shader are both passed over
    // without an error, and the material stays as it is.
    if (m_Shader.IsNull())
        return;
    Shader* shader = m_Shader.Get();
    if (shader == nullptr)
        return;
    const ParsedShader* parsed = shader->GetParsedForm();
    // A shader without a parsed form gets index -1, which fails the range check below and is
    // reported just like a shader with too few passes.
    const int32_t active = parsed != nullptr ? parsed->GetActiveSubShaderIndex() : -1;
    const bool hasSubShader = parsed != nullptr && active >= 0 && active < parsed->GetSubShaderCount();
    if (!hasSubShader || parsed->GetSubShader(active).GetPassCount() < requiredPassCount)
    {
        ErrorStringObjectFormat(shader->GetInstanceID(), "This custom render path shader needs to have at least %i passes.", requiredPassCount);
        return;
    }
    // Reached only after the pass count was accepted, so a material already in the slot keeps its
    // previous shader when the new one is rejected. SetShader is skipped when the material already
    // uses this shader.
    if (material == nullptr)
        material = Material::CreateMaterial(shader, kCustomShaderMaterialHideFlags);
    else if (material->GetShader() != shader)
        material->SetShader(shader);
}

GraphicsSettings::GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_AlwaysIncludedShaders(kMemRenderer), m_PreloadedShaders(kMemRenderer), m_ShaderDefinesPerShaderCompiler(kMemDynamicArray),
      m_TransparencySortAxis(0.0f, 0.0f, 1.0f)
{
}

GraphicsSettings::~GraphicsSettings() = default;

// Resets only part of the state. The built-in shader references, the always included shaders, the
// sprite material, the pipeline asset and the define sets keep their values. The light flags are
// written directly rather than through their setters, so no light refresh runs.
void GraphicsSettings::SmartReset()
{
    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        GetBuiltinShaderSettings(kind).m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t kind)
{
    // The kind numbers follow neither the member order nor the stored order, so the mapping is
    // spelled out. Kind 0 has no case of its own: it shares the default with out-of-range values
    // such as -1 or 8.
    switch (kind)
    {
        case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
        case kBuiltinShaderLegacyDeferred: return m_LegacyDeferred;
        case kBuiltinShaderScreenSpaceShadows: return m_ScreenSpaceShadows;
        case kBuiltinShaderDepthNormals: return m_DepthNormals;
        case kBuiltinShaderMotionVectors: return m_MotionVectors;
        case kBuiltinShaderLightHalo: return m_LightHalo;
        case kBuiltinShaderLensFlare: return m_LensFlare;
        default: return m_Deferred;
    }
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const auto& collection : m_PreloadedShaders)
    {
        // Entries without an object are skipped; the rest are warmed up in list order, by ID,
        // because the collection class is not visible here.
        if (collection.id != kInstanceIDNone)
            WarmUpVariantCollectionByID(collection.id);
    }
}

InstanceID GraphicsSettings::GetSpritesDefaultMaterial() const
{
    // A default sprite material supplied by the render pipeline wins over the stored one, which is
    // only the fallback. The answer can therefore differ from what SetSpritesDefaultMaterialID
    // stored.
    if (const Material* pipelineMaterial = GetRenderPipelineDefaultMaterial(kSpriteDefaultMaterialIndex))
        return pipelineMaterial->GetInstanceID();
    return m_SpritesDefaultMaterial.id;
}

void GraphicsSettings::SetCustomRenderPipeline(InstanceID pipeline)
{
    // The clean-up runs only if the outgoing ID still resolves to an object and the hook is set.
    // The new ID is not compared with the old one, so setting the same live pipeline again also
    // runs it.
    if (m_CustomRenderPipeline.id != kInstanceIDNone && DereferenceInstanceID(m_CustomRenderPipeline.id) != nullptr &&
        s_GraphicsSettingsHooks.cleanupRenderPipeline != nullptr)
        s_GraphicsSettingsHooks.cleanupRenderPipeline();
    // Stored after the clean-up, so during the hook GetCustomRenderPipeline still answers the
    // outgoing pipeline.
    m_CustomRenderPipeline.id = pipeline;
}

void GraphicsSettings::SetLightsUseLinearIntensity(bool value)
{
    // Setting the same value again returns early, which spares a recomputation of every light.
    if (value == m_LightsUseLinearIntensity)
        return;
    // The flag has to be stored before the refresh, so that lights asking for it while they
    // recompute get the new value.
    m_LightsUseLinearIntensity = value;
    RefreshAllLights();
}

void GraphicsSettings::SetLightsUseColorTemperature(bool value)
{
    if (value == m_LightsUseColorTemperature)
        return;
    m_LightsUseColorTemperature = value;
    RefreshAllLights();
}

TierGraphicsSettings& GraphicsSettings::GetActiveTierSettings()
{
    // Scripts set the active tier unchecked.
    return GetTierSettings(GetGraphicsCaps().activeTier);
}

void GraphicsSettings::SelectPlatformShaderDefines()
{
    // Without a real device there is no renderer to choose by, and the current define set stays as
    // it is.
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        SelectPlatformShaderDefinesForRenderer(device->GetRenderer());
}

void GraphicsSettings::SelectPlatformShaderDefinesForRenderer(int32_t renderer)
{
    // With an empty list, or one without an entry for this platform, the earlier selection stays
    // in force; it is not cleared.
    if (m_ShaderDefinesPerShaderCompiler.empty())
        return;
    const int32_t platform = int32_t(GetShaderCompilerPlatform(renderer));
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
    {
        if (defines.shaderPlatform == platform)
        {
            // This is a copy, so later edits to the list do not reach HasShaderDefine until a set
            // is selected again. If a platform appears twice, the first entry wins.
            m_CurrentShaderDefines = defines;
            return;
        }
    }
}

bool GraphicsSettings::HasShaderDefine(int32_t tier, int32_t define) const
{
    // Rejects bad input before it is used: the tier indexes a three-element array, and shifting a
    // 32-bit word by 32 or more, or by a negative amount, is undefined.
    if (tier < 0 || tier > 2 || define < 0 || define > 31)
        return false;
    // The shift binds tighter than the mask. With a word of 10 (binary 1010), define 3 gives 10 >>
    // 3 = 1 and is set, while define 2 gives 10 >> 2 = 2, whose lowest bit is 0, and is not.
    return (m_CurrentShaderDefines.defines[tier] >> define & 1u) != 0;
}

// One body serves reading and writing, so the order of the calls is the stored layout. Moving,
// adding or removing a field changes what a sequential reader finds in existing data.
template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    // The two arrays run in parallel: entry i of one names entry i of the other, in stored order.
    // Depth normals come before motion vectors here although the members are declared the other
    // way round, so neither array may be re-sorted to match the class.
    BuiltinShaderSettings* stored[kBuiltinShaderKindCount] = {&m_Deferred, &m_DeferredReflections, &m_ScreenSpaceShadows, &m_LegacyDeferred,
                                                              &m_DepthNormals, &m_MotionVectors, &m_LightHalo, &m_LensFlare};
    static const char* const kStoredNames[kBuiltinShaderKindCount] = {"m_Deferred", "m_DeferredReflections", "m_ScreenSpaceShadows", "m_LegacyDeferred",
                                                                     "m_DepthNormals", "m_MotionVectors", "m_LightHalo", "m_LensFlare"};
    for (int i = 0; i < kBuiltinShaderKindCount; ++i)
    {
        StoredBuiltinShaderSettings settings{*stored[i]};
        transfer.Transfer(settings, kStoredNames[i]);
    }
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders", kAlignBytesFlag);
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders", kAlignBytesFlag);
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis", 0x200000);
    static const char* const kTierNames[3] = {"m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3"};
    for (int tier = 0; tier < 3; ++tier)
    {
        StoredTierSettings settings{m_TierSettings[tier]};
        transfer.Transfer(settings, kTierNames[tier]);
    }
    // Wraps the member by reference, so the list itself is filled while resizing goes through the
    // zero-filling version.
    ZeroFilledDefineList defineList{m_ShaderDefinesPerShaderCompiler};
    transfer.Transfer(defineList, "m_ShaderDefinesPerShaderCompiler", kAlignBytesFlag);

    // Version 10 and older stored flags that meant something else: they read as off, and no
    // light is refreshed for them.
    const bool oldFlags = transfer.IsVersionSmallerOrEqual(10);
    // The value goes through a local so that a read can be compared with the current flag before
    // anything changes. When writing, the local simply carries the member's value out.
    bool linearIntensity = m_LightsUseLinearIntensity;
    transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
    if constexpr (TransferFunction::kIsReading)
    {
        // Only a real change is stored and announced; loading the value already in force refreshes
        // nothing.
        if (!oldFlags && linearIntensity != m_LightsUseLinearIntensity)
        {
            m_LightsUseLinearIntensity = linearIntensity;
            RefreshAllLights();
        }
    }
    // Handled the same way, but after the first flag is finished. If a load changes both flags,
    // the lights are refreshed twice, the first time with the old colour temperature flag still in
    // place.
    bool colorTemperature = m_LightsUseColorTemperature;
    transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
    if constexpr (TransferFunction::kIsReading)
    {
        if (!oldFlags && colorTemperature != m_LightsUseColorTemperature)
        {
            m_LightsUseColorTemperature = colorTemperature;
            RefreshAllLights();
        }
        // Old data still had both values read above, which keeps the stream position right; only
        // now are they discarded, by forcing both members off whatever they held before the load.
        if (oldFlags)
            m_LightsUseLinearIntensity = m_LightsUseColorTemperature = false;
    }
}
IMPLEMENT_TRANSFERS(GraphicsSettings)
