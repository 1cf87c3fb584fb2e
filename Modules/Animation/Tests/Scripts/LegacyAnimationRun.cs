// The legacy Animation component, its states, clips, the human traits, avatars, pose handlers and
// masks as a game script meets them. The clip "slide" moves the child "Bone" along x from 0 to 3
// over three seconds (x = t); the run plays it from Start and logs the bone at half a second.
// Each check logs one line, compared with LegacyAnimationRun.expected.
using System;
using System.Reflection;
using TovanEngine;

public class LegacyAnimationRun : MonoBehaviour
{
    Animation m_Animation;
    Transform m_Bone;
    AnimationState m_Slide;
    AnimationCurve m_Curve;
    bool m_Logged;

    static string Raised(Action action)
    {
        try
        {
            action();
            return "nothing raised";
        }
        catch (TargetInvocationException wrapped)
        {
            return "raised " + wrapped.InnerException.GetType().Name + " '" + wrapped.InnerException.Message + "'";
        }
        catch (Exception e)
        {
            return "raised " + e.GetType().Name + " '" + e.Message + "'";
        }
    }

    static AnimationState StateAt(Animation animation, int index)
    {
        MethodInfo method = typeof(Animation).GetMethod("GetStateAtIndex", BindingFlags.NonPublic | BindingFlags.Instance);
        return (AnimationState)method.Invoke(animation, new object[] { index });
    }

    static string Text(Vector3 v)
    {
        return "(" + v.x + ", " + v.y + ", " + v.z + ")";
    }

    static object Hidden(object target, string name)
    {
        const BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Instance;
        PropertyInfo property = target.GetType().GetProperty(name, flags);
        return property != null ? property.GetValue(target, null) : target.GetType().GetField(name, flags).GetValue(target);
    }

    static AnimationClip LegacyClip(string path, float length)
    {
        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve(path, typeof(Transform), "localPosition.x", new AnimationCurve(new Keyframe(0, 0, 1, 1), new Keyframe(length, length, 1, 1)));
        return clip;
    }

