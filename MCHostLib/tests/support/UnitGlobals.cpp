// The plug-in's classes linked into a test program without their load-time
// globals: no engine is looked for at start-up.
#include "MCHostLib/LibLink.h"

CLibLink EffectsLink;
