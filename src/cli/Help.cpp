/*
 * Builds the help text of the command-line tool as plain strings; printing them is left to the
 * caller. Two internal switches turn a command into its syntax line and its long explanation, and
 * the public functions join these with the block of options that commands share. The general help
 * walks a fixed list of commands and shows syntax only, a command's own help adds the explanation,
 * and the short usage line points to one of those two. There is no shared mutable state and no
 * required order of calls. The texts restate defaults, ranges and formulas that other code
 * applies, so the two must be changed together.
 */
#include "cli/Help.h"

namespace {
// The windows of forward and inverse, k = 0 ... n - 1 along a side of n.
#define WINDOW_LIST                                                                                \
    "  Windows (periodic: the first n samples of the symmetric window of n + 1):\n"                \
    "    rectangular      1\n"                                                                     \
    "    hamming          0.54 - 0.46 cos(2 pi k/n)\n"                                             \
    "    hann             0.5 - 0.5 cos(2 pi k/n)\n"                                               \
    "    blackman         0.42 - 0.5 cos(2 pi k/n) + 0.08 cos(4 pi k/n)\n"                         \
    "    blackman-harris  0.35875 - 0.48829 cos(2 pi k/n) + 0.14128 cos(4 pi k/n)\n"               \
    "                     - 0.01168 cos(6 pi k/n)\n"                                               \
    "    nuttall          0.3635819 - 0.4891775 cos(2 pi k/n) + 0.1365995 cos(4 pi k/n)\n"         \
    "                     - 0.0106411 cos(6 pi k/n)\n"                                             \
    "    flattop          0.21557895 - 0.41663158 cos(2 pi k/n)\n"                                 \
    "                     + 0.277263158 cos(4 pi k/n) - 0.083578947 cos(6 pi k/n)\n"               \
    "                     + 0.006947368 cos(8 pi k/n)\n"                                           \
    "    welch            1 - ((k - n/2) / (n/2))^2\n"                                             \
    "    tukey:ALPHA      cosine tapers over ALPHA n/2 samples at each end, ALPHA\n"               \
    "                     0 .. 1 (default 0.5; 0 is rectangular, 1 is hann)\n"                     \
    "    kaiser:BETA      I0(BETA sqrt(1 - (2k/n - 1)^2)) / I0(BETA), BETA 0 .. 100\n"             \
    "                     (default 8.6)\n"                                                         \
    "    gaussian:SIGMA   exp(-1/2 ((k - n/2) / (SIGMA n/2))^2), SIGMA above 0, up\n"              \
    "                     to 100 (default 0.4)\n"

// Gives the syntax without a "Usage: " prefix and without a final newline, because the callers add
// both in different ways. The result points to a string literal, which lives as long as the
// program and must not be freed or changed. Longer entries carry their own line breaks and leading
// spaces, so a caller's prefix moves the first line only.
const char* Synopsis(Command command)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point out a command added without a syntax text. Square brackets mark what may be left out,
    // a bar separates alternatives and three dots mean that the item may repeat.
    switch (command) {
    case Command::Forward:
        return "ondelle-cli forward INPUT... [-o OUT | -d DIR] [--rect X,Y,W,H]\n"
               "                    [--window NAME[:PARAM]] [--detrend none|mean|plane]\n"
               "                    [--png-level 0..9] [--pixel-size S[UNIT]]";
    // The brackets nest on purpose: --threshold and --min-radius stand inside those of
    // --notch-peaks, since they tune the peak search that this option starts. In the same way, X
    // and Y can only follow a FILE given to --original.
    case Command::Inverse:
        return "ondelle-cli inverse INPUT... [-o OUT | -d DIR] [--bands P0,P1,P2,P3,P4,P5,P6]\n"
               "                    [--directional DEG] [--channels 111]\n"
               "                    [--window NAME[:PARAM]] [--report]\n"
               "                    [--original FILE[,X,Y]] [--mask FILE.mask.json]\n"
               "                    [--notch-peaks [--threshold T] [--min-radius R]] [--float]\n"
               "                    [--png-level 0..9] [--pixel-size S[UNIT]]";
    // --to stands outside the brackets because the conversion has no default, whereas --from may
    // be omitted and then means rgb.
    case Command::Convert:
        return "ondelle-cli convert INPUT... --to rgb|ycrcb|grey [--from rgb|ycrcb]\n"
               "                    [-o OUT | -d DIR] [--png-level 0..9]";
    case Command::Render:
        return "ondelle-cli render INPUT... [-o OUT | -d DIR] [--colour-space "
               "rgb|ycrcb|hsv|xyz|lab]\n"
               "                   [--white-level W] [--gamma G] [--channels 111]\n"
               "                   [--abs | --no-abs] [--log] [--zoom PERCENT]\n"
               "                   [--png-level 0..9]";
    case Command::Info:
        return "ondelle-cli info INPUT... [--json] [--pixel-size S[UNIT]]";
    // One INPUT without dots, and -o outside the brackets: the values go to a named .csv file. In
    // RunCommand this command has no case of its own; the output's extension is what leads
    // WriteSlot to the pixel text.
    case Command::Pixels:
        return "ondelle-cli pixels INPUT -o OUT.csv [--rect X,Y,W,H] [--format decimal|hex|char]\n"
               "                   [--complex modulus|real|imaginary|phase]";
    case Command::Estimate:
        return "ondelle-cli estimate WIDTH HEIGHT";
    case Command::Readout:
        return "ondelle-cli readout INPUT X,Y [X,Y...] [--channels 111] [--json]\n"
               "                    [--pixel-size S[UNIT]]";
    // Options that share one pair of brackets are meant to be given together: --rmin with --rmax,
    // and --angle with --half-width.
    case Command::Profile:
        return "ondelle-cli profile INPUT [--angular] [--rmin R --rmax R]\n"
               "                    [--angle DEG --half-width DEG] [--fit R1,R2]\n"
               "                    [--json | --csv] [-o FILE] [--window rectangular|hamming]\n"
               "                    [--pixel-size S[UNIT]]";
    case Command::Peaks:
        return "ondelle-cli peaks SPECTRUM [--threshold T] [--min-radius R] [--json]";
    // --find-peaks is written as required although it is the one source of shapes listed, so the
    // syntax line agrees with the "(needed)" in the long text.
    case Command::Mask:
        return "ondelle-cli mask SPECTRUM --find-peaks -o OUT.mask.json [--threshold T]\n"
               "                 [--min-radius R]";
    case Command::Correlate:
        return "ondelle-cli correlate A B [--phase] [--json] [-o SURFACE.tif]";
    // A directory is required here instead of an -o file, because every MOVING frame produces an
    // output of its own.
    case Command::Align:
        return "ondelle-cli align REFERENCE MOVING... -d DIR [--json]";
    case Command::Convolve:
        return "ondelle-cli convolve PICTURE PSF -o OUT.tif";
    case Command::Deconvolve:
        return "ondelle-cli deconvolve PICTURE PSF [--k K] -o OUT.tif";
    // Command::None leaves the switch and gets the generic line below, which UsageLine relies on
    // when no command is known. A value outside the enumerators ends there too, so the function
    // never returns null.
    case Command::None:
        break;
    }
    return "ondelle-cli COMMAND INPUT... [OPTIONS]";
}

