using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Text;
using TovanEngine;

namespace PhysicsTests
{
    public static class Declarations
    {
        // Every internal-call declaration of the physics assembly as "TovanEngine.<Class>::<member>".
        public static string InternalCalls()
        {
            var text = new StringBuilder();
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly;
            foreach (Type type in typeof(Physics).Assembly.GetTypes())
                foreach (MethodInfo method in type.GetMethods(all))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        text.Append(type.FullName).Append("::").Append(method.Name).Append('\n');
            return text.ToString();
        }
    }

    public static class Queries
    {
        static string F(float v) { return v.ToString("F2", System.Globalization.CultureInfo.InvariantCulture); }

        // Rays against the ground under the origin, and the answers of directions too short to use.
        public static string Rays()
        {
            var text = new StringBuilder();
            RaycastHit hit;
            bool down = Physics.Raycast(new Vector3(0, 2, 0), new Vector3(0, -1, 0), out hit);
            text.Append("down:").Append(down).Append(',').Append(F(hit.distance)).Append(',').Append(hit.collider != null ? hit.collider.name : "null");
            RaycastHit zero;
            bool none = Physics.Raycast(new Vector3(0, 2, 0), Vector3.zero, out zero);
            text.Append(";zero:").Append(none).Append(',').Append(zero.collider == null ? "null" : "set");
            text.Append(";all:").Append(Physics.RaycastAll(new Vector3(0, 2, 0), new Vector3(0, -1e-6f, 0)).Length);
            text.Append(";allHits:").Append(Physics.RaycastAll(new Vector3(0, 2, 0), new Vector3(0, -1, 0)).Length);
            var hits = new RaycastHit[2];
            int count = Physics.RaycastNonAlloc(new Vector3(0, 2, 0), new Vector3(0, -1, 0), hits);
            text.Append(";nonAlloc:").Append(count).Append(',').Append(hits[0].collider != null ? hits[0].collider.name : "null");
            return text.ToString();
        }

        // Overlaps around a lone sphere: into null, into Collider[] and into a BoxCollider[] seen as Collider[].
        public static string Overlaps(Vector3 sphere)
        {
            var text = new StringBuilder();
            text.Append("null:").Append(Physics.OverlapSphereNonAlloc(sphere, 1.0f, null));
            var any = new Collider[2];
            text.Append(";any:").Append(Physics.OverlapSphereNonAlloc(sphere, 1.0f, any)).Append(',').Append(any[0] is SphereCollider);
            Collider[] boxes = new BoxCollider[2];
            text.Append(";boxes:").Append(Physics.OverlapSphereNonAlloc(sphere, 1.0f, boxes)).Append(',').Append(boxes[0] == null ? "empty" : "stored");
            text.Append(";alloc:").Append(Physics.OverlapSphere(sphere, 1.0f).Length);
            return text.ToString();
        }

        public static string Settings(Collider ground, int groundId, int otherId)
        {
            var text = new StringBuilder();
            // The obsolete property is what is checked here.
#pragma warning disable 612
            Physics.sleepVelocity = 5;
            text.Append("sleep:").Append(Physics.sleepVelocity);
#pragma warning restore 612
            text.Append(";id0:").Append(ContactPoint.ColliderFromInstanceId(0) == null ? "null" : "set");
            text.Append(";idGround:").Append(ContactPoint.ColliderFromInstanceId(groundId) == ground);
            text.Append(";idOther:").Append(ContactPoint.ColliderFromInstanceId(otherId) == null ? "null" : "set");
            var material = new PhysicMaterial("Named");
            text.Append(";materialName:").Append(material.name);
            PhysicMaterial first = ground.material;
            PhysicMaterial second = ground.material;
            text.Append(";sameMaterial:").Append(ReferenceEquals(first, second));
            ground.sharedMaterial = material;
            text.Append(";newMaterial:").Append(!ReferenceEquals(ground.material, first));
            return text.ToString();
        }

        public static string DestroyedSweep(Rigidbody body)
        {
            RaycastHit hit;
            var text = new StringBuilder("zero:").Append(body.SweepTest(Vector3.zero, out hit));
            try { body.SweepTest(Vector3.up, out hit); text.Append(";real:returned"); }
            catch (NullReferenceException) { text.Append(";real:NullReferenceException"); }
            return text.ToString();
        }

        public static void Simulate() { Physics.Simulate(0.02f); }

        // A mesh collider's members read back; what it stored before is described first.
        public static string MeshMembers(MeshCollider collider, Mesh mesh)
        {
            var text = new StringBuilder("stored:").Append(collider.sharedMesh == null ? "null" : "set");
            collider.sharedMesh = mesh;
            text.Append(";mesh:").Append(ReferenceEquals(collider.sharedMesh, mesh));
            collider.convex = true;
            collider.inflateMesh = true;
            collider.skinWidth = 0.05f;
            text.Append(";convex:").Append(collider.convex).Append(";inflate:").Append(collider.inflateMesh);
            text.Append(";skin:").Append(F(collider.skinWidth));
            collider.sharedMesh = null;
            text.Append(";cleared:").Append(collider.sharedMesh == null ? "null" : "set");
            return text.ToString();
        }
    }

    public class CollisionLogger : MonoBehaviour
    {
        public static string log = "";
        public static string Log() { return log; }
        void OnCollisionEnter(Collision c) { log += "enter:" + c.collider.name + "," + (c.contacts.Length > 0) + ";"; }
    }

    public class HitLogger : MonoBehaviour
    {
        public static string log = "";
        public static string Log() { return log; }
        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            Vector3 d = hit.moveDirection;
            log += hit.collider.name + "," + d.x.ToString("F1", System.Globalization.CultureInfo.InvariantCulture) + ","
                + d.y.ToString("F1", System.Globalization.CultureInfo.InvariantCulture) + "," + (hit.controller != null) + ";";
        }
    }
}
