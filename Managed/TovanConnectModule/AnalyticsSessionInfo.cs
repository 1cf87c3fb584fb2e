using System.Runtime.CompilerServices;

namespace TovanEngine.Analytics
{
    public enum AnalyticsSessionState
    {
        kSessionStopped = 0,
        kSessionStarted = 1,
        kSessionPaused = 2,
        kSessionResumed = 3,
    }

    // The player's analytics session: one id for a stretch of play that survives short absences.
    public static class AnalyticsSessionInfo
    {
        public delegate void SessionStateChanged(AnalyticsSessionState sessionState, long sessionId, long sessionElapsedTime, bool sessionChanged);

        // Raised on the main thread at every change of the session's state.
        public static event SessionStateChanged sessionStateChanged;

        static void CallSessionStateChanged(AnalyticsSessionState sessionState, long sessionId, long sessionElapsedTime, bool sessionChanged)
        {
            SessionStateChanged handler = sessionStateChanged;
            if (handler != null)
                handler(sessionState, sessionId, sessionElapsedTime, sessionChanged);
        }

        public static extern AnalyticsSessionState sessionState { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long sessionId { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long sessionElapsedTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string userId { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