// Supplies the long part of a command's help, with the same lifetime as the syntax texts. Each
// non-empty text ends in exactly one newline; CommandHelp adds one more to get the blank line
// before the shared options, so a new text should end the same way.
const char* Description(Command command)
{
    switch (command) {
    case Command::Forward:
        // WINDOW_LIST is a macro and not a constant because adjacent string literals are joined at
        // compile time, which a variable could not take part in. It must therefore stay a pure
        // literal. As a check of the periodic form, hamming with n = 4 gives the weights 0.08,
        // 0.54, 1 and 0.54 for k = 0 to 3; the symmetric window's fifth sample, again 0.08, is
        // left out.
        return "Transforms the pictures into their centred spectra (complex images of one or\n"
               "three channels), as the Forward command does to the working image.\n"
               "  --rect X,Y,W,H   transform only this rectangle (default: the whole image)\n"
               "  --window NAME[:PARAM]  weight the rectangle first (default rectangular); the\n"
               "                   spectrum remembers the window for inverse\n" WINDOW_LIST
               "  --detrend KIND   take away each channel's mean or least-squares plane over\n"
               "                   the rectangle before the weighting (default none); the\n"
               "                   spectrum keeps it, and inverse adds it back where it\n"
               "                   divides the window out\n"
               "Inputs: GIF, PNG, JPEG, BMP or TIFF pictures, integer or float TIFF images.\n";
    // The bar formula holds below 20 only: 19 gives 2^(-3.8), about 0.072, but 20 gives 0 and not
    // 2^(-4) = 0.0625. If band 3 alone is cut, the gain is 1 at 1/32, 0 at 1/16 and 1 again at
    // 1/8, so it is 0.5 at 3/64. The 0.05 limit for dividing a window out admits hamming, whose
    // smallest weight is 0.54 - 0.46 = 0.08, but not hann, which starts at 0.
    case Command::Inverse:
        return "Transforms spectra written by forward back into integer images through the\n"
               "equalizer. With the defaults the picture comes back exactly.\n"
               "  --bands P0,...,P6   the seven band bars, each -20 .. 20 (default 0). Bands 0\n"
               "                      to 6 are points at 0, 1/64, 1/32, 1/16, 1/8, 1/4 and\n"
               "                      1/2 cycle per dot; band 0 is zero frequency, the mean\n"
               "                      brightness. A bar at P multiplies by 2^(-P/5): -20 x16,\n"
               "                      -5 x2, 5 x0.5, 19 x0.072, and 20 cuts. Between two\n"
               "                      points the gain runs linearly from one to the other\n"
               "                      (beyond 1/2 it is band 6's), so cutting one band alone\n"
               "                      is a triangular notch reaching its neighbours' points\n"
               "  --directional DEG   filter along this direction (-360 .. 360) instead of\n"
               "                      in every direction\n"
               "  --channels 111      which channels are filtered (the others pass)\n"
               "  --window NAME[:PARAM]  divide out the weighting forward applied (default: the\n"
               "                      window the spectrum remembers), when its smallest\n"
               "                      weight along each side is at least 0.05; otherwise the\n"
               "                      weighting stays in and --report says so (the windows\n"
               "                      are those of forward --help)\n"
               "  --report            print \"INPUT: Energy: spectrum E1, result E2\" per input:\n"
               "                      the spectrum after the equalizer and the result, equal\n"
               "                      up to the rounding of the result to integers\n"
               "  --original FILE[,X,Y]  the picture the spectrum came from, and the top left\n"
               "                      of the rectangle forward transformed (default 0,0);\n"
               "                      implies --report, which then adds the largest and RMS\n"
               "                      difference from it when no channel is filtered\n"
               "  --mask FILE.mask.json  the spots, rings, wedges and lattices of a mask file\n"
               "                      (as mask writes it) multiply the equalizer's gains on\n"
               "                      the filtered channels; read once for every input\n"
               "  --notch-peaks       find the spectrum's peaks as peaks does and stop each\n"
               "                      with a spot, added to the --mask shapes; --threshold\n"
               "                      and --min-radius set the search\n"
               "  --float             keep the fractions: the result is a float image (the\n"
               "                      window still divided out), not rounded to integers;\n"
               "                      a .tif output then holds float samples\n";
    // A real picture's spectrum has equal magnitudes at f and -f, which is why one line stands for
    // a mirrored pair. For example, a spike at fx = 0, fy = -0.125 has a period of 8 dots. With
    // magnitude 500 over a local background of 20 its prominence is 25, which passes the default
    // threshold of 20.
    case Command::Peaks:
        return "Finds the spikes a periodic pattern (scan lines, a halftone screen, hum)\n"
               "leaves in a spectrum and prints one line per mirrored pair, the most prominent\n"
               "first: fx and fy in cycles per dot (the one with fy < 0), the radius of a stop\n"
               "spot covering it, its magnitude, its prominence (magnitude over the local\n"
               "background), its period in dots and its direction in degrees. A three-channel\n"
               "spectrum is searched in the sum of its channels' magnitudes.\n"
               "  --threshold T    how many times its background a peak stands, at least 1\n"
               "                   (default 20)\n"
               "  --min-radius R   cycles per dot around zero frequency where nothing is a\n"
               "                   peak, 0 .. 0.75 (default 0.02)\n"
               "  --json           {\"file\",\"peaks\":[{\"fx\",\"fy\",\"radius\",\"magnitude\",\n"
               "                   \"prominence\",\"period\",\"direction\"}]}\n";
    // The search options must keep the meaning and defaults they have for peaks and for inverse
    // --notch-peaks, since the text promises the same spots from all three. RunCommand writes this
    // mask and returns before the step that writes an image.
    case Command::Mask:
        return "Writes the mask inverse --notch-peaks would use on the spectrum: a stop spot\n"
               "on each peak peaks finds. Edit it and apply it to a batch with\n"
               "inverse --mask FILE.mask.json.\n"
               "  --find-peaks     make the shapes from the found peaks (needed)\n"
               "  --threshold T, --min-radius R   the search, as for peaks\n";
    // --from only labels the samples and does not change them: Convert sets that colour space on
    // the image first and then converts from it. One-channel images and spectra are refused there,
    // even with grey as the target.
    case Command::Convert:
        return "Converts three-channel images between RGB and YCrCb, or to grey.\n"
               "  --to rgb|ycrcb|grey  the conversion\n"
               "  --from rgb|ycrcb     what the input holds (default rgb): a file does not\n"
               "                       record its colour space\n";
    // The default channels depend on the image: DisplayOf picks 100 for a one-channel spectrum and
    // 111 for everything else. For --log, the described scaling amounts to W log(1 + v) / log(1 +
    // W); with W = 255 a sample of 15 comes to 4/8, half of full brightness before gamma.
    case Command::Render:
        return "Writes the picture an image window shows, whatever the output: .png\n"
               "(default), .bmp, .jpg, or .tif/.tiff as an 8-bit RGB picture. The samples\n"
               "themselves are written by forward, inverse and convert (.tif, .hdr) and by\n"
               "pixels (.csv).\n"
               "  --colour-space NAME  what the three channels hold (default: as the image has "
               "it)\n"
               "  --white-level W      sample value shown as full brightness (default: as\n"
               "                       the image opened, 255, or 65535 for 16-bit pictures,\n"
               "                       a float image's largest sample, or 1 within 0 .. 1)\n"
               "  --gamma G            display gamma (default 2.2)\n"
               "  --channels 111       which channels are shown (a one-channel spectrum\n"
               "                       starts with 100: modulus, real, imaginary)\n"
               "  --abs, --no-abs      show negative samples by their size (default) or as 0\n"
               "  --log                show log(1 + value), scaled so that the white level\n"
               "                       is still white (lifts the faint parts of a spectrum)\n"
               "  --zoom PERCENT       10 .. 1600 (default 100), nearest neighbour\n"
               "  --png-level L        0 .. 9 (default 2): 1 and 2 write a PNG output fastest,\n"
               "                       3 .. 9 search harder for repeats (smaller drawings);\n"
               "                       0 stores it uncompressed\n";
    // The JSON layout is described here by hand, so a renamed or added field has to be changed in
    // this text as well. A spectrum's three sets of figures per channel match what
    // AddChannelStatistics collects: the magnitudes as the channel itself, then the real and
    // imaginary parts apart.
    case Command::Info:
        return "Prints the kind, the size, the file's bits per sample, the white level and\n"
               "each channel's minimum, maximum and mean; for a spectrum, of the magnitudes,\n"
               "the real part and the imaginary part of each channel, and the white level of\n"
               "its picture when that is not 255.\n"
               "  --json   "
               "{\"file\",\"kind\",\"width\",\"height\",\"bits\",\"whiteLevel\",\n"
               "            \"channels\":[{\"min\",\"max\",\"mean\"}]},\n"
               "           a spectrum's channel adds \"of\":\"magnitude\", \"real\" and\n"
               "           \"imaginary\", a spectrum \"pictureWhiteLevel\", rounded data "
               "\"note\";\n"
               "           a list for several inputs; a name that is not UTF-8 shows\n"
               "           U+FFFD for each stray byte in \"file\" and comes byte for\n"
               "           byte in \"fileBytes\" (hexadecimal)\n";
    // The two options apply to different kinds of samples, so for a given image one of them has no
    // bearing. A rectangle that reaches outside the image is an error in RegionOf, not a smaller
    // table.
    case Command::Pixels:
        return "Writes the pixel values of the image (or of a rectangle) as text, one row per\n"
               "line, as the pixel viewer saves them.\n"
               "  --format NAME    integer samples: decimal (default), hex or char\n"
               "  --complex NAME   complex samples: modulus (default), real, imaginary, phase\n";
    case Command::Estimate:
        return "Prints the estimated time of a forward transform of a WIDTH x HEIGHT image\n"
               "and the nearby widths and heights that transform at least as fast.\n";
    // The frequency follows from the distance to the centre: in a spectrum 8 columns wide, column
    // 4 is zero frequency and column 6 has fx = (6 - 4)/8 = 0.25, a period of 4 dots along that
    // axis. At the centre itself 1/r and the direction do not exist, hence the null in the JSON.
    // ReadPositions fails the whole input if one position lies outside.
    case Command::Readout:
        return "Prints what the image window's status bar shows with the pointer over pixel\n"
               "X,Y (0,0 is the top left), one line per position. For a spectrum: fx and fy\n"
               "in cycles per dot (zero frequency at column W/2, row H/2; fy grows downward),\n"
               "the radial frequency r, the period 1/r in dots, the direction in degrees (0\n"
               "right, 90 down: the equalizer's directional angle) and each shown channel's\n"
               "magnitude and phase (radians). For other images: each shown channel's value.\n"
               "  --channels 111   which channels of a three-channel image are shown\n"
               "  --json           a list of {\"x\",\"y\",\"channels\":[{\"label\",\"value\"}]};\n"
               "                   spectra add \"fx\",\"fy\",\"radial\",\"period\",\"direction\"\n"
               "                   (null at zero frequency) and give \"magnitude\" and\n"
               "                   \"phase\" instead of \"value\"\n";
    // For a 64 x 64 spectrum, r = 0.1 gives 6.4 and falls in bin 6, reported at 6/64 = 0.09375
    // cycle/dot; the corner at r = 0.707 gives 45.25, bin 45. Directions are taken mod 180 because
    // f and -f carry the same power in a real picture, so 190 degrees counts in bin 10. With
    // pixels of 0.5um, 0.1 cycle/dot is 0.2 cycle/um and a period of 10 dots is 5um.
    case Command::Profile:
        return "Prints how the power P = |F|^2 of a spectrum spreads over spatial frequency\n"
               "(radial, the default) or over direction (--angular), per channel. A picture\n"
               "is transformed first, as forward does (--window as there). Frequencies are\n"
               "those of readout; the power of all bins adds up to the picture's energy.\n"
               "Radial bin i holds the samples with round(r x max(W, H)) = i (halves up):\n"
               "its frequency i/max(W, H) cycle/dot, period, count, and the mean and sum\n"
               "of P, from zero frequency out to the corners (beyond Nyquist, above 1/2).\n"
               "  --pixel-size S[UNIT]  the size of a pixel, such as 0.5um, 2nm, 0.1mm or\n"
               "                   0.5x0.6um (nm, um, mm, m), in place of the file's own;\n"
               "                   the JSON then gives frequencies per unit and periods\n"
               "                   in units, the CSV its frequency and period in the unit\n"
               "                   (not for a radial profile of non-square pixels)\n"
               "  --angle DEG --half-width DEG  only directions within DEG of the angle (0\n"
               "                   right, 90 down; f and -f alike), half-width 0 .. 90\n"
               "  --fit R1,R2      the slope beta of P ~ r^-beta, a straight line through\n"
               "                   log P against log r of the bins from R1 to R2 cycle/dot,\n"
               "                   with its standard error\n"
               "  --angular        180 bins of one degree: bin j holds directions (mod 180)\n"
               "                   in [j, j+1), zero frequency in none\n"
               "  --rmin R --rmax R  the angular bins take rmin <= r <= rmax (default 0 and\n"
               "                   0.5)\n"
               "  --csv            frequency,period,count,power_mean,power_sum (three\n"
               "                   channels: power_mean_1 ... power_sum_3; angle for --angular);\n"
               "                   empty where a value does not exist. With --fit, -o FILE\n"
               "                   takes the table and the fit is printed\n"
               "  --json           {\"file\",\"unit\":\"dot\",\"pixelSize\":[1,1],\"bins\":[{\n"
               "                   "
               "\"frequency\",\"frequencyPerUnit\",\"period\",\"periodInUnits\",\n"
               "                   \"count\",\"powerMean\":[..],\"powerSum\":[..]}],\"fit\":\n"
               "                   {\"beta\":[..],\"stderr\":[..],\"from\",\"to\"}}; angular bins\n"
               "                   have \"angle\" instead of the frequency fields; null where\n"
               "                   a value does not exist (the fit without --fit)\n"
               "  -o FILE          write there instead of the standard output\n";
    // The sign is easy to turn round: a detail at (10, 10) in A and at (13, 8) in B gives dx = 3,
    // dy = -2. The correlation is circular, so in pictures 100 wide a true shift of 60 is reported
    // as -40.
    case Command::Correlate:
        return "Prints the shift from A to B, \"dx dy peak\": B(x, y) is about A(x - dx, y - dy),\n"
               "dx to the right and dy down, in pixels to a fraction of one, found by the\n"
               "normalised circular cross-correlation of the two less their means; peak is\n"
               "its height there (1 for an exact copy, near 0 for unrelated pictures).\n"
               "Colour pictures are compared on their brightness Y; pictures of different\n"
               "sizes on their common top-left region. A shift beyond half the picture is\n"
               "found wrapped.\n"
               "  --phase          phase correlation: the cross-power spectrum at unit\n"
               "                   magnitude, a sharp peak that ignores brightness and blur\n"
               "  --json           {\"dx\": .., \"dy\": .., \"peak\": ..}\n"
               "  -o SURFACE.tif   also write the correlation surface, a float image with\n"
               "                   zero shift at (W/2, H/2)\n"
               "Inputs: GIF, PNG, JPEG, BMP or TIFF pictures, integer or float TIFF images.\n";
    // The printed dx and dy are the shifts found from the reference to the frame, as for
    // correlate, and the written frame is moved by their opposite.
    case Command::Align:
        return "Moves every MOVING frame onto the REFERENCE: its shift is found by phase\n"
               "correlation (as correlate --phase) and undone by the Fourier shift theorem.\n"
               "Each frame is written to DIR/STEM.tif as a float image (white at 1), and\n"
               "the drift of the series is printed: \"file dx dy peak\" per frame.\n"
               "  --json           the table as [{\"file\": .., \"dx\": .., \"dy\": .., \"peak\": "
               "..}]\n";
    // Normalising the PSF to sum 1 keeps each channel's mean. The centre rule decides where the
    // result lands: a 4 x 4 PSF with its single non-zero sample at (2, 2) returns the picture in
    // place, while the same sample elsewhere would also shift it.
    case Command::Convolve:
        return "Blurs the picture with the point-spread function PSF, circularly, each\n"
               "channel alike. The PSF (its brightness, for a colour file) is normalised to\n"
               "sum 1 and centred: its sample (W/2, H/2) is the one that stays in place. It\n"
               "must be no larger than the picture. The result is a float TIFF image (white\n"
               "at 1).\n";
    // K limits the gain where the blur left little: at |H| = 0.1 the default 0.01 gives 0.1 /
    // (0.01 + 0.01) = 5 instead of the plain inverse's 10, while at |H| = 1 the factor is 1/1.01,
    // almost unchanged. Where H is 0, a positive K makes the result 0.
    case Command::Deconvolve:
        return "Undoes a blur by the point-spread function PSF (as convolve takes it) with\n"
               "a Wiener filter: the spectrum times conj(H) / (|H|^2 + K), each channel\n"
               "alike. The result is a float TIFF image (white at 1).\n"
               "  --k K            the noise-to-signal power ratio, at least 0 (default\n"
               "                   0.01): larger keeps noise down, smaller sharpens more\n";
    case Command::None:
        break;
    }
    return "";
}

