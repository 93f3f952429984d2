// The OpenGL headers with the 4.3 core prototypes; include this instead of <GL/gl.h>.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
