/*
 * Construction and InitWithServices come first; the message box is filled only after both succeed.
 */
#include "Services/GPUInfoWindowController.h"

#include "Services/EngineServices.h"
#include "Services/GPUReportHelper.h"

VKServicesWindowControllerV1* VKGPUInfoWindowControllerV1::Create(CEngineServices* services)
{
    VKGPUInfoWindowControllerV1* controller = new VKGPUInfoWindowControllerV1;
    if (!controller->InitWithServices(services, "GPUInfo", {"messageBox"})) {
        delete controller;
        return nullptr;
    }
    // Without a window the report is skipped, yet the controller is still returned.
    if (controller->m_window) {
        controller->m_window->title = "GPU Information";
        // Null library or host needs no check: GetReport returns a message for either.
        const VKString report =
            GPUReportHelper::GetReport<VKString>(services->GetEffectsLibrary(), services->GetHost());
        controller->Outlet("messageBox").title = report.ConstData();
    }
    return controller;
}
