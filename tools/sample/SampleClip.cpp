/*
 * Draws test pictures in code and lays out rendered ones for comparison by eye. Each frame is
 * painted from back to front in 8-bit BGR, then gets grain, the flash where due, and an alpha
 * channel last. The contact sheet works out its cell grid from the titles and rows, and fills each
 * cell with a file read from disk and scaled to the frame size.
 */
#include "tools/sample/SampleClip.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace sample {

cv::Mat Frame(int f)
{
    cv::Mat bgr(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(150 - y / 2), static_cast<uchar>(60 + x / 8),
                                                static_cast<uchar>(30 + y / 3 + x / 10));
    // Ground, a face (skin tone, eyes, mouth), a ball crossing the frame.
    cv::rectangle(bgr, {0, 130}, {kWidth, kHeight}, cv::Scalar(30, 70, 45), cv::FILLED);
    cv::Point const face(110, 85);
    cv::ellipse(bgr, face, {34, 44}, 0, 0, 360, cv::Scalar(120, 160, 225), cv::FILLED, cv::LINE_AA);
    cv::circle(bgr, face + cv::Point(-12, -10), 5, cv::Scalar(60, 40, 30), cv::FILLED, cv::LINE_AA);
    cv::circle(bgr, face + cv::Point(12, -10), 5, cv::Scalar(60, 40, 30), cv::FILLED, cv::LINE_AA);
    cv::ellipse(bgr, face + cv::Point(0, 16), {14, 6}, 0, 0, 180, cv::Scalar(50, 50, 170), 3, cv::LINE_AA);
    // The centre moves by (8, 3) a frame, from (190, 60) at frame 0 to (278, 93) at frame 11,
    // where the right edge near 296 is still inside the 320 columns.
    cv::circle(bgr, {190 + 8 * f, 60 + 3 * f}, 18, cv::Scalar(30, 60, 220), cv::FILLED, cv::LINE_AA);
    // Fine lines and text show sharpening and blur.
    for (int i = 0; i < 8; ++i)
        cv::line(bgr, {230 + 8 * i, 130}, {222 + 8 * i, 175}, cv::Scalar(235, 235, 235), 1);
    cv::putText(bgr, "Reel Basics", {12, 168}, cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(245, 245, 245), 1,
                cv::LINE_AA);
    // Grain that does not move: a smoothing effect shows as its loss.
    cv::Mat grain(kHeight, kWidth, CV_8UC3);
    // Reseeding on every call gives each frame the same grain. It also resets OpenCV's default
    // generator for the calling thread.
    cv::theRNG().state = 0x5eed;
    cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(6));
    cv::Mat noisy;
    // Signed 16-bit holds sums outside 0 to 255; the conversion back to 8 bits clamps them.
    bgr.convertTo(noisy, CV_16SC3);
    cv::Mat grain16;
    grain.convertTo(grain16, CV_16SC3);
    cv::add(noisy, grain16 - 3, noisy);
    noisy.convertTo(bgr, CV_8UC3);
    // Maps v to 0.1 * v + 232, so 0 becomes 232 and 100 becomes 242; the scene keeps a tenth of
    // its contrast.
    if (f == kFlashFrame)
        bgr.convertTo(bgr, CV_8UC3, 0.1, 232);
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return bgra;
}

namespace {

constexpr int kLabel = 130, kTitle = 28, kGap = 6;

cv::Mat Thumbnail(std::string const& file)
{
    // IMREAD_COLOR drops alpha and yields three 8-bit channels, the sheet's type. A file that
    // can't be read gives an empty Mat, not an exception.
    cv::Mat picture = cv::imread(file, cv::IMREAD_COLOR);
    cv::Mat out(kHeight, kWidth, CV_8UC3, cv::Scalar(70, 70, 70));
    if (picture.empty()) {
        cv::putText(out, "missing", {110, 95}, cv::FONT_HERSHEY_SIMPLEX, 0.7, cv::Scalar(80, 80, 230), 2, cv::LINE_AA);
        return out;
    }
    cv::resize(picture, out, out.size(), 0, 0, cv::INTER_AREA);
    return out;
}

}  // namespace

cv::Mat ContactSheet(std::vector<std::string> const& titles, std::vector<SheetRow> const& rows)
{
    int const columns = static_cast<int>(titles.size());
    // Three columns and two rows give 130 + 3 * 326 = 1108 by 28 + 2 * 186 = 400 pixels.
    int const width = kLabel + columns * (kWidth + kGap);
    int const height = kTitle + static_cast<int>(rows.size()) * (kHeight + kGap);
    cv::Mat sheet(height, width, CV_8UC3, cv::Scalar(32, 32, 32));
    for (int c = 0; c < columns; ++c)
        cv::putText(sheet, titles[static_cast<std::size_t>(c)], {kLabel + c * (kWidth + kGap) + 4, 20},
                    cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(230, 230, 230), 1, cv::LINE_AA);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int const top = kTitle + static_cast<int>(r) * (kHeight + kGap);
        cv::putText(sheet, rows[r].name, {6, top + kHeight / 2}, cv::FONT_HERSHEY_SIMPLEX, 0.5,
                    cv::Scalar(230, 230, 230), 1, cv::LINE_AA);
        // Files beyond the last title are dropped, and a short row leaves background. copyTo
        // writes into the sheet only because size and type match the cell; otherwise it would
        // allocate a new Mat.
        for (int c = 0; c < columns && c < static_cast<int>(rows[r].files.size()); ++c)
            Thumbnail(rows[r].files[static_cast<std::size_t>(c)])
                .copyTo(sheet(cv::Rect(kLabel + c * (kWidth + kGap), top, kWidth, kHeight)));
    }
    return sheet;
}

}  // namespace sample
