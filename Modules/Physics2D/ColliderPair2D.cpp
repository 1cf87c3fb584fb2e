/*
 * Builds pair keys with the lower instance id first, so ids 3 and 7 give {3, 7} in either argument
 * order, and hashes game object keys.
 */
#include "Modules/Physics2D/ColliderPair2D.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/Objects/Internal/IntegerHash.h"

bool IsFirstOfPair2D(const Collider2D& a, const Collider2D& b) { return a.GetInstanceID() <= b.GetInstanceID(); }

ColliderPair2D MakeColliderPair2D(const Collider2D& a, const Collider2D& b)
{
    return IsFirstOfPair2D(a, b) ? ColliderPair2D{a.GetInstanceID(), b.GetInstanceID()} : ColliderPair2D{b.GetInstanceID(), a.GetInstanceID()};
}

uint32_t Hash(const GameObjectKey2D& key) { return HashInteger32(uint32_t(key.id)); }
