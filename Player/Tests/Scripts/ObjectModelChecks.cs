// The object-model bindings checked from a game's own scripts in the running player: game objects,
// transforms, behaviours and operations, scenes and resources. Each check logs one line, which
// the test compares with ObjectModelChecks.expected.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Threading;
using TovanEngine;
using TovanEngine.SceneManagement;

// Logs what its game object hears from the hierarchy.
public class HierarchyWatcher : MonoBehaviour
{
    public int childrenChanged;
    public int dimensionsChanged;

    void OnTransformChildrenChanged()
    {
        ++childrenChanged;
        Debug.Log("OnTransformChildrenChanged on " + gameObject.name);
    }

    void OnRectTransformDimensionsChange()
    {
        ++dimensionsChanged;
    }
}

public class UpdateCounter : MonoBehaviour
{
    public int updates;

    void Update()
    {
        ++updates;
    }
}

public class MySO : ScriptableObject
{
}

public class ObjectModelChecks : MonoBehaviour
{
    int m_Frame;
    UpdateCounter m_Counter;
    int m_CountWhenDisabled;
    AsyncOperation m_Unload;
    AsyncOperation m_IntroLoad;
    ResourceRequest m_ResourceLoad;

    static void Expect(string label, Action action)
    {
        try
        {
            action();
            Debug.Log(label + ": no exception");
        }
        catch (Exception e)
        {
            Debug.Log(label + ": " + e.GetType().Name + " '" + e.Message + "'");
        }
    }

    static string Text(float value)
    {
        return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
    }

