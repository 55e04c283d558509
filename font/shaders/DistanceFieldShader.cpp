// The distance-field program: its shaders and uniforms (DistanceFieldShader.h).
#include "DistanceFieldShader.h"

#include <algorithm>

#include <glad/gl.h>

#include "FontProgramLink.h"
#include "pages/PageTextures.h"

namespace viewer
{

// ---------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------
const char* const fieldVertexSource = R"(
#version 330
uniform mat4 matrixModelViewProjection;
uniform vec4 materialDiffuse;
layout(location=0) in vec3 vertexPosition;
layout(location=1) in vec2 vertexTexCoord;
out vec2 texCoord0;
flat out vec4 color0;
void main()
{
    texCoord0 = vertexTexCoord;
    color0 = materialDiffuse;
    gl_Position = matrixModelViewProjection * vec4(vertexPosition, 1.0);
}
)";

namespace
{

// The edge rule is the header's. The derivatives are taken before any branch: they are defined
// only where every fragment of a quad runs them. The texel coordinates are affine across a
// glyph's quad, so their derivatives are exact, not estimates from neighbouring samples.
// The four nearest texels are interpolated here, in float: a driver's linear filter may round
// its result to the texture's 8 bits (llvmpipe does), and one step of 8 bits is a quarter of a
// pixel at 8x with a range of 8, which would widen and shift the edge.
const char* const fieldFragmentSource = R"(
#version 330
uniform sampler2D map0;
uniform int fieldKind;        // 0 one channel, 1 median of rgb, 2 median and alpha
uniform float distanceRange;  // atlas texels the field spans
uniform float outlineWidth;   // atlas texels beyond the edge; 0 for none
uniform vec4 outlineColor;
uniform int maxSamples;       // samples a pixel takes along each axis when minified
uniform int fieldChannel;     // the channel one-channel fields read: 0 to 3, 4 luminance
in vec2 texCoord0;
flat in vec4 color0;
out vec4 fragColor;

float oneChannel(vec4 field)
{
    return fieldChannel == 4 ? dot(field.rgb, vec3(77.0, 150.0, 29.0) / 256.0) : field[fieldChannel];
}

float median(vec3 v)
{
    return max(min(v.r, v.g), min(max(v.r, v.g), v.b));
}

// Bilinear, clamped to the edge, as GL_LINEAR with GL_CLAMP_TO_EDGE samples.
vec4 sampleLinear(vec2 texel)
{
    ivec2 last = textureSize(map0, 0) - 1;
    vec2 corner = floor(texel - 0.5);
    vec2 w = texel - 0.5 - corner;
    ivec2 low = clamp(ivec2(corner), ivec2(0), last);
    ivec2 high = clamp(ivec2(corner) + 1, ivec2(0), last);
    vec4 bottom = mix(texelFetch(map0, low, 0), texelFetch(map0, ivec2(high.x, low.y), 0), w.x);
    vec4 top = mix(texelFetch(map0, ivec2(low.x, high.y), 0), texelFetch(map0, high, 0), w.x);
    return mix(bottom, top, w.y);
}

// The fill over its outline at one point of the field, premultiplied. pixelsPerTexel is a
// sample's: a pixel of n x n samples gives each a ramp as wide as its share of the pixel.
vec4 shade(vec4 field, float pixelsPerTexel)
{
    float fill = fieldKind == 0 ? oneChannel(field) : median(field.rgb);
    float fillCover = clamp((fill - 0.5) * distanceRange * pixelsPerTexel + 0.5, 0.0, 1.0);
    float fillAlpha = fillCover * color0.a;
    if (outlineWidth <= 0.0)
        return vec4(color0.rgb * fillAlpha, fillAlpha);
    float reach = 0.5 * distanceRange - 0.5 / pixelsPerTexel;
    float width = min(outlineWidth, max(reach, 0.0));
    float edge = fieldKind == 2 ? field.a : fill;
    float outlineCover =
        clamp(((edge - 0.5) * distanceRange + width) * pixelsPerTexel + 0.5, 0.0, 1.0);
    float outlineAlpha = outlineCover * outlineColor.a * (1.0 - fillAlpha);
    return vec4(color0.rgb * fillAlpha + outlineColor.rgb * outlineAlpha, fillAlpha + outlineAlpha);
}

void main()
{
    vec2 texel = texCoord0 * vec2(textureSize(map0, 0));
    vec2 dx = dFdx(texel);
    vec2 dy = dFdy(texel);
    float texelsPerPixelSquared = abs(dx.x * dy.y - dx.y * dy.x);
    float pixelsPerTexel = inversesqrt(max(texelsPerPixelSquared, 1e-12));

    // Minified, one sample a pixel misses strokes thinner than the pixel: n x n samples over the
    // pixel's footprint, each a sub-pixel with its own narrower ramp, average to the pixel's
    // area coverage.
    int n = int(clamp(ceil(1.0 / pixelsPerTexel - 0.01), 1.0, float(maxSamples)));
    if (n > 1)
    {
        vec4 sum = vec4(0.0);
        for (int j = 0; j < n; ++j)
        {
            for (int i = 0; i < n; ++i)
            {
                vec2 at = (vec2(i, j) + 0.5) / float(n) - 0.5;
                sum += shade(sampleLinear(texel + at.x * dx + at.y * dy),
                             pixelsPerTexel * float(n));
            }
        }
        sum /= float(n * n);
        fragColor = vec4(sum.a > 0.0 ? sum.rgb / sum.a : color0.rgb, sum.a);
        return;
    }

    vec4 field = sampleLinear(texel);
    float fill = fieldKind == 0 ? oneChannel(field) : median(field.rgb);
    float fillDistance = (fill - 0.5) * distanceRange * pixelsPerTexel;
    float fillCover = clamp(fillDistance + 0.5, 0.0, 1.0);
    float fillAlpha = fillCover * color0.a;
    if (outlineWidth <= 0.0)
    {
        fragColor = vec4(color0.rgb, fillAlpha);
        return;
    }

    // The outline's outer ramp must end inside the field's reach (half its range beyond the
    // edge), where the field no longer saturates.
    float reach = 0.5 * distanceRange - 0.5 / pixelsPerTexel;
    float width = min(outlineWidth, max(reach, 0.0));
    float edge = fieldKind == 2 ? field.a : fill;
    float edgeDistance = (edge - 0.5) * distanceRange;
    float outlineCover = clamp((edgeDistance + width) * pixelsPerTexel + 0.5, 0.0, 1.0);
    float outlineAlpha = outlineCover * outlineColor.a;
    // The fill over its outline, then taken back out of premultiplied form for the blend.
    float alpha = fillAlpha + outlineAlpha * (1.0 - fillAlpha);
    vec3 rgb = color0.rgb * fillAlpha + outlineColor.rgb * outlineAlpha * (1.0 - fillAlpha);
    fragColor = vec4(alpha > 0.0 ? rgb / alpha : color0.rgb, alpha);
}
)";

} // namespace