    void LegacyChecks(GameObject rig)
    {
        Animation animation = rig.AddComponent<Animation>();
        animation.AddClip(LegacyClip("Bone", 3), "run");
        animation.AddClip(LegacyClip("Bone", 3), "walk");
        Debug.Log("clips " + animation.GetClipCount() + ", first state " + (StateAt(animation, 0) != null ? StateAt(animation, 0).name : "none"));
        Debug.Log("GetStateAtIndex(-1): " + Raised(() => StateAt(animation, -1)));
        Debug.Log("GetStateAtIndex(count): " + Raised(() => StateAt(animation, 2)));
        AnimationState run = animation["run"];
        Debug.Log("the same managed state twice " + ReferenceEquals(run, animation["run"]) + ", unknown state null " + (animation["none"] == null));
        run.normalizedSpeed = 2;
        Debug.Log("normalizedSpeed 2 on a 0 to 3 clip: speed " + run.speed + ", length " + run.length);
        run.time = 1.5f;
        run.weight = 0.25f;
        Debug.Log("time " + run.time + ", normalizedTime " + run.normalizedTime + ", weight " + run.weight);
        run.layer = 3;
        run.blendMode = AnimationBlendMode.Additive;
        run.name = "sprint";
        Debug.Log("layer " + run.layer + ", blendMode " + run.blendMode + ", name " + run.name + ", found by the new name " + ReferenceEquals(animation["sprint"], run));
        AnimationState queued = animation.PlayQueued("walk", QueueMode.PlayNow);
        Debug.Log("queued clone " + (queued != null ? queued.name : "null"));
        Debug.Log("Play(none) " + animation.Play("none"));
        Debug.Log("PlayQueued(none) null " + (animation.PlayQueued("none") == null));
        animation.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 5, 6));
        Debug.Log("localBounds " + Text(animation.localBounds.center) + " " + Text(animation.localBounds.extents));
        Debug.Log("AddClip(null): " + Raised(() => animation.AddClip(null, "x")));
        AnimationClip walk = animation["walk"].clip;
        AnimationState walkState = animation["walk"];
        animation.RemoveClip(walk);
        Debug.Log("after RemoveClip, the held state: " + Raised(() => { float unused = walkState.time; }));
        Destroy(animation);
    }

    void ClipChecks(GameObject rig, Transform bone)
    {
        AnimationClip clip = LegacyClip("Bone", 2);
        Debug.Log("events of a clip without events " + clip.events.Length);
        AnimationEvent first = new AnimationEvent();
        first.time = 0.5f;
        first.functionName = "Step";
        clip.events = new AnimationEvent[] { first };
        Debug.Log("SetEventsInternal([e0, null]): " + Raised(() => clip.events = new AnimationEvent[] { first, null }) + ", events " + clip.events.Length);
        Debug.Log("AddEventInternal(null): " + Raised(() => clip.AddEvent(null)) + ", events " + clip.events.Length);
        clip.AddEvent(first);
        Debug.Log("after AddEvent " + clip.events.Length + ", first at " + clip.events[0].time + " " + clip.events[0].functionName);
        clip.events = null;
        Debug.Log("SetEventsInternal(null) leaves " + clip.events.Length);
        clip.SetCurve("", typeof(LegacyAnimationRun), "m_Value", new AnimationCurve(new Keyframe(0, 1)));
        clip.frameRate = 0;
        Debug.Log("frameRate " + clip.frameRate);

        AnimationClip ranged = new AnimationClip();
        ranged.legacy = true;
        ranged.SetCurve("Bone", typeof(Transform), "localPosition.y", new AnimationCurve(new Keyframe(0.5f, 0), new Keyframe(2, 4)));
        Debug.Log("length " + ranged.length + ", stopTime " + Hidden(ranged, "stopTime") + ", startTime " + Hidden(ranged, "startTime") + ", legacy " + ranged.legacy + ", empty " + ranged.empty);
        ranged.SampleAnimation(rig, 2);
        Debug.Log("SampleAnimation(2) puts the bone at y " + bone.localPosition.y);
        AnimationClip destroyed = new AnimationClip();
        DestroyImmediate(destroyed);
        Debug.Log("a destroyed motion: retargetable " + destroyed.ValidateIfRetargetable(true) + ", animator motion " + destroyed.isAnimatorMotion);
        Debug.Log("SampleAnimation(null): " + Raised(() => ranged.SampleAnimation(null, 0)));
    }

    static void HumanoidChecks(GameObject rig)
    {
        string[] bones = HumanTrait.BoneName;
        Debug.Log("bones " + bones.Length + ", last " + bones[bones.Length - 1] + ", muscles " + HumanTrait.MuscleCount + " " + HumanTrait.MuscleName.Length);
        Debug.Log("required " + HumanTrait.RequiredBoneCount + ", RequiredBone(99) " + HumanTrait.RequiredBone(99) + ", RequiredBone(-1) " + HumanTrait.RequiredBone(-1) +
            ", BoneFromMuscle(95) " + HumanTrait.BoneFromMuscle(95) + ", GetParentBone(99) " + HumanTrait.GetParentBone(99));
        Debug.Log("BuildGenericAvatar(null): " + Raised(() => AvatarBuilder.BuildGenericAvatar(null, "")));
        Avatar avatar = AvatarBuilder.BuildGenericAvatar(rig, "Nope");
        Debug.Log("avatar without its root motion transform " + (avatar != null) + ", valid " + avatar.isValid + ", human " + avatar.isHuman);

        HumanPoseHandler generic = new HumanPoseHandler(avatar, rig.transform);
        HumanPose genericPose = new HumanPose();
        Debug.Log("GetHumanPose on a generic avatar: " + Raised(() => generic.GetHumanPose(ref genericPose)) + ", muscles " + genericPose.muscles.Length);
        generic.Dispose();
    }

    static readonly string[] s_HumanNames = {"Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot",
        "Spine", "Head", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand"};
    static readonly int[] s_HumanParents = {-1, 0, 0, 1, 2, 3, 4, 0, 7, 7, 7, 9, 10, 11, 12};
    static readonly Vector3[] s_HumanPositions = {new Vector3(0, 1, 0), new Vector3(-0.1f, -0.05f, 0), new Vector3(0.1f, -0.05f, 0),
        new Vector3(0, -0.45f, 0), new Vector3(0, -0.45f, 0), new Vector3(0, -0.42f, 0), new Vector3(0, -0.42f, 0), new Vector3(0, 0.1f, 0),
        new Vector3(0, 0.55f, 0), new Vector3(-0.18f, 0.4f, 0), new Vector3(0.18f, 0.4f, 0), new Vector3(-0.27f, 0, 0), new Vector3(0.27f, 0, 0),
        new Vector3(-0.25f, 0, 0), new Vector3(0.25f, 0, 0)};

    // A humanoid of the 15 required bones, each named after the bone it plays, in its reference pose.
    static Avatar BuildHumanoid(out GameObject root, out Transform spine)
    {
        root = new GameObject("Human");
        Transform[] bones = new Transform[s_HumanNames.Length];
        HumanDescription d = new HumanDescription();
        d.human = new HumanBone[s_HumanNames.Length];
        d.skeleton = new SkeletonBone[s_HumanNames.Length + 1];
        d.skeleton[0].name = "Human";
        d.skeleton[0].rotation = Quaternion.identity;
        d.skeleton[0].scale = new Vector3(1, 1, 1);
        for (int i = 0; i < s_HumanNames.Length; ++i)
        {
            bones[i] = new GameObject(s_HumanNames[i]).transform;
            bones[i].parent = s_HumanParents[i] < 0 ? root.transform : bones[s_HumanParents[i]];
            bones[i].localPosition = s_HumanPositions[i];
            d.skeleton[i + 1].name = s_HumanNames[i];
            d.skeleton[i + 1].parentName = s_HumanParents[i] < 0 ? "Human" : s_HumanNames[s_HumanParents[i]];
            d.skeleton[i + 1].position = s_HumanPositions[i];
            d.skeleton[i + 1].rotation = Quaternion.identity;
            d.skeleton[i + 1].scale = new Vector3(1, 1, 1);
            d.human[i].boneName = s_HumanNames[i];
            d.human[i].humanName = s_HumanNames[i];
            d.human[i].limit = new HumanLimit { useDefaultValues = true };
        }
        d.upperArmTwist = d.lowerArmTwist = d.upperLegTwist = d.legTwist = 0.5f;
        d.armStretch = d.legStretch = 0.05f;
        spine = bones[7];
        return AvatarBuilder.BuildHumanAvatar(root, d);
    }

    // The pose handler on a humanoid: a spine bent by 15 degrees reads 15 / 40 on its front-back
    // muscle (its default range is 40 degrees) and moves no other muscle, and the pose read writes
    // the bend back onto a straightened spine.
    static void HumanPoseChecks()
    {
        GameObject human;
        Transform spine;
        Avatar avatar = BuildHumanoid(out human, out spine);
        Debug.Log("humanoid avatar valid " + avatar.isValid + ", human " + avatar.isHuman);
        HumanPoseHandler handler = new HumanPoseHandler(avatar, human.transform);
        HumanPose shortPose = new HumanPose();
        shortPose.muscles = new float[10];
        shortPose.muscles[9] = 7;
        Debug.Log("GetHumanPose into 10 muscles: " + Raised(() => handler.GetHumanPose(ref shortPose)) + ", last muscle kept " + shortPose.muscles[9]);
        HumanPose pose = new HumanPose();
        Debug.Log("GetHumanPose into 95 muscles: " + Raised(() => handler.GetHumanPose(ref pose)) + ", muscles " + pose.muscles.Length
            + ", the straight spine's muscles " + pose.muscles[0] + " " + pose.muscles[1] + " " + pose.muscles[2]);
        float[] reference = (float[])pose.muscles.Clone();

        Quaternion bend = Quaternion.AngleAxis(15, new Vector3(1, 0, 0));
        spine.localRotation = bend;
        handler.GetHumanPose(ref pose);
        string changed = "";
        for (int i = 0; i < pose.muscles.Length; ++i)
            if (Math.Abs(pose.muscles[i] - reference[i]) > 1e-4f)
                changed += (changed.Length > 0 ? ", " : "") + HumanTrait.MuscleName[i] + " " + pose.muscles[i].ToString("F4");
        float range = HumanTrait.GetMuscleDefaultMax(0);
        Debug.Log("spine bent 15 degrees about x: changed muscles " + changed + "; 15 of its " + range + " degrees within 1e-4 "
            + (Math.Abs(Math.Abs(pose.muscles[0]) - 15 / range) < 1e-4f));
        spine.localRotation = Quaternion.identity;
        handler.SetHumanPose(ref pose);
        Quaternion back = spine.localRotation;
        Vector3 hips = human.transform.Find("Hips").localPosition;
        Debug.Log("the pose written back bends the spine again within 1e-4 " + (Math.Abs(back.x * bend.x + back.y * bend.y + back.z * bend.z + back.w * bend.w) > 1 - 1e-4f)
            + ", hips kept within 1e-4 " + (Math.Abs(hips.x) + Math.Abs(hips.y - 1) + Math.Abs(hips.z) < 1e-4f));
        handler.Dispose();
        handler.Dispose();
        Debug.Log("disposed twice, the handler is null " + ((IntPtr)Hidden(handler, "m_Ptr") == IntPtr.Zero) + ", a pose read after: " + Raised(() => handler.GetHumanPose(ref pose)));
        Destroy(human);
    }

    // A rig with an Animator and a generic avatar collapses into the Animator and comes back.
    static void HierarchyChecks()
    {
        GameObject rig = new GameObject("Character");
        GameObject hip = new GameObject("Hip");
        hip.transform.parent = rig.transform;
        new GameObject("Knee").transform.parent = hip.transform;
        Animator animator = rig.AddComponent<Animator>();
        animator.avatar = AvatarBuilder.BuildGenericAvatar(rig, "");
        Debug.Log("generic avatar valid " + animator.avatar.isValid + ", children " + rig.transform.childCount);
        AnimatorUtility.OptimizeTransformHierarchy(rig, null);
        Debug.Log("optimised with no exposed transforms: children " + rig.transform.childCount);
        AnimatorUtility.DeoptimizeTransformHierarchy(rig);
        Transform back = rig.transform.Find("Hip");
        Debug.Log("restored: children " + rig.transform.childCount + ", Hip/Knee " + (back != null && back.Find("Knee") != null));
        Debug.Log("OptimizeTransformHierarchy(null): " + Raised(() => AnimatorUtility.OptimizeTransformHierarchy(null, new string[] { "Hip" })));
    }

    static void MaskChecks()
    {
        AvatarMask mask = new AvatarMask();
        mask.transformCount = 2;
        mask.SetTransformPath(0, "Bone");
        mask.SetTransformActive(0, true);
        mask.SetTransformActive(1, true);
        mask.SetTransformActive(0, false);
        Debug.Log("mask entries " + mask.transformCount + ", path " + mask.GetTransformPath(0) + ", active " + mask.GetTransformActive(0) + " " + mask.GetTransformActive(1));
        Debug.Log("body part 13 " + mask.GetHumanoidBodyPartActive((AvatarMaskBodyPart)13));
        Debug.Log("AddTransformPath(null): " + Raised(() => mask.AddTransformPath(null)));
    }

    void Start()
    {
        GameObject rig = new GameObject("Rig");
        GameObject bone = new GameObject("Bone");
        bone.transform.parent = rig.transform;
        LegacyChecks(rig);
        ClipChecks(rig, bone.transform);
        HumanoidChecks(rig);
        HumanPoseChecks();
        MaskChecks();
        HierarchyChecks();

        // The played run: the legacy manager advances the state with the frame time.
        GameObject player = new GameObject("Player");
        GameObject playedBone = new GameObject("Bone");
        playedBone.transform.parent = player.transform;
        m_Bone = playedBone.transform;
        m_Curve = new AnimationCurve(new Keyframe(0, 0, 1, 1), new Keyframe(3, 3, 1, 1));
        AnimationClip slide = new AnimationClip();
        slide.legacy = true;
        slide.SetCurve("Bone", typeof(Transform), "localPosition.x", m_Curve);
        m_Animation = player.AddComponent<Animation>();
        m_Animation.AddClip(slide, "slide");
        Debug.Log("Play(slide) " + m_Animation.Play("slide") + ", playing " + m_Animation.isPlaying);
        m_Slide = m_Animation["slide"];
    }

    void LateUpdate()
    {
        if (m_Logged || m_Slide == null || m_Slide.time < 0.5f)
            return;
        m_Logged = true;
        float t = m_Slide.time;
        float expected = m_Curve.Evaluate(t);
        Debug.Log("played to " + (t >= 0.5f) + ": the bone is on the curve within 1e-4 " + (Math.Abs(m_Bone.localPosition.x - expected) < 1e-4f));
        m_Slide.time = 0.5f;
        m_Animation.Sample();
        Debug.Log("sampled at 0.5 s: bone x " + m_Bone.localPosition.x.ToString("F4") + ", within 1e-4 of the curve " + (Math.Abs(m_Bone.localPosition.x - m_Curve.Evaluate(0.5f)) < 1e-4f));
        Debug.Log("LegacyAnimationRun done");
        Application.Quit();
    }
}
