// The update window: asks the site once, when the window is made, and shows
// the answer; a Download button opens the download address when an update
// for this host is offered.
#pragma once

#include <memory>

#include "Services/CheckUpdate.h"
#include "Services/WindowController.h"

class VKUpdateWindowControllerV1 : public VKServicesWindowControllerV1 {
public:
    static VKServicesWindowControllerV1* Create(CEngineServices* services);
    CCheckUpdate const* GetCheckUpdate() const { return m_checkUpdate.get(); }

protected:
    void HandleAction(std::string const& action) override;

private:
    VKUpdateWindowControllerV1() {}
    void AwakeFromNib();

    std::unique_ptr<CCheckUpdate> m_checkUpdate;
};
