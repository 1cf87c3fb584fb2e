/*
 * Stores private copies of linked data by prototype name and ends the record's life with its last
 * reference. An entry is added once and not replaced, so a pointer from FindLinkedData stays valid
 * for as long as the record lives, and the destructor frees the blocks.
 */
#include "Modules/Substance/Assets/SubstancePackageData.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr size_t kRecordAlignment = 16;
constexpr size_t kLinkedDataAlignment = 32;
} // namespace

bool g_RefuseLinkedDataSaves = false;

bool SubstanceNameLess::operator()(const core::string& a, const core::string& b) const
{
    // Only the shared length is compared first: "ab" against "abc" ties on two bytes, then the
    // shorter one wins.
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = memcmp(a.data(), b.data(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
}

SubstancePackageData::SubstancePackageData() : m_MemoryLabel(kMemSubstance), m_PackageData(kMemDynamicArray) {}

SubstancePackageData::~SubstancePackageData()
{
    // The map holds raw pointers, so its own destructor would not free the blocks SaveLinkedData
    // allocated.
    for (auto& entry : m_LinkedDataByName)
        TOVAN_FREE(kMemSubstance, entry.second);
}

SubstancePackageData* SubstancePackageData::Create()
{
    return TOVAN_NEW_ALIGNED(SubstancePackageData, kMemSubstance, kRecordAlignment)();
}

void SubstancePackageData::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is a member of the object being destroyed, so it is copied out before the delete
    // uses it.
    const MemLabelIdentifier label = m_MemoryLabel;
    SubstancePackageData* self = this;
    TOVAN_DELETE(self, label);
}

bool SubstancePackageData::SaveLinkedData(const core::string& prototypeName, const void* linkedData, uint32_t size)
{
    if (m_LinkedDataByName.find(prototypeName) != m_LinkedDataByName.end())
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    void* block = g_RefuseLinkedDataSaves ? nullptr
                                          : AllocateMemory(size, kLinkedDataAlignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    // A size of 0 reads nothing from linkedData, yet the name is still entered and counts as
    // present.
    if (size != 0)
        memcpy(block, linkedData, size);
    m_LinkedDataByName.emplace(prototypeName, block);
    return true;
}

bool SubstancePackageData::HasLinkedData(const core::string& prototypeName) const
{
    return m_LinkedDataByName.find(prototypeName) != m_LinkedDataByName.end();
}

const void* SubstancePackageData::FindLinkedData(const core::string& prototypeName) const
{
    auto found = m_LinkedDataByName.find(prototypeName);
    return found == m_LinkedDataByName.end() ? nullptr : found->second;
}
