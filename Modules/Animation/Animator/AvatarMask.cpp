/*
 * Stores which body parts and transform paths an animation may drive, and turns them into the
 * masks used at evaluation. The setters check their index, return early when the value is
 * unchanged, and otherwise write it and call Notify, which messages the objects registered in
 * m_Users. GetHumanPoseMask combines the table rows of the active parts, and GetSkeletonMask turns
 * each path into a CRC-32 with its weight. The body-part code indexes m_Mask without a size test,
 * so the constructor, Reset and loading all leave it with kBodyPartCount entries.
 */
#include "Modules/Animation/Animator/AvatarMask.h"
#include <cstring>
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformPath.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The human pose bits of each body part: one word triple per part, in BodyPart order.
const uint32_t kBodyPartBits[kBodyPartCount][3] = {
    {0x00000001u, 0x00000000u, 0x00},  // Root
    {0x000003FEu, 0xC0000000u, 0x01},  // Body: muscles 0-8, translation freedoms 0-2
    {0x003FFC00u, 0x00000000u, 0x02},  // Head
    {0x3FC00000u, 0x00000000u, 0x04},  // LeftLeg
    {0xC0000000u, 0x0000003Fu, 0x08},  // RightLeg
    {0x00000000u, 0x00007FC0u, 0x10},  // LeftArm
    {0x00000000u, 0x00FF8000u, 0x20},  // RightArm
    {0x00000000u, 0x10000000u, 0x00},  // LeftFingers
    {0x00000000u, 0x20000000u, 0x00},  // RightFingers
    {0x00000000u, 0x01000000u, 0x00},  // LeftFootIK
    {0x00000000u, 0x02000000u, 0x00},  // RightFootIK
    {0x00000000u, 0x04000000u, 0x00},  // LeftHandIK
    {0x00000000u, 0x08000000u, 0x00},  // RightHandIK
};

void LogInvalidBodyPart()
{
    ErrorString("Invalid BodyPart Index");
}

void LogInvalidTransform()
{
    ErrorString("Invalid Transform Index");
}

// A recursive removal takes the path itself and the paths below it; the root's empty path is
// above every path.
bool IsPathOrBelow(const core::string& candidate, const core::string& path)
{
    if (path.empty())
        return true;
    // The size test comes first so that memcmp does not read past the end of a shorter candidate.
    if (candidate.size() < path.size() || memcmp(candidate.data(), path.data(), path.size()) != 0)
        return false;
    // A shared prefix is not enough: for the path "Arm", "Arm/Hand" is below it but "Armor" is
    // not, because the next character has to be '/'.
    return candidate.size() == path.size() || candidate[path.size()] == '/';
}
}

HumanPoseMask HumanPoseMaskFromBodyParts(const uint32_t* parts, size_t count)
{
    // Entries beyond the known parts are ignored and absent ones count as inactive. Head and
    // LeftLeg together contribute 0x003FFC00 | 0x3FC00000 = 0x3FFFFC00 to word 0 and 0x02 | 0x04 =
    // 0x06 to word 2.
    HumanPoseMask mask;
    for (size_t part = 0; part < count && part < size_t(kBodyPartCount); ++part)
        if (parts[part] != 0)
            for (int word = 0; word < 3; ++word)
                mask.m_Words[word] |= kBodyPartBits[part][word];
    return mask;
}

template<class TransferFunction>
void TransformMaskElement::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Path);
    TRANSFER(m_Weight);
}

AvatarMask::AvatarMask(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Elements(label), m_Mask(label), m_Users(*this, kMemDynamicArray)
{
    // A new mask lets every body part through until some are switched off.
    m_Mask.resize_initialized(kBodyPartCount, 1u);
}

void AvatarMask::MainThreadCleanup()
{
    m_Users.Clear();
    Super::MainThreadCleanup();
}

void AvatarMask::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Sent after the base class has finished, so users react to the loaded values and not to the
    // earlier ones.
    Notify();
}

void AvatarMask::Reset()
{
    Super::Reset();
    // Clearing first matters: resizing fills only the entries it adds, so without it a part that
    // was switched off would stay off.
    m_Mask.clear();
    m_Mask.resize_initialized(size_t(kBodyPartCount), 1u);
    m_Elements.clear_dealloc();
}

void AvatarMask::Notify()
{
    m_Users.SendMessage(kOnDidModifyMotion);
}

bool AvatarMask::GetHumanoidBodyPartActive(int32_t index) const
{
    if (index < 0 || index >= kBodyPartCount)
    {
        LogInvalidBodyPart();
        return false;
    }
    return m_Mask[size_t(index)] != 0;
}

// Stores exactly 0 or 1, although the getter takes any non-zero entry as active. A loaded 2
// therefore already reads as active, yet setting it active rewrites it to 1 and notifies.
void AvatarMask::SetHumanoidBodyPartActive(int32_t index, bool active)
{
    if (index < 0 || index >= kBodyPartCount)
    {
        LogInvalidBodyPart();
        return;
    }
    const uint32_t value = active ? 1u : 0u;
    if (m_Mask[size_t(index)] == value)
        return;
    m_Mask[size_t(index)] = value;
    Notify();
}

bool AvatarMask::HasFeetIK() const
{
    // Both feet must be active; one alone gives false.
    return m_Mask[kBodyPartLeftFootIK] != 0 && m_Mask[kBodyPartRightFootIK] != 0;
}

// Logs an error on failure, so callers only have to return their neutral value.
bool AvatarMask::IsValidTransformIndex(int32_t index) const
{
    if (index >= 0 && size_t(index) < m_Elements.size())
        return true;
    LogInvalidTransform();
    return false;
}

