using System;
using System.Collections.Generic;
using TovanEngine;

namespace JsonTests
{
    [Serializable]
    public class Basic
    {
        public int i = -1;
        public uint u = 4294967295;
        public float f = 0.1f;
        public double d = 0.1;
        public bool b = true;
        public char c = 'A';
        public string s = null;
        public List<int> l = null;
        public Vector3 v;
        public TovanEngine.Object r = null;

        public Basic() { v.x = 1; v.y = 2; v.z = 3; }
    }

    [Serializable]
    public class Numbers
    {
        public int i32 = 5;
        public byte u8 = 7;
        public string text = "old";
        public string nullText = null;
        public long i64 = 0;
        public int[] ints = new int[] { 1, 2, 3 };
        public bool[] flags = null;
        public string[] texts = null;
        public LayerMask mask;
        public LayerMask[] masks = null;
        public RectOffset offset = null;
    }

    [Serializable]
    public struct Inner
    {
        public int a;
        public float b;
    }

    [Serializable]
    public class Holder
    {
        public Inner inner;
        public Basic basic = null;
        public Inner[] inners = null;
        public List<Basic> basics = null;
        public Texture texture = null;
    }

    public class Empty { }

    public abstract class AbstractThing { public int x; }

    public class Tracked : ISerializationCallbackReceiver
    {
        public int value = 1;
        [NonSerialized] public int before;
        [NonSerialized] public int after;
        public void OnBeforeSerialize() { before++; }
        public void OnAfterDeserialize() { after++; }
    }

    public static class Calls
    {
        public static string BasicToJson() { return JsonUtility.ToJson(new Basic()); }
        public static string BasicPretty() { return JsonUtility.ToJson(new Empty(), true) + "|" + JsonUtility.ToJson(new Inner(), true); }
        public static string NullToJson() { return JsonUtility.ToJson(null); }
        public static string RoundTrip()
        {
            Numbers n = JsonUtility.FromJson<Numbers>("{\"i32\":3.9,\"u8\":300,\"text\":1.5,\"ints\":[7]}");
            return n.i32 + "," + n.u8 + "," + n.text + "," + n.ints.Length + ":" + n.ints[0];
        }
        public static string Overwrite()
        {
            Numbers n = new Numbers();
            JsonUtility.FromJsonOverwrite("{\"i32\":-3.9}", n);
            return n.i32 + "," + n.u8 + "," + n.text;
        }
        static string Catch(Action action)
        {
            try { action(); return "no exception"; }
            catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
        }
        public static string Failures()
        {
            return string.Join("\n", new string[] {
                Catch(() => JsonUtility.FromJson("{}", null)),
                Catch(() => JsonUtility.FromJson("{}", typeof(AbstractThing))),
                Catch(() => JsonUtility.FromJson("[1]", typeof(Numbers))),
                Catch(() => JsonUtility.FromJson("{\"i32\":1", typeof(Numbers))),
                Catch(() => JsonUtility.FromJsonOverwrite("{}", null)),
                (JsonUtility.FromJson("", null) == null && JsonUtility.FromJson(null, typeof(Numbers)) == null) ? "null" : "not null",
            });
        }
    }
}
