// The text report of the GPU information window: for every effect of the
// library whether the host's GL services can render it, then the host's GPU
// log between two separator lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Common/OpenGLHelpers/GPUCaps.h"
#include "Common/OpenGLHelpers/IVideoHostGL.h"
#include "Effects/EffectInterfaces.h"

class GPUReportHelper {
public:
    // A log longer than this is cut: the length comes from the host.
    static constexpr unsigned kMaxLogLength = 1u << 20;

    template <typename StringType>
    static StringType GetReport(IEffectLibrary* library, IVideoHost* host)
    {
        if (!host) return StringType("Video host is empty.\n");
        if (!library) return StringType("Effect library is empty.\n");
        void* out = nullptr;
        if (host->QueryInterface(IID_VideoHostGL, &out) != S_OK || !out)
            return StringType("Video host does not support GPU.\n");
        IVideoHostGL* gl = static_cast<IVideoHostGL*>(out);

        char const* libName = library->GetName();
        StringType report("Testing ");
        report += libName ? libName : "";
        report += ":\n";
        for (unsigned index = 0;; ++index) {
            IVideoEffect* effect = library->CreateEffect(index);
            if (!effect) break;
            GPUCaps caps;
            const bool supported = gl->GetEffectCaps(effect, caps) && caps.bSupported;
            char const* name = effect->GetName();
            report += name ? name : "";
            report += supported ? " supports OpenGL.\n" : " doesn`t support OpenGL.\n";
            effect->Release();
        }
        report += "=================\n";
        const unsigned length = std::min(gl->GetGPULog(7, nullptr, 0), kMaxLogLength);
        if (length != 0) {
            std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
            if (gl->GetGPULog(7, buffer.data(), length + 1) != 0) {
                buffer.back() = '\0';  // whatever the host wrote
                report += buffer.data();
            }
        }
        report += "=================\n";
        gl->Release();
        return report;
    }
};