void AvatarMask::SetTransformCount(int32_t count)
{
    // A negative count empties the list, whereas one above the limit is refused and leaves the
    // list as it was.
    if (count < 0)
        count = 0;
    if (count > kMaxTransformCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "AvatarMask '%s': %d transforms is more than the %d a mask can hold.", GetName(), count,
            kMaxTransformCount);
        return;
    }
    if (size_t(count) == m_Elements.size())
        return;
    // Shrinking drops entries from the end. Growing adds entries with an empty path and weight 0,
    // so each names the root and masks it out until a path and weight are set.
    m_Elements.resize_initialized(size_t(count));
    Notify();
}

core::string AvatarMask::GetTransformPath(int32_t index) const
{
    if (!IsValidTransformIndex(index))
        return core::string();
    return m_Elements[size_t(index)].m_Path;
}

void AvatarMask::SetTransformPath(int32_t index, const core::string& path)
{
    // The index test has to stay on the left, since it guards the element access on the right.
    if (!IsValidTransformIndex(index) || m_Elements[size_t(index)].m_Path == path)
        return;
    m_Elements[size_t(index)].m_Path = path;
    Notify();
}

float AvatarMask::GetTransformWeight(int32_t index) const
{
    return IsValidTransformIndex(index) ? m_Elements[size_t(index)].m_Weight : 0.0f;
}

void AvatarMask::SetTransformWeight(int32_t index, float weight)
{
    if (!IsValidTransformIndex(index))
        return;
    float& stored = m_Elements[size_t(index)].m_Weight;
    // A NaN on either side counts as a change.
    if (stored == weight)
        return;
    stored = weight;
    Notify();
}

// An empty parentPath means the path must be built by walking up from the transform. Otherwise one
// name is appended to the parent's path, which spares each descendant its own walk.
void AvatarMask::AddTransformPathStep(Transform& transform, bool recursive, const core::string& parentPath)
{
    core::string path(kMemString);
    // The root's own path is empty too, so its direct children also take this branch, with the
    // right result: the root gives "", its child "Hips", and the next level is appended as
    // "Hips/Spine".
    if (parentPath.empty())
        path = BuildTransformPath(transform, &transform.GetRoot());
    else
    {
        path = parentPath;
        AppendTransformPathComponent(path, transform.GetName());
    }
    // Existing entries are not searched, so adding the same transform twice leaves two entries
    // with its path.
    m_Elements.push_back(TransformMaskElement{path, 1.0f});
    if (!recursive)
        return;
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        AddTransformPathStep(transform.GetChild(i), true, path);
}

void AvatarMask::AddTransformPath(Transform& transform, bool recursive)
{
    AddTransformPathStep(transform, recursive, core::string());
    // Sent once after the whole subtree is in, not once per entry.
    Notify();
}

void AvatarMask::RemoveTransformPath(Transform& transform, bool recursive)
{
    const core::string path = BuildTransformPath(transform, &transform.GetRoot());
    // Compacts in place and keeps the order. If entries 1 and 2 of five match, entry 3 moves to
    // slot 1 and entry 4 to slot 2, and kept ends at 3.
    size_t kept = 0;
    for (size_t i = 0; i < m_Elements.size(); ++i)
    {
        const core::string& candidate = m_Elements[i].m_Path;
        const bool matches = recursive ? IsPathOrBelow(candidate, path) : candidate == path;
        if (!matches)
        {
            // Until the first match both indices are equal, and the test avoids moving an element
            // onto itself.
            if (kept != i)
                m_Elements[kept] = std::move(m_Elements[i]);
            ++kept;
        }
    }
    m_Elements.resize_initialized(kept);
    // Users are told even when no entry matched.
    Notify();
}

HumanPoseMask AvatarMask::GetHumanPoseMask() const
{
    return HumanPoseMaskFromBodyParts(m_Mask.data(), m_Mask.size());
}

SkeletonMask* AvatarMask::GetSkeletonMask(AnimationAllocator& allocator) const
{
    if (m_Elements.empty())
        return nullptr;
    // The hashed list is temporary and ends with this call; the mask itself is created with the
    // caller's allocator.
    dynamic_array<SkeletonMaskElement> elements(kMemTempAlloc);
    elements.reserve(m_Elements.size());
    for (const TransformMaskElement& element : m_Elements)
        elements.push_back(SkeletonMaskElement{ComputeCRC32(element.m_Path.c_str(), element.m_Path.size()), element.m_Weight});
    return CreateSkeletonMask(uint32_t(elements.size()), elements.data(), allocator);
}

void AvatarMask::InitializeClass()
{
    // Lets data stored under the plain names load into the m_ fields.
    RegisterAllowNameConversion("AvatarMask", "elements", "m_Elements");
    RegisterAllowNameConversion("TransformMaskElement", "path", "m_Path");
    RegisterAllowNameConversion("TransformMaskElement", "weight", "m_Weight");
}

template<class TransferFunction>
void AvatarMask::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_Mask, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Elements, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        // Every body-part operation addresses entries 0 to 12.
        if (m_Mask.size() != size_t(kBodyPartCount))
        {
            // Logged before the resize, because the message reports the stored size. With 10
            // stored parts three active ones are added; with 15 the last two are dropped.
            LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "AvatarMask '%s' stores %zu body parts instead of %d: it keeps the first ones, and any missing ones are active.", GetName(),
                m_Mask.size(), int(kBodyPartCount));
            m_Mask.resize_initialized(size_t(kBodyPartCount), 1u);
        }
    }
}

IMPLEMENT_OBJECT_CLASS(AvatarMask, {.persistentTypeID = 319, .callbacks = {.initialize = &AvatarMask::InitializeClass}})
IMPLEMENT_TRANSFERS(AvatarMask)
