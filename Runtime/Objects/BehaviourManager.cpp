#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourListLinks.h"
#include <algorithm>

namespace
{
void MakeEmpty(BehaviourListLink& head) { MakeEmptyBehaviourList(head); }
bool IsEmpty(const BehaviourListLink& head) { return IsBehaviourListEmpty(head); }
void Unlink(BehaviourListLink& node) { UnlinkBehaviourListLink(node); }
void PushBack(BehaviourListLink& head, BehaviourListLink& node) { PushBackBehaviourListLink(head, node); }
void SpliceAll(BehaviourListLink& to, BehaviourListLink& from) { SpliceAllBehaviourListLinks(to, from); }

BehaviourListLink* NewSentinel()
{
    BehaviourListLink* head = TOVAN_NEW(BehaviourListLink, kMemBaseObject)();
    MakeEmpty(*head);
    return head;
}

void DeleteSentinel(BehaviourListLink* head)
{
    // Nodes still listed are cut loose so that they do not point into freed memory.
    while (!IsEmpty(*head))
        Unlink(*head->next);
    TOVAN_DELETE(head, kMemBaseObject);
}

template<void (Behaviour::*Stage)()>
class StageManager final : public BehaviourManager
{
public:
    void Update() override { CommonUpdate(Stage); }
};

BehaviourManager* s_UpdateManager = nullptr;
BehaviourManager* s_FixedUpdateManager = nullptr;
BehaviourManager* s_LateUpdateManager = nullptr;
}

BehaviourManager::BehaviourManager() : m_Lists(kMemBaseObject)
{
}

BehaviourManager::~BehaviourManager()
{
    for (OrderLists& lists : m_Lists)
    {
        DeleteSentinel(lists.active);
        DeleteSentinel(lists.pending);
    }
}

void BehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    OrderLists* at = std::lower_bound(m_Lists.begin(), m_Lists.end(), executionOrder,
        [](const OrderLists& lists, int32_t order) { return lists.order < order; });
    if (at == m_Lists.end() || at->order != executionOrder)
        at = m_Lists.insert(at, OrderLists{executionOrder, NewSentinel(), NewSentinel()});
    if (node.IsInList())
        Unlink(node);
    PushBack(*at->pending, node);
}

void BehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    if (node.IsInList())
        Unlink(node);
}

void BehaviourManager::IntegrateLists()
{
    for (OrderLists& lists : m_Lists)
        SpliceAll(*lists.active, *lists.pending);
}

void BehaviourManager::CommonUpdate(StageFunction stage)
{
    IntegrateLists();
    // Orders are walked by value, not by position: a behaviour may add a new order meanwhile,
    // which shifts the array (a new order's behaviours wait in its pending list anyway).
    for (size_t i = 0; i < m_Lists.size();)
    {
        int32_t order = m_Lists[i].order;
        BehaviourListLink& active = *m_Lists[i].active;
        // Each behaviour goes back to the active list just before it runs, so a behaviour removed
        // before its turn (from the local list) does not run and one removed after it leaves the
        // active list.
        BehaviourListLink local;
        MakeEmpty(local);
        SpliceAll(local, active);
        while (!IsEmpty(local))
        {
            BehaviourListLink* node = local.next;
            Unlink(*node);
            PushBack(active, *node);
            (static_cast<BehaviourListNode*>(node)->behaviour->*stage)();
        }
        OrderLists* next = std::upper_bound(m_Lists.begin(), m_Lists.end(), order,
            [](int32_t value, const OrderLists& lists) { return value < lists.order; });
        i = size_t(next - m_Lists.begin());
    }
}

BehaviourManager* GetUpdateBehaviourManager() { return s_UpdateManager; }
BehaviourManager* GetFixedUpdateBehaviourManager() { return s_FixedUpdateManager; }
BehaviourManager* GetLateUpdateBehaviourManager() { return s_LateUpdateManager; }

void CreateBehaviourManagers()
{
    if (s_UpdateManager != nullptr)
        return;
    s_UpdateManager = TOVAN_NEW(StageManager<&Behaviour::Update>, kMemBaseObject)();
    s_FixedUpdateManager = TOVAN_NEW(StageManager<&Behaviour::FixedUpdate>, kMemBaseObject)();
    s_LateUpdateManager = TOVAN_NEW(StageManager<&Behaviour::LateUpdate>, kMemBaseObject)();
}

void DestroyBehaviourManagers()
{
    TOVAN_DELETE(s_UpdateManager, kMemBaseObject);
    TOVAN_DELETE(s_FixedUpdateManager, kMemBaseObject);
    TOVAN_DELETE(s_LateUpdateManager, kMemBaseObject);
    s_UpdateManager = s_FixedUpdateManager = s_LateUpdateManager = nullptr;
}
