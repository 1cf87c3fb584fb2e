#pragma once
// Touching tests and contact lists through a script's contact filter: the manager answers what
// touches, the filter's trigger, layer, depth and normal-angle tests then decide what counts.
#include <cstdint>
#include "Modules/Physics2D/Queries/Physics2DQueries.h"

class Collider2D;
class Rigidbody2D;
struct ContactPoint2D;

// Whether the two colliders touch and the second passes the filter.
bool IsTouchingThrough(const Collider2D* collider, const Collider2D* other, const QueryFilter2D& filter);
// Whether anything that passes the filter touches the collider.
bool IsTouchingAnything(const Collider2D* collider, const QueryFilter2D& filter);
// Keeps, in order, the first `count` contacts whose collider met and normal pass the filter;
// answers how many were kept.
int32_t FilterContacts(const QueryFilter2D& filter, ContactPoint2D* contacts, int32_t count);
// Drops the colliders that fail the filter's layer and depth tests.
void KeepFilteredColliders(const QueryFilter2D& filter, ColliderList2D& colliders);
