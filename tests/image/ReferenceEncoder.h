// The encoder's bytes as they were first written, for tests that hold its faster form to them.
#ifndef TESTS_IMAGE_REFERENCE_ENCODER_H
#define TESTS_IMAGE_REFERENCE_ENCODER_H

#include <viewer/image/Picture.h>

#include <string>
#include <vector>

// The file encodeBmp wrote for the picture, or false and its refusal.
bool referenceEncodeBmp(const Image::Picture& picture, const Image::BmpEncoding& encoding,
                        std::vector<unsigned char>& out, std::string& error);

#endif
