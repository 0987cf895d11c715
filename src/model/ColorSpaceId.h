// The colour spaces an image's channels can be read in.
#pragma once

// The numbers are those image records and the colour space list store: 0 to 4
// are also the item indexes of the image window's colour space list.
enum class ColorSpaceId : int {
    RGB = 0,
    YCrCb = 1,
    HSV = 2,
    XYZ = 3,
    Lab = 4,
    OneChannel = 100,  // grey, without colour interpretation
};

// The colour spaces of three-channel images, in the order of their numbers.
constexpr ColorSpaceId kThreeChannelSpaces[] = {ColorSpaceId::RGB, ColorSpaceId::YCrCb,
                                                ColorSpaceId::HSV, ColorSpaceId::XYZ,
                                                ColorSpaceId::Lab};

// True for RGB to Lab; false for OneChannel and for numbers no colour space
// has (a record may hold any).
constexpr bool IsThreeChannelSpace(ColorSpaceId id)
{
    return id >= ColorSpaceId::RGB && id <= ColorSpaceId::Lab;
}
