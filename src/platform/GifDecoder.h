// GIF files decoded by the system's GIF library straight into channels. Only
// the first frame is shown, on its logical screen; a frame whose data ends
// before the frame is full is damage, never padded.
#pragma once

#include "model/DecodedPicture.h"

#include <string>

// Decodes the first frame of the GIF file into red, green and blue channels
// of 0 .. 255 the size of the logical screen; the screen around the frame
// shows the background colour, transparent pixels show white. Throws
// PictureLoadError, leaving the picture as it was: Damaged when the file is
// not a GIF, its frame cannot be held by the file's bytes or its data ends
// early, TooLarge before the screen is allocated.
void DecodeGifPicture(const std::string& fileName, DecodedPicture& picture);
