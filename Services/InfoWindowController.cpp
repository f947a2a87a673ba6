/*
 * Runs the options window from its creation to OK. Create builds the controller, AwakeFromNib
 * copies the product data and current settings from the services into the controls, and
 * UpdateDialogOptions then removes the rows whose option bits are clear. After that, HandleAction
 * routes action strings to their handlers. Checkbox changes stay in the controls until Ok writes
 * them back, so Cancel just closes. The GPU and update windows are made on first use and belong to
 * this controller, whose destructor closes and deletes them.
 */
#include "Services/InfoWindowController.h"

#include <cstdio>
#include <cstring>

#include "Platform/ui/Alert.h"
#include "Services/EngineServices.h"
#include "Services/GPUInfoWindowController.h"
#include "Services/UpdateWindowController.h"

namespace {

const EffectLangItemType kTextItem = static_cast<EffectLangItemType>(5);
// Used for the Help title alone; the other titles here are looked up as kTextItem.
const EffectLangItemType kButtonItem = static_cast<EffectLangItemType>(10);

// Handed to InitWithServices. The Outlet and Find calls below use the same names, so a renamed
// control has to change in both places.
const std::vector<std::string> kOutlets = {
    "productLabel", "versionLabel", "copyrightLabel", "logoButton", "optionsLabel", "cropButton",
    "knobsButton", "gpuForThisButton", "gpuForAllButton", "gpuDetailsButton", "updateLabel", "updateButton",
    "cancelButton", "helpButton", "okButton"};

// OpenHelp looks this up as the key "300" in a local context map, or appends it to a web address
// as "&id=300".
const unsigned kHelpId = 300;

}  // namespace

VKServicesWindowControllerV1* VKInfoWindowControllerV3::Create(CEngineServices* services)
{
    VKInfoWindowControllerV3* controller = new VKInfoWindowControllerV3;
    if (!controller->InitWithServices(services, "Info", kOutlets)) {
        delete controller;
        return nullptr;
    }
    // AwakeFromNib works through m_window without testing it, so it is skipped when there is no
    // window.
    if (controller->m_window) controller->AwakeFromNib();
    return controller;
}

VKInfoWindowControllerV3::~VKInfoWindowControllerV3()
{
    // A child window must not outlive the controller that opened it.
    for (VKServicesWindowControllerV1* child : {m_gpuDetailsDialog, m_updateDialog}) {
        if (!child) continue;
        child->Close();
        delete child;
    }
}

void VKInfoWindowControllerV3::AwakeFromNib()
{
    CEngineServices& s = *m_services;
    auto text = [&s](char const* item, char const* defaultText, EffectLangItemType type = kTextItem) {
        // A null translation becomes an empty title, since a std::string must not be built from
        // null.
        char const* t = s.TranslateCommon(type, item, defaultText);
        return std::string(t ? t : "");
    };
    const std::string product = s.GetProductName();
    m_window->title = product;
    Outlet("productLabel").title = product;
    char version[512] = {};
    s.FormatVersionString(version, sizeof(version) - 1, s.GetProductVersion());
    Outlet("versionLabel").title = version;
    char const* copyRight = s.GetProductVersion()->pCopyRight;
    Outlet("copyrightLabel").title = copyRight ? copyRight : "";
    Outlet("optionsLabel").title = text("Options", "Options");

    ui::Control& knobs = Outlet("knobsButton");
    knobs.title = text("Up/Down Knobs Control", "Up / Down mouse control of circular knobs");
    knobs.state = s.KnobsDragVertical();
    ui::Control& crop = Outlet("cropButton");
    crop.title = text("Crop Overscan", "Crop Overscan");
    crop.state = s.CropOverscan();

    // Comes before the two forced CPU settings are read into their checkboxes; keep that order.
    s.UpdateGPUFlags();
    ui::Control& gpuForThis = Outlet("gpuForThisButton");
    gpuForThis.title = text("Disable GPU for this product", "Disable GPU for this product");
    gpuForThis.state = s.GetForcedCPUForCurrent();
    ui::Control& gpuForAll = Outlet("gpuForAllButton");
    gpuForAll.title = text("Disable GPU for all products", "Disable GPU for all products");
    gpuForAll.state = s.GetForcedCPUForAll();
    ui::Control& details = Outlet("gpuDetailsButton");
    details.title = text("GPU Details...", "GPU Details...");
    details.enabled = s.GetHost() != nullptr;

    Outlet("okButton").title = text("OK", "OK");
    Outlet("cancelButton").title = text("Cancel", "Cancel");
    Outlet("helpButton").title = text("Help", "Help", kButtonItem);

    UpdateDialogOptions();
    Outlet("logoButton").image = LogoPath();
}

