#include "PackedFont.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <freetype/ftmodapi.h>

#include <viewer/text/FontPages.h> // the loader's limits: fontgen never writes what it refuses

#include "CharMap.h"
#include "GlyphShape.h"
#include "Kerning.h"
#include "MultiChannelField.h"
#include "Packer.h"
#include "Raster.h"

namespace
{

int roundPixels(FT_Pos value26dot6)
{
    return int((value26dot6 + 32) >> 6);
}

// FreeType's load flags for --hinting. Fields are unhinted unless asked: a field is drawn at
// every size, and stems and heights snapped to this size's pixel grid would be off by whole
// screen pixels once scaled up. Every kind of font takes the same flags for the same hinting,
// so that plain and field fonts have the same advances.
FT_Int32 loadFlags(const Options& options)
{
    Hinting hinting = options.hinting;
    if (hinting == Hinting::Default)
        hinting = options.field == FieldType::None ? Hinting::Normal : Hinting::None;
    switch (hinting)
    {
    case Hinting::None:
        return FT_LOAD_NO_HINTING;
    case Hinting::Light:
        return FT_LOAD_TARGET_LIGHT;
    default:
        return options.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT;
    }
}

// The advance in pixels: whole for the descriptor, exact for --float-metrics.
void setAdvance(FT_GlyphSlot slot, Glyph& glyph)
{
    glyph.xadvance = roundPixels(slot->advance.x);
    glyph.exactAdvance = double(slot->advance.x) / 64;
}

// A signed distance field, whole: value 128 on the outline, more inside, 0 and 255 at the
// spread's distance out and in. Its border of spread pixels is the field, so nothing is cropped.
bool renderDistanceField(FT_Face face, FT_UInt index, FT_Int32 flags, int base, Glyph& glyph,
                         std::string& error)
{
    if (FT_Load_Glyph(face, index, flags) != 0)
    {
        error = "FreeType could not load glyph " + codePointName(glyph.id);
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    setAdvance(slot, glyph);
    glyph.pixels.clear();
    glyph.width = glyph.height = 0;
    // An outline without points (a space) has no field.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0)
        return true;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) != 0)
    {
        error =
            "FreeType could not render glyph " + codePointName(glyph.id) + " as a distance field";
        return false;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        error = "glyph " + codePointName(glyph.id) + "'s distance field is not 8-bit grey";
        return false;
    }
    glyph.width = int(bitmap.width);
    glyph.height = int(bitmap.rows);
    glyph.xoffset = slot->bitmap_left;
    glyph.yoffset = base - slot->bitmap_top;
    glyph.pixels.reserve(std::size_t(glyph.width) * std::size_t(glyph.height));
    for (int r = 0; r < glyph.height; ++r)
    {
        const unsigned char* row = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
        glyph.pixels.insert(glyph.pixels.end(), row, row + glyph.width);
    }
    return true;
}

// Runs job(i, worker) for every i below count on up to `threads` threads (0: one per core);
// worker numbers the thread, from 0, for state of its own. A job reports failure by returning a
// message; the first in the order of i is the one reported.
bool runInParallel(std::size_t count, int threads,
                   const std::function<std::string(std::size_t, std::size_t)>& job)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(threads > 0 ? unsigned(threads) : cores,
                                                      std::max<std::size_t>(count, 1));
    std::vector<std::string> errors(count);
    // Marked, not said: making the message could run out of memory again, on a worker thread.
    std::vector<char> outOfMemory(count, 0);
    std::atomic<std::size_t> next{0};
    auto work = [&](std::size_t worker)
    {
        for (std::size_t i = next++; i < count; i = next++)
        {
            try
            {
                errors[i] = job(i, worker);
            }
            catch (const std::bad_alloc&)
            {
                outOfMemory[i] = 1;
            }
        }
    };
    std::vector<std::thread> pool;
    try
    {
        for (std::size_t t = 1; t < workers; ++t)
            pool.emplace_back(work, t);
    }
    catch (const std::system_error&)
    {
        // Fewer threads than asked for: the ones there share the work.
    }
    work(0);
    for (std::thread& t : pool)
        t.join();
    for (std::size_t i = 0; i < count; ++i)
    {
        if (outOfMemory[i])
            return fail("not enough memory to make the font");
        if (!errors[i].empty())
            return fail(errors[i]);
    }
    return true;
}

