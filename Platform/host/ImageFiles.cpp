/*
 * Reads PNG, TIFF and OpenEXR files into pictures, writes pictures out, and serves the frames of a
 * numbered sequence. ReadPicture goes from the header to the size limits and only then to the
 * pixels, so an oversized file is refused before it is decoded; failures come back as null or
 * false with a text. FindConversion locates the frame number in a pattern for FrameFileName, which
 * makes names, and for NextSequenceFile, which searches a folder. FileFrames builds on both
 * halves: its source names a frame's file, reads it and caches the picture under a lock.
 */
#include "Platform/host/ImageFiles.h"

#include "Platform/host/ExrFiles.h"
#include "Platform/host/ImageHeaders.h"
#include "Platform/host/PictureSamples.h"
#include "Platform/host/PngFiles.h"
#include "Platform/host/TiffFiles.h"
#include "Platform/host/TiffOutput.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <dirent.h>
#include <sys/stat.h>

namespace avxhost {

namespace {

// OpenCV 4.6 opens OpenEXR files only when this is set when it first reads
// the setting.
void EnableOpenEXR()
{
    // A static's initializer runs once even when several threads arrive together. The last
    // argument, 0, leaves a value already in the environment as it is.
    static bool const once = [] {
        setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 0);
        return true;
    }();
    (void)once;
}

std::string Lower(std::string text)
{
    // tolower takes values of an unsigned char; a negative char from a non-ASCII name would be
    // outside its range.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Extension(std::string const& path)
{
    std::size_t const slash = path.find_last_of('/');
    std::size_t const dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/shots.v2/frame" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return Lower(path.substr(dot));
}

void Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

std::string Quoted(std::string const& path) { return "\"" + path + "\""; }

std::string NoMemory(long long width, long long height)
{
    return "not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) + " frame";
}

// Empty when the editor reads pictures of this size, else why not; `what`
// says whose size it is.
std::string SizeRefusal(std::string const& path, char const* what, long long width, long long height,
                        long long maxPixels)
{
    // The sides are tested first, so the product is formed only from sides within kMaxPictureSide.
    if (width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= maxPixels)
        return "";
    return Quoted(path) + what + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, larger than the editor reads (" + std::to_string(maxPixels) + " pixels, " +
           std::to_string(kMaxPictureSide) + " a side)";
}

}  // namespace

std::shared_ptr<Picture> ReadPicture(std::string const& path, std::string* error, long long maxPixels)
{
    struct stat st {};
    // stat follows links, so a link to a regular file passes; a folder or a pipe stops here,
    // before a reader opens it.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(error, "no image file \"" + path + "\"");
        return nullptr;
    }
    std::string why;
    ImageHeader header;
    if (!ReadImageHeader(path, &header, &why)) {
        Fail(error, why);
        return nullptr;
    }
    // The stored pixels are decoded whole: they too must be of a size the
    // editor reads.
    why = SizeRefusal(path, " is ", header.width, header.height, maxPixels);
    if (why.empty())
        why = SizeRefusal(path, " stores ", header.dataWidth, header.dataHeight, maxPixels);
    if (!why.empty()) {
        Fail(error, why);
        return nullptr;
    }
    // The decoded samples and the picture are the only full copies (a TIFF
    // is placed in the picture strip by strip); no exception of OpenCV's or
    // of the allocator leaves the reader, and the libraries' messages are
    // kept for the reason, never printed.
    try {
        if (header.kind == ImageKind::Tiff) {
            // The floor of 1 << 20 pixels keeps a small limit from starving the reader: maxPixels
            // = 1000 still gives 1048576 * 64 = 67108864.
            std::size_t const budget = static_cast<std::size_t>(std::max<long long>(maxPixels, 1 << 20)) * 64;
            auto picture = ReadTiffPicture(path, budget, &why);
            if (!picture)
                Fail(error, Quoted(path) + " has " + why);
            else if (picture->width != header.width || picture->height != header.height)
                Fail(error, Quoted(path) + " is broken: its pixels are not of the size its header states");
            else
                return picture;
            return nullptr;
        }
        Samples samples;
        bool const decoded = header.kind == ImageKind::Png
                                 ? ReadPngSamples(path, kMaxPictureSide, &samples, &why)
                                 : ReadExrSamples(path, header.dataWidth, header.dataHeight, &samples, &why);
        if (!decoded) {
            Fail(error, Quoted(path) + " has " + why);
            return nullptr;
        }
        if (!ConvertsSampleType(samples.image.type())) {
            Fail(error, Quoted(path) + " has samples of a type the editor does not read (OpenCV type " +
                            std::to_string(samples.image.type()) + ")");
            return nullptr;
        }
        // The samples cover the stored data window, which in an OpenEXR file may differ from the
        // picture's size, so they are held against dataWidth and dataHeight and not against width
        // and height.
        if (samples.Width() != header.dataWidth || samples.Height() != header.dataHeight) {
            Fail(error, Quoted(path) + " is broken: its pixels are not of the size its header states");
            return nullptr;
        }
        // A window beyond the display window lies outside the picture anyway.
        auto const offset = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -(1 << 30), 1 << 30)); };
        // The clamp makes the 64-bit offsets fit an int and leaves room to add a pixel position:
        // 3000000000 becomes 1073741824.
        auto picture = SamplesToPicture(samples, static_cast<int>(header.width), static_cast<int>(header.height),
                                        offset(header.dataX), offset(header.dataY));
        if (!picture)
            Fail(error, Quoted(path) + " has a pixel layout the editor does not read");
        return picture;
    } catch (cv::Exception const& e) {
        // OpenCV reports a failed allocation of its own as a cv::Exception with StsNoMem, hence
        // the two ways to the same message. e.err is the bare text, without the source position
        // that what() adds.
        Fail(error, e.code == cv::Error::StsNoMem ? Quoted(path) + ": " + NoMemory(header.width, header.height)
                                                  : "cannot read " + Quoted(path) + ": " + e.err);
    } catch (std::bad_alloc const&) {
        Fail(error, Quoted(path) + ": " + NoMemory(header.width, header.height));
    }
    return nullptr;
}

