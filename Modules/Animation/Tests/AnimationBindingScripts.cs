using TovanEngine;

namespace AnimationBindingTests
{
    public class Mover : MonoBehaviour
    {
        public float speed;
        public bool on;
        public Transform t;
    }
}

namespace AnimationBindingTests
{
    public class Idle : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
    }
    public class FastIdle : Idle {}
    [SharedBetweenAnimators]
    public class SharedIdle : Idle {}
    public class EnterCounter : StateMachineBehaviour
    {
        public static int calls;
        public static int Calls() { return calls; }
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { calls += 1; }
    }
    // Counts every state message it receives, the state of the last one kept.
    public class StateLife : StateMachineBehaviour
    {
        public static int enters, updates, exits, moves, lastState;
        public static int Enters() { return enters; }
        public static int Updates() { return updates; }
        public static int Exits() { return exits; }
        public static int Moves() { return moves; }
        public static int LastState() { return lastState; }
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { enters += 1; lastState = stateInfo.fullPathHash; }
        public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { updates += 1; lastState = stateInfo.fullPathHash; }
        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { exits += 1; lastState = stateInfo.fullPathHash; }
        public override void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { moves += 1; }
    }
    // The first copy made after Arm takes the controller away from the Animator in its Awake.
    public class AwakeResetter : StateMachineBehaviour
    {
        static Animator target;
        public static void Arm(Animator animator) { target = animator; }
        void Awake()
        {
            Animator animator = target;
            target = null;
            if (animator != null)
                animator.runtimeAnimatorController = null;
        }
    }
    // Leaving a state takes the controller away from the Animator.
    public class ExitDropper : StateMachineBehaviour
    {
        public static int exits;
        public static int Exits() { return exits; }
        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            exits += 1;
            animator.runtimeAnimatorController = null;
        }
    }
    public class UpdateCounter : StateMachineBehaviour
    {
        public int calls;
        public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { calls += 1; }
    }
    public class EnterWithPlayable : StateMachineBehaviour
    {
        public static int calls;
        public static int Calls() { return calls; }
        public static bool HadHandle() { return hadHandle; }
        static bool hadHandle;
        public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, TovanEngine.Animations.AnimatorControllerPlayable playable)
        {
            calls += 1;
            hadHandle = !playable.GetHandle().Equals(TovanEngine.Playables.PlayableHandle.Null) && stateInfo.fullPathHash == 77;
        }
    }
    public class Wave : StateMachineBehaviour
    {
        public override void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public void OnStateMove(int layerIndex) {}
    }
    [SharedBetweenAnimators]
    public class SharedMarker : MonoBehaviour {}
    public class Foo {}
}

namespace AnimationBindingTests
{
    public enum Gait { Walk, Trot, Gallop }

    // Records every animation event it receives.
    public class EventProbe : MonoBehaviour
    {
        public static string log = "";
        public EventProbe() { log += "ctor;"; }
        public void OnI(int value) { log += "I" + value + ";"; }
        public void OnF(float value) { log += "F" + value + ";"; }
        public void OnS(string value) { log += "S" + value + ";"; }
        public void OnE(AnimationEvent e)
        {
            int source = e.isFiredByAnimator ? 2 : (e.isFiredByLegacy ? 1 : 0);
            log += "E" + source + "," + e.functionName + "," + e.intParameter + "," + e.animatorClipInfo.weight + "," + e.animatorStateInfo.length + ";";
        }
        public void OnEnum(Gait value) { log += "N" + (int)value + ";"; }
        public void OnT(Transform t) { log += "T" + (t == null ? "null" : t.name) + ";"; }
        public void Two(int a, int b) { log += "Two;"; }
        public System.Collections.IEnumerator Co() { log += "C0;"; yield return null; log += "C1;"; }
        public void Now() { DestroyImmediate(this); log += "now;"; }
        public void Later() { Destroy(this); log += "later;"; }
        // Replaces the events of the clip being played while its event is being fired.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void ReplaceClipEvents();
        public void Replace(int value) { ReplaceClipEvents(); log += "R" + value + ";"; }
        public static string TakeLog() { string taken = log; log = ""; return taken; }
    }
}