    void Start()
    {
        CheckGameObjects();
        CheckTransforms();
        CheckRectTransforms();
        CheckBehaviours();
        CheckOperations();
        CheckScenes();
        CheckResources();
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 1)
        {
            m_CountWhenDisabled = m_Counter.updates;
            m_Counter.enabled = false;
            Debug.Log("disabled behaviour isActiveAndEnabled " + m_Counter.isActiveAndEnabled);
            m_IntroLoad = SceneManager.LoadSceneAsync("Intro", LoadSceneMode.Additive);
            Debug.Log("additive load gives an operation: " + (m_IntroLoad != null));
            Scene loading = SceneManager.GetSceneByName("Intro");
            Expect("merging into a scene still loading", () => SceneManager.MergeScenes(SceneManager.GetActiveScene(), loading));
        }
        if (m_Frame >= 2 && m_IntroLoad != null && m_IntroLoad.isDone && m_Unload != null && m_Unload.isDone && m_ResourceLoad.isDone)
        {
            Debug.Log("resource request completed: " + m_ResourceLoad.isDone);
            Debug.Log("disabled behaviour updated again: " + (m_Counter.updates != m_CountWhenDisabled));
            Debug.Log("unused asset unload completed: " + m_Unload.isDone);
            CheckLoadedScenes();
            Application.Quit();
            m_IntroLoad = null;
        }
    }

    void CheckGameObjects()
    {
        GameObject unnamed = new GameObject(null);
        Component[] components = unnamed.GetComponents(typeof(Component));
        Debug.Log("new GameObject(null) is '" + unnamed.name + "' with " + components.Length + " component, a " + components[0].GetType().Name);
        Debug.Log("CreatePrimitive(6) is null: " + (GameObject.CreatePrimitive((PrimitiveType)6) == null));
        Debug.Log("CreatePrimitive(2) is '" + GameObject.CreatePrimitive(PrimitiveType.Cylinder).name + "'");

        unnamed.layer = 3;
        unnamed.layer = 32;
        Debug.Log("layer after setting 32: " + unnamed.layer);

        Expect("FindGameObjectWithTag(\"\")", () => GameObject.FindGameObjectWithTag(""));
        Expect("FindGameObjectWithTag(\"Nope\")", () => GameObject.FindGameObjectWithTag("Nope"));
        Debug.Log("CompareTag(\"Nope\") is " + unnamed.CompareTag("Nope"));
        Debug.Log("FindGameObjectWithTag(\"Enemy\") is '" + GameObject.FindGameObjectWithTag("Enemy").name + "'");
        GameObject undefinedTag = GameObject.Find("Undefined Tag Root");
        Expect("reading an undefined tag", () => Debug.Log(undefinedTag.tag));

        GameObject x = new GameObject("X");
        GameObject parent = new GameObject("Parent");
        parent.AddComponent<HierarchyWatcher>();
        GameObject clone = (GameObject)Instantiate(x, parent.transform);
        Debug.Log("clone is '" + clone.name + "' under '" + clone.transform.parent.name + "'");

        unnamed.isStatic = true;
        Debug.Log("isStatic after setting true: " + unnamed.isStatic);
        Debug.Log("ToString of an unbound wrapper: " + new TovanEngine.Object().ToString());
        Debug.Log("ToString of a game object: " + x.ToString());

        DontDestroyOnLoad(clone);

        MethodInfo ensure = typeof(TovanEngine.Object).GetMethod("EnsureRunningOnMainThread", BindingFlags.NonPublic | BindingFlags.Static);
        ensure.Invoke(null, null);
        string fromThread = "nothing";
        Thread thread = new Thread(() =>
        {
            try
            {
                ensure.Invoke(null, null);
            }
            catch (TargetInvocationException e)
            {
                fromThread = e.InnerException.GetType().Name + " '" + e.InnerException.Message + "'";
            }
        });
        thread.Start();
        thread.Join();
        Debug.Log("EnsureRunningOnMainThread from a thread: " + fromThread);

        GameObject gone = new GameObject("Gone");
        DestroyImmediate(gone);
        Expect("a call on a destroyed game object", () => Debug.Log(gone.name));
        // The obsolete overload by name is what is checked here.
#pragma warning disable 618
        Expect("AddComponent(null)", () => Debug.Log("AddComponent(null) gives " + (parent.AddComponent((string)null) == null ? "null" : "a component")));
#pragma warning restore 618
    }

    void CheckTransforms()
    {
        GameObject rootObject = new GameObject("Root");
        rootObject.AddComponent<HierarchyWatcher>();
        Transform root = rootObject.transform;
        for (int i = 0; i < 4; ++i)
            new GameObject("Child" + i).transform.SetParent(root);
        HierarchyWatcher watcher = rootObject.GetComponent<HierarchyWatcher>();
        Expect("GetChild(-1)", () => root.GetChild(-1));
        Expect("GetChild(childCount)", () => root.GetChild(root.childCount));

        int before = watcher.childrenChanged;
        root.GetChild(3).SetAsLastSibling();
        Debug.Log("SetAsLastSibling on the last child: messages " + (watcher.childrenChanged - before));
        root.GetChild(0).SetAsLastSibling();
        Debug.Log("SetAsLastSibling on the first child: messages " + (watcher.childrenChanged - before) + ", last is " + root.GetChild(3).name);

        string names = "";
        foreach (Transform child in root)
            names += child.name + " ";
        Debug.Log("children enumerated: " + names.Trim());

        Transform mover = new GameObject("Mover").transform;
        mover.localPosition = new Vector3 { x = 1, y = 2, z = 3 };
        root.position = new Vector3 { x = 10, y = 0, z = 0 };
        mover.SetParent(root, false);
        Debug.Log("SetParent(p, false) local x " + Text(mover.localPosition.x) + ", world x " + Text(mover.position.x));
        mover.SetParent(null);
        mover.SetParent(root);
        Debug.Log("SetParent(p) world x " + Text(mover.position.x) + ", local x " + Text(mover.localPosition.x));

        Quaternion turned = new Quaternion { x = 0, y = 0.7071068f, z = 0, w = 0.7071068f };
        mover.rotation = turned;
        Quaternion beforeLook = mover.rotation;
        mover.LookAt(mover.position);
        Quaternion afterLook = mover.rotation;
        Debug.Log("LookAt of its own position keeps the rotation: " + (beforeLook.x == afterLook.x && beforeLook.y == afterLook.y && beforeLook.z == afterLook.z && beforeLook.w == afterLook.w));

        Debug.Log("hierarchyCount " + root.hierarchyCount);
        root.hierarchyCapacity = 1;
        Debug.Log("hierarchyCapacity after asking 1: " + root.hierarchyCapacity);
        Expect("IsChildOf(null)", () => root.IsChildOf(null));
    }

    void CheckRectTransforms()
    {
        GameObject panel = new GameObject("Panel", typeof(RectTransform));
        HierarchyWatcher watcher = panel.AddComponent<HierarchyWatcher>();
        RectTransform rect = (RectTransform)panel.transform;
        // A move keeps the rect's size: the value is stored (or not), and no dimensions message.
        rect.anchoredPosition = new Vector2 { x = 1, y = 1 };
        rect.anchoredPosition = new Vector2 { x = NextUp(1f, 10), y = NextUp(1f, 10) };
        Debug.Log("anchored position 10 units in the last place away is stored: " + (rect.anchoredPosition.x != 1f));
        rect.anchoredPosition = new Vector2 { x = NextUp(1f, 11), y = NextUp(1f, 11) };
        Debug.Log("anchored position 11 units in the last place away is stored: " + (rect.anchoredPosition.x != 1f));
        rect.sizeDelta = new Vector2 { x = 100, y = 100 };
        int before = watcher.dimensionsChanged;
        rect.sizeDelta = new Vector2 { x = NextUp(100f, 10), y = NextUp(100f, 10) };
        Debug.Log("size 10 units in the last place away: messages " + (watcher.dimensionsChanged - before));
        rect.sizeDelta = new Vector2 { x = NextUp(100f, 11), y = NextUp(100f, 11) };
        Debug.Log("size 11 units in the last place away: messages " + (watcher.dimensionsChanged - before));
        rect.pivot = new Vector2 { x = 0, y = 0 };
        before = watcher.dimensionsChanged;
        rect.pivot = new Vector2 { x = -0f, y = 0 };
        Debug.Log("pivot (-0, 0) over (0, 0): messages " + (watcher.dimensionsChanged - before));
        MethodInfo isDriven = typeof(RectTransform).GetMethod("IsDriven", BindingFlags.NonPublic | BindingFlags.Instance);
        Debug.Log("IsDriven " + isDriven.Invoke(rect, null));
    }

    static float NextUp(float value, int units)
    {
        int bits = BitConverter.ToInt32(BitConverter.GetBytes(value), 0);
        return BitConverter.ToSingle(BitConverter.GetBytes(bits + units), 0);
    }

    IEnumerator Wait()
    {
        yield return null;
    }

    void CheckBehaviours()
    {
        m_Counter = gameObject.AddComponent<UpdateCounter>();
        Debug.Log("enabled behaviour isActiveAndEnabled " + m_Counter.isActiveAndEnabled);

        GameObject sleeper = new GameObject("G");
        UpdateCounter sleeping = sleeper.AddComponent<UpdateCounter>();
        sleeper.SetActive(false);
        Debug.Log("StartCoroutine on an inactive object gives null: " + (sleeping.StartCoroutine(Wait()) == null));

        ConstructorInfo make = typeof(Coroutine).GetConstructor(BindingFlags.NonPublic | BindingFlags.Instance, null, Type.EmptyTypes, null);
        Coroutine released = (Coroutine)make.Invoke(null);
        Expect("StopCoroutine with a released Coroutine", () => StopCoroutine(released));

        MySO made = new MySO();
        Debug.Log("new MySO() is bound: " + (made.name != null));
        Debug.Log("CreateInstance(\"NoSuch\") is null: " + (ScriptableObject.CreateInstance("NoSuch") == null));
        useGUILayout = false;
        Debug.Log("useGUILayout after false: " + useGUILayout);
        Debug.Log("script class name: " + typeof(MonoBehaviour).GetMethod("GetScriptClassName", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(this, null));
    }

    void CheckOperations()
    {
        m_Unload = Resources.UnloadUnusedAssets();
        Debug.Log("UnloadUnusedAssets gives an operation: " + (m_Unload != null));
        m_Unload.priority = -5;
        Debug.Log("priority after -5: " + m_Unload.priority);
        Expect("an operation without its record", () => Debug.Log(new AsyncOperation().isDone));
    }

    void CheckScenes()
    {
        Expect("GetSceneAt(sceneCount)", () => SceneManager.GetSceneAt(SceneManager.sceneCount));
        Expect("GetSceneByBuildIndex(count)", () => SceneManager.GetSceneByBuildIndex(SceneManager.sceneCountInBuildSettings));
        Expect("CreateScene(\"\")", () => SceneManager.CreateScene(""));
        Expect("CreateScene(\"LEVEL0\")", () => SceneManager.CreateScene("LEVEL0"));
        Scene none = new Scene();
        Debug.Log("handle 0: valid " + none.IsValid() + ", GUID " + typeof(Scene).GetProperty("guid", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(none, null) + ", path is null " + (none.path == null));
        Scene active = SceneManager.GetActiveScene();
        Debug.Log("active scene '" + active.name + "' at '" + active.path + "', build index " + active.buildIndex);
        Debug.Log("game object's scene is the active one: " + (gameObject.scene == active));

        Scene made = SceneManager.CreateScene("Made");
        made.name = "Renamed";
        Debug.Log("a created scene renamed: " + made.name);
        Expect("MoveGameObjectToScene of a child", () => SceneManager.MoveGameObjectToScene(GameObject.Find("Root/Child0"), made));
        for (int i = 0; i < 3; ++i)
            SceneManager.MoveGameObjectToScene(new GameObject("Moved" + i), made);
        List<GameObject> roots = new List<GameObject>(1);
        made.GetRootGameObjects(roots);
        Debug.Log("GetRootGameObjects into capacity 1: " + roots.Count + ", last " + roots[roots.Count - 1].name);
        Expect("unloading an index outside the build list", () => SceneManager.UnloadScene(7));
        Expect("MergeScenes into an invalid scene", () => SceneManager.MergeScenes(made, none));
        SceneManager.MergeScenes(made, made);
        Debug.Log("SceneUtility: index of Intro " + SceneUtility.GetBuildIndexByScenePath("Assets/Levels/Intro.tovan") +
                  ", path of 0 '" + SceneUtility.GetScenePathByBuildIndex(0) + "', path of 9 '" + SceneUtility.GetScenePathByBuildIndex(9) + "'");
    }

    void CheckLoadedScenes()
    {
        Scene intro = SceneManager.GetSceneByName("Intro");
        Debug.Log("scenes after the additive load: " + SceneManager.sceneCount + ", Intro loaded " + intro.isLoaded);
        Expect("renaming a scene loaded from a file", () => { intro.name = "Other"; });
        Expect("GetSceneAt(sceneCount) with Intro", () => SceneManager.GetSceneAt(SceneManager.sceneCount));
        Debug.Log("unloading Levels/Intro: " + SceneManager.UnloadScene("Levels/Intro") + ", Intro valid " + SceneManager.GetSceneByPath("Assets/Levels/Intro.tovan").IsValid());
    }

    void CheckResources()
    {
        Debug.Log("Load(Textures\\Grass) is '" + Resources.Load("Textures\\Grass").name + "'");
        Debug.Log("LoadAll(tex) count " + Resources.LoadAll("tex").Length + ", LoadAll(textures) count " + Resources.LoadAll("textures").Length +
                  ", LoadAll(\"\") count " + Resources.LoadAll("").Length);
        Expect("LoadAll(null)", () => Resources.LoadAll(null));
        Component lod = (Component)Resources.Load("prefabs/crate", typeof(LODGroup));
        Debug.Log("a prefab loaded as LODGroup gives a " + lod.GetType().Name + " on '" + lod.gameObject.name + "'");
        Expect("GetBuiltinResource(t, \"\")", () => Resources.GetBuiltinResource(typeof(Mesh), ""));
        m_ResourceLoad = Resources.LoadAsync("Textures\\Grass");
        Debug.Log("LoadAsync gives a " + m_ResourceLoad.GetType().Name);
    }
}
