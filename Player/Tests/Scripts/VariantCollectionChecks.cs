// Shader variant collections from a script: adding, containing, counting, keyword lists that name
// one set, pass types at and past the light modes, removal, warm-up and a destroyed collection;
// each check logs lines compared with VariantCollectionChecks.expected.
using System;
using System.Runtime.CompilerServices;
using TovanEngine;
using TovanEngine.Rendering;

public static class ShaderProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader PackTwoPassShader();
}

public class VariantCollectionChecks : MonoBehaviour
{
    static ShaderVariantCollection.ShaderVariant Variant(Shader shader, PassType pass, params string[] keywords)
    {
        return new ShaderVariantCollection.ShaderVariant(shader, pass, keywords);
    }

    void Start()
    {
        Shader shader = ShaderProbe.PackTwoPassShader();
        ShaderVariantCollection collection = new ShaderVariantCollection();
        ShaderVariantCollection.ShaderVariant ab = Variant(shader, PassType.ForwardBase, "A", "B");
        bool first = collection.Add(ab);
        bool second = collection.Add(ab);
        Debug.Log("add, add, contains, count: " + first + " " + second + " " + collection.Contains(ab) + " " + collection.variantCount);

        bool spaced = collection.Add(Variant(shader, PassType.ForwardBase, "B", " A "));
        bool repeated = collection.Add(Variant(shader, PassType.ForwardBase, "A", "", "B", "A"));
        Debug.Log("same set by other lists: " + spaced + " " + repeated + ", count " + collection.variantCount);

        bool last = collection.Add(Variant(shader, (PassType)13));
        bool past = collection.Add(Variant(shader, (PassType)14));
        bool negative = collection.Add(Variant(shader, (PassType)(-1)));
        Debug.Log("pass types 13, 14, -1: " + last + " " + past + " " + negative);
        Debug.Log("null shader: " + collection.Add(Variant(null, PassType.ForwardBase)));

        Debug.Log("warmed before: " + collection.isWarmedUp);
        collection.WarmUp();
        Debug.Log("warmed after: " + collection.isWarmedUp);
        collection.Add(Variant(shader, PassType.ShadowCaster));
        Debug.Log("warmed after an add: " + collection.isWarmedUp);

        collection.Remove(Variant(shader, PassType.ShadowCaster));
        collection.Remove(Variant(shader, (PassType)13));
        bool removed = collection.Remove(ab);
        Debug.Log("removed the last: " + removed + ", shaders " + collection.shaderCount + ", variants " + collection.variantCount);
        collection.Clear();
        Debug.Log("cleared: shaders " + collection.shaderCount + ", variants " + collection.variantCount + ", warmed " + collection.isWarmedUp);

        Shader.WarmupAllShaders();
        Debug.Log("all shaders warmed");

        DestroyImmediate(collection);
        try
        {
            int unused = collection.variantCount;
            Debug.Log("destroyed collection answered " + unused);
        }
        catch (NullReferenceException e)
        {
            Debug.Log("destroyed collection: " + e.GetType().Name);
        }
        Debug.Log("variant collection checks done");
    }
}
