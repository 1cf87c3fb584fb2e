// The small core classes, input, system information, prefs and unsafe memory through their
// script calls; each check logs one line, compared with CoreClassChecks.expected.
using System;
using System.Reflection;
using TovanEngine;
using TovanEngine.Collections;
using Random = TovanEngine.Random;

public class CoreClassChecks : MonoBehaviour
{
    static void Expect(string what, Func<object> call)
    {
        try
        {
            Debug.Log(what + " = " + call());
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    static string Words(Random.State state)
    {
        string text = "";
        foreach (string name in new[] { "s0", "s1", "s2", "s3" })
        {
            object word = typeof(Random.State).GetField(name, BindingFlags.NonPublic | BindingFlags.Instance).GetValue(state);
            text += (text.Length == 0 ? "" : ",") + (uint)(int)word;
        }
        return text;
    }

    int m_Delivered;
    int m_Logged;

    void CheckRandom()
    {
        Random.InitState(0);
        Debug.Log("state after InitState(0) " + Words(Random.state));
        float first = Random.value;
        Random.InitState(0);
        Expect("Range(5, 5)", () => Random.Range(5, 5));
        Debug.Log("Range(5, 5) draws nothing " + (Random.value == first));
        bool inRange = true, hitTen = false;
        for (int i = 0; i < 10000; i++)
        {
            int value = Random.Range(10, 0);
            inRange &= value >= 1 && value <= 10;
            hitTen |= value == 10;
        }
        Debug.Log("Range(10, 0) in 1..10 " + inRange + ", hits 10 " + hitTen);
        Random.InitState(42);
        Random.State saved = Random.state;
        float a = Random.value;
        Random.state = saved;
        Debug.Log("state restores the sequence " + (Random.value == a));
        Vector3 p = Random.onUnitSphere;
        Debug.Log("onUnitSphere on the sphere " + (Math.Abs(p.x * p.x + p.y * p.y + p.z * p.z - 1) < 1e-5));
        Quaternion q = Random.rotation;
        Debug.Log("rotation unit with w >= 0 " + (Math.Abs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1) < 1e-5 && q.w >= 0));
    }

    void CheckSmallClasses()
    {
        Expect("Hash128.Parse(0a)", () => Hash128.Parse("0a").ToString());
        Expect("Hash128.Parse(zz)", () => Hash128.Parse("zz").ToString());
        Expect("Hash128.Parse(40 characters)", () => Hash128.Parse("00112233445566778899aabbccddeeffFFFFFFFF").ToString());
        Expect("LayerToName(0)", () => LayerMask.LayerToName(0));
        Expect("LayerToName(32)", () => "[" + LayerMask.LayerToName(32) + "]");
        Expect("NameToLayer(nothing)", () => LayerMask.NameToLayer("nothing"));
        Expect("SortingLayer.IDToName(0)", () => SortingLayer.IDToName(0));
        Expect("SortingLayer.IDToName(12345)", () => SortingLayer.IDToName(12345));
        Expect("SortingLayer.IsValid(12345)", () => SortingLayer.IsValid(12345));
        Expect("SortingLayer.layers", () => SortingLayer.layers.Length);
        Expect("CrashReport.reports", () => CrashReport.reports.Length);
        TextAsset asset = new TextAsset();
        Expect("new TextAsset text", () => "[" + asset.text + "] " + asset.bytes.Length + " bytes");
        // The builder's "ab", a zero byte, "cd": the text ends at the zero byte, the bytes do not.

        TextAsset stored = (TextAsset)Resources.Load("fixtures/text");
        Expect("stored TextAsset text", () => "[" + stored.text + "] " + stored.bytes.Length + " bytes");
    }

    void CheckInput()
    {
        Expect("GetKey(0)", () => Input.GetKey((KeyCode)0));
        Expect("GetKey(570)", () => Input.GetKey((KeyCode)570));
        Expect("GetKey(-1)", () => Input.GetKeyDown((KeyCode)(-1)));
        Expect("GetKey(Space)", () => Input.GetKey(KeyCode.Space));
        Expect("GetMouseButton(7)", () => Input.GetMouseButton(7));
        Expect("GetMouseButton(-1)", () => Input.GetMouseButtonUp(-1));
        Expect("GetMouseButton(0)", () => Input.GetMouseButton(0));
        Expect("GetKey(nokey)", () => Input.GetKey("nokey"));
        Expect("GetKey(space)", () => Input.GetKey("space"));
        Expect("GetTouch(0)", () => Input.GetTouch(0));
        Expect("GetButton(no axis)", () => Input.GetButton("no such axis"));
        Expect("GetAxis(no axis)", () => Input.GetAxis("no such axis"));
        Expect("touchCount", () => Input.touchCount);
        Expect("GetJoystickNames", () => Input.GetJoystickNames().Length);
        Expect("gyro.attitude.w", () => Input.gyro.attitude.w);
        Expect("location.status", () => Input.location.status);
        Expect("location.lastData", () => Input.location.lastData.latitude);
        Expect("location.lastData", () => Input.location.lastData.longitude);
    }

    // The internal calls scripts reach only through the engine's own classes.
    static object AppInternal(string name, object argument)
    {
        return typeof(Application).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new[] { argument });
    }

