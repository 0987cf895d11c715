/*
 * Runs the command-line program in a child process and gives tests the means to check what it did.
 * RunCli starts the program in a given folder, catches its two output streams in files there,
 * waits for it to end, and then reads and deletes those files, so that a later FolderListing shows
 * only what the program and the test made. The BMP writer and reader build and take apart the file
 * byte by byte through Put and Get, which share one little-endian layout. ParseJson hands its text
 * to a recursive reader that moves a single position forward and throws at the first thing it
 * cannot read.
 */
#include "cli/CliSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A file that cannot be opened gives an empty string, so a child that fails before creating its
// capture files shows up as empty output.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// Splits at runs of whitespace and knows no quoting, so an argument with a space in it must be
// passed to RunCli directly.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The folder must be an absolute path: the child changes into it first and then opens the capture
// paths, which are built from the same string. Files are used instead of pipes, so a long output
// cannot fill a pipe and block the child while the parent waits.
CliRun RunCli(const std::vector<std::string>& args, const std::string& folder)
{
    const std::string outPath = folder + "/.stdout";
    const std::string errPath = folder + "/.stderr";
    const pid_t child = fork();
    if (child == 0) {
        // The child leaves with _exit, not exit, so that it does not flush stdio buffers or run
        // exit handlers copied from the test process. The test then sees status 127.
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The first entry is the program's own path and the last must be a null pointer, which
        // execv uses to find the end. The casts only satisfy its signature; it does not change the
        // strings.
        std::vector<char*> argv{const_cast<char*>(ONDELLE_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ONDELLE_CLI, argv.data());
        // Reached only when execv failed, since on success it does not return.
        _exit(127);
    }
    CliRun run;
    int status = 0;
    // The wait must come before the files are read, or the output could be incomplete. After a
    // failed fork or a death by signal, the status stays -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

namespace {
// Appends the low bytes of v, lowest first: 2835 is 0x0B13, so four bytes of it are 13 0B 00 00.
void Put(std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xff);
}
// The reverse of Put, starting at the highest byte. The cast to an unsigned byte stops values
// above 127 from being sign-extended into the bits above. The caller must know that the bytes
// exist.
std::uint32_t Get(const std::string& s, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}
}  // namespace

// The size is taken from the first channel, so the other two must be at least as large.
void WriteBmp24(const std::string& path, const Array2D<int> rgb[3])
{
    const int w = rgb[0].width;
    const int h = rgb[0].height;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels need 15 bytes and take 16, while 8
    // pixels need 24 and get no padding.
    const int stride = (3 * w + 3) / 4 * 4;
    std::string file = "BM";
    Put(file, std::uint32_t(54 + stride * h), 4);
    Put(file, 0, 4);
    Put(file, 54, 4);
    Put(file, 40, 4);
    Put(file, std::uint32_t(w), 4);
    Put(file, std::uint32_t(h), 4);
    Put(file, 1, 2);
    Put(file, 24, 2);
    Put(file, 0, 4);
    Put(file, std::uint32_t(stride * h), 4);
    Put(file, 2835, 4);
    Put(file, 2835, 4);
    Put(file, 0, 4);
    Put(file, 0, 4);
    // A positive height in the header means that the bottom row comes first, and each pixel is
    // stored as blue, green, red.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x)
            for (int c = 2; c >= 0; --c) file += char(rgb[c][y][x]);
        file.append(std::size_t(stride - 3 * w), '\0');
    }
    std::ofstream(path, std::ios::binary) << file;
}