namespace AnimationBindingTests
{
    // Builds avatars of the rig the avatar builder tests make: 15 bones named after the human
    // bones they play, every rotation the identity.
    public static class AvatarProbe
    {
        // A humanoid's pose as a script reads it: body position, body rotation, then the muscles.
        public static float[] ReadHumanPose(Avatar avatar, Transform root)
        {
            using (HumanPoseHandler handler = new HumanPoseHandler(avatar, root))
            {
                HumanPose pose = new HumanPose();
                handler.GetHumanPose(ref pose);
                float[] values = new float[7 + pose.muscles.Length];
                values[0] = pose.bodyPosition.x; values[1] = pose.bodyPosition.y; values[2] = pose.bodyPosition.z;
                values[3] = pose.bodyRotation.x; values[4] = pose.bodyRotation.y; values[5] = pose.bodyRotation.z; values[6] = pose.bodyRotation.w;
                pose.muscles.CopyTo(values, 7);
                return values;
            }
        }

        // Reads the pose, sets every muscle to zero and writes it back.
        public static void RelaxHumanPose(Avatar avatar, Transform root)
        {
            using (HumanPoseHandler handler = new HumanPoseHandler(avatar, root))
            {
                HumanPose pose = new HumanPose();
                handler.GetHumanPose(ref pose);
                for (int i = 0; i < pose.muscles.Length; ++i)
                    pose.muscles[i] = 0;
                handler.SetHumanPose(ref pose);
            }
        }

        static readonly string[] s_Names = {"Rig", "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",
            "RightFoot", "Spine", "Head", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand"};
        static readonly string[] s_Parents = {"", "Rig", "Hips", "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg",
            "Hips", "Spine", "Spine", "Spine", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm"};
        static readonly float[] s_Positions = {0f, 0f, 0f, 0f, 1f, 0f, -0.1f, -0.05f, 0f, 0.1f, -0.05f, 0f, 0f, -0.45f, 0f, 0f, -0.45f, 0f,
            0f, -0.42f, 0f, 0f, -0.42f, 0f, 0f, 0.1f, 0f, 0f, 0.55f, 0f, -0.18f, 0.4f, 0f, 0.18f, 0.4f, 0f, -0.27f, 0f, 0f, 0.27f, 0f, 0f,
            -0.25f, 0f, 0f, 0.25f, 0f, 0f};

        public static Avatar Build(GameObject go)
        {
            HumanDescription d = new HumanDescription();
            d.human = new HumanBone[s_Names.Length - 1];
            d.skeleton = new SkeletonBone[s_Names.Length];
            for (int i = 0; i < s_Names.Length; ++i)
            {
                d.skeleton[i].name = s_Names[i];
                d.skeleton[i].parentName = s_Parents[i];
                d.skeleton[i].position = new Vector3 { x = s_Positions[3 * i], y = s_Positions[3 * i + 1], z = s_Positions[3 * i + 2] };
                d.skeleton[i].rotation = new Quaternion { x = 0f, y = 0f, z = 0f, w = 1f };
                d.skeleton[i].scale = new Vector3 { x = 1f, y = 1f, z = 1f };
                if (i == 0)
                    continue;
                d.human[i - 1].boneName = s_Names[i];
                d.human[i - 1].humanName = s_Names[i];
                HumanLimit limit = new HumanLimit();
                limit.useDefaultValues = s_Names[i] != "LeftLowerArm";
                limit.min = new Vector3 { x = -30f, y = -20f, z = -10f };
                limit.max = new Vector3 { x = 30f, y = 20f, z = 10f };
                d.human[i - 1].limit = limit;
            }
            d.upperArmTwist = 0.5f;
            d.lowerArmTwist = 0.5f;
            d.upperLegTwist = 0.5f;
            d.legTwist = 0.5f;
            d.armStretch = 0.05f;
            d.legStretch = 0.05f;
            d.feetSpacing = 0f;
            return AvatarBuilder.BuildHumanAvatar(go, d);
        }

        public static string GenericWithoutObject()
        {
            try
            {
                AvatarBuilder.BuildGenericAvatar(null, "Hips");
            }
            catch (System.NullReferenceException e)
            {
                return e.Message;
            }
            return "no exception";
        }
    }
}

namespace AnimationBindingTests
{
    public class CurveKnobs : TovanEngine.Playables.PlayableBehaviour
    {
        public float f;
        public bool b;
    }

    // Calls the Animator's script API the way a game script would and reports what it saw.
    public static class AnimatorProbe
    {
        public static int HashOfIdle() { return Animator.StringToHash("Idle"); }
        public static int HashOfNull() { return Animator.StringToHash(null); }

        public static string WithoutController(Animator animator)
        {
            AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(7);
            animator.Play("Run");
            animator.SetFloat("x", 2.0f);
            return "weight=" + animator.GetLayerWeight(0) + " float=" + animator.GetFloat("x") + " layers=" + animator.layerCount
                + " index=" + animator.GetLayerIndex("Base") + " name=[" + animator.GetLayerName(0) + "] state=" + state.shortNameHash
                + "," + state.fullPathHash + "," + state.normalizedTime + "," + state.length + "," + state.tagHash + "," + state.loop
                + " transition=" + animator.IsInTransition(0) + " clips=" + animator.GetCurrentAnimatorClipInfo(0).Length;
        }

