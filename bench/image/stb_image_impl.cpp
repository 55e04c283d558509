// stb_image compiled into the benchmark as its peer, with the benchmark's own
// optimisation flags. Only the BMP loader is needed.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
