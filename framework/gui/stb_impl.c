/* The stb pieces Debian's Dear ImGui is built against (glyph rasteriser and
 * rectangle packer), plus the PNG writer for screenshots, compiled into the
 * library so the plug-in carries no run-time dependency on libstb. */
#define STB_RECT_PACK_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>
#include <stb/stb_image_write.h>