        public static string ClipListKeepsItsArray(Animator animator)
        {
            var clips = new System.Collections.Generic.List<AnimatorClipInfo>(8);
            clips.Add(new AnimatorClipInfo());
            animator.GetCurrentAnimatorClipInfo(0, clips);
            return "count=" + clips.Count + " capacity=" + clips.Capacity;
        }

        public static string NullClipList(Animator animator)
        {
            try { animator.GetCurrentAnimatorClipInfo(0, null); return "no exception"; }
            catch (System.NullReferenceException e) { return "null reference: " + e.Message; }
        }

        public static string SpeedAndRecording(Animator animator)
        {
            animator.speed = -1.0f;
            string idle = "idle speed=" + animator.speed + " playback=" + animator.playbackTime;
            animator.StartRecording(10);
            animator.speed = -1.0f;
            animator.StartPlayback();
            return idle + " recording speed=" + animator.speed + " playback=" + animator.playbackTime + " mode=" + animator.recorderMode;
        }

        public static string Destroyed(Animator animator)
        {
            string controlled = "controlled=" + animator.IsControlled(null);
            try { return controlled + " speed " + animator.speed; }
            catch (System.NullReferenceException e) { return controlled + " null reference: [" + e.Message + "]"; }
        }

        public static string Body(Animator animator)
        {
            return "matching=" + animator.isMatchingTarget + " ownRoot=" + (animator.avatarRoot == animator.transform)
                + " parameters=" + animator.parameters.Length + " behaviours=" + animator.GetBehaviours<Idle>().Length
                + " byKey=" + animator.GetBehaviours(5, 0).Length + " first=" + (animator.GetBehaviour<Idle>() == null)
                + " delta=" + animator.deltaPosition.x + "," + animator.deltaPosition.y + "," + animator.deltaPosition.z + " turn=" + animator.deltaRotation.w;
        }

        public static string MissingFloat(Animator animator) { return "float=" + animator.GetFloat("x"); }
        public static string PlainParameterCurve(Animator animator) { return "curve=" + animator.IsParameterControlledByCurve(10); }

        // A match started from script, then dropped where it stands.
        public static string InterruptedMatch(Animator animator)
        {
            animator.MatchTarget(new Vector3(0f, 0f, 1f), Quaternion.identity, 0, new MatchTargetWeightMask(new Vector3(1f, 1f, 1f), 1f), 0f, 0.9f);
            bool started = animator.isMatchingTarget;
            animator.InterruptMatchTarget(false);
            return "started=" + started + " after=" + animator.isMatchingTarget;
        }

        // The root at three quarters of the playing state, as a script aims at it.
        public static string AimAtTheRootAtThreeQuarters(Animator animator)
        {
            animator.SetTarget(0, 0.75f);
            return "";
        }

        public static string Target(Animator animator)
        {
            Vector3 p = animator.targetPosition;
            Quaternion q = animator.targetRotation;
            System.IFormatProvider plain = System.Globalization.CultureInfo.InvariantCulture;
            return string.Format(plain, "{0:F5} {1:F5} {2:F5} {3:F5} {4:F5} {5:F5} {6:F5}", p.x, p.y, p.z, q.x, q.y, q.z, q.w);
        }

        public static string ReadFloat(Animator animator)
        {
            try { return "value " + animator.GetFloat("x"); }
            catch (System.NullReferenceException e) { return "null reference: [" + e.Message + "]"; }
        }

        // The behaviours of one class an Animator's controller playable made, in its order.
        public static Idle[] IdleBehaviours(Animator animator) { return animator.GetBehaviours<Idle>(); }
        public static Wave[] WaveBehaviours(Animator animator) { return animator.GetBehaviours<Wave>(); }

        static string Clips(AnimatorClipInfo[] clips)
        {
            string text = clips.Length.ToString();
            foreach (AnimatorClipInfo info in clips)
                text += " " + (info.clip != null ? info.clip.name : "null") + "@" + info.weight;
            return text;
        }

        // Every clip-information query of one layer, the array and list forms side by side.
        public static string ClipInformation(Animator animator, int layer)
        {
            var current = new System.Collections.Generic.List<AnimatorClipInfo>();
            var next = new System.Collections.Generic.List<AnimatorClipInfo>();
            next.Add(new AnimatorClipInfo());
            animator.GetCurrentAnimatorClipInfo(layer, current);
            animator.GetNextAnimatorClipInfo(layer, next);
            return "current " + animator.GetCurrentAnimatorClipInfoCount(layer) + " [" + Clips(animator.GetCurrentAnimatorClipInfo(layer)) + "] list " + Clips(current.ToArray())
                + " | next " + animator.GetNextAnimatorClipInfoCount(layer) + " [" + Clips(animator.GetNextAnimatorClipInfo(layer)) + "] list " + Clips(next.ToArray());
        }

