// BitmapFontData: one bitmap font. It parses a BMFont descriptor into header metrics, a glyph
// table and a kerning table, uploads the glyph atlas pages as one-channel textures with its own
// small shader program, and draws strings as one textured quad per character, in window pixels
// with the origin at the lower-left corner and y up.
//
// Typical use:
//     BitmapFontData font;                          // no OpenGL call: may exist before a context
//     font.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20); // context current
//     font.setWindowSize(windowWidth, windowHeight);  // before each pass
//     font.setColor(1, 1, 1, 1);
//     font.drawText(1, windowHeight - font.base, "Vertex Count: 24");
//
//     BitmapFontData other;                         // a font from disk, all its pages
//     if (!other.loadFontFile("fonts/arial32.fnt"))
//         std::cout << "[ERROR] " << other.getErrorMessage() << std::endl;
//     other.drawTextUtf8(10, 10, "caf\xC3\xA9 \xE2\x82\xAC12"); // UTF-8: e acute, euro sign
//
//     viewer::FontData data;                        // read without OpenGL (FontData.h) ...
//     if (viewer::loadFontData("fonts/arial32.fnt", data, error))
//         other.loadFont(std::move(data));          // ... uploaded with the context current
//
//     viewer::TextStyle box;                        // lines, wrapping, alignment: TextLayout.h
//     box.wrapWidth = 200;
//     font.drawTextBox(10, 300, "Hello\nWorld, wrapped", box);
//
// Conventions:
// - (x, y) of drawText is the left end of the baseline; it is rounded to whole pixels (plus one
//   half, truncated toward zero). The text is scaled along the window axes and rotated
//   counter-clockwise by `angle` degrees about that point. Text never breaks into lines.
// - drawText and getTextWidth take Latin-1 bytes: every byte, 128 to 255 included, is its own
//   character id. A character or pair missing from the tables counts as an all-zero entry: a
//   missing glyph takes no space and shows nothing. The tables are left as they are (the UTF-8
//   entries still find glyph 0 for such a character), and drawing and measuring allocate
//   nothing.
// - drawTextUtf8 and getTextWidthUtf8 take UTF-8 and never change the tables (nor allocate). A
//   character the font lacks is drawn as glyph 0 (the missing-glyph box) when the font has one,
//   else it takes no space. Ill-formed UTF-8 (overlong forms, surrogates, values past U+10FFFF,
//   stray or missing continuation bytes) gives one replacement per maximal ill-formed subpart,
//   drawn as U+FFFD when the font has it, else as glyph 0, else not at all; nothing past the
//   terminator is read. Kerning applies between neighbouring characters drawn (the ids of the
//   glyphs drawn): none before the first, and a character that draws nothing breaks the pair.
// - Ids: loadFont keeps the 16-bit ids of its descriptor (larger ones clamp to 32767);
//   loadFontFile keeps every id up to U+10FFFF, so the tables are keyed by int.
// - Pages from files (loadFontFile) keep their channels, in the fewest that hold them exactly:
//   grey (one byte a texel), alpha over white (one), grey and alpha (two), RGB, RGBA. They are
//   drawn by what the descriptor's packed and *Chnl values say the channels hold, by the table
//   of <viewer/text/PageChannels.h>; in short:
//   - packed = 0 with red, green and blue all "glyph" on a page that holds colour (RGB, RGBA,
//     grey and alpha unless the grey copies the alpha): in its own colours times the text colour
//     (white keeps them), its alpha the coverage; an RGB page draws opaque.
//   - a glyph whose chnl names one channel (1 blue, 2 green, 4 red, 8 alpha) the page has: that
//     channel, by its role, in the text colour (packed fonts, as always).
//   - otherwise the glyph from alpha where alpha holds it, else from the colour channels that
//     hold it (their luminance when all three do), in the text colour; channels marked zero or
//     one read as 0 and 1.
//   - a channel holding the outline (1), or glyph and outline together (2: below one half the
//     outline alone), draws it beneath the glyph in one pass, in setOutline's colour (its width
//     does not matter here), opaque black until one is set.
//   - a page whose roles leave a glyph neither glyph nor outline is refused with a message; a
//     role outside 0 to 4 counts as 0 (glyph); a page without the alpha a glyph or the
//     descriptor names is read by its grey (today's luminance), as it always was.
//   A font from loadFont keeps its one coverage plane and program, exactly as before.
// - Minified text (FontLoadOptions::mipmaps, on by default): plain pages get mipmaps, and a
//   pixel whose footprint spans n > 1 texels along an axis averages n samples along it (at most
//   4; past that each sample reads the mipmap level that fits it); a distance field takes n x n
//   samples, each with a ramp 1/n pixel wide, so its edge stays one screen pixel wide. At the
//   font's size and larger one sample is taken as before: nothing changes, pixel for pixel.
//   Samples of a minified glyph's edge pixels read the texels up to half a pixel's footprint
//   beyond its rectangle (up to 2 texels at a quarter of the size, more through the mipmaps
//   below that): a font packed without padding and spacing shows its neighbours' edges there;
//   one made with padding and spacing of a few texels (BMFont asks for them) does not.
// - drawText leaves blending on with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), texture unit 0 active and
//   the font's quad buffer bound; it restores texture, vertex array and program to 0.
// - A font with a distance field (setDistanceField, or its file's) is drawn by a program of its
//   own, which leaves the same state: pages sampled linearly, and the outline of setOutline
//   beneath the fill. The edge is one screen pixel wide at any scale and angle: a field value f
//   (0 to 1) is (f - 0.5) * range atlas texels from the edge, times the screen pixels one texel
//   spans there (from the screen-space derivatives of the texel coordinates), and the coverage is
//   that plus 0.5, clamped to 0 to 1. sdf and psdf take the channel the page's glyph is read
//   from; msdf and mtsdf the median of red, green and blue (mtsdf: the outline from alpha),
//   whether the file, a load option or setDistanceField after the load names the type, since
//   pages keep their channels. A page of one channel is read as one channel whatever the type;
//   sdf or psdf set on pages the file calls multi-channel reads their median. Without a field
//   nothing of this applies.
// - A glyph whose page has no texture is measured but not drawn. A window size of 0 in either axis
//   makes drawText measure without drawing until a size with area is set.
// - The destructor deletes the OpenGL objects only while the context they were made in is
//   current (and the loader has entry points); otherwise it leaves them to die with their context.
//   Which context is current the library asks of the query the application sets with
//   setContextQuery (the window system's answer, e.g. GLFW's glfwGetCurrentContext); without one
//   no context counts as current, and the objects are always left. A program that owns its
//   context frees them on purpose with release() while it is current; without the query and
//   without release() they are left to die with their context.
// - The font calls OpenGL through glad (<glad/gl.h>): gladLoadGL must have run, even in a program
//   that loads OpenGL for itself through another loader (GLEW, libepoxy, its own glad). Until
//   then every load is refused with "OpenGL entry points are not loaded: ..." and nothing draws.
//
// Failure: loadFont of a descriptor returns false, changing nothing, only for a null pointer,
// missing entry points or (in the checked form) an atlas smaller than the descriptor's scaleW x
// scaleH; descriptor content never fails (what is not understood keeps its previous value).
// loadFontFile and loadFont of a FontData return false with a reason in getErrorMessage() and
// leave the font as it was (see there);
// a shortage of memory ("Not enough memory for page 2 (8192 x 8192).") and a page OpenGL could
// not store are such reasons. drawText and getTextWidth return 0 for a null text, drawText also
// before any load. Shader build failures are written to standard output. Nothing throws. Not
// copyable: the object owns OpenGL names.
#ifndef BITMAP_FONT_DATA_H
#define BITMAP_FONT_DATA_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <viewer/math/Matrices.h>
#include <viewer/math/Vectors.h>
#include <viewer/text/BitmapCharacter.h>
#include <viewer/text/FontDescriptor.h>
#include <viewer/text/FontLoadOptions.h>
#include <viewer/text/GlyphTable.h>
#include <viewer/text/PageChannels.h>
#include <viewer/text/TextStyle.h>
#include <viewer/util/Tokenizer.h>