bool WritePicture(std::string const& path, Picture const& picture, std::string* error)
{
    // Has to come before the first imwrite, since OpenCV may read the setting only once.
    EnableOpenEXR();
    std::string const ext = Extension(path);
    bool const exr = ext == ".exr";
    if (!exr && ext != ".png" && ext != ".tif" && ext != ".tiff") {
        Fail(error, "\"" + path + "\": the editor writes PNG, TIFF or OpenEXR files (.png, .tif, .exr)");
        return false;
    }
    // Rows may be padded but not shorter than four bytes a pixel, and the buffer must hold them
    // all: 1920 x 1080 with rowBytes 7680 needs 8294400 bytes. The matrix below is laid over this
    // memory without a check of its own.
    if (picture.width <= 0 || picture.height <= 0 || picture.rowBytes < picture.width * 4 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.rowBytes) * static_cast<std::size_t>(picture.height)) {
        Fail(error, "\"" + path + "\": no picture to write");
        return false;
    }
    // No allocation failure may leave the writer: the floats of an OpenEXR
    // file are a copy four times the picture's size.
    try {
        if (!exr) {
            std::string why;
            if (ext == ".png" ? WritePng(path, picture, kMaxPictureSide, &why) : WriteTiff(path, picture, &why))
                return true;
            Fail(error, "cannot write " + Quoted(path) + ": " + why);
            return false;
        }
        // A header over the picture's own rows, padding skipped through the
        // step.
        cv::Mat const bytes(picture.height, picture.width, CV_8UC4, const_cast<unsigned char*>(picture.pixels.data()),
                            static_cast<std::size_t>(picture.rowBytes));
        // Shares the picture's memory at first. convertTo then allocates new memory because the
        // type differs, so the picture stays unchanged; 255 becomes 1.0 and 51 becomes 0.2.
        cv::Mat out = bytes;
        if (exr)
            bytes.convertTo(out, CV_32F, 1.0 / 255.0);
        if (!cv::imwrite(path, out)) {
            Fail(error, "cannot write \"" + path + "\"");
            return false;
        }
    } catch (cv::Exception const& e) {
        Fail(error, "cannot write \"" + path + "\": " +
                        (e.code == cv::Error::StsNoMem ? NoMemory(picture.width, picture.height) : e.what()));
        return false;
    } catch (std::bad_alloc const&) {
        Fail(error, "cannot write \"" + path + "\": " + NoMemory(picture.width, picture.height));
        return false;
    }
    return true;
}