    void CheckApplication()
    {
        Expect("tovanVersion", () => Application.tovanVersion);
        Expect("platform", () => (int)Application.platform);
        Expect("isEditor", () => Application.isEditor);
        Application.SetBuildTags(new[] { "a", "b" });
        Expect("build tags", () => string.Join(",", Application.GetBuildTags()));
        Application.SetBuildTags(null);
        Expect("build tags after null", () => Application.GetBuildTags().Length);
        Expect("buildGUID length", () => Application.buildGUID.Length);
        Expect("RequestUserAuthorization isDone", () => Application.RequestUserAuthorization(UserAuthorization.WebCam).isDone);
        Expect("CanStreamedLevelBeLoaded(-1)", () => Application.CanStreamedLevelBeLoaded(-1));
        // The test game holds two scenes.
        Expect("CanStreamedLevelBeLoaded(0)", () => Application.CanStreamedLevelBeLoaded(0));
        Expect("CanStreamedLevelBeLoaded(2)", () => Application.CanStreamedLevelBeLoaded(2));
        Expect("GetStreamProgressForLevel(2)", () => Application.GetStreamProgressForLevel(2));
        Expect("CanStreamedLevelBeLoaded(Main)", () => Application.CanStreamedLevelBeLoaded("Main"));
        Expect("HasARGV(batchmode)", () => AppInternal("HasARGV", "batchmode"));
        Expect("GetValueForARGV(batchmode)", () => "[" + AppInternal("GetValueForARGV", "batchmode") + "]");
        Expect("GetValueForARGV(missing)", () => "[" + AppInternal("GetValueForARGV", "missing") + "]");
        Expect("HasARGV(missing)", () => AppInternal("HasARGV", "missing"));
        // The test runs the player with "-opt", an option without a value.
        Expect("HasARGV(opt)", () => AppInternal("HasARGV", "opt"));
        Expect("GetValueForARGV(opt)", () => "[" + AppInternal("GetValueForARGV", "opt") + "]");
        Application.DontDestroyOnLoad(gameObject);
        Expect("scene after Application.DontDestroyOnLoad", () => gameObject.scene.name);
        Application.stackTraceLogType = StackTraceLogType.Full;
        Expect("stack trace modes", () => Application.GetStackTraceLogType(LogType.Log) + " " + Application.GetStackTraceLogType(LogType.Error));
        Application.stackTraceLogType = StackTraceLogType.None;
        AppInternal("ForceCrash", 3);
        Debug.Log("ForceCrash(3) returned");
    }

