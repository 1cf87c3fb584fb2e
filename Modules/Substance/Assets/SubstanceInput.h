#pragma once
// One input of a procedural material's graph: identity, the current value, the engine's type,
// index and UIDs, the range and the outputs it changes, with its stored form.
#include <atomic>
#include <cstdint>
#include <set>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/PPtr.h"

class Texture2D;

// Bits of SubstanceInput::flags.
enum : uint32_t
{
    kInputNeverHint = 0x1,
    kInputAltered = 0x2,
    kInputCached = 0x4,
    kInputDirty = 0x8,
    kInputClamped = 0x10,
};

// The string value converted for the engine: code points, counted (request copies share it).
class SubstanceTextBuffer
{
public:
    static SubstanceTextBuffer* Create();
    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    dynamic_array<uint32_t>& CodePoints() { return m_CodePoints; }

    // Made by Create, destroyed by the last Release only.
    SubstanceTextBuffer() : m_CodePoints(kMemSubstance) {}
    ~SubstanceTextBuffer() = default;

private:
    std::atomic<int32_t> m_ReferenceCount{1};
    dynamic_array<uint32_t> m_CodePoints;
};

struct SubstanceValue
{
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;
    core::string stringvalue;

    DECLARE_SERIALIZE(SubstanceValue)
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    core::string text;

    DECLARE_SERIALIZE_NO_PPTR(SubstanceEnumItem)
};

struct SubstanceInput
{
    SubstanceInput() = default;
    SubstanceInput(const SubstanceInput& other);
    SubstanceInput& operator=(const SubstanceInput& other);
    ~SubstanceInput();

    core::string name;
    core::string label;
    core::string group;
    core::string visibleIf;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedIdentifier = 0;
    SubstanceTextBuffer* textBuffer = nullptr;
    dynamic_array<core::string> componentLabels{kMemSubstance};
    float minimum = -3.4028235e38f;
    float maximum = 3.4028235e38f;
    float step = 0.0f;
    dynamic_array<SubstanceEnumItem> enumValues{kMemSubstance};
    uint32_t flags = kInputDirty;
    std::set<uint32_t, std::less<uint32_t>, stl_allocator<uint32_t, kMemSubstance>> alteredTexturesUID;

    // Components of the internal type: 0-3 float 1-4, 4 integer, 8-10 integer 2-4; none otherwise.
    static int32_t ComponentCount(int32_t internalType);

    DECLARE_SERIALIZE(SubstanceInput)
};