#include <viewer/font/DistanceField.h>

namespace viewer
{

struct FontData; // a font from its files without OpenGL (<viewer/text/FontData.h>)
struct FontPage;
struct FieldProgram; // the distance-field shader's
struct PageProgram;  // the page shader's
class TextBatch;

class BitmapFontData
{
public:
    BitmapFontData();
    ~BitmapFontData();
    BitmapFontData(const BitmapFontData&) = delete;
    BitmapFontData& operator=(const BitmapFontData&) = delete;

    // Returns an identity of the context current on the calling thread, or null for none. It must
    // be safe to call with no context and no OpenGL entry points loaded.
    using ContextQuery = void* (*)();
    // For every font of the program, from now on; null removes the query. Set it before the first
    // load and remove it before the window system is shut down.
    static void setContextQuery(ContextQuery query);
    static ContextQuery getContextQuery(); // the query set last, or null

    // Deletes the font's OpenGL objects now, with the context they were made in current, and
    // empties its tables: the font measures nothing until loaded again, as a new one. For a
    // program that owns its context and ends it itself; colour, scale and angle stay.
    void release();

    // Parses the descriptor and builds the program, vertex objects and atlas texture; needs the
    // context current. The atlas is scaleW x scaleH bytes (as the descriptor gives them), tightly
    // packed, top row first. A second load replaces the tables and the texture.
    // This form trusts its caller: it uploads scaleW x scaleH bytes whatever the atlas holds.
    bool loadFont(const char* descriptor, const unsigned char* atlas);
    // The checked form: refuses (false, nothing changed, no OpenGL call) a descriptor whose
    // scaleW x scaleH exceeds atlasBytes. Use it wherever the atlas's size is known.
    bool loadFont(const char* descriptor, const unsigned char* atlas, std::size_t atlasBytes);

