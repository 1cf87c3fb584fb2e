namespace TovanEngine
{
    // A shape of the 2D world, on its object's body, an ancestor's or the static ground.
    public partial class Collider2D : Behaviour
    {
        public bool IsTouching(Collider2D collider, ContactFilter2D contactFilter) { return INTERNAL_CALL_Internal_IsTouching(this, collider, ref contactFilter); }
        public bool IsTouching(ContactFilter2D contactFilter) { return INTERNAL_CALL_IsTouching(this, ref contactFilter); }
        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }
        public int OverlapCollider(ContactFilter2D contactFilter, Collider2D[] results) { return Physics2D.OverlapCollider(this, contactFilter, results); }
        public int Raycast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity, int layerMask = Physics2D.AllLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = ContactFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_Raycast(this, ref direction, ref filter, results, distance);
        }
        public int Raycast(Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance = float.PositiveInfinity)
        {
            return INTERNAL_CALL_Internal_Raycast(this, ref direction, ref contactFilter, results, distance);
        }
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity, bool ignoreSiblingColliders = true)
        {
            ContactFilter2D filter = new ContactFilter2D();
            filter.useTriggers = Physics2D.queriesHitTriggers;
            filter.SetLayerMask(Physics2D.GetLayerCollisionMask(gameObject.layer));
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref filter, ignoreSiblingColliders, results, distance);
        }
        public int Cast(Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance = float.PositiveInfinity, bool ignoreSiblingColliders = true)
        {
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref contactFilter, ignoreSiblingColliders, results, distance);
        }
        public ColliderDistance2D Distance(Collider2D collider) { return Physics2D.Distance(this, collider); }
        public int GetContacts(ContactPoint2D[] contacts) { return Physics2D.GetContacts(this, contacts); }
        public int GetContacts(ContactFilter2D contactFilter, ContactPoint2D[] contacts) { return Physics2D.GetContacts(this, contactFilter, contacts); }
        public int GetContacts(Collider2D[] colliders) { return Physics2D.GetContacts(this, colliders); }
        public int GetContacts(ContactFilter2D contactFilter, Collider2D[] colliders) { return Physics2D.GetContacts(this, contactFilter, colliders); }
    }

    public sealed partial class CircleCollider2D : Collider2D {}
    public sealed partial class BoxCollider2D : Collider2D {}
    public sealed partial class CapsuleCollider2D : Collider2D {}
    public sealed partial class EdgeCollider2D : Collider2D {}

    public sealed partial class CompositeCollider2D : Collider2D
    {
        public enum GeometryType { Outlines = 0, Polygons = 1 }
        public enum GenerationType { Synchronous = 0, Manual = 1 }

        public void GenerateGeometry() { INTERNAL_CALL_GenerateGeometry(this); }
        public int GetPathPointCount(int index) { return Internal_GetPathPointCount(index); }
        public int GetPath(int index, Vector2[] points) { return Internal_GetPath(index, points); }
    }

    public sealed partial class PolygonCollider2D : Collider2D
    {
        public void CreatePrimitive(int sides) { CreatePrimitive(sides, new Vector2 { x = 1.0f, y = 1.0f }, new Vector2()); }
        public void CreatePrimitive(int sides, Vector2 scale) { CreatePrimitive(sides, scale, new Vector2()); }
        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset) { INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset); }
    }
}
