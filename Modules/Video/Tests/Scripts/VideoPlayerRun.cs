// A game script that plays the test clip (64 x 48, 30 frames at 30 per second, frame i of one
// colour (8i, 255 - 8i, 128)) through VideoPlayer components: from a file in the data folder into
// a render texture of the clip's size, from the loopback server ("-webtest-port-file <file>")
// into a 128 x 128 texture composed late in the frame, onto a mesh renderer's own texture and on
// a camera's far plane.
// The clip's folder is named by "-video-clip-folder <folder>". The script logs the events it
// receives and whether the read-back pixels are the colours of the frames the events named.
using System;
using System.IO;
using TovanEngine;
using TovanEngine.Video;

public class VideoPlayerRun : MonoBehaviour
{
    // The clip's decoder round trip (YCbCr 4:2:0, BT.601) moves a channel by a few steps.
    const int kTolerance = 3;
    // The run gives up by the clock, well inside the harness's limit, not after a number of frames:
    // a loaded machine draws fewer frames in the same time.
    const float kGiveUpSeconds = 240.0f;

    string m_ClipPath;
    string m_Url;
    VideoPlayer m_File;
    RenderTexture m_FileTarget;
    long m_LastFrame = -1;
    int m_FramesSinceFirstReady = -1;
    string m_FilePixelReport;
    bool m_FileLooped;

    VideoPlayer m_Remote;
    RenderTexture m_RemoteTarget;
    int m_RemoteFramesReady;

    VideoPlayer m_OnRenderer;
    MeshRenderer m_Renderer;
    Material m_SharedBefore;
    int m_RendererFramesReady;

    VideoPlayer m_OnCamera;
    RenderTexture m_CameraTarget;
    int m_CameraFramesReady;

    int m_Stage;