namespace {

// Where the one integer conversion of a pattern lies: [begin, end).
bool FindConversion(std::string const& pattern, std::size_t* begin, std::size_t* end)
{
    // Takes %d, or %0Nd with one digit N from 1 to 9, exactly once; "%5d", "%012d" or a second
    // conversion makes the whole pattern fail. For "f%04d.png" begin is 1 and end is 5. The two
    // are meaningful only when the result is true, as a refusal may come after they are set.
    bool found = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            // Skips the second sign too, so that "%%d" is the plain text "%d" and not a
            // conversion.
            ++i;
            continue;
        }
        if (found)
            return false;
        std::size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '0') {
            ++j;
            if (j >= pattern.size() || !std::isdigit(static_cast<unsigned char>(pattern[j])) || pattern[j] == '0')
                return false;
            ++j;
        }
        if (j >= pattern.size() || pattern[j] != 'd')
            return false;
        *begin = i;
        *end = j + 1;
        found = true;
        i = j;
    }
    return found;
}

std::string Unescape(std::string const& text)
{
    // Gets only the text around a conversion that FindConversion accepted, where percent signs
    // come in pairs: "50%%_" becomes "50%_".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

}  // namespace

bool IsSequencePattern(std::string const& pattern)
{
    std::size_t begin = 0, end = 0;
    return FindConversion(pattern, &begin, &end);
}

std::string FrameFileName(std::string const& pattern, int frame)
{
    std::size_t begin = 0, end = 0;
    // A name without a conversion is returned untouched, doubled percent signs included, so the
    // path of a still is used exactly as given.
    if (!FindConversion(pattern, &begin, &end))
        return pattern;
    char number[32];
    // The width is the digit after "%0": "f%04d.png" with frame 7 gives "f0007.png", while "%d" is
    // two characters long and gets width 0. The pattern itself is not used as a format. With a
    // width of at most 9 and an int of at most 11 characters, the buffer is large enough.
    std::snprintf(number, sizeof number, "%0*d", end - begin > 2 ? pattern[begin + 2] - '0' : 0, frame);
    return Unescape(pattern.substr(0, begin)) + number + Unescape(pattern.substr(end));
}

// Finds the lowest-numbered file above `after` by reading the folder once, rather than trying
// number after number across a gap of unknown length. The result is a full path made from the
// pattern, or empty when nothing follows or the folder cannot be opened.
std::string NextSequenceFile(std::string const& pattern, int after)
{
    std::size_t begin = 0, end = 0;
    if (!FindConversion(pattern, &begin, &end))
        return "";
    std::size_t const slash = pattern.rfind('/');
    // A number in a folder's name would take a walk over folders: not looked for.
    if (slash != std::string::npos && slash > begin)
        return "";
    // For a pattern like "/f%d.png" the part before the slash is empty, so the root is named
    // outright.
    std::string const folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
    std::size_t const base = slash == std::string::npos ? 0 : slash + 1;
    std::string const namePattern = pattern.substr(base);
    std::string const prefix = Unescape(pattern.substr(base, begin - base));
    std::string const suffix = Unescape(pattern.substr(end));
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return "";
    std::string found;
    long long lowest = 0;
    while (dirent const* entry = readdir(dir)) {
        std::string const name = entry->d_name;
        // At least one character must lie between prefix and suffix. This also keeps the two from
        // overlapping in a short name, and the digit range below from running backwards.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        char const* digits = name.data() + prefix.size();
        char const* stop = name.data() + name.size() - suffix.size();
        int number = 0;
        auto const parsed = std::from_chars(digits, stop, number);
        // The number must fill the whole gap, so "f12b.png" fails for "f%d.png", and one too large
        // for an int fails through ec. readdir gives no useful order, so the lowest match so far
        // is kept until the folder ends.
        if (parsed.ec != std::errc() || parsed.ptr != stop || number <= after || (!found.empty() && number >= lowest))
            continue;
        // Only the name the pattern gives that number ("f7.png" is no frame
        // of "f%02d.png").
        if (FrameFileName(namePattern, number) != name)
            continue;
        found = FrameFileName(pattern, number);
        lowest = number;
    }
    closedir(dir);
    return found;
}

