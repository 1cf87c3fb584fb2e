using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // This player's place in a rendering cluster, as its command line made it: a master, a slave
    // still synchronised with its master, or a player on its own (master and disconnected).
    public sealed class ClusterNetwork
    {
        ClusterNetwork() {}

        public static extern bool isMasterOfCluster { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isDisconnected { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int nodeIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
