#pragma once
// The counted package record of a package asset: the package bytes the linker is given, a store
// of linked data by material prototype name (so run-time copies of a material reuse what the
// first copy linked), and the linking pass's bookkeeping.
//
// Threads: the count changes atomically (material data blocks and their request copies drop
// references on the main thread and on the generation worker). The store, the pushed flag and
// the name set belong to the linking pass on the worker; the bytes are written only by the
// asset's read, before any material takes the record.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

// Byte-by-byte as unsigned characters; on a common prefix the shorter text sorts first.
struct SubstanceNameLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

// Test hook: the store refuses every copy, as when memory runs out.
extern bool g_RefuseLinkedDataSaves;

class SubstancePackageData
{
public:
    // Made with one reference (the archive's), on the heap under the substance label.
    static SubstancePackageData* Create();

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the record and frees it under its own label.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    // A copy of the linked data under the name: false (with a warning) when the name is present
    // or the copy cannot be allocated.
    bool SaveLinkedData(const core::string& prototypeName, const void* linkedData, uint32_t size);
    bool HasLinkedData(const core::string& prototypeName) const;
    const void* FindLinkedData(const core::string& prototypeName) const;

    dynamic_array<uint8_t>& GetPackageBytes() { return m_PackageData; }
    const uint8_t* GetPackageData() const { return m_PackageData.data(); }
    uint32_t GetPackageSize() const { return uint32_t(m_PackageData.size()); }

    bool m_Pushed = false;
    std::set<core::string, SubstanceNameLess, stl_allocator<core::string, kMemSubstance>> m_NamesLinkedInPass;

    // Made by Create, destroyed by the last Release only.
    SubstancePackageData();
    ~SubstancePackageData();

private:

    MemLabelIdentifier m_MemoryLabel;
    std::atomic<int32_t> m_ReferenceCount{1};
    std::map<core::string, void*, SubstanceNameLess, stl_allocator<std::pair<const core::string, void*>, kMemSubstance>> m_LinkedDataByName;
    dynamic_array<uint8_t> m_PackageData;
};
