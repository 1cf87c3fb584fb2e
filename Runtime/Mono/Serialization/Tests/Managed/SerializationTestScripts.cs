// Script classes for the script-data serialization tests: one class per case.
#pragma warning disable 169, 414, 649, 67

using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using TovanEngine;

namespace SerializationTests
{
    [Serializable]
    public class A
    {
        public int a;
        public byte b;
        public short c;
        public byte[] d;
    }

    public class FieldFilter
    {
        int hidden;
        [SerializeField] int shown;
        public readonly int initOnly = 1;
        public const int constant = 2;
        [NonSerialized] public int notSerialized;
        public static int shared;
        public Action callback;
        public Dictionary<int, int> map;
        public int visible;
    }

    [SerializePrivateVariables]
    public class PrivateVariables
    {
        int hidden;
    }

    public class IntAndListOfInt
    {
        public int[] array;
        public List<int> list;
    }

    [Serializable]
    public class SelfReference
    {
        public SelfReference next;
        public int value;
    }

    public class ScriptWithItself : MonoBehaviour
    {
        public ScriptWithItself other;
    }

    public class DepthHolder
    {
        public B b;
    }

    [Serializable]
    public class B
    {
        public C c;
    }

    [Serializable]
    public class C
    {
        public B b;
    }

    public enum LongEnum : long { Zero }
    public enum IntEnum { Zero }

    public class EnumHolder
    {
        public LongEnum bad;
        public IntEnum good;
    }

    public class BaseWithField : MonoBehaviour
    {
        public int baseValue;
    }

    public class DerivedWithCallbacks : BaseWithField, ISerializationCallbackReceiver
    {
        public int value;
        [NonSerialized] public int afterCount;
        [NonSerialized] public int valueSeenAfter;

        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize()
        {
            afterCount++;
            valueSeenAfter = value;
        }
    }

    public class MatrixHolder
    {
        public Matrix4x4 m;
    }

    [Serializable]
    public struct S2
    {
        public int pad;
        public int f;
    }

    [Serializable]
    public struct S1
    {
        public int pad;
        public S2 s2;
    }

    public class StructHolder
    {
        public int first;
        public S1 s1;
    }

    public class ArrayHolder
    {
        public int[] values = new int[3];
        public List<int> list = MakeList();

        static List<int> MakeList()
        {
            List<int> list = new List<int>(4);
            list.Add(1);
            list.Add(2);
            return list;
        }
    }

    [Serializable]
    public unsafe struct FixedBuffer
    {
        public fixed int buffer[4];
    }

    public class FixedHolder
    {
        public FixedBuffer s;
    }

    public class BoolHolder
    {
        public bool flag;
        public bool[] flags;
    }

    [Serializable]
    public class Inner
    {
        public static int constructed;
        public int x;

        public Inner() { constructed++; }
    }

    public class NestedHolder
    {
        public Inner inner;
        public Inner[] inners;
    }

    // A stand-in for the GUI module's style: its native value comes from the test's internal call.
    public class GUIStyle
    {
        internal IntPtr m_Ptr;
        public int afterDeserializeCalls;

        public GUIStyle() { Internal_Create(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Create();

        void InternalOnAfterDeserialize() { afterDeserializeCalls++; }
    }

    public class StyleHolder
    {
        public GUIStyle[] styles;
    }

    public class WrapperHolder
    {
        public RectOffset offset;
        public AnimationCurve curve;
        public Gradient gradient;
        public string text;
        public string[] texts;
    }

    public class WrapperArrays
    {
        public RectOffset[] offsets;
        public AnimationCurve[] curves = new AnimationCurve[] { new AnimationCurve() };
    }

    public class TextureHolder
    {
        public Texture texture;
        public Texture[] textures;
    }

    public class Unrelated : TovanEngine.Object
    {
    }

    public class SceneReferences
    {
        public GameObject target;
        public Transform[] transforms;
        public GameObject wrongClass;
    }

    public class DerivedTexture : Texture
    {
    }

    public class ColorHolder
    {
        public Color32 color;
        public int value;
    }

    public class Scalars
    {
        public int i0, i1, i2, i3, i4, i5, i6, i7, i8, i9;
        public float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9;
        public float[] samples;
        public string name;
    }

    public enum ByteEnum : byte { Zero, One }

    [Serializable]
    public struct Pair
    {
        public short left;
        public string right;
    }

    [Serializable]
    public unsafe struct FixedShorts
    {
        public fixed short values[3];
    }

    public class AllTypes : ISerializationCallbackReceiver
    {
        public int i32; public bool flag; public float single; public string text;
        public Vector3 v3; public Vector3Int v3i; public Vector2 v2; public Vector2Int v2i;
        public Quaternion q; public Color color; public Bounds bounds; public BoundsInt boundsInt;
        public byte u8; public short i16; public long i64; public char ch;
        public Vector4 v4; public Rect rect; public RectInt rectInt; public Matrix4x4 matrix;
        public Color32 color32; public LayerMask mask; public PropertyName propertyName; public sbyte i8;
        public ushort u16; public uint u32; public ulong u64; public double f64; public ByteEnum byteEnum;
        public int[] ints; public List<string> strings; public char[] chars; public double[] doubles;
        public Vector3[] vectors; public Pair pair; public Pair[] pairs; public List<Inner> inners;
        public FixedShorts fixedShorts;
        public string nullText; public List<int> nullList;
        public RectOffset offset; public AnimationCurve curve; public Gradient gradient;
        [NonSerialized] public int beforeCount;
        [NonSerialized] public int afterCount;

        public void OnBeforeSerialize() { beforeCount++; }
        public void OnAfterDeserialize() { afterCount++; }
    }

    public class StyleField
    {
        public GUIStyle style;
    }

    public class ItemList
    {
        public Item[] items;
    }

    [Serializable]
    public class Item
    {
        public int count;
    }

    // The current build of a class whose older build is in SerializationTestScriptsOld.cs.
    public class Versioned
    {
        public int number;
        public float ratio;
        public int kept = 11;
        public string label = "x";
        public int added = 42;
        public int[] values;
    }

    public class MaskAndColor
    {
        public LayerMask mask;
        public Color32 color;
        public int value;
        public int[] values;
        public Inner[] inners;
    }

    public class References : ISerializationCallbackReceiver
    {
        public Texture single;
        public List<Texture> list;
        public Texture[] nullArray;
        [NonSerialized] public int afterCount;

        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize() { afterCount++; }
    }

    // Enumerators for the coroutine record's steps.
    public class TwoSteps : System.Collections.IEnumerator
    {
        int left = 2;
        public bool MoveNext() { return left-- > 0; }
        public object Current { get { return null; } }
        public void Reset() {}
    }

    public class ThrowingStep : System.Collections.IEnumerator
    {
        public bool MoveNext() { throw new InvalidOperationException("step failed"); }
        public object Current { get { return null; } }
        public void Reset() {}
    }
}
