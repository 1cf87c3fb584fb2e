using TovanEngineInternal.Input;

// What the module's calls reached, for the native tests to read.
public static class InputModuleProbe
{
    public static int updates;
    public static int lastUpdateType;

    public static void Listen()
    {
        NativeInputSystem.onUpdate = type => { ++updates; lastUpdateType = type; };
    }

    public static int Updates() { return updates; }
    public static int LastUpdateType() { return lastUpdateType; }
    public static double ZeroEventTime() { return NativeInputSystem.zeroEventTime; }
    public static long Output() { return NativeInputSystem.SendOutput(1, 2, 3, System.IntPtr.Zero); }
}
