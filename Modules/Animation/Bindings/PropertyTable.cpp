// The field tables of the property binding cache: one sorted array of (path CRC, offset, kind)
// per class, read from the type tree of a live component.
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include <algorithm>
#include <cstring>
#include "Modules/Animation/Bindings/AnimatedTypeTree.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Transfer/TransferFlags.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// Type trees nest far less deep; deeper nodes are not looked at.
const uint32_t kMaxPathDepth = 64;

// kCurveTargetFloat or kCurveTargetBool for an animatable float or bool node, else 0.
int32_t FloatOrBoolKind(const char* typeName, uint32_t metaFlags)
{
    if (metaFlags & kDontAnimate)
        return kCurveTargetUnbound;
    if (std::strcmp(typeName, "float") == 0)
        return kCurveTargetFloat;
    if (std::strcmp(typeName, "bool") == 0 || (std::strcmp(typeName, "UInt8") == 0 && (metaFlags & kTreatIntegerValueAsBoolean)))
        return kCurveTargetBool;
    return kCurveTargetUnbound;
}

// The engine class a top-level managed field refers to, with the field's managed offset; null for
// fields of other types and for the generic Object and MonoBehaviour classes.
const RTTI* ReferencedEngineClass(ScriptingClassPtr scriptClass, const char* fieldName, int32_t& offset)
{
    ScriptingFieldPtr field = FindScriptingField(scriptClass, fieldName);
    if (field == nullptr)
        return nullptr;
    offset = GetScriptingFieldOffset(field);
    ScriptingClassPtr fieldClass = GetScriptingClassFromType(GetScriptingFieldType(field));
    const RTTI* type = fieldClass != nullptr ? GetEngineTypeForScriptingClass(fieldClass) : nullptr;
    if (type == nullptr || type == Object::GetTypeStatic() || type == MonoBehaviour::GetTypeStatic() || offset == -1)
        return nullptr;
    return type;
}

// Whether the node becomes an entry, and which.
bool RecordNode(TypeTreeIterator node, uint32_t depth, bool script, ScriptingClassPtr scriptClass, PropertyTableEntry& entry)
{
    const uint32_t offset = node.GetFieldOffset();
    const uint32_t metaFlags = node.GetNode().m_MetaFlag;
    const int32_t kind = FloatOrBoolKind(node.GetType(), metaFlags);
    if (!script)
    {
        if (offset == kNoFieldOffset || (offset & kSecondRangeOffsetBit) || kind == kCurveTargetUnbound)
            return false;
        entry.offset = int32_t(offset);
        entry.kind = kind;
        return true;
    }
    // Only the managed fields of a script (unplaced ones included) are its properties.
    if (!(offset & kSecondRangeOffsetBit))
        return false;
    if (kind != kCurveTargetUnbound && offset != kNoFieldOffset)
    {
        entry.offset = int32_t(offset & ~kSecondRangeOffsetBit);
        entry.kind = kind;
        return true;
    }
    if (depth != 1)
        return false;
    int32_t managedOffset = -1;
    entry.referencedType = ReferencedEngineClass(scriptClass, node.GetName(), managedOffset);
    if (entry.referencedType == nullptr)
        return false;
    entry.offset = managedOffset;
    entry.kind = kCurveTargetObjectReference;
    return true;
}
}

