// All image primitives of the stand-in. Each area of primitives has its own
// header; code may include this one or the area's header.
#pragma once

#include "Platform/ipp/ippdefs.h"
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_alloc.h"
#include "Platform/ipp/ippi_alpha.h"
#include "Platform/ipp/ippi_arith.h"
#include "Platform/ipp/ippi_color.h"
#include "Platform/ipp/ippi_copy.h"
#include "Platform/ipp/ippi_floodfill.h"
#include "Platform/ipp/ippi_gamma.h"
#include "Platform/ipp/ippi_hsv.h"
#include "Platform/ipp/ippi_lab.h"
#include "Platform/ipp/ippi_median.h"
#include "Platform/ipp/ippi_minmax.h"
#include "Platform/ipp/ippi_pattern.h"
#include "Platform/ipp/ippi_undistort.h"

// Areas whose headers may not be there yet in a partial checkout.
#if __has_include("Platform/ipp/ippi_bilateral.h")
#include "Platform/ipp/ippi_bilateral.h"
#endif
#if __has_include("Platform/ipp/ippi_filter.h")
#include "Platform/ipp/ippi_filter.h"
#endif
#if __has_include("Platform/ipp/ippi_morph.h")
#include "Platform/ipp/ippi_morph.h"
#endif
#if __has_include("Platform/ipp/ippi_resize.h")
#include "Platform/ipp/ippi_resize.h"
#endif
#if __has_include("Platform/ipp/ippi_warp.h")
#include "Platform/ipp/ippi_warp.h"
#endif
