/*
 * Asks the maker's site about a newer version and shows the answer in a window. The request is
 * made while Create runs, so the window already holds its message when the caller gets it. The
 * download button appears only for an available update with an openable address.
 */
#include "Services/UpdateWindowController.h"

#include "Platform/cf/OpenURL.h"
#include "Services/EngineServices.h"

VKServicesWindowControllerV1* VKUpdateWindowControllerV1::Create(CEngineServices* services)
{
    VKUpdateWindowControllerV1* controller = new VKUpdateWindowControllerV1;
    if (!controller->InitWithServices(services, "Update", {"logoButton", "messageBox", "cancelButton",
                                                           "downloadButton"})) {
        delete controller;
        return nullptr;
    }
    // Must exist before AwakeFromNib, which uses it at once.
    controller->m_checkUpdate = std::make_unique<CCheckUpdate>(nullptr, services->GetSiteAddress());
    if (controller->m_window) controller->AwakeFromNib();
    return controller;
}

void VKUpdateWindowControllerV1::AwakeFromNib()
{
    CEngineServices& s = *m_services;
    Outlet("logoButton").image = LogoPath();
    m_window->title = std::string("Update ") + s.GetProductName();
    // Fills the checker; the message, availability and download path are read from it afterwards.
    m_checkUpdate->ReadDataFromInternet(s.GetProductUrlName(), s.GetHostNameCopy().ConstData(),
                                        s.GetProductVersion()->nBuild);
    Outlet("messageBox").title = m_checkUpdate->GetMessage().ConstData();
    // An address from the answer is opened only when it is a web address.
    if (m_checkUpdate->IsUpdateAvailable() && m_checkUpdate->HasOpenableDownloadPath()) {
        // Clears the other default buttons first, leaving Download as the only one.
        for (ui::Control& control : m_window->controls) control.isDefault = false;
        ui::Control& download = Outlet("downloadButton");
        download.hidden = false;
        download.isDefault = true;
    }
    m_window->Sync();
}

void VKUpdateWindowControllerV1::HandleAction(std::string const& action)
{
    if (action == "cancel:") {
        Close();
    } else if (action == "download:") {
        // Tests the same conditions as AwakeFromNib, so the action does nothing and the window
        // stays open when there is no address to open.
        if (!m_checkUpdate->IsUpdateAvailable() || !m_checkUpdate->HasOpenableDownloadPath()) return;
        cf::OpenURL(m_checkUpdate->GetDownloadPath().ConstData());
        Close();
    }
}
