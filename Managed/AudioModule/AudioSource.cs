namespace TovanEngine
{
    // A playing sound in the scene.
    public sealed class AudioSource : Behaviour
    {
    }
}
