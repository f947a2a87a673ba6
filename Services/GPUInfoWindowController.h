// The GPU information window: the GPU report of the services' library and
// host, built once when the window is made.
#pragma once

#include "Services/WindowController.h"

class VKGPUInfoWindowControllerV1 : public VKServicesWindowControllerV1 {
public:
    static VKServicesWindowControllerV1* Create(CEngineServices* services);

protected:
    void HandleAction(std::string const&) override {}

private:
    VKGPUInfoWindowControllerV1() {}
};
