#pragma warning disable 169, 414, 649

using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Content hashes, layers, sorting layers, text assets and the core classes that have nothing to
// do in the player.
namespace TovanEngine
{
    public partial struct Hash128
    {
        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }

        public override string ToString() { return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3); }

        public static Hash128 Parse(string hashString)
        {
            Hash128 value;
            INTERNAL_CALL_Parse(hashString, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Parse(string hashString, out Hash128 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string Internal_Hash128ToString(uint d0, uint d1, uint d2, uint d3);
    }

    public partial struct LayerMask
    {
        public int value { get { return m_Mask; } set { m_Mask = value; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LayerToName(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToLayer(string layerName);
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct SortingLayer
    {
        int m_Id;

        public int id { get { return m_Id; } }
        public string name { get { return IDToName(m_Id); } }
        public int value { get { return GetLayerValueFromID(m_Id); } }

        public static SortingLayer[] layers
        {
            get
            {
                int[] ids = GetSortingLayerIDsInternal();
                SortingLayer[] layers = new SortingLayer[ids.Length];
                for (int i = 0; i < ids.Length; i++)
                    layers[i].m_Id = ids[i];
                return layers;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int[] GetSortingLayerIDsInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToID(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string IDToName(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsValid(int id);
    }

    public partial class TextAsset : Object
    {
        public TextAsset() { Internal_CreateTextAsset(this); }

        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public override string ToString() { return text; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateTextAsset(TextAsset self);
    }

    // The player keeps no crash reports.
    public sealed partial class CrashReport
    {
        public static CrashReport[] reports
        {
            get
            {
                string[] ids = GetReports();
                CrashReport[] result = new CrashReport[ids.Length];
                for (int i = 0; i < ids.Length; i++)
                    result[i] = new CrashReport(ids[i]);
                return result;
            }
        }

        readonly string id;
        public readonly DateTime time;
        public readonly string text;

        CrashReport(string id)
        {
            this.id = id;
            long timestamp;
            text = GetReportData(id, out timestamp);
            time = new DateTime(1970, 1, 1).AddSeconds(timestamp);
        }

        public void Remove() { RemoveReport(id); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string[] GetReports();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetReportData(string id, out long secondsSinceUnixEpoch);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool RemoveReport(string id);
    }

    // No editor connects to the player.
    internal sealed partial class PlayerConnectionInternal
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsConnected();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Initialize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterInternal(string messageId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnregisterInternal(string messageId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendMessage(string messageId, byte[] data, int playerId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DisconnectAll();
    }

    // Undo and driven properties belong to an editor.
    internal sealed partial class RuntimeUndo
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTransformParent(Transform transform, Transform newParent, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RecordObject(Object objectToUndo, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RecordObjects(Object[] objectsToUndo, string name);
    }

    internal sealed partial class DrivenPropertyManager
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterPropertyInternal(Object driver, Object target, string propertyPath);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnregisterPropertyInternal(Object driver, Object target, string propertyPath);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnregisterPropertiesInternal(Object driver);
    }

    internal sealed partial class TovanEventQueueSystem
    {
        public static IntPtr GetGlobalEventQueue()
        {
            IntPtr queue;
            INTERNAL_CALL_GetGlobalEventQueue(out queue);
            return queue;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGlobalEventQueue(out IntPtr value);
    }
}
