// What the native script tests attach to a player: a handler that counts the events it receives
// and keeps the last error text.
using TovanEngine.Video;

public static class VideoEventProbe
{
    static int s_Received;
    static string s_LastError = "";

    public static void Attach(VideoPlayer player)
    {
        player.prepareCompleted += source => ++s_Received;
        player.errorReceived += (source, message) => { ++s_Received; s_LastError = message; };
        player.frameReady += (source, frame) => { if (frame == 7) ++s_Received; };
    }

    // A handler that throws: the players' deliveries go on past it.
    public static void AttachThrowing(VideoPlayer player)
    {
        player.started += source => { throw new System.InvalidOperationException("handler refused the start"); };
    }

    public static int Received() { return s_Received; }
    public static string LastError() { return s_LastError; }
}
