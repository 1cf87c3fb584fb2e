using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // The root motion an Animator computed and the body it animates.
    public partial class Animator : Behaviour
    {
        public Vector3 deltaPosition { get { Vector3 value; INTERNAL_get_deltaPosition(out value); return value; } }
        public Quaternion deltaRotation { get { Quaternion value; INTERNAL_get_deltaRotation(out value); return value; } }
        public Vector3 velocity { get { Vector3 value; INTERNAL_get_velocity(out value); return value; } }
        public Vector3 angularVelocity { get { Vector3 value; INTERNAL_get_angularVelocity(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_deltaPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_deltaRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_angularVelocity(out Vector3 value);

        public extern bool applyRootMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool linearVelocityBlending
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ApplyBuiltinRootMotion();
        public extern bool isMatchingTarget { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Transform avatarRoot { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool CheckIfInIKPassInternal();

        public Vector3 rootPosition
        {
            get { Vector3 value; INTERNAL_get_rootPosition(out value); return value; }
            set { INTERNAL_set_rootPosition(ref value); }
        }
        public Quaternion rootRotation
        {
            get { Quaternion value; INTERNAL_get_rootRotation(out value); return value; }
            set { INTERNAL_set_rootRotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rootPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rootPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rootRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rootRotation(ref Quaternion value);

        public extern bool hasRootMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isRootPositionOrRotationControlledByCurves { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float gravityWeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float humanScale { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float leftFeetBottomHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float rightFeetBottomHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector3 bodyPosition
        {
            get { Vector3 value; INTERNAL_CALL_GetBodyPositionInternal(out value); return value; }
            set { INTERNAL_CALL_SetBodyPositionInternal(ref value); }
        }
        public Quaternion bodyRotation
        {
            get { Quaternion value; INTERNAL_CALL_GetBodyRotationInternal(out value); return value; }
            set { INTERNAL_CALL_SetBodyRotationInternal(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetBodyPositionInternal(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetBodyPositionInternal(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetBodyRotationInternal(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetBodyRotationInternal(ref Quaternion value);

        public Vector3 GetIKPosition(int goal) { Vector3 value; INTERNAL_CALL_GetIKPositionInternal(goal, out value); return value; }
        public void SetIKPosition(int goal, Vector3 goalPosition) { INTERNAL_CALL_SetIKPositionInternal(goal, ref goalPosition); }
        public Quaternion GetIKRotation(int goal) { Quaternion value; INTERNAL_CALL_GetIKRotationInternal(goal, out value); return value; }
        public void SetIKRotation(int goal, Quaternion goalRotation) { INTERNAL_CALL_SetIKRotationInternal(goal, ref goalRotation); }
        public float GetIKPositionWeight(int goal) { return GetIKPositionWeightInternal(goal); }
        public void SetIKPositionWeight(int goal, float value) { SetIKPositionWeightInternal(goal, value); }
        public float GetIKRotationWeight(int goal) { return GetIKRotationWeightInternal(goal); }
        public void SetIKRotationWeight(int goal, float value) { SetIKRotationWeightInternal(goal, value); }
        public Vector3 GetIKHintPosition(int hint) { Vector3 value; INTERNAL_CALL_GetIKHintPositionInternal(hint, out value); return value; }
        public void SetIKHintPosition(int hint, Vector3 hintPosition) { INTERNAL_CALL_SetIKHintPositionInternal(hint, ref hintPosition); }
        public float GetIKHintPositionWeight(int hint) { return GetHintWeightPositionInternal(hint); }
        public void SetIKHintPositionWeight(int hint, float value) { SetIKHintPositionWeightInternal(hint, value); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetIKPositionInternal(int goal, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetIKPositionInternal(int goal, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetIKRotationInternal(int goal, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetIKRotationInternal(int goal, ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetIKPositionWeightInternal(int goal);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIKPositionWeightInternal(int goal, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetIKRotationWeightInternal(int goal);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIKRotationWeightInternal(int goal, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetIKHintPositionInternal(int hint, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetIKHintPositionInternal(int hint, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHintWeightPositionInternal(int hint);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIKHintPositionWeightInternal(int hint, float value);

        public void SetLookAtPosition(Vector3 lookAtPosition) { INTERNAL_CALL_SetLookAtPositionInternal(ref lookAtPosition); }
        public void SetLookAtWeight(float weight) { SetLookAtWeightInternal(weight, 0.0f, 1.0f, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight) { SetLookAtWeightInternal(weight, bodyWeight, 1.0f, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight) { SetLookAtWeightInternal(weight, bodyWeight, headWeight, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight) { SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight) { SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, clampWeight); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetLookAtPositionInternal(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLookAtWeightInternal(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);

        public void SetBoneLocalRotation(int humanBoneId, Quaternion rotation) { INTERNAL_CALL_SetBoneLocalRotationInternal(humanBoneId, ref rotation); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetBoneLocalRotationInternal(int humanBoneId, ref Quaternion value);

        public extern float feetPivotActive
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float pivotWeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 pivotPosition { get { Vector3 value; INTERNAL_get_pivotPosition(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pivotPosition(out Vector3 value);
        public extern bool stabilizeFeet
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool layersAffectMassCenter
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Bends the root motion so that the target body part (0 root, 1 body, 2 to 5 the limb goals)
        // reaches the position and rotation at targetNormalizedTime of the current state.
        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, int targetBodyPart, MatchTargetWeightMask weightMask,
            float startNormalizedTime)
        {
            MatchTarget(matchPosition, matchRotation, targetBodyPart, weightMask, startNormalizedTime, 1.0f);
        }
        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, int targetBodyPart, MatchTargetWeightMask weightMask,
            float startNormalizedTime, float targetNormalizedTime)
        {
            INTERNAL_CALL_MatchTarget(ref matchPosition, ref matchRotation, targetBodyPart, ref weightMask, startNormalizedTime, targetNormalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_MatchTarget(ref Vector3 matchPosition, ref Quaternion matchRotation, int targetBodyPart,
            ref MatchTargetWeightMask weightMask, float startNormalizedTime, float targetNormalizedTime);
        public void InterruptMatchTarget() { InterruptMatchTarget(true); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InterruptMatchTarget(bool completeMatch);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTarget(int targetIndex, float targetNormalizedTime);
        public Vector3 targetPosition { get { Vector3 value; INTERNAL_get_targetPosition(out value); return value; } }
        public Quaternion targetRotation { get { Quaternion value; INTERNAL_get_targetRotation(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_targetPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_targetRotation(out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsBoneTransform(Transform transform);
        // Bone numbers outside the human bones give null.
        public Transform GetBoneTransform(int humanBoneId)
        {
            int bone = humanBoneId;
            if (bone < 0 || bone >= 55)
                return null;
            return GetBoneTransformInternal(bone);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern Transform GetBoneTransformInternal(int humanBoneId);
    }
}
