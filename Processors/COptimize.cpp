/*
 * Constructing a COptimize runs ippStaticInit; the returned status is dropped.
 */
#include "Processors/COptimize.h"

#include "Platform/ipp/ippcore.h"

namespace Processors {

COptimize::COptimize() { static_cast<void>(ippStaticInit()); }

}  // namespace Processors
