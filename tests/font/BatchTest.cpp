// drawTextBox and TextBatch on a real OpenGL context: the pixels, read back, against the same
// lines drawn one by one with drawTextUtf8; the draw calls and uploads they make, counted through
// glad's entry points; the state they leave; and the memory a second frame needs.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CountingNew.h"
#include "FontDrawingTest.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextBatch.h>
#include <viewer/font/TextLayout.h>

namespace
{

using viewer::TextAlign;
using viewer::TextBatch;
using viewer::TextBounds;
using viewer::TextStyle;

// Checks rendered text by drawing it twice, through a box or a batch and then string by string
// with drawTextUtf8 on a cleared target, and comparing the two pictures read back. Expected line
// breaks are written out by hand, so a wrong break shows as a pixel difference. Calls are counted
// by swapping glad's function pointers for wrappers during a scope; tests that expect draws make
// one first, so that work done at first use stays out of the figures. Colour, scale and angle
// persist in a font between calls, so both drawings of a pair need the same settings.
constexpr int TARGET_WIDTH = 320;
constexpr int TARGET_HEIGHT = 160;

// ---------------------------------------------------------------------------
// Counting draw calls and vertex uploads through glad's function pointers
// ---------------------------------------------------------------------------
struct CallCounts
{
    int draws = 0;
    int vertexUploads = 0; // data written to GL_ARRAY_BUFFER: given to it, or through a map
};

// Global because the wrappers must have the exact signatures of the OpenGL entry points, which
// leave no room for a context argument. The figures stay readable after counting ends, until the
// next CountingCalls resets them.
CallCounts counts;
// The saved entry points, filled when counting starts. The wrappers forward through these and not
// through the gl names, which lead back to the wrappers while counting is on.
PFNGLDRAWARRAYSPROC realDrawArrays;
PFNGLDRAWELEMENTSPROC realDrawElements;
PFNGLDRAWELEMENTSBASEVERTEXPROC realDrawElementsBaseVertex;
PFNGLDRAWRANGEELEMENTSPROC realDrawRangeElements;
PFNGLMULTIDRAWARRAYSPROC realMultiDrawArrays;
PFNGLMULTIDRAWELEMENTSPROC realMultiDrawElements;
PFNGLDRAWARRAYSINSTANCEDPROC realDrawArraysInstanced;
PFNGLDRAWELEMENTSINSTANCEDPROC realDrawElementsInstanced;
PFNGLBUFFERDATAPROC realBufferData;
PFNGLBUFFERSUBDATAPROC realBufferSubData;
PFNGLMAPBUFFERRANGEPROC realMapBufferRange;
PFNGLMAPBUFFERPROC realMapBuffer;

void GLAD_API_PTR countDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    ++counts.draws;
    realDrawArrays(mode, first, count);
}
void GLAD_API_PTR countDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    ++counts.draws;
    realDrawElements(mode, count, type, indices);
}
void GLAD_API_PTR countDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type,
                                              const void* indices, GLint base)
{
    ++counts.draws;
    realDrawElementsBaseVertex(mode, count, type, indices, base);
}
void GLAD_API_PTR countDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count,
                                         GLenum type, const void* indices)
{
    ++counts.draws;
    realDrawRangeElements(mode, start, end, count, type, indices);
}
void GLAD_API_PTR countMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count,
                                       GLsizei n)
{
    // A multi-draw counts as its n separate draws, so folding several pages into one such call
    // would not lower the figure.
    counts.draws += n;
    realMultiDrawArrays(mode, first, count, n);
}
void GLAD_API_PTR countMultiDrawElements(GLenum mode, const GLsizei* count, GLenum type,
                                         const void* const* indices, GLsizei n)
{
    counts.draws += n;
    realMultiDrawElements(mode, count, type, indices, n);
}
void GLAD_API_PTR countDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei n)
{
    // An instanced draw counts once, whatever its number of instances.
    ++counts.draws;
    realDrawArraysInstanced(mode, first, count, n);
}
void GLAD_API_PTR countDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type,
                                             const void* indices, GLsizei n)
{
    ++counts.draws;
    realDrawElementsInstanced(mode, count, type, indices, n);
}
void GLAD_API_PTR countBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    // Storage without data is no upload: a map then writes it.
    counts.vertexUploads += target == GL_ARRAY_BUFFER && data != nullptr;
    realBufferData(target, size, data, usage);
}
void GLAD_API_PTR countBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size,
                                     const void* data)
{
    // Index buffers and other targets are left out: the comparison adds 1 for GL_ARRAY_BUFFER and
    // 0 otherwise.
    counts.vertexUploads += target == GL_ARRAY_BUFFER;
    realBufferSubData(target, offset, size, data);
}
void* GLAD_API_PTR countMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length,
                                       GLbitfield access)
{
    // Mapping counts as the upload when it asks for write access, whatever is written afterwards.
    // Storage allocated with null data and then mapped thus counts once, not twice.
    counts.vertexUploads += target == GL_ARRAY_BUFFER && (access & GL_MAP_WRITE_BIT) != 0;
    return realMapBufferRange(target, offset, length, access);
}
void* GLAD_API_PTR countMapBuffer(GLenum target, GLenum access)
{
    // This older call takes an enum and not bits, so anything but read-only means that the buffer
    // may be written.
    counts.vertexUploads += target == GL_ARRAY_BUFFER && access != GL_READ_ONLY;
    return realMapBuffer(target, access);
}