// ---------------------------------------------------------------------------
// Styles
// ---------------------------------------------------------------------------
bool fieldStyleOf(const BitmapFontData& font, std::size_t decode, FieldStyle& style)
{
    // The field's type, the page's layout and the font's pagesInColour together pick how the
    // shader reads a texel; range, sampling and outline are then copied from the font. A decode
    // other than NO_DECODE must come from decodeIndexOf for this same font, since it indexes the
    // font's page tables unchecked.
    const DistanceField field = font.getDistanceField();
    // On false the style is left as the caller passed it, so its contents mean nothing for this
    // font.
    if (field.type == DistanceFieldType::None)
        return false;
    // Starting from the defaults matters when a caller reuses one style for several fonts: the
    // outline and channel are assigned only in some cases below, and a value left from the last
    // font would be drawn, or make two equal styles differ under operator==.
    style = FieldStyle();
    const bool multiChannel =
        field.type == DistanceFieldType::Msdf || field.type == DistanceFieldType::Mtsdf;
    // A page of one channel has no colours to take a median of: it is read as one channel.
    const bool oneChannelPage =
        decode != NO_DECODE && !hasColourChannels(font.pageLayouts[decode / DECODES_PER_PAGE]);
    // Pages the file calls multi-channel hold no coverage channel: a one-channel type told to
    // them takes the median, which is the field itself where the channels agree.
    if (decode == NO_DECODE || oneChannelPage || (!multiChannel && !font.pagesInColour))
    {
        // The channel stays at its default 3, alpha. That suits loadFont's atlas and the Grey and
        // Alpha pages, whose swizzle puts their single red channel into alpha; the shader's
        // texelFetch sees the swizzled value. An mtsdf font on such a page also ends here, because
        // this test comes before the one for its type.
        style.kind = FieldKind::OneChannel;
        if (decode != NO_DECODE && !oneChannelPage)
        {
            const int glyph = font.pageDecodes[decode].glyph;
            // NO_CHANNEL means no single channel holds the glyph, so the shader weighs red, green
            // and blue instead. Its weights 77, 150 and 29 add up to 256, so a grey texel keeps
            // its value: 0.5 in all three gives 0.5, still exactly on the edge.
            style.channel = glyph != NO_CHANNEL ? glyph : LUMINANCE;
        }
    }
    else if (field.type == DistanceFieldType::Mtsdf)
        style.kind = FieldKind::MedianAndTrue;
    else
        style.kind = FieldKind::Median;
    // With a range of 4, a texel value of 0.75 lies (0.75 - 0.5) * 4 = 1 atlas texel inside the
    // edge. Drawn at twice the atlas size that is 2 screen pixels, which is full coverage. A range
    // that differs from the one the pages were made with makes edges too soft or too hard.
    style.range = field.range;
    // Must be at least 1, as the shader clamps its sample count between 1 and this. The cost grows
    // with the square: at a scale of 0.3 a pixel spans about 3.3 texels, so a limit of 4 gives n =
    // 4 and 16 samples a pixel, while a limit of 2 gives 4.
    style.maxSamples = font.minifiedSamples;
    // Without an outline the font's outline colour is not copied, so two styles that differ only
    // in an unused colour still compare equal.
    if (font.outlineWidth > 0)
    {
        // The width goes in unlimited; the shader caps it at what the field can hold at the scale
        // drawn. With a range of 4 at twice the atlas size the reach is 2 - 0.25 = 1.75 texels, so
        // a width of 3 is drawn as 1.75.
        style.outlineWidth = font.outlineWidth;
        // Takes four consecutive floats starting at x, so the colour's components must stay
        // adjacent, in the red, green, blue, alpha order the shader reads.
        std::copy(&font.outlineColor.x, &font.outlineColor.x + 4, style.outlineColor);
    }
    return true;
}

