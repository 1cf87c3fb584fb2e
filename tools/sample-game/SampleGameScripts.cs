// The sample game's scripts. In batch mode the first level logs its lifecycle and adds the second
// after a few frames; the second logs its own and ends the run. Should the second level never
// arrive (a damaged copy of the game), the first ends the run itself. With a window the game stays
// on the first level, showing its lit cube: with "-capture <file>" it captures the screen to that
// PNG file at game time 1.2 s (at the multiple of the screen size that "-capture-supersize <n>"
// gives) and quits once the arm's bend and the particles have been logged; without it the window
// stays until it is closed. Until 1.7 s the game clock steps 1/50 s a frame, so every capture and
// every logged pose shows the same moment whatever the machine.
// "-play-seconds <s>" keeps the game running until s seconds of game time have passed, so that
// the ball comes to rest and the tone ends before the quit. An option the game cannot use (a valued
// option without its value, a value it cannot read, a multiple above 16) is logged as an error and
// ends the run at once; the scripting API quits without an exit status of its own, so the status
// stays 0 and the error line is what tells.
// Either way the first level also checks the delayed calls on the game clock: a coroutine that
// yields null for three frames, a 0.1 s wait, a 0.05 s Invoke and a Destroy delayed by 0.1 s. The
// run ends only once these have reported, so that at least 0.1 s of game time has passed.
using System;
using System.Collections;
using TovanEngine;
using TovanEngine.SceneManagement;

// The delayed-call checks of the first level. Each logs one line that the end-to-end tests look
// for; times are compared with a margin far below a frame, as the clocks reach scripts as floats,
// and never printed as floats: the runtime's float formatting needs a native library that the data
// folder does not carry.
public class DelayedCallChecks
{
    const float TimeMargin = 0.0001f;
    const int CoroutineFrames = 3;
    MonoBehaviour owner;
    float startTime;
    GameObject probe;
    bool coroutineDone;
    bool waitDone;
    bool pingDone;
    bool destroyDone;

    public bool Done { get { return coroutineDone && waitDone && pingDone && destroyDone; } }

    public void Start(MonoBehaviour behaviour)
    {
        owner = behaviour;
        // Invoke and a delayed Destroy count their delay on the earlier of the frame and the
        // fixed-step clocks, so their waits are measured from that clock too.
        startTime = Math.Min(Time.time, Time.fixedTime);
        owner.StartCoroutine(YieldNullForFrames());
        owner.StartCoroutine(WaitOnGameTime());
        owner.Invoke("Ping", 0.05f);
        probe = new GameObject("DelayedDestroyProbe");
        TovanEngine.Object.Destroy(probe, 0.1f);
    }

    // A live game object keeps its managed object, so the probe is found by reference until the
    // engine has destroyed it.
    bool ProbeExists()
    {
        foreach (TovanEngine.Object found in TovanEngine.Object.FindObjectsOfType(typeof(GameObject)))
        {
            if (ReferenceEquals(found, probe))
                return true;
        }
        return false;
    }

    IEnumerator YieldNullForFrames()
    {
        int firstFrame = Time.frameCount;
        for (int i = 1; i <= CoroutineFrames; i++)
        {
            yield return null;
            Debug.Log("Level0Script: coroutine resumed " + i + " frames after it started: " + (Time.frameCount - firstFrame == i ? "one frame per yield" : "frame " + (Time.frameCount - firstFrame)));
        }
        coroutineDone = true;
    }

    IEnumerator WaitOnGameTime()
    {
        float before = Time.time;
        yield return new WaitForSeconds(0.1f);
        Debug.Log("Level0Script: WaitForSeconds(0.1) resumed " + Describe(Time.time - before, 0.1f, "0.1"));
        waitDone = true;
    }

    public void Ping()
    {
        Debug.Log("Level0Script: Invoke(Ping, 0.05) called " + Describe(Time.time - startTime, 0.05f, "0.05"));
        pingDone = true;
    }

    // Called each frame until the delayed destruction has removed the probe.
    public void CheckDestroy()
    {
        if (destroyDone || probe == null || ProbeExists())
            return;
        Debug.Log("Level0Script: Destroy(obj, 0.1) removed the object " + Describe(Time.time - startTime, 0.1f, "0.1"));
        destroyDone = true;
    }

