using System;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    public enum RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 }
    public enum RigidbodyInterpolation2D { None = 0, Interpolate = 1, Extrapolate = 2 }
    public enum RigidbodySleepMode2D { NeverSleep = 0, StartAwake = 1, StartAsleep = 2 }
    public enum CollisionDetectionMode2D { Discrete = 0, Continuous = 1 }
    public enum ForceMode2D { Force = 0, Impulse = 1 }
    public enum CapsuleDirection2D { Vertical = 0, Horizontal = 1 }
    public enum ColliderErrorState2D { None = 0, NoShapes = 1, RemovedShapes = 2 }
    public enum JointLimitState2D { Inactive = 0, LowerLimit = 1, UpperLimit = 2, EqualLimits = 3 }
    public enum EffectorSelection2D { Rigidbody = 0, Collider = 1 }
    public enum EffectorForceMode2D { Constant = 0, InverseLinear = 1, InverseSquared = 2 }

    [Flags]
    public enum RigidbodyConstraints2D { None = 0, FreezePositionX = 1, FreezePositionY = 2, FreezePosition = 3, FreezeRotation = 4, FreezeAll = 7 }

    // A ray, line or shape cast hit: 32 bytes of values, then the collider (40 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RaycastHit2D
    {
        Vector2 m_Centroid;
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance;
        float m_Fraction;
        Collider2D m_Collider;

        public Vector2 centroid { get { return m_Centroid; } set { m_Centroid = value; } }
        public Vector2 point { get { return m_Point; } set { m_Point = value; } }
        public Vector2 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public float fraction { get { return m_Fraction; } set { m_Fraction = value; } }
        public Collider2D collider { get { return m_Collider; } }
        public Rigidbody2D rigidbody { get { return m_Collider != null ? m_Collider.attachedRigidbody : null; } }
        public Transform transform { get { return m_Collider != null ? m_Collider.transform : null; } }
        public static implicit operator bool(RaycastHit2D hit) { return hit.collider != null; }
    }

    // One contact point seen from its own collider (56 bytes); the objects travel as ids.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ContactPoint2D
    {
        Vector2 m_Point;
        Vector2 m_Normal;
        Vector2 m_RelativeVelocity;
        float m_Separation;
        float m_NormalImpulse;
        float m_TangentImpulse;
        int m_Collider;
        int m_OtherCollider;
        int m_Rigidbody;
        int m_OtherRigidbody;
        int m_Enabled;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public float separation { get { return m_Separation; } }
        public float normalImpulse { get { return m_NormalImpulse; } }
        public float tangentImpulse { get { return m_TangentImpulse; } }
        public Collider2D collider { get { return Physics2D.GetColliderFromInstanceID(m_Collider); } }
        public Collider2D otherCollider { get { return Physics2D.GetColliderFromInstanceID(m_OtherCollider); } }
        public Rigidbody2D rigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_Rigidbody); } }
        public Rigidbody2D otherRigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_OtherRigidbody); } }
        public bool enabled { get { return m_Enabled == 1; } }
    }

    // What a query lets through (28 bytes): triggers, layers, depth and normal angle.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ContactFilter2D
    {
        public bool useTriggers;
        public bool useLayerMask;
        public bool useDepth;
        public bool useOutsideDepth;
        public bool useNormalAngle;
        public bool useOutsideNormalAngle;
        public int layerMask;
        public float minDepth;
        public float maxDepth;
        public float minNormalAngle;
        public float maxNormalAngle;

        public const float NormalAngleUpperLimit = 359.9999f;

        public ContactFilter2D NoFilter()
        {
            useTriggers = true;
            useLayerMask = false;
            layerMask = Physics2D.AllLayers;
            useDepth = false;
            useOutsideDepth = false;
            minDepth = float.NegativeInfinity;
            maxDepth = float.PositiveInfinity;
            useNormalAngle = false;
            useOutsideNormalAngle = false;
            minNormalAngle = 0.0f;
            maxNormalAngle = NormalAngleUpperLimit;
            return this;
        }
        public void SetLayerMask(int mask) { layerMask = mask; useLayerMask = true; }
        public void ClearLayerMask() { useLayerMask = false; }
        public void SetDepth(float min, float max) { minDepth = min; maxDepth = max; useDepth = true; }
        public void ClearDepth() { useDepth = false; }
        public void SetNormalAngle(float min, float max) { minNormalAngle = min; maxNormalAngle = max; useNormalAngle = true; }
        public void ClearNormalAngle() { useNormalAngle = false; }

        // The filter of the layer-mask and depth overloads: the settings' trigger rule.
        internal static ContactFilter2D CreateLegacyFilter(int layerMask, float minDepth, float maxDepth)
        {
            ContactFilter2D filter = new ContactFilter2D();
            filter.useTriggers = Physics2D.queriesHitTriggers;
            filter.SetLayerMask(layerMask);
            filter.SetDepth(minDepth, maxDepth);
            filter.minNormalAngle = 0.0f;
            filter.maxNormalAngle = NormalAngleUpperLimit;
            return filter;
        }
    }

    // The closest points of two colliders (32 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ColliderDistance2D
    {
        Vector2 m_PointA;
        Vector2 m_PointB;
        Vector2 m_Normal;
        float m_Distance;
        int m_IsValid;

        public Vector2 pointA { get { return m_PointA; } set { m_PointA = value; } }
        public Vector2 pointB { get { return m_PointB; } set { m_PointB = value; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public bool isOverlapped { get { return m_Distance < 0.0f; } }
        public bool isValid { get { return m_IsValid != 0; } set { m_IsValid = value ? 1 : 0; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor2D
    {
        float m_MotorSpeed;
        float m_MaximumMotorTorque;
        public float motorSpeed { get { return m_MotorSpeed; } set { m_MotorSpeed = value; } }
        public float maxMotorTorque { get { return m_MaximumMotorTorque; } set { m_MaximumMotorTorque = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointAngleLimits2D
    {
        float m_LowerAngle;
        float m_UpperAngle;
        public float min { get { return m_LowerAngle; } set { m_LowerAngle = value; } }
        public float max { get { return m_UpperAngle; } set { m_UpperAngle = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointTranslationLimits2D
    {
        float m_LowerTranslation;
        float m_UpperTranslation;
        public float min { get { return m_LowerTranslation; } set { m_LowerTranslation = value; } }
        public float max { get { return m_UpperTranslation; } set { m_UpperTranslation = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointSuspension2D
    {
        float m_DampingRatio;
        float m_Frequency;
        float m_Angle;
        public float dampingRatio { get { return m_DampingRatio; } set { m_DampingRatio = value; } }
        public float frequency { get { return m_Frequency; } set { m_Frequency = value; } }
        public float angle { get { return m_Angle; } set { m_Angle = value; } }
    }
}
