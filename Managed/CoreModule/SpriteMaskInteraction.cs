namespace TovanEngine
{
    // How a renderer draws against sprite masks: regardless of them, only inside or only outside.
    public enum SpriteMaskInteraction { None = 0, VisibleInsideMask = 1, VisibleOutsideMask = 2 }
}
