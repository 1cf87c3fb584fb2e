using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Rendering entry points for scripts. Partial: each module that draws adds its own calls.
    public partial class Graphics
    {
        public static extern ColorGamut activeColorGamut { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