        public static void CrossFadeTo501(Animator animator) { animator.CrossFadeInFixedTime(501, 0.5f, 0); }

        // The state a script reads for a layer: hashes, normalized time and the in-transition flag.
        public static string StateOfLayer(Animator animator, int layer)
        {
            AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(layer);
            return "state " + state.shortNameHash + "," + state.fullPathHash + " normalized "
                + state.normalizedTime.ToString("F4", System.Globalization.CultureInfo.InvariantCulture) + " transition " + animator.IsInTransition(layer);
        }

        public static void StartRecordingUnbounded(Animator animator) { animator.StartRecording(0); }

        public static string StopRecordingAndPlayBack(Animator animator)
        {
            animator.StopRecording();
            animator.StartPlayback();
            return "mode=" + animator.recorderMode + " start=" + animator.recorderStartTime + " stop=" + animator.recorderStopTime;
        }

        // Seeks the playback to the recorded frame of that index, frames 0.125 s apart.
        public static string SeekToFrame(Animator animator, int frame)
        {
            animator.playbackTime = frame * 0.125f;
            return "playback=" + animator.playbackTime;
        }

        public static string Transition(Animator animator, int layer)
        {
            return "current " + animator.GetCurrentAnimatorStateInfo(layer).fullPathHash + " transition " + animator.IsInTransition(layer)
                + " next " + animator.GetNextAnimatorStateInfo(layer).fullPathHash;
        }

    }

    // A controller playable's script calls over handles the test makes natively: 0 a live
    // controller playable, 1 a clip playable, 2 a deleted controller playable.
    public static class ControllerPlayableProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern TovanEngine.Animations.AnimatorControllerPlayable MakeHandle(int kind);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern TovanEngine.Animations.AnimationLayerMixerPlayable MakeLayerMixerHandle(int kind);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern TovanEngine.Playables.PlayableGraph ProbeGraph();

        static string Try(System.Func<string> call)
        {
            try { return call(); }
            catch (System.Exception e) { return e.GetType().Name + ": " + e.Message; }
        }

        public static string Deleted()
        {
            var playable = MakeHandle(2);
            return Try(() => "weight " + playable.GetLayerWeight(0)) + " | " + Try(() => "float " + playable.GetFloat("x"));
        }

        public static string OfAnotherClass()
        {
            var playable = MakeHandle(1);
            return Try(() => "float " + playable.GetFloat(5)) + " | " + Try(() => "layers " + playable.GetLayerCount());
        }

        public static string LayerMixerOfAnotherClass()
        {
            var mixer = MakeLayerMixerHandle(1);
            return Try(() => "additive " + mixer.IsLayerAdditive(0));
        }

        public static string NegativeMixerInputs()
        {
            return Try(() => { TovanEngine.Animations.AnimationMixerPlayable.Create(ProbeGraph(), -1); return "created"; });
        }

        // The name of the type each kind of playable answers for its class.
        public static string PlayableTypes()
        {
            var graph = ProbeGraph();
            System.Reflection.MethodInfo typeOf = typeof(TovanEngine.Playables.PlayableHandle).GetMethod("GetPlayableType",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            System.Func<TovanEngine.Playables.PlayableHandle, string> name = handle =>
            {
                var type = (System.Type)typeOf.Invoke(handle, null);
                return type == null ? "null" : type.Name;
            };
            return name(TovanEngine.Animations.AnimationClipPlayable.Create(graph, null).GetHandle()) + " "
                + name(TovanEngine.Animations.AnimationMixerPlayable.Create(graph, 1).GetHandle()) + " "
                + name(TovanEngine.Animations.AnimationLayerMixerPlayable.Create(graph).GetHandle()) + " "
                + name(TovanEngine.Animations.AnimatorControllerPlayable.Create(graph, null).GetHandle()) + " "
                + name(TovanEngine.Playables.Playable.Create(graph).GetHandle());
        }

        public static string CreatedWithoutAssets()
        {
            var graph = ProbeGraph();
            var clip = TovanEngine.Animations.AnimationClipPlayable.Create(graph, null);
            var controller = TovanEngine.Animations.AnimatorControllerPlayable.Create(graph, null);
            return "clip=" + (clip.GetAnimationClip() == null) + " controller=" + (controller.GetAnimatorController() == null);
        }

        public static string TwoOutputsNamedA()
        {
            var graph = ProbeGraph();
            TovanEngine.Animations.AnimationPlayableOutput.Create(graph, "A", null);
            var second = TovanEngine.Animations.AnimationPlayableOutput.Create(graph, "A", null);
            return "target=" + (second.GetTarget() == null);
        }

        public static string Live()
        {
            var playable = MakeHandle(0);
            AnimatorStateInfo next = playable.GetNextAnimatorStateInfo(0);
            return "float=" + playable.GetFloat(12345) + " next=" + next.fullPathHash + "," + next.length + " layers=" + playable.GetLayerCount();
        }
    }