    static string Describe(float waited, float delay, string delayText)
    {
        return waited + TimeMargin >= delay ? "after at least " + delayText + " s of game time" : "too early, after " + GameClock.Fixed6(waited) + " s of game time";
    }
}

public class Level0Script : MonoBehaviour
{
    const int FramesBeforeNextLevel = 3;
    const int FramesToWaitForNextLevel = 100;
    const int QuitFrame = 8;
    const int MaxCaptureSuperSize = 16;
    // Every frame advances the game clock by 1/50 s until the capture and the arm's whole bend
    // have been logged, so that the logged and captured moments are exact; then the clock follows
    // the wall clock, so that the tone plays out before the quit.
    const int CaptureFramerate = 50;
    const float CaptureTime = 1.2f;
    const float FixedStepsUntil = 1.7f;
    // The frame the capture was asked in: the arm and the particles log their capture state then.
    public static int CaptureFrameCount = -1;
    // Should a delayed call never report, the run still ends after this many seconds of game time.
    const int DelayedCallTimeout = 5;
    public static DelayedCallChecks Checks = new DelayedCallChecks();
    int frame;
    bool quitting;
    bool windowed;
    string capturePath;
    int captureSuperSize;

    void Awake()
    {
        Debug.Log("Level0Script: Awake");
        string[] arguments = Environment.GetCommandLineArgs();
        windowed = Array.IndexOf(arguments, "-batchmode") < 0;
        // Every frame advances the game clock by the same step, so the captured frame shows the
        // same moment however long the machine took to draw it.
        Time.captureFramerate = CaptureFramerate;
        if (!ReadOptions(arguments))
        {
            // A run asked for something it cannot do ends at once instead of playing without it.
            quitting = true;
            Application.Quit();
        }
    }

    // The game's own options; false (the reason logged) when one of them cannot be used.
    bool ReadOptions(string[] arguments)
    {
        string value;
        if (OptionValue(arguments, "-capture", out value) == OptionState.Missing)
            return false;
        capturePath = value;
        OptionState play = OptionValue(arguments, "-play-seconds", out value);
        if (play == OptionState.Missing)
            return false;
        if (play == OptionState.Given && !GameClock.TryParseSeconds(value, out GameClock.PlaySeconds))
        {
            Debug.LogError("Level0Script: -play-seconds needs a number of seconds, not '" + value + "'");
            return false;
        }
        OptionState superSize = OptionValue(arguments, "-capture-supersize", out value);
        if (superSize == OptionState.Missing)
            return false;
        if (superSize == OptionState.Given && !int.TryParse(value, out captureSuperSize))
        {
            Debug.LogError("Level0Script: -capture-supersize needs a whole number, not '" + value + "'");
            return false;
        }
        // The capture multiplies the screen size by at most this much; a larger request is
        // refused rather than captured smaller than asked.
        if (captureSuperSize > MaxCaptureSuperSize)
        {
            Debug.LogError("Level0Script: -capture-supersize " + captureSuperSize + " is above the largest multiple, " + MaxCaptureSuperSize);
            return false;
        }
        return true;
    }

    enum OptionState { Absent, Given, Missing }

    // A valued option is missing its value when it comes last or right before another option.
    static OptionState OptionValue(string[] arguments, string name, out string value)
    {
        value = null;
        int index = Array.IndexOf(arguments, name);
        if (index < 0)
            return OptionState.Absent;
        if (index + 1 >= arguments.Length || arguments[index + 1].StartsWith("-"))
        {
            Debug.LogError("Missing value for option '" + name + "'.");
            return OptionState.Missing;
        }
        value = arguments[index + 1];
        return OptionState.Given;
    }

    void OnEnable() { Debug.Log("Level0Script: OnEnable"); }
    void Start()
    {
        Debug.Log("Level0Script: Start");
        Checks.Start(this);
    }

    // The target of the delayed Invoke.
    void Ping() { Checks.Ping(); }