// A clear bit removes its row. With options 0x11 the knobs and update rows stay, while the GPU and
// crop rows go; the options heading stays too, because it goes only when the knobs, crop and GPU
// bits are all clear.
void VKInfoWindowControllerV3::UpdateDialogOptions()
{
    const unsigned options = m_services->GetInfoDialogOptions();
    // Sums the negative heights from HideControl, so adding it to the window height below shrinks
    // the window.
    double hidden = 0;
    if (!(options & kInfoOptionUpdateRow)) {
        hidden += HideControl(Outlet("updateLabel"));
        hidden += HideControl(Outlet("updateButton"));
    }
    if (!(options & kInfoOptionGPURows)) {
        // Shares the row of "this product": that row's removal moves it.
        Outlet("gpuDetailsButton").hidden = true;
        // Measured after the details button is hidden: HeightWithSpacing skips hidden controls, so
        // that button cannot count as the nearest neighbour.
        hidden += HideControl(Outlet("gpuForThisButton"));
        hidden += HideControl(Outlet("gpuForAllButton"));
    }
    if (!(options & kInfoOptionKnobsRow)) hidden += HideControl(Outlet("knobsButton"));
    if (!(options & kInfoOptionCropRow)) hidden += HideControl(Outlet("cropButton"));
    if (!(options & (kInfoOptionKnobsRow | kInfoOptionCropRow | kInfoOptionGPURows)))
        hidden += HideControl(Outlet("optionsLabel"));
    // The window keeps its origin and width; the controls keep the places
    // the hiding gave them.
    m_window->height += hidden;
    m_window->Sync();
}

double VKInfoWindowControllerV3::HideControl(ui::Control& control)
{
    const double h = HeightWithSpacing(control);
    ShiftSubviewsAbove(control.frame.Top(), -h);
    // From here on HeightWithSpacing passes over this control when later rows are measured.
    control.hidden = true;
    return -h;
}

// Measures from this control's y to that of the nearest visible control above, so the gap goes
// with the row. With y at 40 and the next control at 66 it answers 26, and a shift by -26 brings
// that control down to 40. With nothing above, the control's own height counts.
double VKInfoWindowControllerV3::HeightWithSpacing(ui::Control const& control) const
{
    bool found = false;
    double nearest = 0;
    for (ui::Control const& other : m_window->controls) {
        if (&other == &control || other.hidden || other.frame.y <= control.frame.y) continue;
        if (!found || other.frame.y < nearest) nearest = other.frame.y;
        found = true;
    }
    return found ? nearest - control.frame.y : control.frame.h;
}

void VKInfoWindowControllerV3::ShiftSubviewsAbove(double y, double dy)
{
    // Hidden controls move as well; one lying exactly at y stays.
    for (ui::Control& control : m_window->controls) {
        if (control.frame.y > y) control.frame.y += dy;
    }
}

void VKInfoWindowControllerV3::HandleAction(std::string const& action)
{
    if (action == "ok:") {
        Ok();
    } else if (action == "cancel:") {
        Close();
    } else if (action == "help:") {
        m_services->OpenHelp(nullptr, kHelpId, false);
    } else if (action == "goToSite:") {
        m_services->GoToSite();
    } else if (action == "showGpuInfo:") {
        ShowGpuInfo();
    } else if (action == "showUpdate:") {
        ShowUpdate();
    }
}

// Stores all four checkboxes, including those in hidden rows, which still carry the state
// AwakeFromNib gave them.
void VKInfoWindowControllerV3::Ok()
{
    CEngineServices& s = *m_services;
    s.SetDragVertical(Outlet("knobsButton").state);
    s.SetCropOverscan(Outlet("cropButton").state);
    s.SetForcedCPUForCurrent(Outlet("gpuForThisButton").state);
    const bool before = s.GetForcedCPUForAll();
    s.SetForcedCPUForAll(Outlet("gpuForAllButton").state);
    // Read back from the services rather than from the checkbox, so the message depends on what
    // the setting really became.
    const bool after = s.GetForcedCPUForAll();
    if (before != after) {
        const VKString host = s.GetHostNameCopy();
        char message[512] = {};
        // A very long host name is cut to fit the buffer; snprintf still terminates the text.
        std::snprintf(message, sizeof(message),
                      "GPU changes will not take effect for other Varnookware collections until you close and "
                      "restart %s.",
                      host.IsEmpty() ? "the application" : host.ConstData());
        ui::AlertRequest alert;
        alert.title = message;
        ui::RunAlert(alert);
    }
    Close();
}

void VKInfoWindowControllerV3::ShowGpuInfo()
{
    // Made once: the report is not built again on later clicks.
    if (!m_gpuDetailsDialog) m_gpuDetailsDialog = VKGPUInfoWindowControllerV1::Create(m_services);
    // After a failed Create the pointer is still null, so nothing is shown and the next click
    // tries again.
    if (m_gpuDetailsDialog) m_gpuDetailsDialog->ShowWindow(m_window.get());
}

void VKInfoWindowControllerV3::ShowUpdate()
{
    // Made once: the site is asked when the window is made, not on later clicks.
    if (!m_updateDialog) m_updateDialog = VKUpdateWindowControllerV1::Create(m_services);
    if (m_updateDialog) m_updateDialog->ShowWindow(m_window.get());
}

void VKInfoWindowControllerV3::SetEffectName(char const* name)
{
    // Clearing first leaves a terminator after the at most 255 bytes copied. The name must not
    // point into m_szEffectName, as the result of GetEffectName does, because it would be wiped
    // before the copy.
    std::memset(m_szEffectName, 0, sizeof(m_szEffectName));
    if (name) std::strncpy(m_szEffectName, name, sizeof(m_szEffectName) - 1);
}

void VKInfoWindowControllerV3::MouseEntered(ui::Window&, ui::Control& control)
{
    // Compared by address, so hovering over other controls changes nothing.
    if (&control != m_window->Find("logoButton")) return;
    control.alpha = kLogoAlphaInside;
    m_window->Sync();
}

void VKInfoWindowControllerV3::MouseExited(ui::Window&, ui::Control& control)
{
    if (&control != m_window->Find("logoButton")) return;
    control.alpha = kLogoAlphaOutside;
    m_window->Sync();
}
