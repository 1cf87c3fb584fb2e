// A graph output as scripts hold it: a value naming a native node and its version, checked
// natively on every call.
using System;
using System.Runtime.CompilerServices;

namespace TovanEngine.Playables
{
    public partial struct PlayableOutputHandle : IEquatable<PlayableOutputHandle>
    {
        public static PlayableOutputHandle Null
        {
            get
            {
                PlayableOutputHandle handle;
                handle.m_Handle = IntPtr.Zero;
                handle.m_Version = 10;
                return handle;
            }
        }

        internal bool IsNullHandle() { return m_Handle == IntPtr.Zero; }
        internal bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        internal Type GetPlayableOutputType() { return INTERNAL_CALL_GetPlayableOutputTypeOf(ref this); }

        internal PlayableHandle GetSourcePlayable()
        {
            PlayableHandle source;
            INTERNAL_CALL_GetSourcePlayableInternal(ref this, out source);
            return source;
        }

        internal void SetSourcePlayable(PlayableHandle source) { INTERNAL_CALL_SetSourcePlayableInternal(ref this, ref source); }
        internal int GetSourceInputPort() { return INTERNAL_CALL_GetSourceInputPortInternal(ref this); }
        internal void SetSourceInputPort(int port) { INTERNAL_CALL_SetSourceInputPortInternal(ref this, port); }
        internal float GetWeight() { return INTERNAL_CALL_GetWeightInternal(ref this); }
        internal void SetWeight(float weight) { INTERNAL_CALL_SetWeightInternal(ref this, weight); }
        internal object GetUserData() { return INTERNAL_CALL_GetInternalUserData(ref this); }
        internal void SetUserData(object data) { INTERNAL_CALL_SetInternalUserData(ref this, data); }
        internal Object GetReferenceObject() { return INTERNAL_CALL_GetInternalReferenceObject(ref this); }
        internal void SetReferenceObject(Object target) { INTERNAL_CALL_SetInternalReferenceObject(ref this, target); }

        public bool Equals(PlayableOutputHandle other) { return m_Handle == other.m_Handle && m_Version == other.m_Version; }
        public override bool Equals(object other) { return other is PlayableOutputHandle && Equals((PlayableOutputHandle)other); }
        public override int GetHashCode() { return m_Handle.GetHashCode() ^ m_Version.GetHashCode(); }
        public static bool operator ==(PlayableOutputHandle x, PlayableOutputHandle y) { return x.Equals(y); }
        public static bool operator !=(PlayableOutputHandle x, PlayableOutputHandle y) { return !x.Equals(y); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsValidInternal(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Type INTERNAL_CALL_GetPlayableOutputTypeOf(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSourcePlayableInternal(ref PlayableOutputHandle handle, out PlayableHandle source);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetSourcePlayableInternal(ref PlayableOutputHandle handle, ref PlayableHandle source);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetSourceInputPortInternal(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetSourceInputPortInternal(ref PlayableOutputHandle handle, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_GetWeightInternal(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetWeightInternal(ref PlayableOutputHandle handle, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object INTERNAL_CALL_GetInternalUserData(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetInternalUserData(ref PlayableOutputHandle handle, object data);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetInternalReferenceObject(ref PlayableOutputHandle handle, Object target);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_GetInternalReferenceObject(ref PlayableOutputHandle handle);
    }
}
