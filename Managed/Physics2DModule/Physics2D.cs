namespace TovanEngine
{
    // The 2D world's queries and settings. The layer-mask overloads filter with the settings'
    // trigger rule; "All" forms answer a new array (empty, never null), "NonAlloc" forms fill the
    // caller's array and answer the count.
    public partial class Physics2D
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;
        const float kInfinity = float.PositiveInfinity;

        static ContactFilter2D Filter(int layerMask, float minDepth, float maxDepth)
        {
            return ContactFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
        }

        // ---- Rays and lines ----
        // Declared first: native code calls this form by name with exactly these arguments.
        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask, float minDepth)
        {
            return Raycast(origin, direction, distance, layerMask, minDepth, float.PositiveInfinity);
        }
        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = kInfinity, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, distance, ref filter, out hit);
            return hit;
        }
        public static int Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance = kInfinity)
        {
            return INTERNAL_CALL_Internal_RaycastNonAlloc(ref origin, ref direction, distance, ref contactFilter, results);
        }
        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction, float distance = kInfinity, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_RaycastAll(ref origin, ref direction, distance, ref filter);
        }
        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results, float distance = kInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_RaycastNonAlloc(ref origin, ref direction, distance, ref filter, results);
        }
        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_Linecast(ref start, ref end, ref filter, out hit);
            return hit;
        }
        public static int Linecast(Vector2 start, Vector2 end, ContactFilter2D contactFilter, RaycastHit2D[] results)
        {
            return INTERNAL_CALL_Internal_LinecastNonAlloc(ref start, ref end, ref contactFilter, results);
        }
        public static RaycastHit2D[] LinecastAll(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_LinecastAll(ref start, ref end, ref filter);
        }
        public static int LinecastNonAlloc(Vector2 start, Vector2 end, RaycastHit2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_LinecastNonAlloc(ref start, ref end, ref filter, results);
        }

        // ---- Shape casts ----
        public static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance = kInfinity, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_CircleCast(ref origin, radius, ref direction, distance, ref filter, out hit);
            return hit;
        }
        public static int CircleCast(Vector2 origin, float radius, Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance = kInfinity)
        {
            return INTERNAL_CALL_Internal_CircleCastNonAlloc(ref origin, radius, ref direction, distance, ref contactFilter, results);
        }
        public static RaycastHit2D[] CircleCastAll(Vector2 origin, float radius, Vector2 direction, float distance = kInfinity, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CircleCastAll(ref origin, radius, ref direction, distance, ref filter);
        }
        public static int CircleCastNonAlloc(Vector2 origin, float radius, Vector2 direction, RaycastHit2D[] results, float distance = kInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CircleCastNonAlloc(ref origin, radius, ref direction, distance, ref filter, results);
        }
        public static RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = kInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_BoxCast(ref origin, ref size, angle, ref direction, distance, ref filter, out hit);
            return hit;
        }
        public static int BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results,
            float distance = kInfinity)
        {
            return INTERNAL_CALL_Internal_BoxCastNonAlloc(ref origin, ref size, angle, ref direction, distance, ref contactFilter, results);
        }
        public static RaycastHit2D[] BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = kInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_BoxCastAll(ref origin, ref size, angle, ref direction, distance, ref filter);
        }
        public static int BoxCastNonAlloc(Vector2 origin, Vector2 size, float angle, Vector2 direction, RaycastHit2D[] results, float distance = kInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_BoxCastNonAlloc(ref origin, ref size, angle, ref direction, distance, ref filter, results);
        }
        public static RaycastHit2D CapsuleCast(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction,
            float distance = kInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_CapsuleCast(ref origin, ref size, capsuleDirection, angle, ref direction, distance, ref filter, out hit);
            return hit;
        }
        public static int CapsuleCast(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction,
            ContactFilter2D contactFilter, RaycastHit2D[] results, float distance = kInfinity)
        {
            return INTERNAL_CALL_Internal_CapsuleCastNonAlloc(ref origin, ref size, capsuleDirection, angle, ref direction, distance, ref contactFilter, results);
        }
        public static RaycastHit2D[] CapsuleCastAll(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction,
            float distance = kInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CapsuleCastAll(ref origin, ref size, capsuleDirection, angle, ref direction, distance, ref filter);
        }
        public static int CapsuleCastNonAlloc(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction,
            RaycastHit2D[] results, float distance = kInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CapsuleCastNonAlloc(ref origin, ref size, capsuleDirection, angle, ref direction, distance, ref filter, results);
        }

        // ---- The 3D ray against the colliders' depth planes ----
        public static RaycastHit2D GetRayIntersection(Ray ray, float distance = kInfinity, int layerMask = DefaultRaycastLayers)
        {
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_GetRayIntersection(ref ray, distance, layerMask, out hit);
            return hit;
        }
        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance = kInfinity, int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionAll(ref ray, distance, layerMask);
        }
        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance = kInfinity, int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionNonAlloc(ref ray, results, distance, layerMask);
        }

        // ---- Overlaps ----
        public static Collider2D OverlapPoint(Vector2 point, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPoint(ref point, ref filter);
        }
        public static int OverlapPoint(Vector2 point, ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref point, ref contactFilter, results);
        }
        public static Collider2D[] OverlapPointAll(Vector2 point, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPointAll(ref point, ref filter);
        }
        public static int OverlapPointNonAlloc(Vector2 point, Collider2D[] results, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref point, ref filter, results);
        }
        public static Collider2D OverlapCircle(Vector2 point, float radius, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircle(ref point, radius, ref filter);
        }
        public static int OverlapCircle(Vector2 point, float radius, ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref point, radius, ref contactFilter, results);
        }
        public static Collider2D[] OverlapCircleAll(Vector2 point, float radius, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircleAll(ref point, radius, ref filter);
        }
        public static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref point, radius, ref filter, results);
        }
        public static Collider2D OverlapBox(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapBox(ref point, ref size, angle, ref filter);
        }
        public static int OverlapBox(Vector2 point, Vector2 size, float angle, ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_Internal_OverlapBoxNonAlloc(ref point, ref size, angle, ref contactFilter, results);
        }
        public static Collider2D[] OverlapBoxAll(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapBoxAll(ref point, ref size, angle, ref filter);
        }
        public static int OverlapBoxNonAlloc(Vector2 point, Vector2 size, float angle, Collider2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapBoxNonAlloc(ref point, ref size, angle, ref filter, results);
        }
        public static Collider2D OverlapArea(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapArea(ref pointA, ref pointB, ref filter);
        }
        public static int OverlapArea(Vector2 pointA, Vector2 pointB, ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_Internal_OverlapAreaNonAlloc(ref pointA, ref pointB, ref contactFilter, results);
        }
        public static Collider2D[] OverlapAreaAll(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapAreaAll(ref pointA, ref pointB, ref filter);
        }
        public static int OverlapAreaNonAlloc(Vector2 pointA, Vector2 pointB, Collider2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapAreaNonAlloc(ref pointA, ref pointB, ref filter, results);
        }
        public static Collider2D OverlapCapsule(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCapsule(ref point, ref size, direction, angle, ref filter);
        }
        public static int OverlapCapsule(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle, ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc(ref point, ref size, direction, angle, ref contactFilter, results);
        }
        public static Collider2D[] OverlapCapsuleAll(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCapsuleAll(ref point, ref size, direction, angle, ref filter);
        }
        public static int OverlapCapsuleNonAlloc(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle, Collider2D[] results,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc(ref point, ref size, direction, angle, ref filter, results);
        }
        public static int OverlapCollider(Collider2D collider, ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_OverlapCollider(collider, ref contactFilter, results);
        }

        // ---- Touching and contacts ----
        public static bool IsTouching(Collider2D collider1, Collider2D collider2, ContactFilter2D contactFilter)
        {
            return INTERNAL_CALL_Internal_IsTouching(collider1, collider2, ref contactFilter);
        }
        public static bool IsTouching(Collider2D collider, ContactFilter2D contactFilter) { return INTERNAL_CALL_IsTouching(collider, ref contactFilter); }
        public static bool IsTouchingLayers(Collider2D collider) { return IsTouchingLayers(collider, AllLayers); }
        public static int GetContacts(Collider2D collider1, Collider2D collider2, ContactFilter2D contactFilter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetColliderColliderContacts(collider1, collider2, ref contactFilter, contacts);
        }
        public static int GetContacts(Collider2D collider, ContactPoint2D[] contacts)
        {
            ContactFilter2D filter = new ContactFilter2D().NoFilter();
            return INTERNAL_CALL_GetColliderContacts(collider, ref filter, contacts);
        }
        public static int GetContacts(Collider2D collider, ContactFilter2D contactFilter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetColliderContacts(collider, ref contactFilter, contacts);
        }
        public static int GetContacts(Collider2D collider, Collider2D[] colliders)
        {
            ContactFilter2D filter = new ContactFilter2D().NoFilter();
            return INTERNAL_CALL_GetColliderContactsCollidersOnly(collider, ref filter, colliders);
        }
        public static int GetContacts(Collider2D collider, ContactFilter2D contactFilter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetColliderContactsCollidersOnly(collider, ref contactFilter, colliders);
        }
        public static int GetContacts(Rigidbody2D rigidbody, ContactPoint2D[] contacts)
        {
            ContactFilter2D filter = new ContactFilter2D().NoFilter();
            return INTERNAL_CALL_GetRigidbodyContacts(rigidbody, ref filter, contacts);
        }
        public static int GetContacts(Rigidbody2D rigidbody, ContactFilter2D contactFilter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetRigidbodyContacts(rigidbody, ref contactFilter, contacts);
        }
        public static int GetContacts(Rigidbody2D rigidbody, Collider2D[] colliders)
        {
            ContactFilter2D filter = new ContactFilter2D().NoFilter();
            return INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(rigidbody, ref filter, colliders);
        }
        public static int GetContacts(Rigidbody2D rigidbody, ContactFilter2D contactFilter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(rigidbody, ref contactFilter, colliders);
        }
        public static void IgnoreCollision(Collider2D collider1, Collider2D collider2) { IgnoreCollision(collider1, collider2, true); }
        public static void IgnoreLayerCollision(int layer1, int layer2) { IgnoreLayerCollision(layer1, layer2, true); }
    }
}
