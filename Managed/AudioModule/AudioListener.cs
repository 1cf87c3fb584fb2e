using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum AudioVelocityUpdateMode
    {
        Auto = 0,
        Fixed = 1,
        Dynamic = 2,
    }

    public enum FFTWindow
    {
        Rectangular = 0,
        Triangle = 1,
        Hamming = 2,
        Hanning = 3,
        Blackman = 4,
        BlackmanHarris = 5,
    }

    // The ears of the scene: the latest enabled listener hears the mix.
    public sealed class AudioListener : Behaviour
    {
        public static extern float volume
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool pause
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern AudioVelocityUpdateMode velocityUpdateMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetOutputDataHelper(float[] samples, int channel);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetSpectrumDataHelper(float[] samples, int channel, FFTWindow window);

        public static void GetOutputData(float[] samples, int channel)
        {
            GetOutputDataHelper(samples, channel);
        }

        public static void GetSpectrumData(float[] samples, int channel, FFTWindow window)
        {
            GetSpectrumDataHelper(samples, channel, window);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetNumExtensionProperties();

        internal int GetNumExtensionPropertiesForThisExtension(PropertyName extensionName)
        {
            return INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(this, ref extensionName);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(AudioListener self, ref PropertyName extensionName);

        internal PropertyName ReadExtensionName(int index)
        {
            PropertyName name;
            INTERNAL_CALL_ReadExtensionName(this, index, out name);
            return name;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ReadExtensionName(AudioListener self, int index, out PropertyName value);

        internal PropertyName ReadExtensionPropertyName(int index)
        {
            PropertyName name;
            INTERNAL_CALL_ReadExtensionPropertyName(this, index, out name);
            return name;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ReadExtensionPropertyName(AudioListener self, int index, out PropertyName value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float ReadExtensionPropertyValue(int index);

        internal bool ReadExtensionProperty(PropertyName extensionName, PropertyName propertyName, out float value)
        {
            return INTERNAL_CALL_ReadExtensionProperty(this, ref extensionName, ref propertyName, out value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_ReadExtensionProperty(AudioListener self, ref PropertyName extensionName, ref PropertyName propertyName,
                                                                       out float value);

        internal void ClearExtensionProperties(PropertyName extensionName)
        {
            INTERNAL_CALL_ClearExtensionProperties(this, ref extensionName);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ClearExtensionProperties(AudioListener self, ref PropertyName extensionName);
    }

    // Where spatializer extensions find the listener they work for.
    internal static class AudioExtensionManager
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern AudioListener GetAudioListener();
    }
}
