/*
 * Turns a field name into the number of references that come before it, then replaces the
 * reference with that number while the object's own transfer visits them. The name is looked up in
 * a type tree generated for the object, and the replacement is done by a remap functor that counts
 * its calls. Both passes must visit the references in the same order, or the wrong field would be
 * changed.
 */
#include "tools/data-folder-builder/ReferenceFields.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Transfer/TypeTree.h"

namespace databuilder
{
namespace
{
// The type tree and the reference pass must see the same fields.
const TransferInstructionFlags kReferenceFieldFlags = kNoTransferInstructionFlags;

// Compares only the prefix, so a reference to any class matches.
bool IsReferenceNode(TypeTreeIterator node)
{
    return strncmp(node.GetType(), "PPtr<", 5) == 0;
}

// Tests the ancestors, not the node itself, up to the root.
bool LiesInList(TypeTreeIterator node)
{
    for (TypeTreeIterator parent = node.Parent(); parent; parent = parent.Parent())
        if (parent.GetNode().m_IsArray != 0)
            return true;
    return false;
}

// Keeps the two failures apart so that SetReferenceField can log which one it met;
// HasReferenceField treats both as false.
enum class FieldLookup
{
    kFound,
    kNoSuchField,
    kAfterList,
};

// Where the named field comes among the references the object's transfer visits: the type tree
// lists fields in the order the transfer visits them, once per field (a list's element once).
FieldLookup FindReferencePosition(Object& object, const char* field, size_t& position)
{
    TypeTree tree;
    GenerateObjectTypeTree(object, tree, kReferenceFieldFlags);
    TypeTreeIterator target = tree.Root().FindChild(field);
    if (!target || !IsReferenceNode(target) || LiesInList(target))
        return FieldLookup::kNoSuchField;
    position = 0;
    // Index 0 is the root. With two single references ahead of the target, the position ends at 2.
    for (uint32_t index = 1; index < target.GetIndex(); ++index)
    {
        TypeTreeIterator node(&tree, index);
        if (!IsReferenceNode(node))
            continue;
        // Only lists holding references matter here; a list of numbers adds no visits and is
        // passed over.
        if (LiesInList(node))
            return FieldLookup::kAfterList;
        ++position;
    }
    return FieldLookup::kFound;
}

// Replaces the reference at one position of the transfer's visits.
class ReferenceAtPosition final : public ReferenceRemapFunctor
{
public:
    ReferenceAtPosition(size_t position, InstanceID target) : m_Position(position), m_Target(target) {}
    // Every visit is counted, matching or not, and all other references get their own id back
    // unchanged.
    InstanceID operator()(InstanceID id, TransferMetaFlags) override { return m_Visited++ == m_Position ? m_Target : id; }

private:
    size_t m_Position;
    InstanceID m_Target;
    size_t m_Visited = 0;
};
}

bool HasReferenceField(Object& object, const char* field)
{
    size_t position = 0;
    return FindReferencePosition(object, field, position) == FieldLookup::kFound;
}

bool SetReferenceField(Object& object, const char* field, InstanceID target)
{
    size_t position = 0;
    switch (FindReferencePosition(object, field, position))
    {
        case FieldLookup::kNoSuchField:
            ErrorStringFormat("The data-folder builder finds no reference field '%s' in an object of class '%s'", field,
                object.GetType()->className);
            return false;
        case FieldLookup::kAfterList:
            ErrorStringFormat("The data-folder builder cannot set the reference field '%s' of class '%s': a list of references comes before it",
                field, object.GetType()->className);
            return false;
        case FieldLookup::kFound:
            break;
    }
    // The count starts at zero, so each assignment needs a fresh functor, installed before the
    // transfer runs.
    ReferenceAtPosition assigner(position, target);
    RemapPPtrTransfer transfer(kReferenceFieldFlags, true);
    transfer.SetGenerateIDFunctor(&assigner);
    object.TransferRemapPPtr(transfer);
    return true;
}
}
