#include "Effects/PixelRatioHelper.h"

#include <cmath>

namespace {

// Above this an aspect is no pixel shape, and aspect * 1024 would not fit an
// int.
constexpr double kMaxAspect = 1.0e6;

}  // namespace

AspectHelper::AspectHelper(RenderInfo const* info, bool keepWide)
    : m_fAspect(1.0f), m_fDirX(1.0f), m_fDirY(1.0f), m_bHasAspect(false), m_bMultiply(true), m_nAspect1024(0)
{
    if (info && (info->dwFlags & kRenderFlagPixelAspect)) {
        const double aspect = info->dPixelAspect;
        // A zero, negative or non-finite aspect would turn the direction and
        // the shader sizes into infinities; such a value counts as none.
        if (std::isfinite(aspect) && aspect > 0.0 && aspect <= kMaxAspect) {
            m_bHasAspect = true;
            m_fAspect = static_cast<float>(aspect);
            if (m_fAspect > 1.0f) {
                m_fDirX = m_fAspect;
                m_fDirY = 1.0f;
                m_bMultiply = !keepWide;
            } else {
                m_fDirX = 1.0f;
                m_fDirY = 1.0f / m_fAspect;
            }
        }
    }
    const float length = std::sqrt(m_fDirX * m_fDirX + m_fDirY * m_fDirY);
    if (length > 0.0f) {
        m_fDirX /= length;
        m_fDirY /= length;
    }
    m_nAspect1024 = static_cast<int32_t>(m_fAspect * 1024.0f);
}