    void CheckSystemAndPrefs()
    {
        Expect("SupportsTextureFormat(0)", () => SystemInfo.SupportsTextureFormat((TextureFormat)0));
        Expect("SupportsTextureFormat(64)", () => SystemInfo.SupportsTextureFormat((TextureFormat)64));
        Expect("SupportsRenderTextureFormat(28)", () => SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)28));
        Expect("SupportsRenderTextureFormat(-1)", () => SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)(-1)));
        Expect("batteryLevel", () => SystemInfo.batteryLevel);
        Expect("deviceModel", () => SystemInfo.deviceModel);
        Expect("operatingSystemFamily", () => (int)SystemInfo.operatingSystemFamily);
        Expect("deviceType", () => SystemInfo.deviceType);
        // Batch mode without graphics: no motion-vector shader, no render textures.
        Expect("supportsMotionVectors", () => SystemInfo.supportsMotionVectors);
        PlayerPrefs.SetInt("checks.int", 7);
        PlayerPrefs.SetString("checks.text", "seven");
        Expect("prefs", () => PlayerPrefs.GetInt("checks.int") + " " + PlayerPrefs.GetString("checks.text") + " " + PlayerPrefs.GetFloat("missing", 2.5f));
        PlayerPrefs.DeleteAll();
        Expect("prefs after DeleteAll", () => PlayerPrefs.HasKey("checks.int"));
    }

    void CheckUnsafeMemory()
    {
        Expect("Malloc(16, 16, None)", () => UnsafeUtility.Malloc(16, 16, Allocator.None) == IntPtr.Zero);
        Expect("Malloc(-1, 16, Persistent)", () => UnsafeUtility.Malloc(-1, 16, Allocator.Persistent) == IntPtr.Zero);
        IntPtr block = UnsafeUtility.Malloc(16, 16, Allocator.Persistent);
        Debug.Log("Malloc(16, 16, Persistent) gives memory " + (block != IntPtr.Zero));
        UnsafeUtility.MemCpy(block, block, -1);
        UnsafeUtility.Free(block, Allocator.Persistent);
        Expect("PropertyNameFromString(abc)", () => PropertyNameUtils.PropertyNameFromString("abc").GetHashCode().ToString("X8"));
        Expect("PropertyNameFromString(null)", () => PropertyNameUtils.PropertyNameFromString(null).GetHashCode());
        Expect("SizeOf<Vector3>", () => UnsafeUtility.SizeOf<Vector3>());
        UnsafeUtility.LogError("container misuse", "Container.cs", 12);
        AtomicSafetyHandle handle = AtomicSafetyHandle.Create();
        AtomicSafetyHandle.CheckReadAndThrowNoEarlyOut(handle);
        Debug.Log("a live handle reads");
        AtomicSafetyHandle.Release(handle);
        Expect("read after Release", () => { AtomicSafetyHandle.CheckReadAndThrowNoEarlyOut(handle); return "read"; });
        AtomicSafetyHandle.Release(handle);
    }

    void OnLog(string message, string stackTrace, LogType type)
    {
        if (!message.StartsWith("callback probe"))
            return;
        m_Delivered++;
        // Logging from inside the handler must not come back to it.
        Debug.Log("callback probe logged by the handler, seen as " + type);
    }

    void CheckLogCallback()
    {
        Application.logMessageReceived += OnLog;
        Application.logMessageReceived += OnLogCounter;
        Debug.Log("callback probe");
        Debug.Log("delivered " + m_Delivered + " counted " + m_Logged);
        Application.logMessageReceived -= OnLog;
        Application.logMessageReceived -= OnLogCounter;
    }

    void OnLogCounter(string message, string stackTrace, LogType type)
    {
        if (message == "callback probe")
            m_Logged++;
    }

    void Start()
    {
        CheckRandom();
        CheckSmallClasses();
        CheckInput();
        CheckApplication();
        CheckSystemAndPrefs();
        CheckUnsafeMemory();
        CheckLogCallback();
        Debug.Log("CoreClassChecks done");
        Application.Quit();
    }
}
