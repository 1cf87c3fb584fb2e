#pragma once
// The scalar types of the GL entry points. Declared here rather than taken from a system GL
// header so that the engine never depends on which GL flavour (desktop or ES) a machine's headers
// describe; the definitions match the Khronos ones on this platform, so a file may include both.
#include <cstddef>
#include <cstdint>

typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef double GLdouble;
typedef char GLchar;
typedef unsigned char GLubyte;
typedef signed long int GLintptr;
typedef signed long int GLsizeiptr;
typedef uint64_t GLuint64;
typedef int64_t GLint64;
typedef struct __GLsync* GLsync;
typedef void (*GLDEBUGPROC)(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message, const void* userParam);