// A glyph's coverage, cropped to its ink; false with the reason in error.
bool renderGlyph(FT_Face face, FT_UInt index, FT_Int32 flags, bool mono, int base, Glyph& glyph,
                 std::string& error)
{
    if (FT_Load_Glyph(face, index, flags) != 0)
    {
        error = "FreeType could not load glyph " + codePointName(glyph.id);
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
    {
        error = "FreeType could not render glyph " + codePointName(glyph.id);
        return false;
    }
    // Said here rather than by cropSlotBitmap, which would print it from a worker thread.
    const unsigned char mode = slot->bitmap.pixel_mode;
    if (mode != FT_PIXEL_MODE_GRAY && mode != FT_PIXEL_MODE_MONO)
    {
        error = "glyph " + codePointName(glyph.id) +
                " comes in a bitmap format other than grey or monochrome";
        return false;
    }
    cropSlotBitmap(slot, base, mono, glyph);
    setAdvance(slot, glyph);
    return true;
}

// FreeType's renderings, coverage or its own distance fields, glyph by glyph on several threads:
// each thread opens the faces anew from their bytes in a FreeType library of its own, since one
// FT_Face serves one thread at a time. Every glyph comes out as it would on one thread.
bool renderFreeTypeGlyphs(const std::vector<FT_Face>& faces, const std::vector<std::size_t>& faceOf,
                          const std::vector<FT_UInt>& indices, const Options& options, int base,
                          std::vector<Glyph>& glyphs)
{
    struct Worker
    {
        FT_Library library = nullptr;
        std::vector<FT_Face> faces;
        bool opened = false;
        ~Worker()
        {
            for (FT_Face face : faces)
            {
                if (face)
                    FT_Done_Face(face);
            }
            if (library)
                FT_Done_FreeType(library);
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Worker> workers(options.threads > 0 ? std::size_t(options.threads) : cores);
    // The spread is FreeType's one-sided distance; the range, as readers of distance fields take
    // it, spans both sides. Both renderers: outlines and bitmap glyphs.
    const FT_Int spread = options.fieldRange / 2;
    const bool field = options.field == FieldType::Sdf;
    // A glyph's bitmap and FreeType's buffers for it, on each thread.
    const std::size_t side = std::size_t(options.size) + std::size_t(options.fieldRange);
    const std::size_t threads =
        std::min(threadsWithin(options.threads, 4 * side * side), workers.size());
    return runInParallel(
        glyphs.size(), int(threads),
        [&](std::size_t i, std::size_t w) -> std::string
        {
            Worker& worker = workers[w];
            if (!worker.opened)
            {
                worker.opened = true;
                if (FT_Init_FreeType(&worker.library) != 0)
                    return "cannot initialise FreeType";
                if (field && (FT_Property_Set(worker.library, "sdf", "spread", &spread) != 0 ||
                              FT_Property_Set(worker.library, "bsdf", "spread", &spread) != 0))
                    return "this FreeType cannot render distance fields of spread " +
                           std::to_string(spread);
                for (FT_Face face : faces)
                {
                    FT_Face copy = nullptr;
                    if (FT_New_Memory_Face(worker.library, face->stream->base,
                                           FT_Long(face->stream->size), face->face_index,
                                           &copy) != 0 ||
                        FT_Set_Pixel_Sizes(copy, 0, FT_UInt(options.size)) != 0)
                    {
                        if (copy)
                            FT_Done_Face(copy);
                        return "FreeType could not open the face again for another thread";
                    }
                    worker.faces.push_back(copy);
                }
            }
            if (worker.faces.size() != faces.size())
                return "FreeType could not open the face again for another thread";
            std::string error;
            const FT_Int32 flags = loadFlags(options);
            if (field)
                renderDistanceField(worker.faces[faceOf[i]], indices[i], flags, base, glyphs[i],
                                    error);
            else
                renderGlyph(worker.faces[faceOf[i]], indices[i], flags, options.mono, base,
                            glyphs[i], error);
            return error;
        });
}

// The glyph's outline read into shape for a field of our own; the field itself is computed
// later, on many glyphs at once.
bool loadOutline(FT_Face face, FT_UInt index, FT_Int32 flags, Glyph& glyph, GlyphShape& shape)
{
    if (FT_Load_Glyph(face, index, flags | FT_LOAD_NO_BITMAP) != 0)
        return fail("FreeType could not load glyph " + codePointName(glyph.id));
    FT_GlyphSlot slot = face->glyph;
    setAdvance(slot, glyph);
    glyph.pixels.clear();
    glyph.width = glyph.height = 0;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return fail("glyph " + codePointName(glyph.id) +
                    " has no outline to make a distance field from");
    std::string error;
    if (!shapeFromOutline(slot->outline, shape, error))
        return fail("glyph " + codePointName(glyph.id) + ": " + error);
    return true;
}

OutlineField outlineFieldOf(FieldType type)
{
    return type == FieldType::Psdf    ? OutlineField::Psdf
           : type == FieldType::Mtsdf ? OutlineField::Mtsdf
                                      : OutlineField::Msdf;
}

// Computes the fields of every glyph with a shape, on several threads.
bool generateFields(std::vector<Glyph>& glyphs, std::vector<GlyphShape>& shapes,
                    const Options& options, int base)
{
    const OutlineField kind = outlineFieldOf(options.field);
    const int maxSide = std::max(options.atlasWidth, options.atlasHeight);
    return runInParallel(
        glyphs.size(), options.threads,
        [&](std::size_t i, std::size_t) -> std::string
        {
            Glyph& glyph = glyphs[i];
            if (kind != OutlineField::Psdf)
                colourEdges(shapes[i]);
            FieldImage image;
            std::string error;
            if (!generateField(shapes[i], kind, options.fieldRange, maxSide, image, error))
                return "glyph " + codePointName(glyph.id) + ": " + error;
            glyph.width = image.width;
            glyph.height = image.height;
            glyph.xoffset = image.left;
            glyph.yoffset = base - image.top;
            glyph.pixels = std::move(image.pixels);
            shapes[i] = GlyphShape();
            return "";
        });
}

// Empty pixels around the glyph's image, inside its cell; the offsets move out by as much, so the
// ink stays where it was. A field's padding is outside it, as far as its border values say.
void pad(Glyph& glyph, const int (&padding)[4], int channels)
{
    const int up = padding[0], right = padding[1], down = padding[2], left = padding[3];
    if (glyph.width == 0 || up + right + down + left == 0)
        return;
    const int width = glyph.width + left + right, height = glyph.height + up + down;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * channels, 0);
    for (int r = 0; r < glyph.height; ++r)
    {
        std::copy_n(glyph.pixels.begin() + std::ptrdiff_t(r) * glyph.width * channels,
                    glyph.width * channels,
                    pixels.begin() + (std::ptrdiff_t(r + up) * width + left) * channels);
    }
    glyph.pixels = std::move(pixels);
    glyph.width = width;
    glyph.height = height;
    glyph.xoffset -= left;
    glyph.yoffset -= up;
}

// The first MISSING_NAMED requested characters (0, the box, aside) that are not served.
std::vector<int> firstMissing(const std::vector<CharRange>& ranges,
                              const std::vector<ServedCharacter>& served)
{
    std::vector<CharRange> sorted = ranges;
    std::sort(sorted.begin(), sorted.end(),
              [](const CharRange& a, const CharRange& b) { return a.first < b.first; });
    std::vector<int> missing;
    std::size_t next = 0; // served is ascending by id
    std::uint32_t from = 1;
    for (const CharRange& r : sorted)
    {
        for (std::uint32_t c = std::max(r.first, from); c <= r.last; ++c)
        {
            while (next < served.size() && std::uint32_t(served[next].id) < c)
                ++next;
            if (next < served.size() && std::uint32_t(served[next].id) == c)
                continue;
            missing.push_back(int(c));
            if (missing.size() == MISSING_NAMED)
                return missing;
        }
        from = std::max(from, r.last + 1);
    }
    return missing;
}

// The glyphs' cells placed on pages by the MaxRects packer (Packer.h).
bool pack(std::vector<Glyph>& glyphs, const Options& options, GeneratedFont& font,
          PackedStats& stats)
{
    PackSettings settings;
    settings.width = options.atlasWidth;
    settings.height = options.atlasHeight;
    settings.autoSize = options.atlasAuto;
    settings.powerOfTwo = options.powerOfTwo;
    settings.square = options.square;
    settings.planes = options.packChannels ? 4 : 1;
    std::copy_n(options.spacing, 2, settings.spacing);
    std::vector<PackBox> boxes;
    for (const Glyph& g : glyphs)
    {
        if (g.width > options.atlasWidth || g.height > options.atlasHeight)
            return fail("glyph " + codePointName(g.id) + " (" + std::to_string(g.width) + "x" +
                        std::to_string(g.height) + " pixels) does not fit a " +
                        std::to_string(options.atlasWidth) + "x" +
                        std::to_string(options.atlasHeight) + " page");
        PackBox box;
        box.width = g.width;
        box.height = g.height;
        boxes.push_back(box);
    }
    PackLayout layout;
    std::string error;
    if (!packBoxes(boxes, settings, layout, error))
        return fail("the glyphs cannot be packed: " + error);
    for (std::size_t i = 0; i < glyphs.size(); ++i)
    {
        glyphs[i].x = boxes[i].x;
        glyphs[i].y = boxes[i].y;
        glyphs[i].page = boxes[i].page;
        // BMFont's channel bits, blue first.
        if (options.packChannels)
            glyphs[i].chnl = 1 << boxes[i].plane;
    }
    font.pageCount = layout.pages;
    font.pageWidth = layout.width;
    font.pageHeight = layout.height;
    stats.fill = layout.fill;
    return true;
}

} // namespace

bool renderPackedFont(const std::vector<FT_Face>& faces, const Options& options,
                      GeneratedFont& font, PackedStats& stats)
{
    stats.fromFace.assign(faces.size(), 0);
    stats.kerningSources.assign(faces.size(), KerningSource::None);
    stats.missing = 0;
    for (std::size_t k = 0; k < faces.size(); ++k)
    {
        if (FT_Set_Pixel_Sizes(faces[k], 0, FT_UInt(options.size)) != 0)
            return fail("face " + std::to_string(k + 1) + " cannot be rendered at " +
                        std::to_string(options.size) + " pixels per em");
    }
    // The first face sets the lines; the others fill in on its baseline.
    FT_Face face = faces[0];
    const FT_Size_Metrics& metrics = face->size->metrics;
    font.lineHeight = std::max(1, roundPixels(metrics.height));
    font.base = roundPixels(metrics.ascender);

    std::vector<Glyph> glyphs;
    std::vector<GlyphShape> shapes; // for fields of our own, one per glyph
    const bool outlineField = options.field != FieldType::None && options.field != FieldType::Sdf;
    std::vector<FT_UInt> indices;
    std::vector<std::size_t> faceOf;
    const std::vector<ServedCharacter> servedList =
        servedCharacters(faces, options.chars, options.missingGlyph, stats.missing);
    stats.missingIds = firstMissing(options.chars, servedList);
    for (const ServedCharacter& served : servedList)
    {
        const int id = served.id;
        const std::size_t k = served.face;
        const FT_UInt index = served.index;
        Glyph glyph;
        glyph.id = id;
        bool rendered;
        if (outlineField)
        {
            shapes.emplace_back();
            rendered = loadOutline(faces[k], index, loadFlags(options), glyph, shapes.back());
        }
        else
            rendered = true; // on many threads, below
        if (!rendered)
            return false;
        glyphs.push_back(std::move(glyph));
        indices.push_back(index);
        faceOf.push_back(k);
        ++stats.fromFace[k];
    }
    // The box alone, when it was not asked for, is no font.
    const bool boxOnly = glyphs.size() == 1 && glyphs[0].id == 0;
    const bool askedForBox = std::any_of(options.chars.begin(), options.chars.end(),
                                         [](const CharRange& r) { return r.first == 0; });
    if (glyphs.empty() || (boxOnly && !askedForBox))
        return fail(faces.size() == 1 ? "the face has none of the requested characters"
                                      : "no face has any of the requested characters");
    const OutlineField kind = outlineFieldOf(options.field);
    font.channels = outlineField ? fieldChannels(kind) : 1;
    const int glyphChannels = font.channels;
    if (options.packChannels)
    {
        font.channels = 4;
        font.packed = true;
    }
    if (outlineField && !generateFields(glyphs, shapes, options, font.base))
        return false;
    if (!outlineField && !renderFreeTypeGlyphs(faces, faceOf, indices, options, font.base, glyphs))
        return false;
    for (Glyph& glyph : glyphs)
        pad(glyph, options.padding, glyphChannels);

    // Ten bytes a pair in the smallest format: more pairs than that are refused as they are
    // counted, before they are made.
    const std::size_t maxPairs = viewer::MAX_FONT_FILE_BYTES / 10;
    // Pairs only within a face: its kerning knows nothing of another face's glyphs.
    for (std::size_t k = 0; options.kerning && k < faces.size(); ++k)
    {
        std::vector<int> ids;
        std::vector<FT_UInt> faceIndices;
        for (std::size_t i = 0; i < glyphs.size(); ++i)
        {
            if (faceOf[i] == k)
            {
                ids.push_back(glyphs[i].id);
                faceIndices.push_back(indices[i]);
            }
        }
        if (ids.empty())
            continue;
        std::vector<KerningPair> pairs;
        switch (readKerning(faces[k], ids, faceIndices, maxPairs - font.kernings.size(), pairs,
                            stats.kerningSources[k]))
        {
        case KerningStatus::Read:
            break;
        case KerningStatus::TooCostly:
            return fail("face " + std::to_string(k + 1) +
                        "'s GPOS kerning would take more than a few seconds to read for these "
                        "characters (a table made to cost, or broken): use --no-kerning or "
                        "fewer --chars");
        case KerningStatus::TooManyPairs:
            return fail("the kerning pairs would make the descriptor larger than its loader's "
                        "limit of " +
                        std::to_string(viewer::MAX_FONT_FILE_BYTES >> 20) +
                        " MB: use --no-kerning or fewer --chars");
        }
        font.kernings.insert(font.kernings.end(), pairs.begin(), pairs.end());
    }
    std::sort(font.kernings.begin(), font.kernings.end(),
              [](const KerningPair& a, const KerningPair& b)
              { return a.first != b.first ? a.first < b.first : a.second < b.second; });

    if (!pack(glyphs, options, font, stats))
        return false;

    font.face = printableFamilyName(face);
    font.size = options.size;
    font.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    font.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    font.smooth = !options.mono;
    std::copy_n(options.padding, 4, font.padding);
    std::copy_n(options.spacing, 2, font.spacing);
    font.glyphs = std::move(glyphs);
    font.hardEdges = options.mono;
    font.floatMetrics = options.floatMetrics;
    font.distanceRange = options.fieldRange;
    font.fieldType = fieldTypeName(options.field);
    return true;
}