// ---------------------------------------------------------------------------
// OpenGL objects
// ---------------------------------------------------------------------------
bool buildFieldProgram(const char* vertexSource, FieldProgram& program)
{
    // Puts every location back to -1 before linking. A program id already held here is
    // overwritten, not deleted, so a caller that rebuilds must delete the old one first.
    program = FieldProgram();
    // Each name must match its declaration in the shader sources letter for letter. A uniform the
    // linked program does not use has location -1, which glUniform calls ignore silently, so a
    // misspelt name shows up as a wrong picture and not as an OpenGL error.
    program.programId =
        linkFontProgram(vertexSource, fieldFragmentSource,
                        {{"matrixModelViewProjection", &program.uniformMatrixModelViewProjection},
                         {"materialDiffuse", &program.uniformMaterialDiffuse},
                         {"fieldKind", &program.uniformKind},
                         {"distanceRange", &program.uniformRange},
                         {"outlineWidth", &program.uniformOutlineWidth},
                         {"outlineColor", &program.uniformOutlineColor},
                         {"maxSamples", &program.uniformMaxSamples},
                         {"fieldChannel", &program.uniformChannel}});
    return program.programId != 0;
}

// The glUniform calls act on the program in use; the argument supplies only the locations, so
// program.programId must be made current first. Uniform values stay with their program, so this is
// needed again only when the style changes. The matrix and the diffuse colour are left to the
// caller.
void setFieldUniforms(const FieldProgram& program, const FieldStyle& style)
{
    // The shader compares this number with 0 and 2 literally, so FieldKind's values and the GLSL
    // must change together.
    glUniform1i(program.uniformKind, static_cast<int>(style.kind));
    glUniform1f(program.uniformRange, style.range);
    glUniform1f(program.uniformOutlineWidth, style.outlineWidth);
    glUniform4fv(program.uniformOutlineColor, 1, style.outlineColor);
    glUniform1i(program.uniformMaxSamples, style.maxSamples);
    // Read only when the kind is OneChannel or where the shader's oneChannel is called; 0 to 3
    // index the texel directly and 4 selects luminance, so no other value may be passed.
    glUniform1i(program.uniformChannel, style.channel);
}

} // namespace viewer
