/*
 * Builds a framebuffer from two renderbuffers, one for colour and one for depth and stencil, and
 * copies its pixels back to memory. The constructor leaves the framebuffer bound, and clear() and
 * read() act on whatever is bound when they run, so a caller that binds another must bind this one
 * again first. readChannel() takes a full read() and keeps one byte of each pixel.
 */
#include "OffscreenTarget.h"

OffscreenTarget::OffscreenTarget(int width, int height) : width(width), height(height)
{
    glGenFramebuffers(1, &framebufferId);
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferId);
    glGenRenderbuffers(1, &colorId);
    glBindRenderbuffer(GL_RENDERBUFFER, colorId);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorId);
    glGenRenderbuffers(1, &depthStencilId);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencilId);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthStencilId);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    isComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    clear();
}

OffscreenTarget::~OffscreenTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &depthStencilId);
    glDeleteRenderbuffers(1, &colorId);
    glDeleteFramebuffers(1, &framebufferId);
}

void OffscreenTarget::clear()
{
    // glClearBuffer rather than glClear: the caller's clear values stay as they were.
    const GLfloat transparentBlack[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, transparentBlack);
    glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
}

Picture OffscreenTarget::read() const
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    glFinish();
    // A larger alignment left by the caller could pad the rows beyond what the vector holds: at 8,
    // a row of odd width gains 4 bytes. The setting stays at 1 afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    return picture;
}

std::vector<unsigned char> OffscreenTarget::readChannel(int channel) const
{
    const Picture picture = read();
    std::vector<unsigned char> out(picture.pixels.size());
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const Rgba& p = picture.pixels[i];
        // The channel is used as an index unchecked, so it must be 0 to 3.
        const unsigned char channels[4] = {p.r, p.g, p.b, p.a};
        out[i] = channels[channel];
    }
    return out;
}