// The part that does not depend on the command, kept once so that the general help and each
// command's help agree. WriteSlot enforces two of its rules: render writes the displayed picture
// whatever the extension, and complex samples are refused for .hdr.
const char* CommonOptions()
{
    return "Outputs:\n"
           "  -o FILE   the output of a single input\n"
           "  -d DIR    DIR/STEM.EXT for every input (DIR is made if missing)\n"
           "  The extension sets the format: .tif/.tiff full precision, .png/.bmp/.jpg the\n"
           "  displayed picture, .hdr Radiance HDR, .csv pixel text. render writes the\n"
           "  displayed picture only: .tif/.tiff as 8-bit RGB, no .hdr or .csv.\n"
           "Common options:\n"
           "  -j N      work on N inputs at once (default: one per core)\n"
           "  -q        no progress display\n"
           "Exit status: 0 every input worked, 1 some input failed, 2 usage error.\n";
}
}  // namespace

// Lists syntax without explanations, so that the whole command set stays readable in one go.
std::string GeneralHelp()
{
    std::string text = "Usage: ondelle-cli COMMAND INPUT... [OPTIONS]\n"
                       "       ondelle-cli COMMAND --help | --help | --version\n\n"
                       "Exact two-dimensional Fourier transforms of pictures from the command "
                       "line.\n\nCommands:\n";
    // The list is written out because an enum cannot be iterated, and its order is the order
    // shown. Command::None is left out, as it would print the generic line as if it were a
    // command. A new command needs an entry here besides its two switch cases; no compiler warning
    // tells of a missing one.
    for (Command c : {Command::Forward, Command::Inverse, Command::Convert, Command::Render,
                      Command::Info, Command::Pixels, Command::Estimate, Command::Readout,
                      Command::Profile, Command::Peaks, Command::Mask, Command::Correlate,
                      Command::Align, Command::Convolve, Command::Deconvolve})
        text += std::string("  ") + Synopsis(c) + "\n";
    return text + "\n" + CommonOptions();
}

// Accepts Command::None too, giving the generic syntax, an empty explanation and the shared
// options.
std::string CommandHelp(Command command)
{
    // The first operand has to be a std::string: two pointers to characters cannot be added, and
    // every later + then appends to that string.
    return std::string("Usage: ") + Synopsis(command) + "\n\n" + Description(command) + "\n" +
           CommonOptions();
}

// A two-line reminder in place of the full help. For Command::Forward its last line reads "More:
// ondelle-cli forward --help".
std::string UsageLine(Command command)
{
    // Without a command there is no name to put in front of --help, so the hint names the general
    // help. The branches have different types, and the literal is converted to std::string to
    // match the other.
    const std::string more = command == Command::None
                                 ? "ondelle-cli --help"
                                 : std::string("ondelle-cli ") + CommandName(command) + " --help";
    return std::string("Usage: ") + Synopsis(command) + "\nMore: " + more + "\n";
}