// Counts from construction on; the real entry points come back at destruction.
class CountingCalls
{
public:
    // OpenGL must be loaded by now, since the pointers saved here are the ones called later. One
    // object at a time: as swap is a toggle, a second one alive would put the real entry points
    // back and stop the counting.
    CountingCalls()
    {
        counts = CallCounts();
        swap();
    }
    ~CountingCalls() { swap(); }
    // A copy's destructor would toggle the pointers once more and leave the wrappers installed.
    CountingCalls(const CountingCalls&) = delete;
    CountingCalls& operator=(const CountingCalls&) = delete;

private:
    // Toggles one entry point, going by what it holds now: the wrapper is replaced by the saved
    // pointer, anything else is saved and replaced. The same call therefore serves construction
    // and destruction.
    template <typename F> static void exchange(F& entry, F& real, F counting)
    {
        if (entry == counting)
            entry = real;
        else
        {
            real = entry;
            entry = counting;
        }
    }
    // A drawing or upload function missing from this list would go uncounted; a new one needs its
    // wrapper, its saved pointer and a line here.
    static void swap()
    {
        exchange(glad_glDrawArrays, realDrawArrays, countDrawArrays);
        exchange(glad_glDrawElements, realDrawElements, countDrawElements);
        exchange(glad_glDrawElementsBaseVertex, realDrawElementsBaseVertex,
                 countDrawElementsBaseVertex);
        exchange(glad_glDrawRangeElements, realDrawRangeElements, countDrawRangeElements);
        exchange(glad_glMultiDrawArrays, realMultiDrawArrays, countMultiDrawArrays);
        exchange(glad_glMultiDrawElements, realMultiDrawElements, countMultiDrawElements);
        exchange(glad_glDrawArraysInstanced, realDrawArraysInstanced, countDrawArraysInstanced);
        exchange(glad_glDrawElementsInstanced, realDrawElementsInstanced,
                 countDrawElementsInstanced);
        exchange(glad_glBufferData, realBufferData, countBufferData);
        exchange(glad_glBufferSubData, realBufferSubData, countBufferSubData);
        exchange(glad_glMapBufferRange, realMapBufferRange, countMapBufferRange);
        exchange(glad_glMapBuffer, realMapBuffer, countMapBuffer);
    }
};

// ---------------------------------------------------------------------------
// Fixture and helpers
// ---------------------------------------------------------------------------
class TextBox : public FontDrawingTest
{
protected:
    void SetUp() override
    {
        // The window and its context come first, because loading a font makes textures.
        openTarget(TARGET_WIDTH, TARGET_HEIGHT);
        ASSERT_TRUE(courier.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20));
        courier.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
        // Pairs to kern, so that kerning at line ends is seen.
        courier.kernings[{'A', 'V'}] = -3;
        // "Hello\nWorld" has this pair across its line end, where it must not apply, while "noW"
        // has it inside a line, where it must.
        courier.kernings[{'o', 'W'}] = -4;
        courier.kernings[{'n', 'b'}] = 2;

