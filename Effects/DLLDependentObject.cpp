/*
 * Defines the shared atomic instance counter, which starts at zero.
 */
#include "Effects/EffectInterfaces.h"

std::atomic<int32_t> DLLDependentObject::m_nInstanceCount{0};
