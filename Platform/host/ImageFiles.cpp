#include "Platform/host/ImageFiles.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace avxhost {

namespace {

// OpenCV 4.6 opens OpenEXR files only when this is set when it first reads
// the setting.
void EnableOpenEXR()
{
    static bool const once = [] {
        setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 0);
        return true;
    }();
    (void)once;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Extension(std::string const& path)
{
    std::size_t const slash = path.find_last_of('/');
    std::size_t const dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return Lower(path.substr(dot));
}

void Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// A float sample to a byte, clamped to 0..1 before scaling (NaN is 0): the
// scaled value of a huge float passes through an int and wraps to 0 when
// saturated afterwards. Rounds to nearest, ties to even.
template <typename Float>
unsigned char FloatToByte(Float v)
{
    if (!(v > Float(0)))
        return 0;
    if (v >= Float(1))
        return 255;
    return static_cast<unsigned char>(std::nearbyint(v * Float(255)));
}

template <typename Float>
void FloatsToBytes(cv::Mat const& image, cv::Mat& out)
{
    out.create(image.size(), CV_MAKETYPE(CV_8U, image.channels()));
    std::size_t const n = static_cast<std::size_t>(image.cols) * image.channels();
    for (int y = 0; y < image.rows; ++y) {
        Float const* from = image.ptr<Float>(y);
        unsigned char* to = out.ptr(y);
        for (std::size_t i = 0; i < n; ++i)
            to[i] = FloatToByte(from[i]);
    }
}

// Any depth to 8 bits: 16-bit values are scaled, floats clamped to 0..1.
cv::Mat ToBytes(cv::Mat const& image)
{
    cv::Mat out;
    switch (image.depth()) {
    case CV_8U:
        return image;
    case CV_16U:
        image.convertTo(out, CV_8U, 1.0 / 257.0);
        return out;
    case CV_32F:
        FloatsToBytes<float>(image, out);
        return out;
    case CV_64F:
        FloatsToBytes<double>(image, out);
        return out;
    default:
        return cv::Mat();
    }
}

}  // namespace

std::shared_ptr<Picture> ReadPicture(std::string const& path, std::string* error)
{
    EnableOpenEXR();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(error, "no image file \"" + path + "\"");
        return nullptr;
    }
    cv::Mat image;
    try {
        image = cv::imread(path, cv::IMREAD_UNCHANGED);
    } catch (cv::Exception const& e) {
        Fail(error, "cannot read \"" + path + "\": " + e.what());
        return nullptr;
    }
    if (image.empty() || image.dims != 2) {
        Fail(error, "\"" + path + "\" is not an image file the editor reads (PNG, TIFF or OpenEXR)");
        return nullptr;
    }
    cv::Mat bytes = ToBytes(image);
    cv::Mat bgra;
    switch (bytes.channels()) {
    case 1:
        cv::merge(std::vector<cv::Mat>{bytes, bytes, bytes, cv::Mat(bytes.size(), CV_8U, cv::Scalar(255))}, bgra);
        break;
    case 3:
        cv::merge(std::vector<cv::Mat>{bytes, cv::Mat(bytes.size(), CV_8U, cv::Scalar(255))}, bgra);
        break;
    case 4:
        bgra = bytes;
        break;
    default:
        break;
    }
    if (bgra.empty() || bgra.type() != CV_8UC4) {
        Fail(error, "\"" + path + "\" has a pixel layout the editor does not read");
        return nullptr;
    }
    auto picture = Picture::Make(bgra.cols, bgra.rows);
    for (int y = 0; y < bgra.rows; ++y)
        std::memcpy(picture->Row(y), bgra.ptr(y), static_cast<std::size_t>(bgra.cols) * 4);
    return picture;
}

bool WritePicture(std::string const& path, Picture const& picture, std::string* error)
{
    EnableOpenEXR();
    std::string const ext = Extension(path);
    bool const exr = ext == ".exr";
    if (!exr && ext != ".png" && ext != ".tif" && ext != ".tiff") {
        Fail(error, "\"" + path + "\": the editor writes PNG, TIFF or OpenEXR files (.png, .tif, .exr)");
        return false;
    }
    if (picture.width <= 0 || picture.height <= 0 || picture.rowBytes < picture.width * 4 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.rowBytes) * static_cast<std::size_t>(picture.height)) {
        Fail(error, "\"" + path + "\": no picture to write");
        return false;
    }
    // A header over the picture's own rows, padding skipped through the step.
    cv::Mat const bytes(picture.height, picture.width, CV_8UC4, const_cast<unsigned char*>(picture.pixels.data()),
                        static_cast<std::size_t>(picture.rowBytes));
    cv::Mat out = bytes;
    if (exr)
        bytes.convertTo(out, CV_32F, 1.0 / 255.0);
    try {
        if (!cv::imwrite(path, out)) {
            Fail(error, "cannot write \"" + path + "\"");
            return false;
        }
    } catch (cv::Exception const& e) {
        Fail(error, "cannot write \"" + path + "\": " + e.what());
        return false;
    }
    return true;
}

namespace {

// Where the one integer conversion of a pattern lies: [begin, end).
bool FindConversion(std::string const& pattern, std::size_t* begin, std::size_t* end)
{
    bool found = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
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
    if (!FindConversion(pattern, &begin, &end))
        return pattern;
    char number[32];
    std::snprintf(number, sizeof number, "%0*d", end - begin > 2 ? pattern[begin + 2] - '0' : 0, frame);
    return Unescape(pattern.substr(0, begin)) + number + Unescape(pattern.substr(end));
}

constexpr std::size_t kCachedFrames = 24;

struct FileFrames::Shared {
    std::string pattern;
    int first = 0;
    int count = 0;
    bool still = false;
    std::mutex lock;
    std::map<int, std::shared_ptr<Picture>> cache;
    std::string error;
};

FileFrames::FileFrames(std::string pattern, int first, int count) : m_shared(std::make_shared<Shared>())
{
    m_shared->still = !IsSequencePattern(pattern);
    m_shared->pattern = std::move(pattern);
    m_shared->first = first;
    m_shared->count = count;
}

FrameSource FileFrames::Source()
{
    std::shared_ptr<Shared> shared = m_shared;
    return [shared](int frame, _avx2Field, _avx2FieldMode) -> std::shared_ptr<Picture> {
        if (!shared->still && (frame < 0 || frame >= shared->count))
            return nullptr;
        int const key = shared->still ? 0 : frame;
        std::lock_guard<std::mutex> guard(shared->lock);
        auto found = shared->cache.find(key);
        if (found != shared->cache.end())
            return found->second;
        std::string const name = FrameFileName(shared->pattern, shared->first + key);
        std::string error;
        std::shared_ptr<Picture> picture = ReadPicture(name, &error);
        if (!picture) {
            if (shared->error.empty())
                shared->error = error;
            return nullptr;
        }
        // Pictures are shared with the plug-in's image objects and never
        // changed after reading. A long clip keeps only the frames near the
        // latest request: neighbours are asked for around the rendered frame.
        if (shared->cache.size() >= kCachedFrames) {
            auto far = shared->cache.begin();
            if (std::abs(std::prev(shared->cache.end())->first - key) > std::abs(far->first - key))
                far = std::prev(shared->cache.end());
            shared->cache.erase(far);
        }
        shared->cache.emplace(key, picture);
        return picture;
    };
}

std::string FileFrames::Error() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->error;
}

}  // namespace avxhost
