namespace TovanEngine
{
    // A body of the 2D world; the colliders of its object and children move with it.
    public sealed partial class Rigidbody2D : Component
    {
        public bool isKinematic { get { return bodyType == RigidbodyType2D.Kinematic; } set { bodyType = value ? RigidbodyType2D.Kinematic : RigidbodyType2D.Dynamic; } }
        public void MovePosition(Vector2 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        public void MoveRotation(float angle) { INTERNAL_CALL_MoveRotation(this, angle); }
        public void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D.Force) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        public void AddRelativeForce(Vector2 relativeForce, ForceMode2D mode = ForceMode2D.Force) { INTERNAL_CALL_AddRelativeForce(this, ref relativeForce, mode); }
        public void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode = ForceMode2D.Force)
        {
            INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode);
        }
        public void AddTorque(float torque) { AddTorque(torque, ForceMode2D.Force); }
        public Vector2 GetPoint(Vector2 point) { Vector2 v; INTERNAL_CALL_Internal_GetPoint(this, ref point, out v); return v; }
        public Vector2 GetRelativePoint(Vector2 relativePoint) { Vector2 v; INTERNAL_CALL_Internal_GetRelativePoint(this, ref relativePoint, out v); return v; }
        public Vector2 GetVector(Vector2 vector) { Vector2 v; INTERNAL_CALL_Internal_GetVector(this, ref vector, out v); return v; }
        public Vector2 GetRelativeVector(Vector2 relativeVector) { Vector2 v; INTERNAL_CALL_Internal_GetRelativeVector(this, ref relativeVector, out v); return v; }
        public Vector2 GetPointVelocity(Vector2 point) { Vector2 v; INTERNAL_CALL_Internal_GetPointVelocity(this, ref point, out v); return v; }
        public Vector2 GetRelativePointVelocity(Vector2 relativePoint) { Vector2 v; INTERNAL_CALL_Internal_GetRelativePointVelocity(this, ref relativePoint, out v); return v; }
        public bool IsTouching(Collider2D collider, ContactFilter2D contactFilter) { return INTERNAL_CALL_Internal_IsTouching(this, collider, ref contactFilter); }
        public bool IsTouching(ContactFilter2D contactFilter) { return INTERNAL_CALL_IsTouching(this, ref contactFilter); }
        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }
        public int OverlapCollider(ContactFilter2D contactFilter, Collider2D[] results) { return INTERNAL_CALL_OverlapCollider(this, ref contactFilter, results); }
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity) { return INTERNAL_CALL_Cast(this, ref direction, results, distance); }
        public int Cast(Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance = float.PositiveInfinity)
        {
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref contactFilter, results, distance);
        }
        public int GetContacts(ContactPoint2D[] contacts) { return Physics2D.GetContacts(this, contacts); }
        public int GetContacts(ContactFilter2D contactFilter, ContactPoint2D[] contacts) { return Physics2D.GetContacts(this, contactFilter, contacts); }
        public int GetContacts(Collider2D[] colliders) { return Physics2D.GetContacts(this, colliders); }
        public int GetContacts(ContactFilter2D contactFilter, Collider2D[] colliders) { return Physics2D.GetContacts(this, contactFilter, colliders); }
    }

    // The surface values of colliders and bodies that name it.
    public sealed partial class PhysicsMaterial2D : Object
    {
        public PhysicsMaterial2D() { Internal_Create(this, null); }
        public PhysicsMaterial2D(string name) { Internal_Create(this, name); }
    }

    // The parameter of the 2D collision messages, filled by the engine; the objects travel as ids
    // and the contacts are read on first use.
    public partial class Collision2D
    {
        internal int m_Collider;
        internal int m_OtherCollider;
        internal int m_Rigidbody;
        internal int m_OtherRigidbody;
        internal Vector2 m_RelativeVelocity;
        internal int m_Enabled;
        ContactPoint2D[] m_Contacts;

        public Collider2D collider { get { return Physics2D.GetColliderFromInstanceID(m_Collider); } }
        public Collider2D otherCollider { get { return Physics2D.GetColliderFromInstanceID(m_OtherCollider); } }
        public Rigidbody2D rigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_Rigidbody); } }
        public Rigidbody2D otherRigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_OtherRigidbody); } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public bool enabled { get { return m_Enabled == 1; } }
        public Transform transform { get { Rigidbody2D body = rigidbody; if (body != null) return body.transform; Collider2D c = collider; return c != null ? c.transform : null; } }
        public GameObject gameObject { get { Rigidbody2D body = rigidbody; if (body != null) return body.gameObject; Collider2D c = collider; return c != null ? c.gameObject : null; } }
        public ContactPoint2D[] contacts
        {
            get
            {
                if (m_Contacts == null)
                    m_Contacts = CreateCollisionContacts(collider, otherCollider, rigidbody, otherRigidbody, enabled);
                return m_Contacts;
            }
        }
    }
}