    // Loads a descriptor file (text, XML, binary or JSON, told apart by content; see
    // FontDescriptor.h)
    // and every page it names, from the descriptor's folder; needs the context current. Refused:
    // a file that cannot be read, broken binary structure, no glyphs, no atlas size (scaleW and
    // scaleH from 1 to 32767), a glyph on a page that is not named, a page that cannot be found,
    // read or decoded, a page of another size than scaleW x scaleH, and a page name that is
    // absolute, has a ".." component or resolves (symbolic links followed) outside the folder;
    // the page is opened by the path so resolved, following no link that appears on it since.
    // On failure nothing changes but the message. Glyph rectangles are clipped to the atlas.
    bool loadFontFile(const char* path);
    // The same with options (<viewer/text/FontLoadOptions.h>): the distance field to use when the
    // file states none (a field the file states wins), mipmaps off.
    bool loadFontFile(const char* path, const viewer::FontLoadOptions& options);
    // Uploads a font loaded without OpenGL (<viewer/text/FontData.h>, loadFontData): its tables
    // and every page as a texture in the channels the page holds, with the options' mipmaps and
    // the options' field where the font states none. loadFontFile is loadFontData and this; it
    // refuses, with a message and nothing changed, what that refuses once the files are read: an
    // atlas larger than this OpenGL's largest texture, a page OpenGL could not store, and a
    // FontData that does not hold what it says (an atlas size outside 1 to 32767, no pages, a
    // page whose size or bytes are not its layout's at scaleW x scaleH). The first keeps `font`
    // as it is; the moving form takes its tables and gives each page's memory back as soon as
    // the page is uploaded, so that the pixels are never held twice (a failed upload may have
    // taken the pixels of the pages before it; the tables stay).
    bool loadFont(const viewer::FontData& font);
    bool loadFont(const viewer::FontData& font, const viewer::FontLoadOptions& options);
    bool loadFont(viewer::FontData&& font);
    bool loadFont(viewer::FontData&& font, const viewer::FontLoadOptions& options);
    // Why the last loadFontFile, or load of a FontData, failed; "No error." after success.
    const std::string& getErrorMessage() const;

