// The scripts of the test game: each class exercises one rule of the script lifecycle or of the
// message table.
using System;
using System.Collections;
using System.Runtime.CompilerServices;
using TovanEngine;

// Logs each message it receives.
public class Player : MonoBehaviour
{
    int frame;
    void Awake() { Debug.Log("Awake"); }
    void OnEnable() { Debug.Log("OnEnable"); }
    void Start() { Debug.Log("Start"); }
    void Update() { frame++; Debug.Log("Update " + frame); }
    void LateUpdate() { Debug.Log("LateUpdate " + frame); }
    void OnDisable() { Debug.Log("OnDisable"); }
    void OnDestroy() { Debug.Log("OnDestroy"); }
}

public class Mover : MonoBehaviour
{
    void Update(int step) { Debug.Log("Mover moved"); }
}

public class CoroutineStart : MonoBehaviour
{
    IEnumerator Start() { Debug.Log("Coroutine Start"); yield return null; }
}

public class CoroutineUpdate : MonoBehaviour
{
    IEnumerator Update() { yield return null; }
}

public class ImageIntParameters : MonoBehaviour
{
    void OnRenderImage(int source, int destination) {}
}

public class ImageTextures : MonoBehaviour
{
    void OnRenderImage(Texture source, Texture destination) {}
}

public class ImageOneParameter : MonoBehaviour
{
    void OnRenderImage(RenderTexture source) {}
}

public class BaseEnabler : MonoBehaviour
{
    void OnEnable() { Debug.Log("Base OnEnable"); }
    public void Update() { Debug.Log("Base Update"); }
}

public class DerivedEnabler : BaseEnabler
{
    void OnEnable() { Debug.Log("Derived OnEnable"); }
    static new void Update() {}
}

public abstract class AbstractBehaviour : MonoBehaviour
{
}

public class GenericBehaviour<T> : MonoBehaviour
{
}

public class PlainClass
{
}

public class Settings : ScriptableObject
{
    void Awake() { Debug.Log("Settings Awake"); }
    void OnEnable() { Debug.Log("Settings OnEnable"); }
    void OnDisable() { Debug.Log("Settings OnDisable"); }
    void OnDestroy() { Debug.Log("Settings OnDestroy"); }
    void Update() { Debug.Log("Settings Update"); }
}

public class ThrowingAwake : MonoBehaviour
{
    void Awake() { throw new InvalidOperationException("no awake"); }
    void OnEnable() { Debug.Log("OnEnable"); }
    void Start() { Debug.Log("Start"); }
    void Update() { Debug.Log("Update"); }
}

public class SelfDestroyer : MonoBehaviour
{
    void Awake() { Debug.Log("Awake"); }
    void OnDestroy() { Debug.Log("OnDestroy"); TestBindings.DestroyOwnGameObject(this); }
}

[DefaultExecutionOrder(-50)]
public class EarlyScript : MonoBehaviour
{
    void Update() { Debug.Log("Early Update"); }
}

public class EarlyScriptHeir : EarlyScript
{
}

public class EmptyUpdate : MonoBehaviour
{
    void Update() {}
}

public class Outer
{
    public class Middle
    {
        public class Inner : MonoBehaviour
        {
        }
    }
}

namespace Game
{
    public class Player : MonoBehaviour
    {
    }
}

public static class TestBindings
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void DestroyOwnGameObject(MonoBehaviour behaviour);

    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void Disable(MonoBehaviour behaviour);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int InstanceIDOf(TovanEngine.Object target);

    // The message of the exception an internal call on the object raises, or "none".
    public static string CallOn(TovanEngine.Object target)
    {
        try
        {
            InstanceIDOf(target);
            return "none";
        }
        catch (NullReferenceException e)
        {
            return "NullReferenceException|" + e.Message;
        }
    }
}

// Engine messages with right and wrong signatures.
public class MessageReceiver : MonoBehaviour
{
    void OnLevelWasLoaded(int level) {}
    void OnApplicationPause(bool paused) {}
    void OnBecameVisible(int unexpected) {}
    void OnTransformParentChanged(int a, int b) {}
    void OnAnimatorMove() {}
}

