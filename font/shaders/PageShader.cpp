// The page program: its fragment shader and uniforms (PageShader.h).
#include "PageShader.h"

#include <algorithm>

#include <glad/gl.h>

#include "FontProgramLink.h"

namespace viewer
{

// ---------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------
namespace
{

// The derivatives are taken before any branch; the sample count follows from them alone, so it
// is the same across each 2 x 2 block of fragments and texture()'s own derivatives stay defined.
const char* const pageFragmentSource = R"(
#version 330
uniform sampler2D map0;
uniform int glyphChannel;     // 0 to 3 of the sampled texel, 4 its luminance, -1 glyphConstant
uniform float glyphConstant;
uniform bool glyphAndOutline; // the glyph's channel holds both: below one half the outline
uniform int outlineChannel;   // -1 for none
uniform bool ownColour;       // the glyph in the page's colours times the text colour
uniform vec4 outlineColor;
uniform int maxSamples;       // samples a minified pixel takes along each axis at most
in vec2 texCoord0;
flat in vec4 color0;
out vec4 fragColor;

float channel(vec4 t, int c)
{
    return c == 4 ? dot(t.rgb, vec3(77.0, 150.0, 29.0) / 256.0) : t[c];
}

float glyphOf(vec4 t)
{
    return glyphChannel < 0 ? glyphConstant : channel(t, glyphChannel);
}

// The glyph over its outline at one texel, premultiplied.
vec4 shade(vec4 t)
{
    float glyph = glyphOf(t);
    float outline = outlineChannel < 0 ? 0.0 : channel(t, outlineChannel);
    if (glyphAndOutline)
    {
        outline = min(2.0 * glyph, 1.0);
        glyph = max(2.0 * glyph - 1.0, 0.0);
    }
    vec3 tint = ownColour ? t.rgb * color0.rgb : color0.rgb;
    float glyphAlpha = glyph * color0.a;
    float outlineAlpha = outline * outlineColor.a * (1.0 - glyphAlpha);
    return vec4(tint * glyphAlpha + outlineColor.rgb * outlineAlpha, glyphAlpha + outlineAlpha);
}

void main()
{
    vec2 size = vec2(textureSize(map0, 0));
    vec2 dx = dFdx(texCoord0);
    vec2 dy = dFdy(texCoord0);
    vec2 texelsPerPixel = vec2(length(dx * size), length(dy * size));
    ivec2 n = ivec2(clamp(ceil(texelsPerPixel - 0.01), vec2(1.0), vec2(float(maxSamples))));
    if (n.x == 1 && n.y == 1)
    {
        vec4 t = texture(map0, texCoord0);
        if (outlineChannel < 0 && !glyphAndOutline)
        {
            // No outline: straight colour and alpha, as the plain program gives them.
            fragColor = vec4(ownColour ? t.rgb * color0.rgb : color0.rgb, glyphOf(t) * color0.a);
            return;
        }
        vec4 one = shade(t);
        fragColor = vec4(one.a > 0.0 ? one.rgb / one.a : color0.rgb, one.a);
        return;
    }
    vec2 stepX = dx / float(n.x);
    vec2 stepY = dy / float(n.y);
    vec4 sum = vec4(0.0);
    for (int j = 0; j < n.y; ++j)
    {
        for (int i = 0; i < n.x; ++i)
        {
            vec2 at = texCoord0 + (float(i) + 0.5 - 0.5 * float(n.x)) * stepX +
                      (float(j) + 0.5 - 0.5 * float(n.y)) * stepY;
            sum += shade(textureGrad(map0, at, stepX, stepY));
        }
    }
    sum /= float(n.x * n.y);
    fragColor = vec4(sum.a > 0.0 ? sum.rgb / sum.a : color0.rgb, sum.a);
}
)";

} // namespace

// ---------------------------------------------------------------------------
// OpenGL objects
// ---------------------------------------------------------------------------
bool buildPageProgram(const char* vertexSource, PageProgram& program)
{
    // Resetting first means a failed link leaves programId 0 and the locations at -1, with nothing
    // surviving from an earlier build. An id already held here is overwritten, not deleted.
    program = PageProgram();
    // The locations are written through these pointers during the call, before programId is
    // assigned. Each string must match the GLSL spelling exactly: an unknown name gives -1, and
    // OpenGL silently ignores a glUniform call on -1. The sampler map0 is absent from the list
    // because linkFontProgram sets it itself.
    program.programId =
        linkFontProgram(vertexSource, pageFragmentSource,
                        {{"matrixModelViewProjection", &program.uniformMatrixModelViewProjection},
                         {"materialDiffuse", &program.uniformMaterialDiffuse},
                         {"glyphChannel", &program.uniformGlyphChannel},
                         {"glyphConstant", &program.uniformGlyphConstant},
                         {"glyphAndOutline", &program.uniformGlyphAndOutline},
                         {"outlineChannel", &program.uniformOutlineChannel},
                         {"ownColour", &program.uniformOwnColour},
                         {"outlineColor", &program.uniformOutlineColor},
                         {"maxSamples", &program.uniformMaxSamples}});
    return program.programId != 0;
}

PageStyle pageStyleOf(const BitmapFontData& font, std::size_t decode)
{
    PageStyle style;
    // The index is not checked here, so decode must name an existing entry of pageDecodes.
    style.decode = font.pageDecodes[decode];
    // Four consecutive floats are read starting at x, so outlineColor must keep its four
    // components adjacent and in this order. The style holds its own copy, and a later change to
    // the font's colour does not reach it.
    std::copy(&font.outlineColor.x, &font.outlineColor.x + 4, style.outlineColor);
    // This is the upper limit of the shader's clamp, whose lower limit is 1, so it must be at
    // least 1. At 2.5 texels a pixel the shader wants ceil(2.49) = 3 samples along that axis; a
    // limit of 4 allows them, a limit of 2 cuts them to 2.
    style.maxSamples = font.minifiedSamples;
    return style;
}

void setPageUniforms(const PageProgram& program, const PageStyle& style)
{
    // The values stay in the program object until overwritten, so every field is sent each time,
    // even one the current decode leaves unused; otherwise a setting from the previous style would
    // remain.
    const ChannelDecode& decode = style.decode;
    glUniform1i(program.uniformGlyphChannel, decode.glyph);
    glUniform1f(program.uniformGlyphConstant, decode.glyphConstant);
    // When set, one channel is split at one half and replaces whatever outlineChannel gave: a
    // sample of 0.75 becomes glyph 0.5 over a full outline, and 0.25 becomes no glyph and outline
    // 0.5.
    glUniform1i(program.uniformGlyphAndOutline, decode.glyphAndOutline ? 1 : 0);
    glUniform1i(program.uniformOutlineChannel, decode.outline);
    glUniform1i(program.uniformOwnColour, decode.ownColour ? 1 : 0);
    // The outline only fills what the glyph leaves uncovered: with glyph alpha 0.6 and a full,
    // opaque outline it adds 1.0 * (1 - 0.6) = 0.4, for a total alpha of 1.
    glUniform4fv(program.uniformOutlineColor, 1, style.outlineColor);
    glUniform1i(program.uniformMaxSamples, style.maxSamples);
}

} // namespace viewer