    // What the atlas holds (DistanceField.h). Every load replaces it: loadFontFile with what the
    // file says (else the options' field, else none), loadFont with none. Set it after loading,
    // of any type, for a font whose file does not say; a field without a type or a positive,
    // finite range is none.
    void setDistanceField(const viewer::DistanceField& field);
    viewer::DistanceField getDistanceField() const;

    // The window size in pixels, which places the text. A font starts with none (its text lands
    // off the window) until this is called; call it again when the window changes. The colour
    // starts as opaque white (1, 1, 1, 1), the scale as 1 and the angle as 0.
    void setWindowSize(int width, int height);
    void setColor(float r, float g, float b, float a);
    void setColor(const float* rgba); // null changes nothing
    void setColor(const Vector4& rgba);
    void setScale(float sx, float sy);
    void setScale(const Vector2& s);
    void setAngle(float angle); // degrees, counter-clockwise
    // Scales the text to px pixels per em: setScale(px / |info.size|) on both axes, so that a
    // font made at 42 pixels draws at 18 with setPixelSize(18) (a negative size, BMFont's "match
    // char height", counts by its magnitude). A font whose info gives no size, or a px that is
    // not finite, changes nothing.
    void setPixelSize(float px);
    // An outline of a distance-field font, drawn beneath the fill from the same field, in the
    // given colour: widthPixels beyond the glyph's edge in font pixels (window pixels at scale
    // 1), scaled with the text, and at most the field's reach (half its range). 0, or less, or
    // not finite, turns it off; a null rgba changes nothing. A plain font draws no outline of
    // its own; the colour is also the one a page's outline channel is drawn in.
    void setOutline(float widthPixels, const float* rgba);
    void setOutline(float widthPixels, const Vector4& rgba);

    int drawText(float x, float y, const char* text);     // returns the advance width in pixels
    int getTextWidth(const char* text);                   // the same width, without drawing
    int drawTextUtf8(float x, float y, const char* text); // UTF-8 text; width as drawText's
    int getTextWidthUtf8(const char* text) const;         // the same width, without drawing

    // UTF-8 text laid out in lines (layoutTextUtf8, TextLayout.h) and drawn at (x, y), the left
    // end of the first line's baseline, in the current colour, scale and angle: the whole box is
    // turned and scaled about (x, y), and each line's origin is rounded there as drawText rounds
    // its (x, y), so a line draws as drawTextUtf8 draws it at that point. One vertex upload and
    // one draw call per page used (TextBatch); leaves the state TextBatch::draw leaves. Returns
    // the layout's bounds at the current scale (width times scale x; height, top, bottom,
    // baseline and lineHeight times scale y), while the layout's quads and character boxes stay
    // in font pixels (TextLayout.h); also
    // when nothing is drawn; a null text, or no load yet, gives zero bounds. Between calls the
    // font keeps the batch's memory for a screenful of glyphs (4,096); a longer text's memory
    // and buffer storage are given back once it is drawn.
    viewer::TextBounds drawTextBox(float x, float y, const char* text,
                                   const viewer::TextStyle& style);

    // The descriptor pass that loadFont runs: empties both tables, parses the text line by line
    // and fills in every glyph's texture coordinates. No OpenGL call; null does nothing. Header
    // members the descriptor does not mention keep their values.
    void parseDescriptor(const char* descriptor);

    // Each consumes the rest of one line, the record tag already taken from `words`.
    void parseCommon(Tokenizer& words);
    void parseCharacterCount(Tokenizer& words);
    void parseCharacter(Tokenizer& words);
    void parseKerning(Tokenizer& words);

    // Splits "key=value" at the first run of '=' (leading '=' skipped) and converts the value as a
    // decimal short: optional sign, digits up to the first other character, no digit gives 0,
    // out of range clamps; an empty value text leaves `value` as it was.
    static void getFieldAndValue(const std::string& word, std::string& field, short& value);
    static void getFieldAndValue(const std::string& word, std::string& field, std::string& value);
    static void trimQuotes(std::string& text); // drops the first and last character, if any

