namespace TovanEngine
{
    // A constraint between the body on its object and a connected body (or the world).
    public partial class Joint2D : Behaviour
    {
        public Vector2 reactionForce { get { return GetReactionForce(Time.fixedDeltaTime); } }
        public float reactionTorque { get { return GetReactionTorque(Time.fixedDeltaTime); } }
        public Vector2 GetReactionForce(float timeStep) { Vector2 v; Internal_GetReactionForce(this, timeStep, out v); return v; }
        public float GetReactionTorque(float timeStep) { return INTERNAL_CALL_GetReactionTorque(this, timeStep); }
    }

    public partial class AnchoredJoint2D : Joint2D {}
    public sealed partial class SpringJoint2D : AnchoredJoint2D {}
    public sealed partial class DistanceJoint2D : AnchoredJoint2D {}
    public sealed partial class FrictionJoint2D : AnchoredJoint2D {}
    public sealed partial class FixedJoint2D : AnchoredJoint2D {}
    public sealed partial class RelativeJoint2D : Joint2D {}
    public sealed partial class TargetJoint2D : Joint2D {}

    public sealed partial class HingeJoint2D : AnchoredJoint2D
    {
        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(this, timeStep); }
    }

    public sealed partial class SliderJoint2D : AnchoredJoint2D
    {
        public float GetMotorForce(float timeStep) { return INTERNAL_CALL_GetMotorForce(this, timeStep); }
    }

    public sealed partial class WheelJoint2D : AnchoredJoint2D
    {
        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(this, timeStep); }
    }

    // Behaviours that act in the fixed step of the 2D world.
    public partial class PhysicsUpdateBehaviour2D : Behaviour {}
    public sealed partial class ConstantForce2D : PhysicsUpdateBehaviour2D {}

    // Behaviours that act on the bodies their colliders meet.
    public partial class Effector2D : Behaviour {}
    public sealed partial class AreaEffector2D : Effector2D {}
    public sealed partial class BuoyancyEffector2D : Effector2D {}
    public sealed partial class PointEffector2D : Effector2D {}
    public sealed partial class PlatformEffector2D : Effector2D {}
    public sealed partial class SurfaceEffector2D : Effector2D {}
}
