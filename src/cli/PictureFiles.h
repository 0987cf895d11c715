// The pictures ondelle-cli reads and writes through the platform layer:
// decoding GIF, PNG, JPEG, BMP and TIFF pictures into channels, and making
// the picture an image window shows with given display settings.
#pragma once

#include "color/DisplayRenderer.h"
#include "fileio/PngWriter.h"
#include "model/Image.h"
#include "workspace/Workspace.h"

#include <QImage>
#include <string>

// The libraries' own diagnostics (libtiff's and Qt's warnings) go nowhere:
// every failure reaches the user once, as an error naming the file.
void SilenceLibraryMessages();

// The platform's picture loader as the workspace's decoder.
PictureDecoder PlatformPictureDecoder();

// What an image window's controls say about how to draw the image, besides
// the white level, gamma and colour space the image itself carries.
struct DisplaySettings {
    DisplayChoice choice;
    double zoomPercent = 100.0;
};

// The picture of `image` exactly as an image window draws it: the same
// renderer and bitmap conversion, then nearest-neighbour scaling by the zoom
// (display pixel x shows picture column int(x / zoom)).
QImage DisplayPicture(const Image& image, const DisplaySettings& settings);

// Throws std::runtime_error naming the file when the picture of `image` at
// these settings could never be written in the format fileName names (a
// BMP file over the format's 4 GiB), before anything is rendered.
void RefuseUnwritablePicture(const Image& image, const DisplaySettings& settings,
                             const std::string& fileName);

// Writes the picture as PNG, BMP, JPEG or 8-bit RGB TIFF by the extension of `fileName`,
// replacing the file atomically; throws std::runtime_error naming the file
// and the reason when it cannot. pngLevel (0 … 9) trades a PNG file's
// writing time against its size.
void WritePicture(const QImage& picture, const std::string& fileName,
                  int pngLevel = kPngDefaultLevel);