    void Update()
    {
        frame++;
        Checks.CheckDestroy();
        if (!Checks.Done && !quitting && Time.time > DelayedCallTimeout)
        {
            Debug.LogError("Level0Script: the delayed calls did not all report within " + DelayedCallTimeout + " s of game time; quitting");
            quitting = true;
            Application.Quit();
        }
        if (windowed)
        {
            ShowFrame();
            return;
        }
        if (Time.captureFramerate != 0 && Time.time >= FixedStepsUntil)
            Time.captureFramerate = 0;
        if (frame <= FramesBeforeNextLevel)
            Debug.Log("Level0Script: Update " + frame);
        if (frame == FramesBeforeNextLevel)
        {
            Debug.Log("Level0Script: loading level1");
            SceneManager.LoadSceneAsync(1, LoadSceneMode.Additive);
        }
        if (frame == FramesBeforeNextLevel + FramesToWaitForNextLevel && !Level1Script.Started)
        {
            Debug.LogError("Level0Script: level1 did not start; quitting");
            Application.Quit();
        }
    }

    void ShowFrame()
    {
        if (Time.captureFramerate != 0 && Time.time >= FixedStepsUntil)
            Time.captureFramerate = 0;
        if (capturePath == null)
            return;
        if (CaptureFrameCount < 0 && Time.time >= CaptureTime - GameClock.Margin)
        {
            Debug.Log("Level0Script: capturing the screen to " + capturePath);
            BallScript.LogCapturePosition();
            AgentScript.LogCapturePosition();
            CaptureFrameCount = Time.frameCount;
            ScreenCapture.CaptureScreenshot(capturePath, captureSuperSize);
        }
        // The latest of the quit frame, the capture and the delayed-call checks.
        if (frame >= QuitFrame && CaptureFrameCount >= 0 && Checks.Done && ArmScript.Logged && ParticleScript.Logged && GameClock.PlayedLongEnough && !quitting)
        {
            Debug.Log("Level0Script: quitting after the capture");
            quitting = true;
            Application.Quit();
        }
    }

    void OnDisable() { Debug.Log("Level0Script: OnDisable"); }
    void OnDestroy() { Debug.Log("Level0Script: OnDestroy"); }
}

public class Level1Script : MonoBehaviour
{
    const int FramesBeforeQuit = 2;
    public static bool Started;
    int frame;
    bool quitting;

    void Awake() { Started = true; Debug.Log("Level1Script: Awake"); }
    void OnEnable() { Debug.Log("Level1Script: OnEnable"); }
    void Start() { Debug.Log("Level1Script: Start"); }

    // Quits at the latest of its second frame, the first level's delayed-call checks and the
    // played seconds asked for.
    void Update()
    {
        frame++;
        if (frame <= FramesBeforeQuit)
            Debug.Log("Level1Script: Update " + frame);
        if (frame >= FramesBeforeQuit && Level0Script.Checks.Done && ArmScript.Logged && ParticleScript.Logged && GameClock.PlayedLongEnough && !quitting)
        {
            Debug.Log("Level1Script: quitting");
            quitting = true;
            Application.Quit();
        }
    }

    void OnApplicationQuit() { Debug.Log("Level1Script: OnApplicationQuit"); }
}

// The game time the run lasts at least ("-play-seconds"), and the fixed-point text of times and
// positions (SampleGameNumbers.cs): floats are never formatted by the runtime (see DelayedCallChecks).
public static partial class GameClock
{
    public static float PlaySeconds;
    // Far below a frame's step: the clock reaches scripts as a float sum of steps.
    public const float Margin = 0.0001f;

    public static bool PlayedLongEnough { get { return Time.time >= PlaySeconds; } }

    // A non-negative decimal number such as "3" or "0.5"; false for anything else.
    public static bool TryParseSeconds(string text, out float seconds)
    {
        seconds = 0.0f;
        double value = 0.0, scale = 1.0;
        bool point = false, digits = false;
        foreach (char c in text)
        {
            if (c == '.' && !point)
            {
                point = true;
                continue;
            }
            if (c < '0' || c > '9')
                return false;
            digits = true;
            if (point)
            {
                scale /= 10.0;
                value += (c - '0') * scale;
            }
            else
                value = value * 10.0 + (c - '0');
        }
        if (!digits || value > 1.0e6)
            return false;
        seconds = (float)value;
        return true;
    }
}

// The falling ball: logs its height at every fixed step and the collider it lands on, once.
public class BallScript : MonoBehaviour
{
    static BallScript instance;
    static bool hitLogged;

