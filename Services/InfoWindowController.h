// The options and information window: the product's name, version,
// copyright and logo, the settings (knob dragging, overscan cropping, forced
// CPU rendering for this product or for all), help, the maker's site, the GPU
// information window and the update check. Rows the host does not want are
// removed and the window shrinks to fit.
#pragma once

#include "Services/WindowController.h"

class VKInfoWindowControllerV3 : public VKServicesWindowControllerV1 {
public:
    // Null when the layout is broken.
    static VKServicesWindowControllerV1* Create(CEngineServices* services);
    ~VKInfoWindowControllerV3() override;

    bool RespondsToSetEffectName() const override { return true; }
    // At most 255 characters; null or empty empties it.
    void SetEffectName(char const* name) override;
    char const* GetEffectName() const { return m_szEffectName; }

    void MouseEntered(ui::Window& window, ui::Control& control) override;
    void MouseExited(ui::Window& window, ui::Control& control) override;

    // The child windows, null until first opened.
    VKServicesWindowControllerV1* GpuDetailsDialog() { return m_gpuDetailsDialog; }
    VKServicesWindowControllerV1* UpdateDialog() { return m_updateDialog; }

    static constexpr double kLogoAlphaInside = 1.0;
    static constexpr double kLogoAlphaOutside = 0.7;

protected:
    void HandleAction(std::string const& action) override;

private:
    VKInfoWindowControllerV3() {}
    void AwakeFromNib();
    void UpdateDialogOptions();
    // Hides the control and moves everything above it down by its height
    // with spacing; answers minus that height.
    double HideControl(ui::Control& control);
    double HeightWithSpacing(ui::Control const& control) const;
    void ShiftSubviewsAbove(double y, double dy);

    void Ok();
    void ShowGpuInfo();
    void ShowUpdate();

    VKServicesWindowControllerV1* m_gpuDetailsDialog = nullptr;
    VKServicesWindowControllerV1* m_updateDialog = nullptr;
    char m_szEffectName[256] = {};
};