PropertyTable* BuildPropertyTable(Component& component, ScriptingObjectPtr managedObject, ScriptingClassPtr scriptClass)
{
    TypeTree tree(kMemTypeTree);
    GenerateAnimatedTypeTree(component, tree);
    const bool script = managedObject != nullptr;
    dynamic_array<PropertyTableEntry> entries(kMemTempAlloc);
    // The running CRC state of the path to each depth; nodes come in pre-order.
    uint32_t states[kMaxPathDepth];
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    for (uint32_t i = 1; i < nodes.size(); ++i)
    {
        const uint32_t depth = nodes[i].m_Depth;
        if (depth == 0 || depth >= kMaxPathDepth)
            continue;
        TypeTreeIterator node(&tree, i);
        const char* name = node.GetName();
        uint32_t state = depth == 1 ? CRC32Begin() : CRC32Update(states[depth - 1], ".", 1);
        state = CRC32Update(state, name, std::strlen(name));
        states[depth] = state;
        PropertyTableEntry entry{CRC32End(state), 0, kCurveTargetUnbound, nullptr};
        if (RecordNode(node, depth, script, scriptClass, entry) && entry.offset < PropertyTableSlot::kOffsetLimit)
            entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const PropertyTableEntry& a, const PropertyTableEntry& b) { return a.attribute < b.attribute; });

    const uint32_t count = uint32_t(entries.size());
    PropertyTable* table = static_cast<PropertyTable*>(TOVAN_MALLOC_ALIGNED(kMemAnimation, PropertyTable::BlockSize(count), PropertyTable::kAlignment));
    table->scriptClass = scriptClass;
    table->type = component.GetType();
    table->count = count;
    table->hashMultiplier = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        table->Attributes()[i] = entries[i].attribute;
        table->Slots()[i] = PropertyTableSlot::Make(entries[i].offset, entries[i].kind);
        table->ReferencedTypes()[i] = entries[i].referencedType;
    }
    PadPropertyTableAttributes(*table);
    HashPropertyTable(*table);
    return table;
}

void PadPropertyTableAttributes(PropertyTable& table)
{
    uint32_t* attributes = table.Attributes();
    const size_t padded = PropertyTable::AttributeBytes(table.count) / sizeof(uint32_t);
    for (size_t i = table.count; i < padded; ++i)
        attributes[i] = attributes[table.count - 1];
}

void HashPropertyTable(PropertyTable& table)
{
    table.hashMultiplier = 0;
    if (!PropertyTable::HasBucketSpace(table.count))
        return;
    // The first of equal CRCs, as the search answers.
    const uint32_t* attributes = table.Attributes();
    uint32_t distinct[PropertyTable::kHashedLimit];
    uint32_t firstIndex[PropertyTable::kHashedLimit];
    uint32_t distinctCount = 0;
    for (uint32_t i = 0; i < table.count; ++i)
        if (i == 0 || attributes[i] != attributes[i - 1])
        {
            distinct[distinctCount] = attributes[i];
            firstIndex[distinctCount++] = i;
        }
    // Sixteen CRCs fall in 32 distinct buckets for about one odd multiplier in a hundred; a fixed
    // sequence keeps the layout the same from run to run.
    const uint32_t kTries = 4096;
    for (uint32_t attempt = 0; attempt < kTries && table.hashMultiplier == 0; ++attempt)
    {
        const uint32_t multiplier = (0x9E3779B1u + attempt * 0x2545F492u) | 1u;
        uint32_t used = 0;
        bool spread = true;
        for (uint32_t i = 0; i < distinctCount && spread; ++i)
        {
            const uint32_t bit = 1u << PropertyTable::Bucket(distinct[i], multiplier);
            spread = (used & bit) == 0;
            used |= bit;
        }
        if (spread)
            table.hashMultiplier = multiplier;
    }
    if (table.hashMultiplier == 0)
        return;
    PropertyTableBucket* buckets = table.Buckets();
    for (uint32_t b = 0; b < PropertyTable::kHashBuckets; ++b)
    {
        // An empty bucket holds a CRC that leads to another bucket: no lookup that reaches this
        // bucket can match it.
        uint32_t stranger = 0;
        while (PropertyTable::Bucket(stranger, table.hashMultiplier) == b)
            ++stranger;
        buckets[b] = PropertyTableBucket{stranger, PropertyTableSlot{0}};
    }
    for (uint32_t i = 0; i < distinctCount; ++i)
        buckets[PropertyTable::Bucket(distinct[i], table.hashMultiplier)] = PropertyTableBucket{distinct[i], table.Slots()[firstIndex[i]]};
}

void DestroyPropertyTable(PropertyTable* table)
{
    TOVAN_FREE(kMemAnimation, table);
}
