// The sample clip and the contact sheet of the README's main command.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace sample {

constexpr int kWidth = 320, kHeight = 180;
constexpr int kFrames = 12;
constexpr int kFlashFrame = 6;  // a white flash between normal frames

// Frame f of the clip, 8-bit BGRA and opaque: a dusk sky, a face, a moving
// ball, fine lines and a little grain; the flash frame is the same scene
// washed out to nearly white, bright enough against its neighbours for the
// flash filter's default sensitivity.
cv::Mat Frame(int f);

struct SheetRow {
    std::string name;
    std::vector<std::string> files;  // one per column; a missing one shows as such
};

// Rows of pictures under the column titles, each picture scaled to the
// clip's size, with its name at the left.
cv::Mat ContactSheet(std::vector<std::string> const& titles, std::vector<SheetRow> const& rows);

}  // namespace sample
