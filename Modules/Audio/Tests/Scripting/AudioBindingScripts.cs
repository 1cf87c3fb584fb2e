using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using TovanEngine;

namespace AudioTests
{
    public static class Declarations
    {
        // Every internal-call declaration of the audio assembly as "<full class name>::<member>".
        public static string InternalCalls()
        {
            var text = new StringBuilder();
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly;
            foreach (Type type in typeof(AudioSource).Assembly.GetTypes())
                foreach (MethodInfo method in type.GetMethods(all))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        text.Append(type.FullName).Append("::").Append(method.Name).Append('\n');
            return text.ToString();
        }
    }

    // Source calls whose checks run on the native side; each step adds one token.
    public static class SourceScript
    {
        static string F(float v) { return v.ToString("F2", CultureInfo.InvariantCulture); }

        static string Raises(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        public static string Values(AudioSource source)
        {
            var text = new StringBuilder();
            source.volume = 0.25f;
            source.loop = true;
            source.priority = 7;
            source.rolloffMode = AudioRolloffMode.Linear;
            source.spatialize = true;
            text.Append(F(source.volume)).Append(',').Append(source.loop).Append(',').Append(source.priority).Append(',')
                .Append(source.rolloffMode).Append(',').Append(source.spatialize).Append('|');

            source.pitch = 1.5f;
            source.pitch = float.PositiveInfinity;
            source.pitch = float.NegativeInfinity;
            source.pitch = float.NaN;
            text.Append(F(source.pitch)).Append('|');

#pragma warning disable 0618
            source.minVolume = 3.0f;
            text.Append(F(source.minVolume)).Append('|');
#pragma warning restore 0618
            return text.ToString();
        }

        public static string Curves(AudioSource source)
        {
            var text = new StringBuilder();
            AnimationCurve unknown = source.GetCustomCurve((AudioSourceCurveType)4);
            text.Append(unknown == null ? "null" : "curve").Append('|');
            text.Append(Raises(() => source.SetCustomCurve(AudioSourceCurveType.CustomRolloff, null))).Append('|');
            source.SetCustomCurve(AudioSourceCurveType.CustomRolloff, new AnimationCurve());
            source.SetCustomCurve(AudioSourceCurveType.Spread, new AnimationCurve(new Keyframe(0, 0.5f), new Keyframe(1, 0.25f)));
            AnimationCurve spread = source.GetCustomCurve(AudioSourceCurveType.Spread);
            text.Append(spread.length).Append(',').Append(F(spread.Evaluate(1.0f)));
            return text.ToString();
        }

        public static string PlayWithDelay(AudioSource source, long delay)
        {
            source.Play((ulong)delay);
            return "";
        }

        // The play notifications a source sends while it plays, pauses, resumes and plays anew.
        public static string PlayNotifications(AudioSource source)
        {
            int plays = 0;
            Action<AudioSource> count = s => { if (s == source) plays++; };
            EventInfo played = typeof(AudioSettings).GetEvent("OnAudioSourcePlay", BindingFlags.Static | BindingFlags.NonPublic);
            played.GetAddMethod(true).Invoke(null, new object[] { count });
            var text = new StringBuilder();
            source.Play();
            text.Append(plays).Append(',');
            source.Pause();
            source.Play();
            text.Append(plays).Append(',');
            source.Stop();
            source.Play();
            text.Append(plays);
            played.GetRemoveMethod(true).Invoke(null, new object[] { count });
            return text.ToString();
        }

        public static string NullClips(AudioSource source)
        {
            source.PlayOneShot(null);
            // The helper itself, as the engine's own wrappers reach it with no source at all.
            MethodInfo helper = typeof(AudioSource).GetMethod("PlayOneShotHelper", BindingFlags.NonPublic | BindingFlags.Static);
            string withoutSource = Raises(() => helper.Invoke(null, new object[] { null, null, 1.0f }));
            return withoutSource + "," + Raises(() => source.clip = null);
        }

        // Every kind of call on a source whose component is gone.
        public static string Destroyed(AudioSource source)
        {
            var text = new StringBuilder();
            text.Append(Raises(() => { float v = source.volume; })).Append(',');
            text.Append(Raises(() => source.volume = 1.0f)).Append(',');
            text.Append(Raises(() => source.Play())).Append(',');
            text.Append(Raises(() => source.Pause())).Append(',');
            text.Append(Raises(() => source.GetCustomCurve(AudioSourceCurveType.Spread)));
            return text.ToString();
        }

        public static string Listener(AudioListener listener)
        {
            AudioListener.volume = 0.5f;
            listener.velocityUpdateMode = AudioVelocityUpdateMode.Dynamic;
            var spectrum = new float[64];
            string bad = Raises(() => AudioListener.GetSpectrumData(spectrum, 99, FFTWindow.Rectangular));
            return F(AudioListener.volume) + "," + listener.velocityUpdateMode + "," + bad;
        }
    }

