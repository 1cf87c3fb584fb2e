#pragma once
// The identity of a network view shared by all peers: a scene identifier (placed with a scene,
// qualified by the level prefix in force when the level loaded) or an allocated identifier
// (handed out at run time from batches the server grants). The all-zero value is unassigned.
// The layout is the script value type's: three unsigned 32-bit fields.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

namespace raklite { class BitStream; }

struct NetworkViewID
{
    uint32_t levelPrefix = 0;  // 0 for allocated identifiers
    uint32_t m_ID = 0;
    uint32_t m_Type = 0;       // 1 scene identifier, 0 allocated identifier

    static NetworkViewID MakeSceneViewID(uint32_t id) { NetworkViewID v; v.m_ID = id; v.m_Type = 1; return v; }
    static NetworkViewID MakeAllocatedViewID(uint32_t id) { NetworkViewID v; v.m_ID = id; return v; }
    void SetLevelPrefix(uint32_t prefix) { levelPrefix = prefix; }
    bool IsUnassigned() const { return levelPrefix == 0 && m_ID == 0 && m_Type == 0; }

    bool operator==(const NetworkViewID& other) const
    {
        return levelPrefix == other.levelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }
    // By id, then level prefix, then type.
    bool operator<(const NetworkViewID& other) const;

    // "SceneID: <id> Level Prefix: <prefix>" or "AllocatedID: <id>".
    core::string ToString() const;

    // Whether the compact wire form can carry this identifier (scene ids up to 16383 with level
    // prefixes up to 32767, allocated ids below 2^29).
    bool IsWritable() const;
    // Appends the compact form, 16 or 32 bits. An identifier the form cannot carry appends
    // nothing and answers false; the caller must drop the whole message, or the reader would
    // take the next values as the identifier.
    [[nodiscard]] bool Write(raklite::BitStream& stream) const;
    // Reads the compact form. Fails, with all fields zero, when too few bits are left.
    [[nodiscard]] bool Read(raklite::BitStream& stream);

    // Stored with a view: the id and its type; the level prefix comes from the level at load.
    DECLARE_SERIALIZE_NO_PPTR(NetworkViewID)
};
template<class TransferFunction>
void NetworkViewID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_Type, "m_Type");
}
static_assert(sizeof(NetworkViewID) == 12, "the script value type's layout");
