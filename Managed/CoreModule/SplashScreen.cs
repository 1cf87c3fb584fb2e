using System.Runtime.CompilerServices;

namespace TovanEngine.Rendering
{
    // The start-up splash screen, for games that show it again themselves.
    public static partial class SplashScreen
    {
        public static extern bool isFinished
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Begin();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Draw();
    }
}
