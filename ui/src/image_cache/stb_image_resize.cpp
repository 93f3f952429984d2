// The one definition of stb's resizer, for the image cache and the glyph rasterizer.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