        // The same glyphs on two pages: lower case from a second texture of the same atlas.
        ASSERT_TRUE(twoPages.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20));
        twoPages.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
        // The new texture lands at index 1 of textureIds, the page number the lower-case glyphs
        // are given below. Both textures hold the same atlas, so the glyph rectangles remain valid
        // and the pixels look the same.
        twoPages.textureIds.push_back(twoPages.generateTexture(bitmapCourier20));
        for (int id = 'a'; id <= 'z'; ++id)
            twoPages.characters[id].page = 1;
    }

    // Waits for the drawing to finish, then reads the target back.
    Picture drawn()
    {
        glFinish();
        return target->read();
    }

    BitmapFontData courier;
    BitmapFontData twoPages;
};

// Starts with one empty line, so the result is not empty even for empty text, which lets the
// caller take the widest line without a check. A carriage return is not treated as a line end;
// expected lines are to be written with '\n' alone.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text)
    {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// The share of the spare width that goes before a line: none, half or the whole. Any other
// alignment, Justify included, is treated as Left.
float alignFactor(TextAlign align)
{
    return align == TextAlign::Center ? 0.5f : align == TextAlign::Right ? 1.0f : 0.0f;
}

// The lines drawn one by one with drawTextUtf8 where the layout's rules put them: line k at
// (box - width) x factor along and k line heights down, both at the font's scale.
void drawLinesOneByOne(BitmapFontData& font, float x, float y, const std::string& lines,
                       const TextStyle& style, float scale)
{
    // Widths are measured at scale 1, since the box and its offsets are worked out unscaled and
    // stretched afterwards. The function leaves the font at the given scale, so a caller that goes
    // on measuring has to reset it.
    font.setScale(1, 1);
    const std::vector<std::string> split = splitLines(lines);
    std::vector<int> widths;
    for (const std::string& line : split)
        widths.push_back(font.getTextWidthUtf8(line.c_str()));
    // Without a wrap width the box is as wide as its widest line.
    const float box = style.wrapWidth > 0
                          ? style.wrapWidth
                          : static_cast<float>(*std::max_element(widths.begin(), widths.end()));
    const float lineHeight = style.lineHeight > 0 ? style.lineHeight : font.lineHeight;
    font.setScale(scale, scale);
    for (std::size_t k = 0; k < split.size(); ++k)
    {
        // For "AB\nABC\nA" centred in 101 the widths 20, 30 and 10 give 40.5, 35.5 and 45.5: half
        // pixels, so the rounding has to be done for each line on its own.
        const float along = (box - static_cast<float>(widths[k])) * alignFactor(style.align);
        // y falls as k grows, since y points up. At scale 2, the second line of a box at y 110
        // with line height 20 lies at 110 - 1 x 20 x 2 = 70.
        font.drawTextUtf8(x + along * scale, y - static_cast<float>(k) * lineHeight * scale,
                          split[k].c_str());
    }
}

// Zero for the wrap width means no wrapping, and zero for the line height means the font's own.
TextStyle style(float wrapWidth, TextAlign align, float lineHeight = 0)
{
    TextStyle s;
    s.wrapWidth = wrapWidth;
    s.align = align;
    s.lineHeight = lineHeight;
    return s;
}

// A text with the breaks its layout must produce. The expected lines are given by hand and not
// taken from the layout, so the two drawings do not share a mistake in breaking.
struct BoxCase
{
    const char* name;
    const char* text;
    TextStyle style;
    const char* lines; // where the text breaks, '\n' between lines
    float x, y;
    float scale;
};

// At 10 pixels a character, "The quick" takes 90 of 100 and a third word would need 150, so it
// breaks there. In a width of 95 the long word is cut after the nine letters "extraordi", as a
// tenth would reach 100.
const BoxCase boxCases[] = {
    {"two lines", "Hello\nWorld", style(0, TextAlign::Left), "Hello\nWorld", 10, 130, 1},
    {"CR LF, centred in the widest line", "Hello\r\nbig World", style(0, TextAlign::Center),
     "Hello\nbig World", 10, 130, 1},
    {"kerning within lines, not across their ends", "AVAV\nnoW\nWnb", style(0, TextAlign::Right),
     "AVAV\nnoW\nWnb", 10, 130, 1},
    {"wrapped at spaces and centred", "The quick brown fox jumps", style(100, TextAlign::Center),
     "The quick\nbrown fox\njumps", 20.3f, 140.6f, 1},
    {"a long word broken, right-aligned", "to extraordinarily", style(95, TextAlign::Right),
     "to\nextraordi\nnarily", 200, 140, 1},
    {"half-pixel offsets rounded per line", "AB\nABC\nA", style(101, TextAlign::Center),
     "AB\nABC\nA", 10.2f, 130, 1},
    {"lines overlapping, blended in order", "Hello\nWorld\nAgain", style(0, TextAlign::Center, 6),
     "Hello\nWorld\nAgain", 30, 120, 1},
    {"scaled by two about the origin", "AB\nC d", style(0, TextAlign::Center), "AB\nC d", 40, 110,
     2},
    {"UTF-8 and a character the font lacks", "caf\xC3\xA9\n\xE2\x82\xAC 12\xC3\x97",
     style(0, TextAlign::Right), "caf\xC3\xA9\n\xE2\x82\xAC 12\xC3\x97", 50, 120, 1},
};

// ---------------------------------------------------------------------------
// drawTextBox
// ---------------------------------------------------------------------------
TEST_F(TextBox, DrawsEachLineAsDrawTextUtf8DrawsItThere)
{
    for (const BoxCase& c : boxCases)
    {
        SCOPED_TRACE(c.name);
        // Partly transparent, so that where lines overlap the order of blending shows in the
        // pixels.
        courier.setColor(1.0f, 0.5f, 0.25f, 0.75f);
        courier.setScale(c.scale, c.scale);
        target->clear();
        const TextBounds bounds = courier.drawTextBox(c.x, c.y, c.text, c.style);
        const Picture box = drawn();

        target->clear();
        drawLinesOneByOne(courier, c.x, c.y, c.lines, c.style, c.scale);
        EXPECT_TRUE(samePixels(box, drawn()));

        // Back to scale 1, so that the bounds are compared with an unscaled layout multiplied by
        // the scale here. The scales are 1 and 2, which keeps the exact comparison of floats
        // sound.
        courier.setScale(1, 1);
        const TextBounds laid = viewer::layoutTextUtf8(courier, c.text, c.style);
        EXPECT_EQ(bounds.lineCount, laid.lineCount);
        EXPECT_EQ(bounds.width, laid.width * c.scale);
        EXPECT_EQ(bounds.height, laid.height * c.scale);
        EXPECT_EQ(bounds.top, laid.top * c.scale);
        EXPECT_EQ(bounds.bottom, laid.bottom * c.scale);
        EXPECT_EQ(bounds.lineHeight, laid.lineHeight * c.scale);
    }
}

// A quarter turn counter-clockwise takes the line offset (along, -k x line height) to
// (k x line height, along), then the scale stretches it: each line is drawTextUtf8's, turned,
// at that point.
TEST_F(TextBox, ATurnedBoxDrawsEachLineTurnedAtItsTurnedOrigin)
{
    // Without a wrap width the box is as wide as "ABCD", 40, which gives the offsets listed
    // further down.
    const TextStyle centred = style(0, TextAlign::Center);
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        courier.setAngle(90);
        courier.setScale(scale, scale);
        target->clear();
        courier.drawTextBox(150, 20, "AB\nABCD\nA", centred);
        const Picture box = drawn();

        target->clear();
        const char* const lines[] = {"AB", "ABCD", "A"};
        const float along[] = {10, 0, 15}; // (40 - width) / 2
        // The angle is still 90, so each call turns its own line. At scale 2 the last line starts
        // at x 150 + 2 x 20 x 2 = 230 and y 20 + 15 x 2 = 50.
        for (int k = 0; k < 3; ++k)
            courier.drawTextUtf8(150 + static_cast<float>(k) * courier.lineHeight * scale,
                                 20 + along[k] * scale, lines[k]);
        EXPECT_TRUE(samePixels(box, drawn()));
    }
}

