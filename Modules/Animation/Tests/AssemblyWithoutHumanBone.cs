// A test build of the animation module's assembly that lacks one required class (HumanBone) and one
// optional class (AnimatorClipInfo): every other class the module caches is here, as a bare stand-in.
namespace TovanEngine
{
    public sealed class AnimationEvent {}
    public sealed class AnimationState {}
    public class Animator {}
    public sealed class AnimatorControllerParameter {}
    public struct AnimatorStateInfo {}
    public struct AnimatorTransitionInfo {}
    public sealed class SharedBetweenAnimatorsAttribute : System.Attribute {}
    public struct SkeletonBone {}
    public abstract class StateMachineBehaviour {}
}

namespace TovanEngine.Animations
{
    public struct AnimationClipPlayable {}
    public struct AnimationLayerMixerPlayable {}
    public struct AnimationMixerPlayable {}
    public struct AnimationOffsetPlayable {}
    public struct AnimationPlayableOutput {}
    public struct AnimatorControllerPlayable {}
}
