// The other picture of a two-picture command (a reference to correlate or
// align with, a point-spread function to convolve or deconvolve with): a file
// the workspace reads itself, or a picture already decoded (the clipboard's).
#pragma once

#include "model/DecodedPicture.h"

#include <string>

struct SecondPicture {
    // The file, read as Open reads it (TIFF files of any sample kind but
    // complex, every other file through the workspace's picture decoder).
    static SecondPicture File(const std::string& fileName)
    {
        SecondPicture p;
        p.fileName = fileName;
        p.name = fileName;
        return p;
    }
    // A decoded picture, not owned; `name` is what descriptions and messages
    // call it.
    static SecondPicture Decoded(const DecodedPicture& picture, const std::string& name)
    {
        SecondPicture p;
        p.picture = &picture;
        p.name = name;
        return p;
    }

    std::string fileName;
    const DecodedPicture* picture = nullptr;
    std::string name;
};