    void initUVs();

    // characters, kernings and kerningFractions as flat tables (GlyphTable.h), which
    // drawTextUtf8, getTextWidthUtf8, the layout and TextBatch read while they match the maps;
    // null when they do not (the maps are read then, slower). Every load, parseDescriptor and
    // release make them again. Code that inserts or erases entries of the maps itself calls
    // rebuildGlyphTable() afterwards to have them fast again (changing a glyph's fields in place
    // needs nothing: the tables point at the maps' glyphs).
    const viewer::GlyphTable* glyphTable() const;
    void rebuildGlyphTable(); // allocates; without memory the maps are read

    bool initShader();                                         // builds the program once
    void initVBO();                                            // vertex array and quad buffer
    unsigned int generateTexture(const unsigned char* pixels); // one atlas texture

    // Font data, from the descriptor.
    short lineHeight;
    short base;
    short scaleW;
    short scaleH;
    float invScaleW;
    float invScaleH;
    short characterCount;                 // announced by the descriptor; bounds nothing
    std::vector<unsigned int> textureIds; // index = page
    std::map<int, BitmapCharacter> characters;
    std::map<std::pair<int, int>, short> kernings; // (first, second) -> amount
    // Fractional metrics of a font from text, XML or JSON (FontDescriptor.h): what lineHeight,
    // base and the amounts of some pairs had beyond their whole numbers, which keep the
    // rounded values (as the glyphs' *Fraction members do theirs). UTF-8 text (drawTextUtf8,
    // the layout, TextBatch) is laid out at the sums, fractional pens, rounding the text's
    // origin as drawText rounds its (x, y): scaled up, its spacing stays even. A distance field
    // is drawn where the pen is; a plain page puts each glyph at the whole window pixel nearest
    // its pen (in font units when the text is turned), so that its texels land one on one
    // pixel. drawText (bytes) keeps the whole-number metrics. 0 and empty for whole-number fonts
    // (which therefore draw as they always have) and after loadFont.
    float lineHeightFraction;
    float baseFraction;
    std::map<std::pair<int, int>, float> kerningFractions;
    // How the font was made (the info record: face, size, padding, spacing, outline), as
    // loadFontFile read it; empty after loadFont, which reads no info.
    viewer::FontInfo info;
    // Single-channel textures of packed pages: index page * 4 + (0 red, 1 green, 2 blue, 3
    // alpha), 0 where no glyph uses it; empty for unpacked fonts.
    // (Pages keep their channels now: it stays empty, for code that still reads it.)
    std::vector<unsigned int> channelTextureIds;
    // Per page of a font from files: the channels it is kept in (PageChannels.h), and the
    // decodes its glyphs are drawn with, index page * DECODES_PER_PAGE + slot; both empty after
    // loadFont, whose atlas draws by the font's own program.
    std::vector<viewer::PageLayout> pageLayouts;
    std::vector<viewer::ChannelDecode> pageDecodes;
    // Samples a minified pixel takes along each axis at most: 4 with mipmaps, else 1.
    int minifiedSamples;
    // The pages are RGBA textures (a multi-channel distance field's) rather than coverage.
    bool pagesInColour;

    // Renderer state. Names are OpenGL names (0 = none), locations OpenGL uniform locations.
    unsigned int vboId;
    unsigned int vaoId;
    unsigned int progId;
    int uniformMatrixModelViewProjection;
    int uniformMaterialDiffuse;
    int uniformMap0;
    Vector4 color; // r, g, b, a
    Vector2 scale;
    float angle;
    float outlineWidth;       // font pixels, 0 for none (setOutline)
    Vector4 outlineColor;     // r, g, b, a
    Matrix4 matrixProjection; // window pixels to clip space
    bool hasWindowArea;       // false after a window size of 0: drawing is skipped
    void* context;            // the context the OpenGL objects were made in

