// A game script that counts the navigation frames it hears of through NavMesh.onPreUpdate.
using TovanEngine.AI;

namespace NavigationTests
{
    public static class PreUpdateCounter
    {
        static int s_Calls;

        public static void Listen() { NavMesh.onPreUpdate += Count; }
        public static int Calls() { return s_Calls; }

        static void Count() { ++s_Calls; }
    }
}
