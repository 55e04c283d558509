/*
 * Wraps the wuffs BMP decoder behind two functions whose bodies are chosen at build time. With
 * VIEWER_WUFFS_SOURCE defined, decode restarts one shared decoder, reads the dimensions, sizes the
 * caller's buffer and decodes the frame into it; calls must therefore not overlap. Without it both
 * functions return false, so callers build either way.
 */
#include "WuffsPeer.h"

#if defined(VIEWER_WUFFS_SOURCE)

// The release compiled here, its BMP decoder alone; third-party code, built without our
// warnings.
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__STATIC_FUNCTIONS
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__BMP
#include VIEWER_WUFFS_SOURCE

#include <cstdlib>

namespace wuffsPeer
{

bool available()
{
    return true;
}

bool decode(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& rgba,
            int& width, int& height)
{
    // The decoder's state lives as long as the program, as the output buffer does.
    static wuffs_bmp__decoder* decoder = wuffs_bmp__decoder__alloc();
    if (!decoder)
        return false;
    // The decoder keeps its progress through a file, so it is initialized again for each one. A
    // null repr means success.
    if (wuffs_bmp__decoder__initialize(decoder, sizeof__wuffs_bmp__decoder(), WUFFS_VERSION,
                                       WUFFS_INITIALIZE__DEFAULT_OPTIONS)
            .repr)
        return false;
    wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader(const_cast<uint8_t*>(bytes), size, true);
    wuffs_base__image_config config;
    if (wuffs_bmp__decoder__decode_image_config(decoder, &config, &src).repr)
        return false;
    const uint32_t w = wuffs_base__pixel_config__width(&config.pixcfg);
    const uint32_t h = wuffs_base__pixel_config__height(&config.pixcfg);
    // Keeps the size but replaces the file's own pixel format, so decode_frame converts to RGBA as
    // it writes.
    wuffs_base__pixel_config__set(&config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__RGBA_NONPREMUL,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, w, h);
    // Must come before the slice is made, since resizing can move the data. The cast keeps the
    // product out of 32-bit arithmetic.
    rgba.resize(std::size_t(w) * h * 4);
    wuffs_base__pixel_buffer buffer;
    if (wuffs_base__pixel_buffer__set_from_slice(
            &buffer, &config.pixcfg, wuffs_base__make_slice_u8(rgba.data(), rgba.size()))
            .repr)
        return false;
    // The BMP decoder needs no work buffer.
    if (wuffs_bmp__decoder__decode_frame(decoder, &buffer, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                                         wuffs_base__empty_slice_u8(), nullptr)
            .repr)
        return false;
    // Set only on success; after a failure `rgba` may already have been resized.
    width = int(w);
    height = int(h);
    return true;
}

} // namespace wuffsPeer

#else

namespace wuffsPeer
{

bool available()
{
    return false;
}

bool decode(const unsigned char*, std::size_t, std::vector<unsigned char>&, int&, int&)
{
    return false;
}

} // namespace wuffsPeer

#endif