    static float quadVertices[20]; // the current glyph quad: 4 x (x, y, z, u, v)
    static const char* vsSource;
    static const char* fsSource;

private:
    bool adoptParsed(BitmapFontData& parsed, const unsigned char* atlas);
    // Deletes the textures, buffers and program when `deleting`, forgets them either way.
    void dropObjects(bool deleting);
    // False, with the reason as the message, when glad has not loaded what the font calls.
    bool entryPointsReady();
    // The header members a descriptor may leave out: lineHeight to characterCount.
    void copyHeader(const BitmapFontData& from);
    void deleteTextures();
    // False, with the message set, for an atlas larger than this OpenGL's largest texture.
    bool atlasFits(int width, int height);
    // The loads of a FontData; `taking`, when given, is the same font: its tables are moved
    // and each page's pixels released once uploaded.
    bool adoptFontData(const viewer::FontData& font, viewer::FontData* taking,
                       const viewer::FontLoadOptions& options);
    // Every page of the font as textures; each page's pixels released after its upload when
    // `releasing` (the same font) is given.
    bool uploadPages(const viewer::FontData& font, viewer::FontData* releasing, bool mipmaps,
                     std::vector<unsigned int>& pages, std::vector<viewer::PageLayout>& layouts,
                     std::vector<viewer::ChannelDecode>& decodes, std::string& error);
    // One single-channel texture of width x height bytes; generateTexture at the atlas size.
    unsigned int uploadPlane(const unsigned char* pixels, int width, int height);
    // One texture of the page's texels in its layout's channels, read linearly; `releasing`, when
    // given, is the same page, whose pixels are given back once OpenGL holds them.
    unsigned int uploadPage(const viewer::FontPage& page, bool mipmaps,
                            viewer::FontPage* releasing);
    // The distance-field program, made once; false when it did not build.
    bool initFieldProgram();
    bool initPageProgram(); // the same for the page program
    // One glyph quad at the pen; the program, vertex array and transform are already set.
    // fractional: offsets and base with their fractions (UTF-8 text), else whole (drawText).
    void drawGlyph(const BitmapCharacter& glyph, double pen, bool fractional);
    // Sets the program and state for a text at (x, y): the field program for a font with a
    // distance field, else the font's own.
    void beginText(float x, float y);
    void endText();
    const BitmapCharacter* findUtf8Glyph(long cp, int& id) const;
    // The next glyph of UTF-8 text that draws, kerned against the one before: the pen's place
    // for it in at, the pen moved past it; null once the text ends.
    const BitmapCharacter* nextUtf8Glyph(const char*& p, int& previous, double& pen,
                                         double& at) const;
    // A pair's amount with its fraction from the maps, for a font whose flat tables do not
    // match them.
    double mapKerning(int first, int second) const;
    // drawText's glyph and kerning for Latin-1 text: what the tables hold, else all zeros (a
    // glyph that takes no space and shows nothing); the tables are left as they are.
    const BitmapCharacter& byteGlyph(int id) const;
    short byteKerning(int first, int second) const;
    // A pen position in font pixels as whole window pixels at the current scale.
    int scaledWidth(double pen) const;

    std::string errorMessage = "No error.";
    viewer::GlyphTable flatTables; // glyphTable()'s
    viewer::DistanceField distanceField;
    viewer::TextBatch* boxBatch = nullptr; // drawTextBox's, made by its first call
    // The distance-field program (DistanceFieldShader.h), made by the first draw of a font with
    // a field; a program id of 0 in it: the build failed.
    std::unique_ptr<viewer::FieldProgram> fieldProgram;
    std::unique_ptr<viewer::PageProgram> pageProgram; // the same, for pages from files
    // Which program the text being drawn uses, and the decode whose uniforms it holds.
    enum class Drawing
    {
        Plain,
        Pages,
        Field
    } drawing = Drawing::Plain;
    std::size_t decodeSet = 0;
    void setGlyphUniforms(const BitmapCharacter& glyph);
    void rememberContext();
    bool canDeleteObjects() const;
};

} // namespace viewer

// The names the viewer has always used, kept global unless the includer opts out.
#ifndef VIEWER_NO_GLOBAL_NAMES
using viewer::BitmapFontData;
#endif

#endif // BITMAP_FONT_DATA_H
