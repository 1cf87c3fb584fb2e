using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // What a state plays: a clip or a blend tree.
    public class Motion : Object
    {
        protected Motion() {}

        public extern float averageDuration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float averageAngularSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 averageSpeed { get { Vector3 value; INTERNAL_get_averageSpeed(out value); return value; } }
        public extern float apparentSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isLooping { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHumanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Motions are never retargeted at run time, nor are they an Animator's own motions.
        public extern bool isAnimatorMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool ValidateIfRetargetable(bool val);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_averageSpeed(out Vector3 value);
    }

    // Curves over time that animate a hierarchy's properties.
    public sealed class AnimationClip : Motion
    {
        public AnimationClip() { Internal_CreateAnimationClip(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateAnimationClip(AnimationClip self);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SampleAnimation(GameObject go, float time);

        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern float startTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern float stopTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float frameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern WrapMode wrapMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public new extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool humanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool empty { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasRootMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localBounds(ref Bounds value);

        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(this); }
        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearCurves(AnimationClip self);

        // A null curve removes the curve of that property.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCurve(string relativePath, Type type, string propertyName, AnimationCurve curve);

        public AnimationEvent[] events
        {
            get { return GetEventsInternal(); }
            set { SetEventsInternal(value); }
        }
        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern AnimationEvent[] GetEventsInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetEventsInternal(AnimationEvent[] events);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void AddEventInternal(AnimationEvent evt);
    }

    public enum AvatarMaskBodyPart
    {
        Root = 0,
        Body = 1,
        Head = 2,
        LeftLeg = 3,
        RightLeg = 4,
        LeftArm = 5,
        RightArm = 6,
        LeftFingers = 7,
        RightFingers = 8,
        LeftFootIK = 9,
        RightFootIK = 10,
        LeftHandIK = 11,
        RightHandIK = 12,
        LastBodyPart = 13,
    }

    // Which body parts and transforms a layer animates.
    public sealed class AvatarMask : Object
    {
        public AvatarMask() { Internal_CreateAvatarMask(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateAvatarMask(AvatarMask self);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetHumanoidBodyPartActive(AvatarMaskBodyPart index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetHumanoidBodyPartActive(AvatarMaskBodyPart index, bool value);
        internal extern bool hasFeetIK { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int transformCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetTransformPath(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTransformPath(int index, string path);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetTransformActive(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTransformActive(int index, bool value);

        public void AddTransformPath(Transform transform) { AddTransformPath(transform, true); }
        public void AddTransformPath(Transform transform, bool recursive) { Internal_AddTransformPath(transform, recursive); }
        public void RemoveTransformPath(Transform transform) { RemoveTransformPath(transform, true); }
        public void RemoveTransformPath(Transform transform, bool recursive) { Internal_RemoveTransformPath(transform, recursive); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_AddTransformPath(Transform transform, bool recursive);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_RemoveTransformPath(Transform transform, bool recursive);
    }
}