    void Awake() { instance = this; }

    void FixedUpdate()
    {
        Debug.Log("Ball t=" + GameClock.Fixed6(Time.fixedTime) + " y=" + GameClock.Fixed6(transform.position.y));
    }

    void OnCollisionEnter(Collision c)
    {
        if (hitLogged)
            return;
        hitLogged = true;
        Debug.Log("Ball hit " + c.gameObject.name);
    }

    public static void LogCapturePosition()
    {
        if (instance == null)
            return;
        Vector3 p = instance.transform.position;
        Debug.Log("Ball capture pos=" + GameClock.Fixed6(p.x) + "," + GameClock.Fixed6(p.y) + "," + GameClock.Fixed6(p.z));
    }
}

// On the arm's root: pulls the Animator's trigger "Go" at the first frame of game time 0.5 s or
// later. Each frame, once the Animator has posed the arm, it logs the tip's world position (before
// the trigger as the rest position) and the tip-ring vertex 12 of the skinned mesh baked this
// frame, in world space.
public class ArmScript : MonoBehaviour
{
    const float GoTime = 0.5f;
    const int TipVertex = 12;
    // The bend lasts 1 s: the run has seen it end once this much time has passed since "Go".
    const float DoneAfter = 1.1f;
    static bool present;
    static bool done;
    // Whether the run may end: the bend has been logged, or the level has no arm.
    public static bool Logged { get { return done || !present; } }
    Animator animator;
    SkinnedMeshRenderer skin;
    Transform tip;
    Mesh baked;
    bool triggered;
    float goTime;

    void Awake() { present = true; }

    void Start()
    {
        animator = GetComponent<Animator>();
        skin = GetComponent<SkinnedMeshRenderer>();
        tip = transform.Find("Elbow/Tip");
        baked = new Mesh();
        if (animator == null || skin == null || tip == null)
            Debug.LogError("ArmScript: the arm lacks its Animator, its skinned mesh or its tip");
    }

    void Update()
    {
        if (triggered || animator == null || Time.time < GoTime - GameClock.Margin)
            return;
        animator.SetTrigger("Go");
        triggered = true;
        goTime = Time.time;
    }

    void LateUpdate()
    {
        if (tip == null)
            return;
        string position = GameClock.Fixed6(tip.position);
        if (Time.frameCount == Level0Script.CaptureFrameCount)
            Debug.Log("Arm capture tip=" + position);
        if (!triggered)
        {
            Debug.Log("Arm rest tip=" + position);
            return;
        }
        float since = Time.time - goTime;
        Debug.Log("Arm t=" + GameClock.Fixed6(since) + " tip=" + position);
        skin.BakeMesh(baked);
        Vector3[] vertices = baked.vertices;
        if (vertices.Length > TipVertex)
            Debug.Log("Arm baked=" + GameClock.Fixed6(transform.TransformPoint(vertices[TipVertex])));
        else
            Debug.LogError("ArmScript: the baked mesh has " + vertices.Length + " vertices");
        if (since >= DoneAfter)
            done = true;
    }
}

// On the particle system: at game time 1.0 s, and in the captured frame, logs its live particles'
// ages and positions once the frame's simulation has run.
public class ParticleScript : MonoBehaviour
{
    const float ListTime = 1.0f;
    static bool present;
    static bool done;
    ParticleSystem system;
    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[100];

    // Whether the run may end: the particles have been listed, or the level has no particle system.
    public static bool Logged { get { return done || !present; } }

    void Awake() { present = true; }
    void Start() { system = GetComponent<ParticleSystem>(); }

    void LateUpdate()
    {
        if (system == null)
            return;
        if (!done && Time.time >= ListTime - GameClock.Margin)
        {
            Log("Particles n=", "P age=");
            done = true;
        }
        if (Time.frameCount == Level0Script.CaptureFrameCount)
            Log("Particles capture n=", "P capture age=");
    }

    void Log(string head, string line)
    {
        int count = system.GetParticles(particles);
        Debug.Log(head + count);
        for (int i = 0; i < count; i++)
            Debug.Log(line + GameClock.Fixed6(particles[i].startLifetime - particles[i].remainingLifetime) + " pos=" + GameClock.Fixed6(particles[i].position));
    }
}
