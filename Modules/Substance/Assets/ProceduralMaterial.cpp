/*
 * Connects a material's stored references to the data block that generation works from. On load,
 * the package, texture inputs and output textures are resolved into m_Data, alpha sources are
 * matched between the outputs, and the material is queued with the system if its loading behaviour
 * asks for generation. A finished request comes back through AdoptGeneratedData, which passes each
 * output's description on to its texture. Failures on the way set kMaterialBroken in
 * m_Data.m_Flags, and a broken material is not queued at load.
 */
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include <type_traits>
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Modules/Substance/Assets/SubstanceArchive.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/Assets/SubstancePackageData.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/Transfer.h"

// The substance system is created and destroyed by this class's registration callbacks, so code
// here checks GetSubstanceSystem() for null before using it.
IMPLEMENT_OBJECT_CLASS(ProceduralMaterial, {.persistentTypeID = 185, .callbacks = {.postInitialize = CreateSubstanceSystem, .cleanup = DestroySubstanceSystem}})

namespace
{
constexpr int kOldSizeVersion = 2;

// Gives null both for an id that yields no object and for an object of another type, so callers
// have one failure case to handle.
template<class T> T* Resolve(InstanceID id)
{
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}
} // namespace

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        m_LoadCounter = system->loadCounter;
}

ProceduralMaterial::~ProceduralMaterial() = default;

void ProceduralMaterial::SetSubstancePackage(SubstanceArchive* archive) { m_SubstancePackage = archive; }

void ProceduralMaterial::ResolvePackageAndOutputs()
{
    SubstanceArchive* archive = Resolve<SubstanceArchive>(m_SubstancePackage.GetInstanceID());
    if (archive != nullptr)
        m_Data.SetPackageData(archive->GetPackageData());
    else
    {
        m_SubstancePackage.SetInstanceID(kInstanceIDNone);
        // Only bake-and-discard materials may go on without a package. For the other behaviours
        // the early return leaves the texture inputs and outputs unresolved.
        if (m_Data.m_LoadingBehavior != kLoadingBakeAndDiscard)
        {
            m_Data.m_Flags |= kMaterialBroken;
            return;
        }
    }
    size_t imageIndex = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.internalType != 5)
            continue;
        Object* texture = DereferenceInstanceID(input.value.texture.GetInstanceID());
        if (texture == nullptr)
            input.value.texture.SetInstanceID(kInstanceIDNone);
        // Slots are numbered by counting only the inputs with internalType 5. With types 4, 5, 0,
        // 5, the second input gets slot 0 and the fourth gets slot 1. A missing texture still
        // takes its slot, with id 0, so later inputs keep their numbers.
        if (m_Data.textureInputs.size() < imageIndex + 1)
            m_Data.textureInputs.resize(imageIndex + 1);
        m_Data.textureInputs[imageIndex++].textureId = texture != nullptr ? texture->GetInstanceID() : 0;
    }
    // outputs runs parallel to m_Textures: entry i describes texture i.
    m_Data.outputs.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = Resolve<ProceduralTexture>(m_Textures[i].GetInstanceID());
        if (texture == nullptr)
        {
            // The first missing texture ends the loop. Its output is reset to the defaults, and
            // the textures after it are neither captured nor given this material as owner.
            m_Textures[i].SetInstanceID(kInstanceIDNone);
            ProceduralOutputInfo::Capture(m_Data.outputs[i], nullptr);
            m_Data.m_Flags |= kMaterialBroken;
            return;
        }
        ProceduralOutputInfo::Capture(m_Data.outputs[i], texture);
        texture->SetOwnerMaterialIfMissing(GetInstanceID());
    }
}

// An output whose alpha comes from another output names that output's type; it takes the stable
// id of the first output of that type.
void ProceduralMaterial::ResolveAlphaSources()
{
    for (ProceduralOutputInfo& output : m_Data.outputs)
    {
        // A nonzero stable id in the upper half means the source is already known and is kept.
        if (output.AlphaSource == 0 || output.AlphaSourceStableId() != 0)
            continue;
        for (const ProceduralOutputInfo& source : m_Data.outputs)
        {
            if (source.Type != output.AlphaSource)
                continue;
            // Only the upper 32 bits are replaced. A source with stable id 7 and a present lower
            // half of 3 give 0x0000000700000003. If no output has the wanted type, the value stays
            // as it was.
            output.m_AlphaSourceUID = (output.m_AlphaSourceUID & 0xFFFFFFFFull) | (uint64_t(source.StableId()) << 32);
            break;
        }
    }
}

void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Data.ownerId = GetInstanceID();
    // Resolving comes before the two later steps that depend on it: ResolveAlphaSources reads the
    // captured outputs, and the queueing test reads the broken flag.
    if (m_Textures.empty())
        m_Data.m_Flags |= kMaterialBroken;
    else
        ResolvePackageAndOutputs();
    m_Data.m_Flags |= kMaterialPushAllInputs;
    ResolveAlphaSources();
    SubstanceSystem* system = GetSubstanceSystem();
    const int32_t behaviour = m_Data.m_LoadingBehavior;
    const bool generatesAtLoad = behaviour == kLoadingGenerate || behaviour == kLoadingGenerateCached;
    if (generatesAtLoad && !IsBroken() && system != nullptr)
    {
        // Assigned rather than raised, so an earlier count is replaced instead of added to.
        m_PendingRebuildCount = 1;
        system->QueueSubstance(*this, false);
    }
    if (system != nullptr)
        system->AddAnimatedMaterial(*this);
}

void ProceduralMaterial::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    SubstanceSystem* system = GetSubstanceSystem();
    ReleaseEngineHandle();
    if (system != nullptr && (m_Data.m_Flags & kMaterialAnimated))
        system->RemoveAnimatedMaterial(GetInstanceID());
}

