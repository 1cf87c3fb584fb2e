// The scene's mouse messages: once a frame the player asks which object the pointer is over, as
// the cameras see it through the 3D and the 2D physics worlds, and sends the objects
// OnMouseEnter, OnMouseOver, OnMouseExit, OnMouseDown, OnMouseDrag, OnMouseUp and
// OnMouseUpAsButton. The two worlds are tracked apart, so an object of each may be hovered at once.
namespace TovanEngine
{
    internal partial class SendMouseEvents
    {
        const int kWorld3D = 0;
        const int kWorld2D = 1;
        const int kWorldCount = 2;

        struct HitInfo
        {
            public GameObject target;
            public Camera camera;

            // A destroyed object or camera compares equal to null, so a hit on it has lapsed.
            public bool IsSet { get { return target != null && camera != null; } }

            public void Send(string message)
            {
                target.SendMessage(message, null, SendMessageOptions.DontRequireReceiver);
            }

            public static bool Same(HitInfo a, HitInfo b)
            {
                return a.target == b.target && a.camera == b.camera;
            }
        }

        static readonly HitInfo[] s_LastHit = new HitInfo[kWorldCount];
        static readonly HitInfo[] s_MouseDownHit = new HitInfo[kWorldCount];
        static readonly HitInfo[] s_CurrentHit = new HitInfo[kWorldCount];
        static Camera[] s_Cameras;
        // The immediate-mode GUI took the mouse in this frame: the scene's objects do not have it.
        static bool s_MouseUsedByGUI;

        static void SetMouseMoved()
        {
            s_MouseUsedByGUI = true;
        }

        // A mode other than 0 leaves out the cameras that draw into a render texture.
        static void DoSendMouseEvents(int skipRTCameras)
        {
            for (int world = 0; world < kWorldCount; ++world)
                s_CurrentHit[world] = new HitInfo();
            if (!s_MouseUsedByGUI)
                FindHits(Input.mousePosition, skipRTCameras != 0);
            s_MouseUsedByGUI = false;
            for (int world = 0; world < kWorldCount; ++world)
                SendEvents(world, s_CurrentHit[world]);
        }

        // Of the cameras whose pixel rectangle holds the pointer, the one drawn last (the largest
        // depth) is in front, so its hit wins.
        static void FindHits(Vector3 mouse, bool skipTextureCameras)
        {
            int count = Camera.allCamerasCount;
            if (s_Cameras == null || s_Cameras.Length != count)
                s_Cameras = new Camera[count];
            Camera.GetAllCameras(s_Cameras);
            foreach (Camera camera in s_Cameras)
            {
                if (camera == null || camera.eventMask == 0 || (skipTextureCameras && camera.targetTexture != null))
                    continue;
                Rect pixels = camera.pixelRect;
                if (mouse.x < pixels.x || mouse.x >= pixels.x + pixels.width || mouse.y < pixels.y || mouse.y >= pixels.y + pixels.height)
                    continue;
                Ray ray = camera.ScreenPointToRay(mouse);
                float distance = camera.farClipPlane - camera.nearClipPlane;
                Consider(kWorld3D, camera, camera.RaycastTry(ray, distance));
                Consider(kWorld2D, camera, camera.RaycastTry2D(ray, distance));
            }
        }

        static void Consider(int world, Camera camera, GameObject hit)
        {
            if (hit == null)
                return;
            HitInfo current = s_CurrentHit[world];
            if (current.camera != null && current.camera.depth >= camera.depth)
                return;
            current.target = hit;
            current.camera = camera;
            s_CurrentHit[world] = current;
        }

        static void SendEvents(int world, HitInfo hit)
        {
            if (Input.GetMouseButtonDown(0))
            {
                if (hit.IsSet)
                {
                    s_MouseDownHit[world] = hit;
                    hit.Send("OnMouseDown");
                }
            }
            else if (!Input.GetMouseButton(0))
            {
                // Released: the object pressed hears it wherever the pointer is now; a release
                // over that same object is also a click.
                HitInfo pressed = s_MouseDownHit[world];
                s_MouseDownHit[world] = new HitInfo();
                if (pressed.IsSet)
                {
                    if (HitInfo.Same(hit, pressed))
                        pressed.Send("OnMouseUpAsButton");
                    pressed.Send("OnMouseUp");
                }
            }
            else if (s_MouseDownHit[world].IsSet)
            {
                s_MouseDownHit[world].Send("OnMouseDrag");
            }

            HitInfo last = s_LastHit[world];
            if (HitInfo.Same(hit, last))
            {
                if (hit.IsSet)
                    hit.Send("OnMouseOver");
            }
            else
            {
                if (last.IsSet)
                    last.Send("OnMouseExit");
                if (hit.IsSet)
                {
                    hit.Send("OnMouseEnter");
                    hit.Send("OnMouseOver");
                }
            }
            s_LastHit[world] = hit;
        }
    }
}
