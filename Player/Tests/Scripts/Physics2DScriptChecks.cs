// The 2D physics calls as scripts use them, over the builder's 2D collision run (ground 10 x 1 at
// the origin, three unit boxes at x = -3, 0 and 3 resting on it by frame 150): queries, the
// settings' simulation guard, objects by instance id, the errors scripts get for bad arguments,
// refused requests for huge polygons, and an array typed for one collider kind offered another.
// Then box C is sent up without gravity so that it leaves the ground for good. Physics2DScriptChecks.expected
// holds the lines.
using System;
using TovanEngine;

public class Physics2DScriptChecks : MonoBehaviour
{
    const int kCheckFrame = 150;
    const int kEndFrame = 200;
    int m_Frames;

    static Vector2 V(float x, float y) { return new Vector2 { x = x, y = y }; }

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == kCheckFrame)
        {
            CheckQueries();
            CheckErrors();
            CheckHostileArguments();
            SendBoxCAway();
        }
        if (m_Frames == kEndFrame)
            Application.Quit();
    }

    static void CheckQueries()
    {
        RaycastHit2D hit = Physics2D.Raycast(V(-4.5f, 5.0f), V(0.0f, -1.0f));
        Debug.Log("Raycast down at x = -4.5 hits: " + (hit.collider != null ? hit.collider.name : "nothing") + ", point y " + hit.point.y.ToString("0.00"));
        RaycastHit2D[] none = Physics2D.RaycastAll(V(0.0f, 10.0f), V(0.0f, 1.0f));
        Debug.Log("RaycastAll with no hit: " + (none == null ? "null" : "length " + none.Length));
        Debug.Log("RaycastNonAlloc into null: " + Physics2D.RaycastNonAlloc(V(-4.5f, 5.0f), V(0.0f, -1.0f), null));
        RaycastHit2D[] two = new RaycastHit2D[2];
        int count = Physics2D.RaycastNonAlloc(V(-5.0f, 1.0f), V(1.0f, 0.0f), two);
        Debug.Log("RaycastNonAlloc across the boxes into 2: " + count + ", first " + two[0].collider.name + ", second " + two[1].collider.name);

        Collider2D area = Physics2D.OverlapArea(V(2.0f, 3.0f), V(0.0f, -1.0f));
        Collider2D box = Physics2D.OverlapBox(V(1.0f, 1.0f), V(2.0f, 4.0f), 0.0f);
        Debug.Log("OverlapArea((2,3),(0,-1)) equals OverlapBox((1,1),(2,4),0): " + (area != null && area == box));
        Collider2D[] areaAll = Physics2D.OverlapAreaAll(V(2.0f, 3.0f), V(0.0f, -1.0f));
        Collider2D[] boxAll = Physics2D.OverlapBoxAll(V(1.0f, 1.0f), V(2.0f, 4.0f), 0.0f);
        Debug.Log("OverlapAreaAll and OverlapBoxAll list the same " + areaAll.Length + ": " + SameColliders(areaAll, boxAll));

        Debug.Log("Simulate with automatic simulation on returned: " + Physics2D.Simulate(0.02f));
        Rigidbody2D body = GameObject.Find("Box2D_A").GetComponent<Rigidbody2D>();
        Collider2D boxCollider = GameObject.Find("Box2D_A").GetComponent<Collider2D>();
        Debug.Log("GetColliderFromInstanceID of a body's id is null: " + (Physics2D.GetColliderFromInstanceID(body.GetInstanceID()) == null));
        Debug.Log("the body's attached colliders: " + body.attachedColliderCount + ", touching the ground: " +
            body.IsTouching(GameObject.Find("Ground2D").GetComponent<Collider2D>()));
        ContactPoint2D[] contacts = new ContactPoint2D[8];
        int touching = boxCollider.GetContacts(contacts);
        Debug.Log("box A's contacts: " + touching + ", met " + contacts[0].collider.name + " as " + contacts[0].otherCollider.name + ", normal y " +
            contacts[0].normal.y.ToString("0.0"));
        ContactFilter2D otherLayers = new ContactFilter2D().NoFilter();
        otherLayers.SetLayerMask(1 << 8);
        Debug.Log("box A's contacts with layer 8 only: " + boxCollider.GetContacts(otherLayers, contacts));
        Debug.Log("box A's distance to box B: " + Physics2D.Distance(boxCollider, GameObject.Find("Box2D_B").GetComponent<Collider2D>()).distance.ToString("0.00"));
    }

    static bool SameColliders(Collider2D[] a, Collider2D[] b)
    {
        if (a.Length != b.Length)
            return false;
        for (int i = 0; i < a.Length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    static void CheckErrors()
    {
        Collider2D ground = GameObject.Find("Ground2D").GetComponent<Collider2D>();
        try
        {
            Physics2D.Distance(null, ground);
            Debug.Log("Distance(null, c) raised nothing");
        }
        catch (ArgumentNullException e)
        {
            Debug.Log("Distance(null, c) raised ArgumentNullException naming colliderA: " + e.Message.Contains("The colliderA cannot be null."));
        }

        PolygonCollider2D polygon = new GameObject("Polygon2D").AddComponent<PolygonCollider2D>();
        polygon.transform.position = new Vector3 { x = 0.0f, y = 20.0f, z = 0.0f };
        Debug.Log("a new polygon has paths: " + polygon.pathCount);
        foreach (int index in new[] { -1, polygon.pathCount })
        {
            try
            {
                polygon.GetPath(index);
                Debug.Log("GetPath(" + index + ") raised nothing");
            }
            catch (ArgumentException e)
            {
                Debug.Log("GetPath(" + index + ") raised: " + e.Message);
            }
        }
        int points = polygon.GetTotalPointCount();
        polygon.pathCount = -1;
        polygon.CreatePrimitive(1 << 30, V(1.0f, 1.0f), V(0.0f, 0.0f));
        polygon.CreatePrimitive(2, V(1.0f, 1.0f), V(0.0f, 0.0f));
        Debug.Log("after the refused requests the polygon keeps " + polygon.pathCount + " path of " + (polygon.GetTotalPointCount() == points ? "the same" : "other") + " points");

        EdgeCollider2D edge = new GameObject("Edge2D").AddComponent<EdgeCollider2D>();
        edge.transform.position = new Vector3 { x = 0.0f, y = 30.0f, z = 0.0f };
        int edgePoints = edge.pointCount;
        edge.points = new Vector2[1];
        Debug.Log("the edge keeps its " + edgePoints + " points: " + (edge.pointCount == edgePoints) + ", edges " + edge.edgeCount);
    }

    static void CheckHostileArguments()
    {
        CircleCollider2D circle = new GameObject("Circle2D").AddComponent<CircleCollider2D>();
        circle.transform.position = new Vector3 { x = 20.0f, y = 20.0f, z = 0.0f };
        Physics2D.SyncTransforms();
        BoxCollider2D[] boxes = new BoxCollider2D[4];
        try
        {
            int stored = Physics2D.OverlapPointNonAlloc(V(20.0f, 20.0f), boxes);
            Debug.Log("a box array took " + stored + " colliders");
        }
        catch (ArrayTypeMismatchException)
        {
            Debug.Log("a box array offered a circle raised ArrayTypeMismatchException");
        }
        Debug.Log("the box array never holds the circle: " + (boxes[0] == null));
        Collider2D[] any = new Collider2D[4];
        Debug.Log("a collider array takes it: " + Physics2D.OverlapPointNonAlloc(V(20.0f, 20.0f), any) + " " + any[0].name);
    }

    static void SendBoxCAway()
    {
        Rigidbody2D body = GameObject.Find("Box2D_C").GetComponent<Rigidbody2D>();
        body.gravityScale = 0.0f;
        body.velocity = V(0.0f, 5.0f);
    }
}