void ProceduralMaterial::ReleaseEngineHandle()
{
    SubstanceSystem* system = GetSubstanceSystem();
    // Unregistering has to come first, because it reads the kit handle through the record, and
    // SetEngineHandle(nullptr) may drop the last reference to that record.
    if (m_Data.engineHandle != nullptr && system != nullptr)
        system->UnregisterHandleMaterial(m_Data.engineHandle->engineHandle, GetInstanceID());
    m_Data.SetEngineHandle(nullptr);
    m_Data.SetPackageData(nullptr);
    m_Data.SetAllInputsDirty(true);
}

void ProceduralMaterial::RetakePackageData()
{
    SubstanceArchive* archive = Resolve<SubstanceArchive>(m_SubstancePackage.GetInstanceID());
    m_Data.SetPackageData(archive != nullptr ? archive->GetPackageData() : nullptr);
}

void ProceduralMaterial::AdoptGeneratedData(const ProceduralMaterialData& request)
{
    // Saved before CopyFrom, which overwrites m_Inputs along with the rest of the block, m_Flags
    // included.
    const dynamic_array<SubstanceInput> kept(m_Data.m_Inputs);
    m_Data.CopyFrom(request);
    // Values are matched by index, over the shorter of the two lists: with 5 kept inputs and 3 in
    // the request, the first 3 are restored. Only the value members listed below are put back; the
    // input's flags come from the request.
    const size_t surviving = kept.size() < m_Data.m_Inputs.size() ? kept.size() : m_Data.m_Inputs.size();
    for (size_t i = 0; i < surviving; ++i)
    {
        SubstanceValue& value = m_Data.m_Inputs[i].value;
        for (int c = 0; c < 4; ++c)
            value.scalar[c] = kept[i].value.scalar[c];
        value.texture = kept[i].value.texture;
        value.stringvalue = kept[i].value.stringvalue;
    }
    for (ProceduralOutputInfo& output : m_Data.outputs)
    {
        // Outputs without a texture id, or whose texture no longer resolves, keep the request's
        // description unchanged.
        if (output.textureInstanceId == 0)
            continue;
        ProceduralTexture* texture = Resolve<ProceduralTexture>(output.textureInstanceId);
        if (texture == nullptr)
            continue;
        texture->ApplyOutputInfo(output);
        // Worked out from the live texture, not taken from the request: it must have data and a
        // nonzero width.
        output.hasImage = texture->HasData() && texture->GetTextureParameters().width != 0;
    }
}

Material* ProceduralMaterial::CreateInstanceCopy(Material& source)
{
    ProceduralMaterial* copy = NewObject<ProceduralMaterial>();
    CopyObjectData(source, *copy);
    ProceduralMaterialData& data = copy->m_Data;
    // Done after CopyObjectData so that the source's flags are the starting point. Source flags of
    // 0x24 become 0x8C: 0x80 and 0x8 are added, 0x20 is removed and 0x4 stays.
    data.m_Flags = (data.m_Flags | kMaterialInstanceCopy | kMaterialCloneTexturesAtRebuild) & ~kMaterialFixedSizeAndSeed;
    return copy;
}

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
    bool sizeRead = false;
    if constexpr (kSafeRead)
    {
        // Data up to this version holds one size that serves as both width and height. sizeRead is
        // set even when the property is absent, so both members then keep their present values and
        // the newer fields are not looked for.
        if (transfer.IsVersionSmallerOrEqual(kOldSizeVersion))
        {
            int32_t maximumSize = m_Width;
            transfer.Transfer(maximumSize, "m_MaximumSize");
            if (transfer.DidReadLastProperty())
                m_Width = m_Height = maximumSize;
            sizeRead = true;
        }
        // Data older than the mip-map switch had mip maps on.
        m_GenerateMipmaps = true;
    }
    if (!sizeRead)
    {
        TRANSFER(m_Width);
        TRANSFER(m_Height);
    }
    TRANSFER_WITH_FLAGS(m_GenerateMipmaps, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Textures, kAlignBytesFlag);
    transfer.Transfer(m_Data.m_Flags, "m_Flags");
    if constexpr (TransferFunction::kIsReading)
    {
        // The obsolete generate-at-load bit is the default behaviour of data stored without one.
        m_Data.m_LoadingBehavior = (m_Data.m_Flags & kMaterialObsoleteGenerateAtLoad) ? kLoadingGenerate : kLoadingNothing;
        // Cleared once translated, so the bit is not stored again: flags 0x5 become 0x4 with
        // kLoadingGenerate. The behaviour set here is a fallback that must precede the
        // m_LoadingBehavior transfer, which replaces it when the data has that field.
        m_Data.m_Flags &= ~kMaterialObsoleteGenerateAtLoad;
    }
    // Applies to reads and writes alike, so a loaded material does not start with this bit set.
    m_Data.m_Flags &= ~kMaterialCacheOutOfDate;
    transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
    TRANSFER(m_SubstancePackage);
    transfer.Transfer(m_Data.m_Inputs, "m_Inputs", kAlignBytesFlag);
    transfer.Transfer(m_Data.m_PrototypeName, "m_PrototypeName");
    // An empty prototype name falls back to the object's own name, so the member is filled after a
    // transfer whenever the object has a name.
    if (m_Data.m_PrototypeName.empty())
        m_Data.m_PrototypeName = GetName();
    TRANSFER(m_AnimationUpdateRate);
    transfer.Transfer(m_Data.m_Hash, "m_Hash");
}

IMPLEMENT_TRANSFERS(ProceduralMaterial)