TEST_F(TextBox, MakesOneUploadAndOneDrawPerPageUsed)
{
    // The draws follow the pages the characters lie on, not the pages of the font: capitals of the
    // two-page font stay on page 0 and need one draw, mixed case touches both pages and needs two.
    const struct
    {
        BitmapFontData* font;
        const char* text;
        int draws;
    } cases[] = {
        {&courier, "Hello\nWorld, in many\nlines", 1},
        {&twoPages, "HELLO\nWORLD", 1},
        {&twoPages, "Hello\nWorld", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        c.font->drawTextBox(10, 100, c.text, TextStyle()); // the first call makes the objects
        // Made anew in each round, which sets the figures back to zero.
        CountingCalls counting;
        c.font->drawTextBox(10, 100, c.text, TextStyle());
        EXPECT_EQ(counts.draws, c.draws);
        EXPECT_EQ(counts.vertexUploads, 1);
    }
}

TEST_F(TextBox, AWindowWithoutAreaOrANullTextDrawsNothing)
{
    CountingCalls counting;
    // Tried while the window still has an area, so that the null text alone is what stops the
    // drawing.
    EXPECT_EQ(courier.drawTextBox(10, 100, nullptr, TextStyle()).lineCount, 0);
    courier.setWindowSize(0, 0);
    const TextBounds bounds = courier.drawTextBox(10, 100, "AB\nC", TextStyle());
    // The bounds are still worked out without a window area: two lines, the wider being "AB" at 2
    // x 10 pixels.
    EXPECT_EQ(bounds.lineCount, 2);
    EXPECT_EQ(bounds.width, 20);
    EXPECT_EQ(counts.draws, 0);
    EXPECT_EQ(counts.vertexUploads, 0);
}

// ---------------------------------------------------------------------------
// TextBatch
// ---------------------------------------------------------------------------
struct Label
{
    BitmapFontData* font;
    float x, y;
    std::string text;
    float rgba[4];
};

// Courier's labels overlap one another (same page: their order must hold); the two-page font's
// lie on rows of their own, apart from everything.
std::vector<Label> manyLabels(BitmapFontData& courier, BitmapFontData& twoPages)
{
    // 24 labels for courier and, for each i divisible by 3, one for the other font: 32 in all,
    // with the fonts interleaved in the list.
    std::vector<Label> labels;
    for (int i = 0; i < 24; ++i)
    {
        const float shade = static_cast<float>(i) / 24.0f;
        // Courier's labels lie at y 85 to 144, above the other font's rows. Opacity starts at 0.4
        // and stays below 1, so a change of order among overlapping labels alters the pixels.
        labels.push_back({&courier,
                          static_cast<float>(5 + (i * 37) % 250),
                          static_cast<float>(85 + (i * 13) % 60),
                          std::string("Label ") + std::to_string(i),
                          {1.0f - shade, shade, 0.5f, 0.4f + 0.6f * shade}});
        // Two columns at x 5 and 165, four rows at y 5 to 65: i = 9 gives x 5 + 1 x 160 = 165 and
        // y 5 + 1 x 20 = 25. The longest text is 12 characters or 120 pixels, so the columns do
        // not meet.
        if (i % 3 == 0)
            labels.push_back({&twoPages,
                              static_cast<float>(5 + (i / 3) % 2 * 160),
                              static_cast<float>(5 + (i / 6) * 20),
                              "Two Pages " + std::to_string(i),
                              {shade, 1.0f, 1.0f - shade, 0.8f}});
    }
    return labels;
}

TEST_F(TextBox, ABatchOfManyStringsAndTwoFontsDrawsAsOneByOneInADrawPerPage)
{
    const std::vector<Label> labels = manyLabels(courier, twoPages);
    TextBatch batch;
    for (const Label& label : labels)
        ASSERT_TRUE(
            batch.add(*label.font, label.x, label.y, label.text.c_str(), TextStyle(), label.rgba));
    batch.draw(); // the first frame makes the objects
    // Wipes the first frame; translucent labels drawn over themselves would come out stronger than
    // the single pass they are compared with.
    target->clear();
    {
        // The inner scope puts the real entry points back before the reference drawing. The
        // strings are still in the batch after the first draw, so the same content is drawn again.
        CountingCalls counting;
        batch.draw();
        // Three draws for labels whose fonts alternate means that the batch groups by page and not
        // by order of adding. The picture still matches because the regrouped fonts do not
        // overlap.
        EXPECT_EQ(counts.draws, 3); // courier's page and both of the other font's
        EXPECT_EQ(counts.vertexUploads, 1);
    }
    const Picture batched = drawn();

    target->clear();
    for (const Label& label : labels)
    {
        label.font->setColor(label.rgba);
        label.font->drawTextUtf8(label.x, label.y, label.text.c_str());
    }
    EXPECT_TRUE(samePixels(batched, drawn()));
}

TEST_F(TextBox, ABatchDrawsLaidOutTextAsDrawTextBoxDoes)
{
    const float rgba[4] = {0.2f, 0.9f, 0.6f, 0.7f};
    TextBatch batch;
    for (const BoxCase& c : boxCases)
    {
        SCOPED_TRACE(c.name);
        courier.setScale(c.scale, c.scale);
        courier.setColor(rgba);
        batch.clear();
        TextBounds bounds;
        // The null colour stands for the font's own, set just above, which is also what
        // drawTextBox uses for the picture to match. The last argument receives the bounds.
        ASSERT_TRUE(batch.add(courier, c.x, c.y, c.text, c.style, nullptr, &bounds));
        target->clear();
        batch.draw();
        const Picture batched = drawn();

        target->clear();
        courier.drawTextBox(c.x, c.y, c.text, c.style);
        EXPECT_TRUE(samePixels(batched, drawn()));
        EXPECT_EQ(bounds.lineCount, viewer::layoutTextUtf8(courier, c.text, c.style).lineCount);
    }
}

TEST_F(TextBox, DrawingLeavesTheStateItSays)
{
    TextBatch batch;
    const float white[4] = {1, 1, 1, 1};
    batch.add(courier, 10, 100, "State", TextStyle(), white);
    // Blending off and texture unit 3 active are the opposite of what is expected afterwards, so
    // the checks can't pass on state that was there already.
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE3);
    batch.draw();

    GLint value = -1;
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    // This query reports on the active unit, which the check above has shown to be unit 0.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    // Read last, so an error from the drawing or from one of the queries is caught here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextBox, AnEmptyOrClearedBatchMakesNoCall)
{
    TextBatch batch;
    const float white[4] = {1, 1, 1, 1};
    CountingCalls counting;
    batch.draw();
    // Empty and null text add no quads, so the draw after them has nothing to send.
    batch.add(courier, 10, 100, "", TextStyle(), white);
    batch.add(courier, 10, 100, nullptr, TextStyle(), white);
    batch.draw();
    batch.add(courier, 10, 100, "cleared", TextStyle(), white);
    // One quad for each of the seven letters. This shows that the batch held something before it
    // was cleared, without which the last draw would prove nothing.
    EXPECT_EQ(batch.quadCount(), 7u);
    batch.clear();
    batch.draw();
    EXPECT_EQ(counts.draws, 0);
    EXPECT_EQ(counts.vertexUploads, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextBox, ASecondFrameOfTheSameSizeAllocatesNothing)
{
    const std::vector<Label> labels = manyLabels(courier, twoPages);
    TextBatch batch;
    // Narrow enough to wrap the labels: "Label 10" needs 80 pixels, so it breaks after "Label",
    // which takes 50. The layout's own memory is thus tested along with the batch's.
    TextStyle wrapping = style(60, TextAlign::Center);
    // Clearing at the end of the frame drops the strings, yet the next frame has to fill the batch
    // without allocating, so the memory must outlive the clear. The box is drawn as well, to hold
    // drawTextBox to the same rule.
    auto frame = [&]()
    {
        for (const Label& label : labels)
            batch.add(*label.font, label.x, label.y, label.text.c_str(), wrapping, label.rgba);
        batch.draw();
        batch.clear();
        courier.drawTextBox(10, 100, "Boxed text,\nwrapped and centred", wrapping);
    };
    // The first frame may allocate while the arrays grow. The second adds the same texts, so it
    // needs no more room than the first left behind.
    frame();
    const long before = allocationCount();
    frame();
    EXPECT_EQ(allocationCount() - before, 0);
}

} // namespace
