// The engine's windows. Each window has a controller class that loads its
// layout ("<name>.nib" in the engine's resources) when it is made with the
// services object, binds its outlets by name and fills the window at once
// (awakeFromNib), then answers the window's actions by name.
//
// CWindowController owns one such controller: it shows the window modeless
// or runs it modally, closes it and passes it the effect name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Effects/EffectInterfaces.h"
#include "Platform/ui/Window.h"

class CEngineServices;

// Base of the controller classes (the services-window protocol).
class VKServicesWindowControllerV1 : public ui::WindowDelegate {
public:
    ~VKServicesWindowControllerV1() override;

    // Null when the layout was missing.
    ui::Window* GetWindow() { return m_window.get(); }
    // Takes the parent's level (stays above it), centres the window, shows it.
    virtual void ShowWindow(ui::Window* parent);
    virtual void Close();
    // Only controllers that keep an effect name answer true.
    virtual bool RespondsToSetEffectName() const { return false; }
    virtual void SetEffectName(char const* name) {}

    void PerformAction(ui::Window& window, std::string const& action, ui::Control& sender) override;

protected:
    VKServicesWindowControllerV1() {}
    // Loads the layout "<nibName>.nib" and checks the outlets. A missing file
    // prints "Couldn't find" and leaves the controller without a window; a
    // broken one or a missing outlet prints "Couldn't instantiate" and
    // answers false (the controller is then not made).
    bool InitWithServices(CEngineServices* services, char const* nibName, std::vector<std::string> const& outlets);
    // The controller's action table; unknown actions do nothing.
    virtual void HandleAction(std::string const& action) = 0;
    ui::Control& Outlet(char const* id) { return *m_window->Find(id); }
    // The resource "logo.png" of the engine's resources, or "".
    std::string LogoPath() const;

    CEngineServices* m_services = nullptr;
    std::unique_ptr<ui::Window> m_window;
};

// The "class" a CWindowController is made from: a function that makes the
// controller with the services object, or answers null.
using VKServicesWindowControllerClass = VKServicesWindowControllerV1* (*)(CEngineServices* services);

class CWindowController {
public:
    CWindowController();
    CWindowController(VKServicesWindowControllerClass cls, CEngineServices* services);
    CWindowController(CWindowController const&) = delete;
    CWindowController& operator=(CWindowController const&) = delete;

    // Host windows are not reachable here, so a host parent sets no level.
    virtual void ShowWindow(OpaqueWindowPtr* parent);
    virtual void ShowWindow(ui::Window* parent);
    // Runs the window modally; true when it was closed with CloseWindow(true).
    virtual bool DoModal(OpaqueWindowPtr* parent);
    virtual void CloseWindow(bool code);
    virtual void WindowClosed();
    virtual void SetEffectName(char const* name);
    virtual ~CWindowController();

    VKServicesWindowControllerV1* GetController() { return m_pController; }
    bool IsModal() const { return m_bModal; }

private:
    VKServicesWindowControllerV1* m_pController;
    bool m_bModal;
};
