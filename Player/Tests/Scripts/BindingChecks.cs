// Script bindings checked from a game's own script in the running player: each check logs one
// line, which the test compares with BindingChecks.expected.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using TovanEngine;
using TovanEngine.Profiling;
using TovanEngine.Windows;

// Probes the test build of the player registers.
public static class BindingProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern string NewStyleCall(TovanEngine.Object _tovan_self);

    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern string Echo(string text);
}

// A handle class: its first field holds a native record, here none.
public class BindingProbeHandle
{
    internal IntPtr m_Ptr;

    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern int Read();
}

public class BindingChecks : MonoBehaviour
{
    int m_StartFrame;
    int m_Updates;

    static string Text(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        CheckTime();
        CheckStubs();
        CheckReceivers();
        m_StartFrame = Time.frameCount;
    }

    void Update()
    {
        // Start runs in the frame of the first Update, so the first Update reads the same frame.
        ++m_Updates;
        if (m_Updates == 3)
        {
            Debug.Log("frameCount after two more frames: +" + (Time.frameCount - m_StartFrame));
            Application.Quit();
        }
    }

    static void CheckTime()
    {
        Time.fixedDeltaTime = 0f;
        Debug.Log("fixedDeltaTime 0 reads " + Text(Time.fixedDeltaTime));
        Time.fixedDeltaTime = 20f;
        Debug.Log("fixedDeltaTime 20 reads " + Text(Time.fixedDeltaTime));
        Time.fixedDeltaTime = 0.02f;
        Time.maximumDeltaTime = 0.3f;
        Time.fixedDeltaTime = 0.5f;
        Debug.Log("fixedDeltaTime 0.5 over maximumDeltaTime 0.3 raises it to " + Text(Time.maximumDeltaTime));
        Time.fixedDeltaTime = 0.02f;
        Time.maximumDeltaTime = 0.001f;
        Debug.Log("maximumDeltaTime 0.001 with step 0.02 reads " + Text(Time.maximumDeltaTime));
        float scale = Time.timeScale;
        Time.timeScale = 101f;
        Debug.Log("timeScale 101 kept the scale: " + (Time.timeScale == scale));
    }

    static void CheckStubs()
    {
        Debug.Log("Profiler.supported " + Profiler.supported);
        Profiler.enabled = true;
        Debug.Log("Profiler.enabled after setting " + Profiler.enabled);
        Debug.Log("temp allocator 1048575 " + Profiler.SetTempAllocatorRequestedSize(1048575) +
                  ", 1048576 " + Profiler.SetTempAllocatorRequestedSize(1048576));
        Color red = new Color { r = 1, g = 0, b = 0, a = 1 };
        Gizmos.color = red;
        Color read = Gizmos.color;
        Debug.Log("Gizmos.color reads " + read.r + " " + read.g + " " + read.b + " " + read.a);
        Debug.Log("crashReportFolder '" + CrashReporting.crashReportFolder + "'");
        // No platform answer has come yet, so the request waits and says so; a null delegate is refused.
        Debug.Log("advertising identifier request answered now: " +
                  Application.RequestAdvertisingIdentifierAsync((id, tracking, error) => Debug.Log("advertising identifier delivered")) +
                  ", with a null delegate: " + Application.RequestAdvertisingIdentifierAsync(null));
    }

    static void CheckReceivers()
    {
        GameObject probe = new GameObject("probe");
        Component transform = probe.GetComponent(typeof(Component));
        Debug.Log("same engine object, same wrapper: " + ReferenceEquals(transform.gameObject, probe));
        DestroyImmediate(probe);
        try
        {
            GameObject gone = transform.gameObject;
            Debug.Log("a destroyed receiver answered " + (gone == null ? "null" : "an object"));
        }
        catch (NullReferenceException e)
        {
            Debug.Log("a destroyed receiver raised NullReferenceException with message '" + e.Message + "'");
        }
        try
        {
            Debug.Log("a new-style call on a destroyed object answered " + BindingProbe.NewStyleCall(transform));
        }
        catch (ArgumentNullException e)
        {
            Debug.Log("a new-style call on a destroyed object raised ArgumentNullException for " + e.ParamName);
        }
        try
        {
            Debug.Log("a handle without its record answered " + new BindingProbeHandle().Read());
        }
        catch (NullReferenceException e)
        {
            Debug.Log("a handle without its record raised NullReferenceException with message '" + e.Message + "'");
        }
        Debug.Log("strings arrive as " + BindingProbe.Echo("text") + ", null as " + BindingProbe.Echo(null));
    }
}