    // Clips made by scripts: refused formats, the argument checks of SetData, whole frames in GetData.
    public static class ClipScript
    {
        static string Raises(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public static string Refused()
        {
            var text = new StringBuilder();
            text.Append(Raises(() => AudioClip.Create("none", 100, 0, 44100, false)).Split(';')[0]).Append('|');
            text.Append(Raises(() => AudioClip.Create("nine", 100, 9, 44100, false)).Split(';')[0]).Append('|');
            text.Append(Raises(() => AudioClip.Create("silent", 100, 1, 0, false)).Split(';')[0]).Append('|');
            text.Append(Raises(() => AudioClip.Create("empty", 0, 1, 44100, false)).Split(';')[0]);
            return text.ToString();
        }

        public static string Data()
        {
            try
            {
                return ReadAndWrite();
            }
            catch (Exception e)
            {
                return e.ToString();
            }
        }

        static string ReadAndWrite()
        {
            AudioClip clip = AudioClip.Create("stereo", 100, 2, 44100, false);
            var text = new StringBuilder();
            text.Append(clip.channels).Append(',').Append(clip.samples).Append(',').Append(clip.frequency).Append('|');
            text.Append(Raises(() => clip.SetData(new float[4], 100))).Append('|');
            text.Append(Raises(() => clip.SetData(new float[0], 0))).Append('|');
            var ramp = new float[200];
            for (int i = 0; i < ramp.Length; i++)
                ramp[i] = (i + 1) / 256.0f;
            clip.SetData(ramp, 0);
            var five = new float[5];
            clip.GetData(five, 0);
            for (int i = 0; i < five.Length; i++)
                text.Append(Math.Round(five[i] * 256.0f)).Append(i + 1 < five.Length ? "," : "");
            return text.ToString();
        }

        // A clip with no sound behind it.
        public static string Empty(AudioClip clip)
        {
            return clip.SetData(new float[4], 0) + "," + clip.GetData(new float[4], 0);
        }
    }

    // Filter values as scripts read them back, and a microphone that does not exist.
    public static class EffectScript
    {
        static string F(float v) { return v.ToString("F2", CultureInfo.InvariantCulture); }

        public static string Filters(GameObject go)
        {
            var echo = go.GetComponent<AudioEchoFilter>();
            var chorus = go.GetComponent<AudioChorusFilter>();
            var lowPass = go.GetComponent<AudioLowPassFilter>();
            echo.delay = 12.9f;
            chorus.feedback = 0.7f;
            chorus.rate = 2.5f;
            string nullCurve;
            try
            {
                lowPass.customCutoffCurve = null;
                nullCurve = "ok";
            }
            catch (Exception e)
            {
                nullCurve = e.GetType().Name;
            }
            lowPass.customCutoffCurve = new AnimationCurve();
            return F(echo.delay) + "," + F(chorus.feedback) + "," + F(chorus.rate) + "," + nullCurve + "," + lowPass.customCutoffCurve.length;
        }

