// A car of four wheel colliders on a ground box of its own, built by the script as a new user
// would: it settles for a second, drives on its rear wheels' motor torque for three seconds and
// logs its speed and wheel spin; then a destroyed wheel's rpm raises NullReferenceException.
// VehicleRun.expected holds the lines.
using System;
using TovanEngine;

public class VehicleRun : MonoBehaviour
{
    // Game time advances 0.02 s a frame, whatever the machine's speed.
    const int kSettleFrames = 50;
    const int kDriveFrames = 150;
    int m_Frames;
    Rigidbody m_Body;
    WheelCollider[] m_Wheels = new WheelCollider[4];

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        Vector3 origin = new Vector3(1000.0f, 1.0f, 0.0f);
        GameObject ground = new GameObject("VehicleGround");
        ground.transform.position = new Vector3(origin.x, -0.5f, 0.0f);
        ground.AddComponent<BoxCollider>().size = new Vector3(400.0f, 1.0f, 400.0f);

        GameObject chassis = new GameObject("Car");
        chassis.transform.position = origin;
        m_Body = chassis.AddComponent<Rigidbody>();
        m_Body.mass = 1500.0f;
        chassis.AddComponent<BoxCollider>().size = new Vector3(2.0f, 0.5f, 4.0f);
        Vector3[] corners = { new Vector3(-1.0f, -0.4f, 1.5f), new Vector3(1.0f, -0.4f, 1.5f), new Vector3(-1.0f, -0.4f, -1.5f), new Vector3(1.0f, -0.4f, -1.5f) };
        for (int i = 0; i < 4; ++i)
        {
            GameObject wheel = new GameObject("Wheel" + i);
            wheel.transform.SetParent(chassis.transform);
            wheel.transform.position = new Vector3(origin.x + corners[i].x, origin.y + corners[i].y, origin.z + corners[i].z);
            m_Wheels[i] = wheel.AddComponent<WheelCollider>();
        }
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == kSettleFrames)
        {
            int grounded = 0;
            foreach (WheelCollider wheel in m_Wheels)
                if (wheel.isGrounded)
                    ++grounded;
            Debug.Log("vehicle run: " + grounded + " wheels grounded");
            m_Wheels[2].motorTorque = 400.0f;
            m_Wheels[3].motorTorque = 400.0f;
        }
        else if (m_Frames == kSettleFrames + kDriveFrames)
        {
            float speed = m_Body.velocity.z;
            Debug.Log("vehicle run: speed " + (speed > 1.0f ? "above" : "below") + " 1 m/s after 3 s, rear wheel rpm " + (m_Wheels[2].rpm > 0.0f ? "positive" : "not positive"));
            Destroy(m_Wheels[0]);
        }
        else if (m_Frames == kSettleFrames + kDriveFrames + 1)
        {
            try
            {
                float rpm = m_Wheels[0].rpm;
                Debug.Log("vehicle run: a destroyed wheel answered rpm " + rpm);
            }
            catch (NullReferenceException)
            {
                Debug.Log("vehicle run: a destroyed wheel's rpm raised NullReferenceException");
            }
            Application.Quit();
        }
    }
}
