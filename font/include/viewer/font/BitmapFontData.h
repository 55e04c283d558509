// BitmapFontData: one bitmap font. It parses an AngelCode BMFont text descriptor into header
// metrics, a glyph table and a kerning table, uploads the glyph atlas as a one-channel texture
// with its own small shader program, and draws strings as one textured quad per character, in
// window pixels with the origin at the lower-left corner and y up.
//
// Typical use:
//     BitmapFontData font;                          // no OpenGL call: may exist before a context
//     font.loadFont(fontCourier20, bitmapCourier20); // context current (see FontCourier20.h)
//     font.setWindowSize(windowWidth, windowHeight);  // before each pass
//     font.setColor(1, 1, 1, 1);
//     font.drawText(1, windowHeight - font.base, "Vertex Count: 24");
//
// Conventions:
// - (x, y) of drawText is the left end of the baseline; it is rounded to whole pixels (plus one
//   half, truncated toward zero). The text is scaled along the window axes and rotated
//   counter-clockwise by `angle` degrees about that point. Text never breaks into lines.
// - Text bytes are Latin-1: every byte, 128 to 255 included, is its own character id.
// - Characters and pairs missing from the tables are added to them as all-zero entries the first
//   time they are met; a missing glyph takes no space and shows nothing. After every character and
//   pair of a text has been met once, drawing and measuring it allocate nothing.
// - drawText leaves blending on with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), texture unit 0 active and
//   the font's quad buffer bound; it restores texture, vertex array and program to 0.
// - A glyph whose page has no texture is measured but not drawn. A window size of 0 in either axis
//   makes drawText measure without drawing until a size with area is set.
// - The destructor deletes the OpenGL objects only while the context they were made in is
//   current (and the loader has entry points); otherwise it leaves them to die with their context.
//   Which context is current the library asks of the query the application sets with
//   setContextQuery (the window system's answer, e.g. GLFW's glfwGetCurrentContext); without one
//   no context counts as current, and the objects are always left.
//
// Failure: loadFont returns false, changing nothing, only for a null pointer; descriptor content
// never fails (what is not understood keeps its previous value). drawText and getTextWidth return
// 0 for a null text, drawText also before any load. Shader build failures are written to standard
// output. Nothing throws. Not copyable: the object owns OpenGL names.
#ifndef BITMAP_FONT_DATA_H
#define BITMAP_FONT_DATA_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <viewer/math/Matrices.h>
#include <viewer/math/Vectors.h>
#include <viewer/util/Tokenizer.h>

// One glyph's record. Default construction gives all zeros.
struct BitmapCharacter
{
    short x = 0;        // left edge of the glyph's rectangle in the atlas, pixels
    short y = 0;        // top edge, pixels from the atlas's top row
    short width = 0;    // rectangle size, pixels
    short height = 0;   //
    short xoffset = 0;  // pen position to the glyph's left edge
    short yoffset = 0;  // top of the line down to the glyph's top edge
    short xadvance = 0; // how far the pen moves after the glyph
    short page = 0;     // atlas page (index into textureIds)
    float uLeft = 0;    // texture coordinates of the rectangle, set by initUVs;
    float vTop = 0;     // v grows downwards: atlas row 0 is v = 0
    float uRight = 0;   //
    float vBottom = 0;  //
};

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

    // Parses the descriptor and builds the program, vertex objects and atlas texture; needs the
    // context current. The atlas is scaleW x scaleH bytes (as the descriptor gives them), tightly
    // packed, top row first. A second load replaces the tables and the texture.
    bool loadFont(const char* descriptor, const unsigned char* atlas);

    void setWindowSize(int width, int height); // window size in pixels
    void setColor(float r, float g, float b, float a);
    void setColor(const float* rgba); // null changes nothing
    void setColor(const Vector4& rgba);
    void setScale(float sx, float sy);
    void setScale(const Vector2& s);
    void setAngle(float angle); // degrees, counter-clockwise

    int drawText(float x, float y, const char* text); // returns the advance width in pixels
    int getTextWidth(const char* text);               // the same width, without drawing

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
    std::map<short, BitmapCharacter> characters;
    std::map<std::pair<short, short>, short> kernings; // (first, second) -> amount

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
    Matrix4 matrixProjection; // window pixels to clip space
    bool hasWindowArea;       // false after a window size of 0: drawing is skipped
    void* context;            // the context the OpenGL objects were made in

    static float quadVertices[20]; // the current glyph quad: 4 x (x, y, z, u, v)
    static const char* vsSource;
    static const char* fsSource;

private:
    void rememberContext();
    bool canDeleteObjects() const;
};

#endif // BITMAP_FONT_DATA_H
