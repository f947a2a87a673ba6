// The names the installer panes record under.
#pragma once

namespace fxpicker {

// The product's display name: the registry key of the record.
constexpr char LIBRARY_NAME[] = "Varnook Reel Basics";
// The ten effects in effect-index order.
constexpr char const* effects[] = {"Color Mender", "Edge Trim",   "Line Booster", "Flash Calm", "Face Blocks",
                                   "Crispen",      "Gentle Haze", "Tone Wash",    "Skin Smooth", "Picture Adjust"};
constexpr int effectsNumber = 10;

constexpr char kInstallationType[] = "Installation type";
constexpr char kInstalledEffects[] = "Installed effects";
// "Installation type" of the full collection.
constexpr char kFullCollection[] = " ";
// The record's folders: the writers take either spelling of "/tmp".
constexpr char kKeyFolder[] = "/tmp";
constexpr char kSubkeyFolder[] = "/tmp/";

}  // namespace fxpicker
