using System.Runtime.InteropServices;
using TovanEngine.Playables;

namespace TovanEngine
{
    // The transition an animator layer is in. Native code fills the six fields in place.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorTransitionInfo
    {
        internal int m_FullPath;
        internal int m_UserName;
        internal int m_Name;
        internal float m_NormalizedTime;
        internal bool m_AnyState;
        internal int m_TransitionType;

        public int fullPathHash { get { return m_FullPath; } }
        public int userNameHash { get { return m_UserName; } }
        public int nameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState; } }
    }

    // One parameter of an animator controller: name, type and default value.
    [StructLayout(LayoutKind.Sequential)]
    public class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal int m_Type = 1;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;

        public string name { get { return m_Name; } }
    }
}

namespace TovanEngine.Animations
{
    // A controller playable as scripts hold it: its handle.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimatorControllerPlayable
    {
        internal PlayableHandle m_Handle;

        public PlayableHandle GetHandle() { return m_Handle; }
    }
}