        public static string Microphones()
        {
            int min = -7, max = -7;
            Microphone.GetDeviceCaps("nope", out min, out max);
            return (Microphone.Start("nope", false, 1, 44100) == null) + "," + Microphone.IsRecording("nope") + "," + Microphone.GetPosition("nope") + "," +
                   min + "," + max;
        }
    }

    // The checks of a transition between snapshots, in the order they are made.
    public static class MixerScript
    {
        static string Message(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public static string Transitions(TovanEngine.Audio.AudioMixer mixer, TovanEngine.Audio.AudioMixerSnapshot own,
                                         TovanEngine.Audio.AudioMixerSnapshot other)
        {
            var text = new StringBuilder();
            text.Append(Message(() => mixer.TransitionToSnapshots(new[] { own, null }, new float[1], 0.0f))).Append('|');
            text.Append(Message(() => mixer.TransitionToSnapshots(new[] { own, other }, new float[2], 0.0f))).Append('|');
            text.Append(Message(() => mixer.TransitionToSnapshots(new[] { own, own }, new float[3], 0.0f))).Append('|');
            text.Append(mixer.FindSnapshot("nope") == null).Append('|');
            text.Append(mixer.FindMatchingGroups("Master").GetType().Name).Append('|');
            text.Append(own.audioMixer == mixer);
            return text.ToString();
        }

        // An exposed parameter set, read back, and asked for under a name of other letter case.
        public static string Exposed(TovanEngine.Audio.AudioMixer mixer)
        {
            float value;
            bool set = mixer.SetFloat("MusicVolume", -12.5f);
            bool read = mixer.GetFloat("MusicVolume", out value);
            bool otherCase = mixer.GetFloat("musicvolume", out value);
            mixer.GetFloat("MusicVolume", out value);
            return set + "," + read + "," + value.ToString("F2", CultureInfo.InvariantCulture) + "," + otherCase;
        }
    }

    // Webcam textures on a fake camera "X" (640 x 480): the device list, the pixel read-backs'
    // size checks and refusals, and what a destroyed texture raises.
    public static class WebCamScript
    {
        static WebCamTexture s_Camera;

        public static string Start()
        {
            var text = new StringBuilder();
            foreach (WebCamDevice device in WebCamTexture.devices)
                text.Append(device.name).Append(device.isFrontFacing ? "+" : "-").Append(',');
            s_Camera = new WebCamTexture("X", 640, 480, 30);
            s_Camera.Play();
            text.Append(s_Camera.deviceName).Append('|').Append(s_Camera.isPlaying).Append('|').Append(s_Camera.requestedFPS);
            return text.ToString();
        }

        static string Bytes(Color32 c) { return c.r + "," + c.g + "," + c.b + "," + c.a; }

        public static string Read()
        {
            var text = new StringBuilder();
            text.Append(s_Camera.GetPixels32(new Color32[100]) == null).Append('|');
            text.Append(s_Camera.GetPixels(0, 0, 65536, 65536) == null).Append('|');
            Color32[] all = s_Camera.GetPixels32(new Color32[640 * 480]);
            text.Append(all.Length).Append('|').Append(Bytes(all[1])).Append('|').Append(Bytes(all[640 * 479 + 2])).Append('|');
            Color one = s_Camera.GetPixel(1, 0);
            text.Append(Math.Round(one.r * 255)).Append('|').Append(s_Camera.didUpdateThisFrame);
            return text.ToString();
        }

        public static string Stopped()
        {
            var text = new StringBuilder();
            s_Camera.Stop();
            Color[] block = s_Camera.GetPixels(0, 0, 4, 2);
            bool zero = true;
            foreach (Color c in block)
                zero &= c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0;
            text.Append(block.Length).Append(zero).Append('|');
            Color32[] all = s_Camera.GetPixels32();
            text.Append(all.Length).Append('|');
            TovanEngine.Object.DestroyImmediate(s_Camera);
            try
            {
                s_Camera.Play();
                text.Append("played");
            }
            catch (NullReferenceException)
            {
                text.Append("NullReferenceException");
            }
            return text.ToString();
        }
    }
}