bool ReadBmp(const std::string& path, Array2D<int> rgb[3])
{
    const std::string file = ReadWhole(path);
    // With 54 bytes present, the header reads below stay inside the string.
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0) return false;
    const std::size_t offset = Get(file, 10, 4);
    const int w = int(Get(file, 18, 4));
    const int rawHeight = int(Get(file, 22, 4));
    const int bits = int(Get(file, 28, 2));
    if ((bits != 24 && bits != 32) || Get(file, 30, 4) != 0 || w <= 0 || rawHeight == 0)
        return false;
    const int h = std::abs(rawHeight);
    const int bytes = bits / 8;
    const std::size_t stride = std::size_t(bytes * w + 3) / 4 * 4;
    // Checked before the channels are resized, so a false result leaves the caller's arrays
    // untouched.
    if (file.size() < offset + stride * std::size_t(h)) return false;
    for (int c = 0; c < 3; ++c) rgb[c].Resize(w, h);
    for (int row = 0; row < h; ++row) {
        // A negative height marks a picture stored top row first. With height 6, file row 0
        // becomes y = 5; with -6 it stays y = 0.
        const int y = rawHeight > 0 ? h - 1 - row : row;
        const std::size_t at = offset + stride * std::size_t(row);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[c][y][x] = std::uint8_t(file[at + std::size_t(bytes * x + 2 - c)]);
    }
    return true;
}

// Looks one level deep and includes folders and dot files. Directory order is unspecified, hence
// the sort. A folder that does not exist makes the iterator throw.
std::vector<std::string> FolderListing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
// Recursive descent over one string: i_ is the next unread character, and the helpers skip
// whitespace before they look at it.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    JsonValue Document()
    {
        JsonValue v = Value();
        Skip();
        // Without this check "1 2" would pass as 1; here it fails at position 2.
        if (i_ != s_.size()) Fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void Fail(const char* why)
    {
        throw std::runtime_error(std::string("bad JSON: ") + why + " at " + std::to_string(i_));
    }
    void Skip()
    {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    void Expect(char ch)
    {
        Skip();
        if (i_ >= s_.size() || s_[i_] != ch) Fail("unexpected character");
        ++i_;
    }
    bool Next(char ch)
    {
        Skip();
        if (i_ < s_.size() && s_[i_] == ch) {
            ++i_;
            return true;
        }
        return false;
    }
    std::string String()
    {
        Expect('"');
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            // The backslash is dropped and the next character is taken as it is, so an escaped
            // quote does not end the string.
            if (s_[i_] == '\\') ++i_;
            if (i_ < s_.size()) out += s_[i_++];
        }
        Expect('"');
        return out;
    }
    JsonValue Value()
    {
        JsonValue v;
        Skip();
        if (i_ >= s_.size()) Fail("no value");
        if (s_[i_] == '{') {
            v.type = JsonValue::Type::Object;
            ++i_;
            // The empty object needs its own test because the loop below starts by demanding a
            // key.
            if (Next('}')) return v;
            do {
                const std::string key = String();
                Expect(':');
                // A repeated key replaces the earlier value.
                v.fields[key] = Value();
            } while (Next(','));
            Expect('}');
        } else if (s_[i_] == '[') {
            v.type = JsonValue::Type::Array;
            ++i_;
            if (Next(']')) return v;
            do v.items.push_back(Value());
            while (Next(','));
            Expect(']');
        } else if (s_[i_] == '"') {
            v.type = JsonValue::Type::String;
            v.text = String();
        } else if (s_.compare(i_, 4, "null") == 0) {
            i_ += 4;
        } else {
            char* end = nullptr;
            v.type = JsonValue::Type::Number;
            v.number = std::strtod(s_.c_str() + i_, &end);
            // strtod leaves end at the start when it finds no number. Unknown words end here, and
            // so does the bracket after a trailing comma, as in [1,].
            if (end == s_.c_str() + i_) Fail("not a number");
            i_ = std::size_t(end - s_.c_str());
        }
        return v;
    }

    // Only a reference, so the text must outlive the reader; ParseJson uses the reader within a
    // single call.
    const std::string& s_;
    std::size_t i_ = 0;
};
}  // namespace

JsonValue ParseJson(const std::string& text) { return JsonReader(text).Document(); }