    // The managed records as native code copies them: size and field offsets.
    public static class RecordLayoutProbe
    {
        static string Layout(System.Type type, params string[] fields)
        {
            string text = type.Name + " " + System.Runtime.InteropServices.Marshal.SizeOf(type) + ":";
            foreach (string field in fields)
                text += " " + System.Runtime.InteropServices.Marshal.OffsetOf(type, field).ToInt32();
            return text;
        }

        public static string All()
        {
            return Layout(typeof(AnimatorStateInfo), "m_Name", "m_Path", "m_FullPath", "m_NormalizedTime", "m_Length", "m_Speed",
                       "m_SpeedMultiplier", "m_Tag", "m_Loop")
                + " | " + Layout(typeof(AnimatorTransitionInfo), "m_FullPath", "m_UserName", "m_Name", "m_NormalizedTime", "m_AnyState",
                      "m_TransitionType")
                + " | " + Layout(typeof(AnimatorClipInfo), "m_ClipInstanceID", "m_Weight")
                + " | " + Layout(typeof(MatchTargetWeightMask), "m_PositionXYZWeight", "m_RotationWeight")
                + " | " + Layout(typeof(TovanEngine.Animations.AnimationClipPlayable))
                + " | " + Layout(typeof(TovanEngine.Animations.AnimatorControllerPlayable))
                + " | " + Layout(typeof(TovanEngine.Animations.AnimationPlayableOutput))
                + " | " + Layout(typeof(TovanEngine.Playables.PlayableGraph));
        }
    }

    // Loops of Animator script calls against empty internal calls of the same signatures, for
    // the script-call benchmark.
    public static class AnimatorCallLoops
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] static extern void EmptySetFloat(Animator animator, int id, float value);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] static extern float EmptyGetFloat(Animator animator, int id);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] static extern AnimatorStateInfo EmptyStateInfo(Animator animator, int layer);

        public static float SetAndGetFloat(Animator animator, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                animator.SetFloat(7, i & 7);
                sum += animator.GetFloat(7);
            }
            return sum;
        }

        public static float EmptySetAndGetFloat(Animator animator, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                EmptySetFloat(animator, 7, i & 7);
                sum += EmptyGetFloat(animator, 7);
            }
            return sum;
        }

        public static float StateInfo(Animator animator, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += animator.GetCurrentAnimatorStateInfo(0).length;
            return sum;
        }

        public static float EmptyStateInfoLoop(Animator animator, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += EmptyStateInfo(animator, 0).length;
            return sum;
        }
    }

    // Legacy state and component calls against empty internal calls of the same shapes.
    public static class LegacyCallLoops
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] static extern float EmptyGetFloat(AnimationState state);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] static extern void EmptySetFloat(AnimationState state, float value);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] static extern bool EmptyPlay(Animation animation, string name, PlayMode mode);

        public static float TimeAndWeight(Animation animation, int count)
        {
            AnimationState state = animation["state 7"];
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                state.time = i & 7;
                sum += state.time;
                state.weight = 0.5f;
                sum += state.weight;
            }
            return sum;
        }

        public static float EmptyTimeAndWeight(Animation animation, int count)
        {
            AnimationState state = animation["state 7"];
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                EmptySetFloat(state, i & 7);
                sum += EmptyGetFloat(state);
                EmptySetFloat(state, 0.5f);
                sum += EmptyGetFloat(state);
            }
            return sum;
        }

        public static int PlayByName(Animation animation, int count)
        {
            int played = 0;
            for (int i = 0; i < count; ++i)
                played += animation.Play("state 13", PlayMode.StopSameLayer) ? 1 : 0;
            return played;
        }

        public static int EmptyPlayByName(Animation animation, int count)
        {
            int played = 0;
            for (int i = 0; i < count; ++i)
                played += EmptyPlay(animation, "state 13", PlayMode.StopSameLayer) ? 1 : 0;
            return played;
        }
    }
}
