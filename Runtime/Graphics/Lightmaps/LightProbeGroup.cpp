/*
 * Links groups into a circular list through a node embedded in each one, so joining and leaving
 * allocate nothing and need no search.
 */
#include "Runtime/Graphics/Lightmaps/LightProbeGroup.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
void Unlink(LightProbeGroupNode& node)
{
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}
}

LightProbeGroupNode& GetLightProbeGroups()
{
    // An empty list's head points to itself.
    static LightProbeGroupNode s_Head = [] {
        LightProbeGroupNode head;
        return head;
    }();
    // The self-links are set on the static itself, as its final address is needed; they let the
    // first insertion run without an empty-list case.
    if (s_Head.next == nullptr)
        s_Head.next = s_Head.previous = &s_Head;
    return s_Head;
}

LightProbeGroup::LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_Node.owner = this;
}

LightProbeGroup::~LightProbeGroup()
{
    Unlink(m_Node);
}

void LightProbeGroup::AddToManager()
{
    // A node already in the list must leave it first, or its old neighbours would keep pointing at
    // it.
    Unlink(m_Node);
    LightProbeGroupNode& head = GetLightProbeGroups();
    m_Node.previous = head.previous;
    m_Node.next = &head;
    head.previous->next = &m_Node;
    head.previous = &m_Node;
}

void LightProbeGroup::RemoveFromManager()
{
    Unlink(m_Node);
}

template<class TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_CLASS(LightProbeGroup, {.persistentTypeID = 220})
IMPLEMENT_TRANSFERS(LightProbeGroup)
