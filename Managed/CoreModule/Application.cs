using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public static class Application
    {
        public static extern string streamingAssetsPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