// A number of pictures, not of bytes: the memory it stands for grows with the frame size.
constexpr std::size_t kCachedFrames = 24;

// Owned jointly by FileFrames and the sources it hands out, so a source keeps working after its
// FileFrames is gone. The lock guards the size, the cache and the error; the pattern, first, count
// and still are set in the constructor and only read afterwards, without it.
struct FileFrames::Shared {
    std::string pattern;
    int first = 0;
    int count = 0;
    bool still = false;
    int width = 0;  // the size every frame must have, when not 0
    int height = 0;
    std::mutex lock;
    // Keyed by the clip's frame, from 0, not by file number. Eviction relies on the keys being in
    // order.
    std::map<int, std::shared_ptr<Picture>> cache;
    std::string error;
};

FileFrames::FileFrames(std::string pattern, int first, int count) : m_shared(std::make_shared<Shared>())
{
    // Must come before the pattern is moved from.
    m_shared->still = !IsSequencePattern(pattern);
    m_shared->pattern = std::move(pattern);
    m_shared->first = first;
    m_shared->count = count;
}

FrameSource FileFrames::Source()
{
    std::shared_ptr<Shared> shared = m_shared;
    return [shared](int frame, _avx2Field, _avx2FieldMode) -> std::shared_ptr<Picture> {
        // A still answers any frame number, negative ones too, with its one picture, cached under
        // key 0.
        if (!shared->still && (frame < 0 || frame >= shared->count))
            return nullptr;
        int const key = shared->still ? 0 : frame;
        // Held during the file read as well: a second thread that wants the same frame waits and
        // then finds it in the cache, but one that wants another frame waits too.
        std::lock_guard<std::mutex> guard(shared->lock);
        auto found = shared->cache.find(key);
        if (found != shared->cache.end())
            return found->second;
        std::string const name = FrameFileName(shared->pattern, shared->first + key);
        std::string error;
        // Called from the plug-in: nothing may be thrown back into it.
        try {
            std::shared_ptr<Picture> picture = ReadPicture(name, &error);
            if (picture && shared->width &&
                (picture->width != shared->width || picture->height != shared->height)) {
                error = "\"" + name + "\" is " + std::to_string(picture->width) + " x " +
                        std::to_string(picture->height) + ", not the clip's " + std::to_string(shared->width) + " x " +
                        std::to_string(shared->height);
                picture = nullptr;
            }
            if (!picture) {
                // Only the first failure is kept. The failed frame is not cached, so the next
                // request for it reads the file again.
                if (shared->error.empty())
                    shared->error = error;
                return nullptr;
            }
            // Pictures are shared with the plug-in's image objects and never
            // changed after reading. A long clip keeps only the frames near the
            // latest request: neighbours are asked for around the rendered frame.
            if (shared->cache.size() >= kCachedFrames) {
                // With ordered keys the frame farthest from the request is the first or the last.
                // With 10 to 33 cached, a request for 34 drops 10 (24 away against 1) and a
                // request for 5 drops 33; on a tie the lower one goes.
                auto far = shared->cache.begin();
                if (std::abs(std::prev(shared->cache.end())->first - key) > std::abs(far->first - key))
                    far = std::prev(shared->cache.end());
                // Gives up only the cache's reference; a picture in use elsewhere lives on.
                shared->cache.erase(far);
            }
            shared->cache.emplace(key, picture);
            return picture;
        } catch (std::bad_alloc const&) {
            if (shared->error.empty())
                shared->error = "\"" + name + "\": not enough memory to keep it";
            return nullptr;
        }
    };
}

// Checked only when a file is read, so call it before frames are asked for: pictures already
// cached are handed out whatever their size. A width of 0 turns the check off.
void FileFrames::RequireSize(int width, int height)
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->width = width;
    m_shared->height = height;
}

// Stays empty until a frame fails to load, and a later success does not clear it. A request
// outside the clip returns null without leaving a text here.
std::string FileFrames::Error() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->error;
}

}  // namespace avxhost