// Uses the messages that modules above the bridge deliver.
public class ModuleUser : MonoBehaviour
{
    void OnGUI() { Debug.Log("OnGUI"); }
    void OnRenderObject() { Debug.Log("OnRenderObject"); }
    void OnAudioFilterRead(float[] data, int channels) {}
}

// Receivers of the render manager's OnRenderObject pass, each saying which it is; the leaver
// turns itself off inside its call, which takes it off the receivers the pass is walking.
public class RenderObjectFirst : MonoBehaviour
{
    void OnRenderObject() { Debug.Log("First"); }
}

public class RenderObjectLeaver : MonoBehaviour
{
    void OnRenderObject() { Debug.Log("Leaver"); TestBindings.Disable(this); }
}

public class RenderObjectLast : MonoBehaviour
{
    void OnRenderObject() { Debug.Log("Last"); }
}

// A script with a serialized field.
public class Stored : MonoBehaviour
{
    public int speed;
}

// Makes the runtime abort the process (its fatal-error path) as soon as it is loaded.
public class RuntimeAbort : MonoBehaviour
{
    void Awake() { Environment.FailFast("The test script ends the runtime"); }
}

// Formats, parses and reads through the class library's native parts, then quits.
public class ClassLibraryUser : MonoBehaviour
{
    void Start()
    {
        try
        {
            Debug.Log("float: " + 1.5f.ToString());
            Debug.Log($"interpolated: {2.25}");
            Debug.Log("parsed: " + (double.Parse("3.5") * 2).ToString());
            string bootConfig = System.IO.Path.Combine(Application.streamingAssetsPath, "..", "boot.config");
            Debug.Log("boot.config exists: " + System.IO.File.Exists(bootConfig));
            Debug.Log("now: " + DateTime.Now.ToString());
        }
        catch (Exception e)
        {
            Debug.Log("class library failed: " + e);
        }
        Application.Quit();
    }
}

// The scene's only behaviour, with no Update: it ends the game from Start.
public class QuitInStart : MonoBehaviour
{
    void Awake() { Debug.Log("QuitInStart.Awake"); }
    void Start() { Debug.Log("QuitInStart.Start"); Application.Quit(); }
}

// Reads the display's colour gamut once the first scene has loaded, then ends the game.
public class LogColorGamut : MonoBehaviour
{
    void Start()
    {
        Debug.Log("LogColorGamut: " + (int)Graphics.activeColorGamut);
        Application.Quit();
    }
}

// Start must come before the first Update.
public class StartBeforeUpdate : MonoBehaviour
{
    int m_Updates;
    void Awake() { Debug.Log("StartBeforeUpdate.Awake"); }
    void Start() { Debug.Log("StartBeforeUpdate.Start"); }
    void Update()
    {
        Debug.Log("StartBeforeUpdate.Update");
        if (++m_Updates == 1)
            Application.Quit();
    }
}

// On a disabled camera: counts the render messages the camera's game object receives and makes the
// script requests, logging the counts after each. Start renders, renders from inside its own
// OnPreRender, copies from nothing and renders with the replacement shader last (the test reads
// that picture); the second Update renders without putting the previous state back.
public class CameraRequestRun : MonoBehaviour
{
    int m_Pre;
    int m_Post;
    bool m_RequestFromPreRender;
    int m_Updates;

    Camera Own() { return (Camera)GetComponent(typeof(Camera)); }

    void OnPreRender()
    {
        ++m_Pre;
        if (!m_RequestFromPreRender)
            return;
        m_RequestFromPreRender = false;
        Own().Render();
        Debug.Log("request from OnPreRender returned");
    }

    void OnPostRender() { ++m_Post; }

    void Report(string request)
    {
        Debug.Log(request + ": OnPreRender " + m_Pre + ", OnPostRender " + m_Post);
        m_Pre = 0;
        m_Post = 0;
    }

    void Start()
    {
        Camera camera = Own();
        camera.Render();
        Report("Render");
        m_RequestFromPreRender = true;
        camera.Render();
        Report("Render with a request inside");
        camera.CopyFrom(null);
        camera.RenderWithShader(Shader.Find("Test/RequestReplacement"), "RenderType");
        Report("RenderWithShader");
    }

    void Update()
    {
        if (++m_Updates != 2)
            return;
        Own().RenderDontRestore();
        Report("RenderDontRestore");
    }
}
