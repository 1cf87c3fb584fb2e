namespace TovanEngine
{
    // What a state plays: a clip or a blend tree.
    public class Motion : Object
    {
        protected Motion() {}
    }

    // Curves over time that animate a hierarchy's properties.
    public sealed class AnimationClip : Motion
    {
        private AnimationClip() {}
    }

    // Which body parts and transforms a layer animates.
    public sealed class AvatarMask : Object
    {
        private AvatarMask() {}
    }
}
