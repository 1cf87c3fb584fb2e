using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // The colour gamuts a display output can use; this player presents sRGB only.
    public enum ColorGamut
    {
        sRGB = 0,
    }

    // Rendering entry points for scripts. Partial: each module that draws adds its own calls.
    public partial class Graphics
    {
        public static extern ColorGamut activeColorGamut { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
