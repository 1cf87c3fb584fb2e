using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // The look of a lens flare: an atlas texture and the sprites placed along the line from the
    // source through the screen centre.
    public sealed partial class Flare : Object
    {
    }

    // Makes its game object a lens-flare source: cameras with an enabled flare layer draw the
    // flare where the source is visible, fading it in and out.
    public sealed partial class LensFlare : Behaviour
    {
        public extern Flare flare { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float brightness { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Fade-in rate per second of game time; fading out runs at half this rate.
        public extern float fadeSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_color(ref Color value);
    }
}
