// A colour test picture whose samples are a fixed pattern of channel and
// position, put into a workspace as if it had been opened.
#pragma once

#include "workspace/Workspace.h"

inline int Pattern(int c, int x, int y) { return (37 * c + 11 * x + 7 * y + x * y) % 256; }

inline void PutPicture(Workspace& ws, int w, int h)
{
    Array2D<int> rgb[3];
    for (int c = 0; c < 3; ++c) {
        rgb[c].Resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rgb[c][y][x] = Pattern(c, x, y);
    }
    ws.TakePicture(rgb[0], rgb[1], rgb[2], "picture");
}
