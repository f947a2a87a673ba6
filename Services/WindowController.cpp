/*
 * Loads a window's layout, routes its actions to the controller and runs it modeless or modally
 * for an owner. InitWithServices publishes the window only once layout and outlets are good;
 * PerformAction then hands action names to HandleAction. CWindowController owns the controller its
 * factory function made, closes any earlier showing before a new one, and turns the modal result
 * into a bool.
 */
#include "Services/WindowController.h"

#include <cstdio>

#include "Platform/ui/Layout.h"
#include "Services/EngineServices.h"

// ---------------------------------------------------------------------------
// VKServicesWindowControllerV1

VKServicesWindowControllerV1::~VKServicesWindowControllerV1()
{
    // Runs before m_window is destroyed, so the window cannot call a delegate that is already
    // gone.
    if (m_window) m_window->SetDelegate(nullptr);
}

bool VKServicesWindowControllerV1::InitWithServices(CEngineServices* services, char const* nibName,
                                                    std::vector<std::string> const& outlets)
{
    ResourceBundle* bundle = services ? services->GetResourceBundle() : nullptr;
    const std::string path = bundle ? bundle->FindResource(nibName, "nib") : std::string();
    if (path.empty()) {
        std::fprintf(stderr, "[Varnook] Couldn't find %s.nib\n", nibName);
        m_services = services;
        // Success without a window: callers must test m_window before using Outlet, which
        // dereferences it.
        return true;
    }
    auto window = std::make_unique<ui::Window>();
    // Loaded into a local window, so a failure leaves both members untouched.
    if (ui::LoadLayout(path, *window) != ui::LayoutResult::Loaded || !ui::HasControls(*window, outlets)) {
        std::fprintf(stderr, "[Varnook] Couldn't instantiate %s.nib\n", nibName);
        return false;
    }
    m_services = services;
    m_window = std::move(window);
    m_window->SetDelegate(this);
    return true;
}

void VKServicesWindowControllerV1::ShowWindow(ui::Window* parent)
{
    if (m_window) m_window->Show(parent);
}

void VKServicesWindowControllerV1::Close()
{
    if (m_window) m_window->Close();
}

void VKServicesWindowControllerV1::PerformAction(ui::Window&, std::string const& action, ui::Control&)
{
    HandleAction(action);
}

std::string VKServicesWindowControllerV1::LogoPath() const
{
    ResourceBundle* bundle = m_services ? m_services->GetResourceBundle() : nullptr;
    return bundle ? bundle->FindResource("logo", "png") : std::string();
}

// ---------------------------------------------------------------------------
// CWindowController

CWindowController::CWindowController() : m_pController(nullptr), m_bModal(false) {}

CWindowController::CWindowController(VKServicesWindowControllerClass cls, CEngineServices* services)
    : m_pController(cls ? cls(services) : nullptr), m_bModal(false)
{
}

void CWindowController::ShowWindow(OpaqueWindowPtr*)
{
    CloseWindow(false);
    if (!m_pController) return;
    m_bModal = false;
    m_pController->ShowWindow(nullptr);
}

void CWindowController::ShowWindow(ui::Window* parent)
{
    CloseWindow(false);
    if (!m_pController) return;
    m_bModal = false;
    m_pController->ShowWindow(parent);
}

bool CWindowController::DoModal(OpaqueWindowPtr*)
{
    CloseWindow(false);
    // Without a window the answer is false, the same as a cancel.
    if (!m_pController || !m_pController->GetWindow()) return false;
    m_bModal = true;
    const int code = m_pController->GetWindow()->RunModal();
    m_bModal = false;
    // CloseWindow(true) stops the session with 1, which gives true; CloseWindow(false) stops it
    // with 0, which gives false.
    return code > 0;
}

void CWindowController::CloseWindow(bool code)
{
    if (!m_pController) return;
    // The session takes the code before the close ends it as a cancel.
    if (m_bModal && m_pController->GetWindow()) m_pController->GetWindow()->StopModal(code ? 1 : 0);
    m_pController->Close();
}

void CWindowController::WindowClosed() {}

void CWindowController::SetEffectName(char const* name)
{
    if (m_pController && m_pController->RespondsToSetEffectName()) m_pController->SetEffectName(name);
}

CWindowController::~CWindowController()
{
    // Ends a modal session and closes the window while the controller still exists. In a
    // destructor the call reaches this class's CloseWindow, not an override.
    CloseWindow(false);
    delete m_pController;
}