    static string Arg(string name)
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == name)
                return args[i + 1];
        return null;
    }

    void Start()
    {
        string folder = Arg("-video-clip-folder");
        string portFile = Arg("-webtest-port-file");
        if (folder == null || portFile == null)
        {
            Debug.Log("no -video-clip-folder or -webtest-port-file on the command line");
            Application.Quit();
            return;
        }
        // Players read files only inside the game's data folder.
        m_ClipPath = Application.dataPath + "/c.webm";
        File.Copy(folder + "/c.webm", m_ClipPath, true);
        m_Url = "http://127.0.0.1:" + File.ReadAllText(portFile).Trim() + "/c.webm";

        CheckScriptCalls();

        m_FileTarget = new RenderTexture(64, 48, 0);
        m_File = NewPlayer("file player");
        Debug.Log("file player render mode " + m_File.renderMode);
        m_File.targetTexture = m_FileTarget;
        m_File.isLooping = true;
        // Its first frame index is checked: a late clip may not skip it.
        m_File.skipOnDrop = false;
        m_File.sendFrameReadyEvents = true;
        m_File.started += source => Debug.Log("file Started");
        m_File.prepareCompleted += source => Debug.Log("file PrepareCompleted");
        m_File.errorReceived += (source, message) => Debug.Log("file ErrorReceived " + message);
        m_File.frameReady += (source, frame) =>
        {
            if (m_LastFrame < 0)
            {
                Debug.Log("file FrameReady " + frame);
                m_FramesSinceFirstReady = 0;
            }
            m_LastFrame = frame;
        };
        m_File.loopPointReached += source =>
        {
            if (!m_FileLooped)
                Debug.Log("file LoopPointReached");
            m_FileLooped = true;
        };
        // Play on awake starts the clip as soon as it has a source.
        m_File.url = m_ClipPath;
    }

    VideoPlayer NewPlayer(string name)
    {
        GameObject go = new GameObject(name);
        return go.AddComponent<VideoPlayer>();
    }

    // The calls' argument checks and refusals, on players that never play.
    void CheckScriptCalls()
    {
        VideoPlayer player = NewPlayer("checks");
        player.playOnAwake = false;
        player.errorReceived += (source, message) => Debug.Log("checks ErrorReceived " + message);
        player.url = "clip.mp4";
        Debug.Log("url after a refused clip: '" + player.url + "', source " + player.source);
        player.url = "later.webm";
        try
        {
            player.controlledAudioTrackCount = 65;
        }
        catch (ArgumentException e)
        {
            Debug.Log("65 tracks: " + e.GetType().Name + " " + e.Message);
        }
        Debug.Log("controlled tracks after the refusal " + player.controlledAudioTrackCount);
        player.controlledAudioTrackCount = 64;
        Debug.Log("controlled tracks " + player.controlledAudioTrackCount + " of " + player.controlledAudioTrackMaxCount);
        player.source = VideoSource.VideoClip;
        Debug.Log("url under the clip source: '" + player.url + "'");
        player.time = 2.5;
        player.time = double.NaN;
        Debug.Log("time after NaN " + player.time + ", playback speed 0 stored as " + SpeedAfter(player, 0.0f));
        player.externalReferenceTime = 3.0;
        Debug.Log("external time outside the external reference " + player.externalReferenceTime);

        VideoPlayer destroyed = NewPlayer("destroyed");
        DestroyImmediate(destroyed.gameObject);
        try
        {
            destroyed.Play();
            Debug.Log("a destroyed player played");
        }
        catch (NullReferenceException e)
        {
            Debug.Log("destroyed player: NullReferenceException '" + e.Message + "'");
        }
    }

    static float SpeedAfter(VideoPlayer player, float speed)
    {
        player.playbackSpeed = speed;
        return player.playbackSpeed;
    }

    static Color ReadPixel(RenderTexture texture, int x, int y)
    {
        Texture2D copy = new Texture2D(texture.width, texture.height, TextureFormat.RGBA32, false);
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = texture;
        copy.ReadPixels(new Rect(0, 0, texture.width, texture.height), 0, 0);
        copy.Apply();
        RenderTexture.active = previous;
        Color c = copy.GetPixel(x, y);
        Destroy(copy);
        return c;
    }

    static int Byte(float channel)
    {
        return (int)Math.Round(channel * 255.0f);
    }

    static string Rgba(Color c)
    {
        return Byte(c.r) + "," + Byte(c.g) + "," + Byte(c.b) + "," + Byte(c.a);
    }

    static bool IsFrameColour(Color c, long frame)
    {
        return IsFrameColour(c, frame, 1.0f, 0);
    }

    // Frame i's colour drawn at the opacity over an opaque background of (0, 0, blue), blended by
    // source alpha in every channel (the alpha too: a * a + 1 * (1 - a)).
    static bool IsFrameColour(Color c, long frame, float alpha, int backgroundBlue)
    {
        float r = 8 * frame * alpha, g = (255 - 8 * frame) * alpha, b = 128 * alpha + backgroundBlue * (1.0f - alpha);
        float a = 255 * (alpha * alpha + 1.0f - alpha);
        return Math.Abs(Byte(c.r) - r) <= kTolerance && Math.Abs(Byte(c.g) - g) <= kTolerance && Math.Abs(Byte(c.b) - b) <= kTolerance
            && Math.Abs(Byte(c.a) - a) <= 1;
    }

    // Some frame of the clip: the texture was composed from a frame presented earlier.
    static bool IsAnyFrameColour(Color c)
    {
        for (long frame = 0; frame < 30; ++frame)
            if (IsFrameColour(c, frame))
                return true;
        return false;
    }

    static void ReportClipFrame(string what, Color c)
    {
        bool isFrame = IsAnyFrameColour(c);
        Debug.Log(what + " is a clip frame: " + isFrame);
        if (!isFrame)
            Debug.Log(what + " reads " + Rgba(c));
    }

    void Update()
    {
        if (Time.realtimeSinceStartup > kGiveUpSeconds)
        {
            Debug.Log("gave up after " + kGiveUpSeconds + " s waiting for " + Awaited());
            Application.Quit();
            return;
        }
        if (m_Stage == 0)
        {
            if (m_FramesSinceFirstReady >= 0 && m_FilePixelReport == null && ++m_FramesSinceFirstReady >= 60)
            {
                Color centre = ReadPixel(m_FileTarget, 32, 24);
                bool matches = IsFrameColour(centre, m_LastFrame);
                m_FilePixelReport = "file centre pixel is the colour of the last ready frame: " + matches;
                if (!matches)
                    Debug.Log("file centre pixel " + Rgba(centre) + " after frame " + m_LastFrame);
            }
            if (m_FilePixelReport != null && m_FileLooped)
            {
                Debug.Log(m_FilePixelReport);
                Debug.Log("file player texture is the target " + (m_File.texture == m_FileTarget));
                m_File.Stop();
                StartRemote();
                m_Stage = 1;
            }
        }
        else if (m_Stage == 1)
        {
            if (m_RemoteFramesReady >= 10)
            {
                Color top = ReadPixel(m_RemoteTarget, 64, 120);
                Color bottom = ReadPixel(m_RemoteTarget, 64, 8);
                Color middle = ReadPixel(m_RemoteTarget, 64, 64);
                bool bands = Rgba(top) == "0,0,0,0" && Rgba(bottom) == "0,0,0,0";
                Debug.Log("remote bands above and below are transparent black: " + bands);
                if (!bands)
                    Debug.Log("remote rows 120 and 8: " + Rgba(top) + " " + Rgba(bottom));
                ReportClipFrame("remote picture between the bands", middle);
                Debug.Log("remote texture is its own, not the target " + (m_Remote.texture != null && m_Remote.texture != m_RemoteTarget));
                m_Remote.Stop();
                StartOnRenderer();
                m_Stage = 2;
            }
        }
        else if (m_Stage == 2)
        {
            if (m_RendererFramesReady >= 2)
            {
                MaterialPropertyBlock block = new MaterialPropertyBlock();
                m_Renderer.GetPropertyBlock(block);
                Texture set = block.GetTexture(Shader.PropertyToID("_MainTex"));
                Debug.Log("renderer's own _MainTex is the player's texture " + (set != null && set == m_OnRenderer.texture));
                Debug.Log("shared material unchanged " + (m_Renderer.sharedMaterial == m_SharedBefore
                    && (m_SharedBefore == null || m_SharedBefore.mainTexture != m_OnRenderer.texture)));
                m_OnRenderer.Stop();
                m_Renderer.GetPropertyBlock(block);
                Debug.Log("stopping withdraws the texture " + (block.GetTexture(Shader.PropertyToID("_MainTex")) == null));
                block.Dispose();
                StartOnCamera();
                m_Stage = 3;
            }
        }
        else if (m_Stage == 3)
        {
            if (m_CameraFramesReady >= 10)
            {
                Color band = ReadPixel(m_CameraTarget, 10, 24);
                Color picture = ReadPixel(m_CameraTarget, 64, 24);
                Debug.Log("camera background beside the far-plane picture: " + Rgba(band));
                ReportClipFrame("camera far-plane picture", picture);
                // The near plane at half opacity: drawn after the transparent objects, blended
                // over the background.
                m_OnCamera.renderMode = VideoRenderMode.NearPlane;
                m_OnCamera.targetCameraAlpha = 0.5f;
                m_CameraFramesReady = 0;
                m_Stage = 4;
            }
        }
        else if (m_Stage == 4)
        {
            if (m_CameraFramesReady >= 5)
            {
                Color picture = ReadPixel(m_CameraTarget, 64, 24);
                bool blended = false;
                for (long frame = 0; frame < 30; ++frame)
                    blended |= IsFrameColour(picture, frame, 0.5f, 255);
                Debug.Log("camera near-plane picture at half opacity is half a clip frame over the background: " + blended);
                if (!blended)
                    Debug.Log("camera near-plane picture reads " + Rgba(picture));
                m_OnCamera.Stop();
                Debug.Log("VideoPlayerRun done");
                Application.Quit();
                m_Stage = 5;
            }
        }
    }

    string Awaited()
    {
        switch (m_Stage)
        {
            case 0:
                return "the file player's first frame (" + (m_LastFrame >= 0) + "), 60 frames after it (" + (m_FilePixelReport != null)
                    + ") and its loop point (" + m_FileLooped + ")";
            case 1:
                return "10 frames of the remote player (" + m_RemoteFramesReady + " ready)";
            case 2:
                return "2 frames of the mesh renderer's player (" + m_RendererFramesReady + " ready)";
            case 3:
                return "10 frames of the far-plane player (" + m_CameraFramesReady + " ready)";
            default:
                return "5 frames of the near-plane player (" + m_CameraFramesReady + " ready)";
        }
    }

    void StartRemote()
    {
        m_RemoteTarget = new RenderTexture(128, 128, 0);
        m_Remote = NewPlayer("remote player");
        m_Remote.targetTexture = m_RemoteTarget;
        m_Remote.aspectRatio = VideoAspectRatio.FitInside;
        m_Remote.isLooping = true;
        m_Remote.sendFrameReadyEvents = true;
        m_Remote.prepareCompleted += source => Debug.Log("remote PrepareCompleted");
        m_Remote.errorReceived += (source, message) => Debug.Log("remote ErrorReceived " + message);
        m_Remote.frameReady += (source, frame) => ++m_RemoteFramesReady;
        m_Remote.url = m_Url;
    }

    // A camera rendering into a 128 x 48 texture over a blue background; the picture fitted inside
    // covers its middle 64 columns.
    void StartOnCamera()
    {
        GameObject go = new GameObject("camera");
        Camera camera = go.AddComponent<Camera>();
        m_CameraTarget = new RenderTexture(128, 48, 24);
        camera.targetTexture = m_CameraTarget;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.0f, 0.0f, 1.0f, 1.0f);
        m_OnCamera = go.AddComponent<VideoPlayer>();
        Debug.Log("player beside a camera: render mode " + m_OnCamera.renderMode + ", targets it " + (m_OnCamera.targetCamera == camera));
        m_OnCamera.aspectRatio = VideoAspectRatio.FitInside;
        m_OnCamera.sendFrameReadyEvents = true;
        // The clip plays once and its stages count 15 of its 30 frames: a late clip may skip none.
        m_OnCamera.skipOnDrop = false;
        m_OnCamera.frameReady += (source, frame) => ++m_CameraFramesReady;
        m_OnCamera.errorReceived += (source, message) => Debug.Log("camera ErrorReceived " + message);
        m_OnCamera.url = m_ClipPath;
    }

    void StartOnRenderer()
    {
        GameObject go = new GameObject("screen");
        go.AddComponent<MeshFilter>();
        m_Renderer = go.AddComponent<MeshRenderer>();
        m_SharedBefore = m_Renderer.sharedMaterial;
        m_OnRenderer = go.AddComponent<VideoPlayer>();
        Debug.Log("player beside a mesh renderer: render mode " + m_OnRenderer.renderMode + ", property " + m_OnRenderer.targetMaterialProperty);
        m_OnRenderer.sendFrameReadyEvents = true;
        m_OnRenderer.skipOnDrop = false;
        m_OnRenderer.frameReady += (source, frame) => ++m_RendererFramesReady;
        m_OnRenderer.errorReceived += (source, message) => Debug.Log("renderer ErrorReceived " + message);
        m_OnRenderer.url = m_ClipPath;
    }
}
