// The sample game's frame written by hand with SDL2 and OpenGL: the same 320 × 240 window and core
// context, the same packed lit-texture GLSL (the packer's "#version 150" line before the source,
// the stage's define after it, as the device builds each stage), the same 24-vertex cube, 2 × 2
// point-filtered texture, camera, light and ambient uniforms, cleared to the same colour. Every
// frame sets the uniforms again, draws and presents, until the window closes or the frame probe
// ends the process. It is the reference the player's frame time is compared with. With
// --renderer-crowd it also draws the benchmark scene's 999 small cubes (RendererCrowdLayout.h),
// one draw each after its object-to-world matrix, as the player draws that scene. With --paced each
// frame starts no earlier than 0.9 ms after the last one began, as the player's frame limiter paces
// a game without vertical sync (1,000 frames a second less its 0.1 ms margin: a sleep, then clock
// readings until the budget is spent), so that both programs draw at the same rate: the driver and
// the window system cost more CPU per frame when their threads sleep between frames than when the
// frames follow each other at once.
//   SampleFrameReference SHADER_SOURCE [FRAMES] [--renderer-crowd] [--paced]
#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tools/data-folder-builder/RendererCrowdLayout.h"

namespace
{
struct Vec3
{
    float x, y, z;
};
Vec3 operator*(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Normalize(Vec3 v) { return (1.0f / std::sqrt(Dot(v, v))) * v; }

// The cube's faces: normal, then the axes along which u and v grow as seen from outside.
const Vec3 kFaces[6][3] = {
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
};
const unsigned char kTexels[4][4] = {{204, 51, 51, 255}, {51, 204, 51, 255}, {51, 51, 204, 255}, {204, 204, 51, 255}};

struct Vertex
{
    Vec3 position;
    Vec3 normal;
    float uv[2];
};

void BuildCube(std::vector<Vertex>& vertices, std::vector<unsigned short>& indices)
{
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& face : kFaces)
    {
        const unsigned short first = (unsigned short)vertices.size();
        for (const auto& c : corners)
            vertices.push_back({0.5f * face[0] + (c[0] - 0.5f) * face[1] + (c[1] - 0.5f) * face[2], face[0], {c[0], c[1]}});
        for (unsigned short i : {0, 2, 1, 0, 3, 2})
            indices.push_back((unsigned short)(first + i));
    }
}

// Column-major view-projection of the engine's camera at eye looking at the origin, field of view
// 60, aspect 4:3, near 0.3, far 100. The engine's world is left-handed: its camera's right is
// forward × up turned round, so the view mirrors x against a right-handed look-at.
void ViewProjection(float out[16])
{
    const Vec3 eye = {1.5f, 1.5f, 2.0f};
    const Vec3 back = Normalize(eye);
    const Vec3 right = Normalize(Cross(back, {0, 1, 0}));
    const Vec3 up = Cross(right, back);
    float view[16] = {right.x, up.x, back.x, 0, right.y, up.y, back.y, 0, right.z, up.z, back.z, 0, -Dot(right, eye), -Dot(up, eye), -Dot(back, eye), 1};
    const float n = 0.3f, f = 100.0f, aspect = 320.0f / 240.0f;
    const float cot = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    float projection[16] = {cot / aspect, 0, 0, 0, 0, cot, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[k * 4 + r] * view[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

GLuint CompileStage(GLenum kind, const std::string& packed, const char* define)
{
    // After the version line, as the device inserts a stage's define.
    const size_t afterVersion = packed.find('\n') + 1;
    const std::string text = packed.substr(0, afterVersion) + "#define " + define + "\n" + packed.substr(afterVersion);
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        fprintf(stderr, "%s stage does not compile: %s\n", define, log);
        exit(2);
    }
    return shader;
}

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The player's limiter without vertical sync: a budget of 1/1,000 s less its 0.1 ms margin, slept
// and then read off the clock, counted from the planned start so that no drift builds up. Returns
// the new frame's start.
double WaitForFrameBudget(double lastFrameStart)
{
    const double budget = 1.0 / 1000.0 - 0.0001;
    const double elapsed = MonotonicSeconds() - lastFrameStart;
    if (elapsed >= budget)
        return MonotonicSeconds();
    const double sleepSeconds = budget - elapsed;
    timespec pause{0, long(sleepSeconds * 1e9)};
    nanosleep(&pause, nullptr);
    while (MonotonicSeconds() - lastFrameStart < budget)
    {
    }
    return lastFrameStart + budget;
}
}

int main(int argc, char** argv)
{
    bool crowd = false;
    bool paced = false;
    long frames = -1;
    for (int i = 2; i < argc; ++i)
    {
        if (strcmp(argv[i], "--renderer-crowd") == 0)
            crowd = true;
        else if (strcmp(argv[i], "--paced") == 0)
            paced = true;
        else
            frames = strtol(argv[i], nullptr, 10);
    }
    if (argc < 2)
    {
        fprintf(stderr, "usage: %s SHADER_SOURCE [FRAMES] [--renderer-crowd] [--paced]\n", argv[0]);
        return 1;
    }
    std::ifstream file(argv[1]);
    if (!file)
    {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream source;
    source << file.rdbuf();
    const std::string packed = "#version 150\n" + source.str();

    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("SampleFrameReference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
    {
        fprintf(stderr, "no OpenGL 4.5 core window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);

    const GLuint program = glCreateProgram();
    glAttachShader(program, CompileStage(GL_VERTEX_SHADER, packed, "VERTEX"));
    glAttachShader(program, CompileStage(GL_FRAGMENT_SHADER, packed, "FRAGMENT"));
    glBindAttribLocation(program, 0, "in_POSITION0");
    glBindAttribLocation(program, 1, "in_NORMAL0");
    glBindAttribLocation(program, 2, "in_TEXCOORD0");
    glBindFragDataLocation(program, 0, "SV_Target0");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        fprintf(stderr, "the program does not link\n");
        return 2;
    }

    std::vector<Vertex> vertices;
    std::vector<unsigned short> indices;
    BuildCube(vertices, indices);
    GLuint vao = 0, buffers[2] = {};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(unsigned short)), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    const GLint objectToWorld = glGetUniformLocation(program, "hlslcc_mtx4x4tovan_ObjectToWorld");
    const GLint matrixVP = glGetUniformLocation(program, "hlslcc_mtx4x4tovan_MatrixVP");
    const GLint mainTexST = glGetUniformLocation(program, "_MainTex_ST");
    const GLint lightPosition = glGetUniformLocation(program, "_WorldSpaceLightPos0");
    const GLint lightColour = glGetUniformLocation(program, "_LightColor0");
    const GLint ambient = glGetUniformLocation(program, "tovan_AmbientSky");
    const GLint mainTex = glGetUniformLocation(program, "_MainTex");
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float viewProjection[16];
    ViewProjection(viewProjection);
    const Vec3 towardsLight = Normalize({-1, 2, 3});
    // The crowd's object-to-world matrices (column-major: scale, then the cube's centre).
    std::vector<float> crowdMatrices;
    for (int i = 0; crowd && i < crowdlayout::kCrowdCubes; ++i)
    {
        float centre[3];
        crowdlayout::CubeCentre(i, centre);
        const float s = crowdlayout::kCubeSize;
        crowdMatrices.insert(crowdMatrices.end(), {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, centre[0], centre[1], centre[2], 1});
    }

    glViewport(0, 0, 320, 240);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    bool running = true;
    double lastFrameStart = MonotonicSeconds();
    for (long frame = 0; running && (frames < 0 || frame < frames); ++frame)
    {
        if (paced)
            lastFrameStart = WaitForFrameBudget(lastFrameStart);
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT)
                running = false;
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniform4fv(objectToWorld, 4, identity);
        glUniform4fv(matrixVP, 4, viewProjection);
        glUniform4f(mainTexST, 1, 1, 0, 0);
        glUniform4f(lightPosition, towardsLight.x, towardsLight.y, towardsLight.z, 0);
        glUniform4f(lightColour, 1.0f, 0.95f, 0.9f, 1.0f);
        glUniform4f(ambient, 0.2f, 0.2f, 0.25f, 1.0f);
        glUniform1i(mainTex, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(vao);
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        for (size_t m = 0; m < crowdMatrices.size(); m += 16)
        {
            glUniform4fv(objectToWorld, 4, &crowdMatrices[m]);
            glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        }
        if (frame == 0 && getenv("SAMPLE_FRAME_REFERENCE_CHECK") != nullptr)
        {
            unsigned char centre[4] = {};
            glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
            fprintf(stderr, "centre pixel %d %d %d\n", centre[0], centre[1], centre[2]);
        }
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
