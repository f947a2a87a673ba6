// Test controls of the GL manager stand-in: extra exports of the bundle,
// reached with dlsym on the loaded bundle. Nothing of the system calls them.
#pragma once

#include <cstdint>

struct GLDepotCounts {
    int32_t nTextures;          // live texture objects
    int32_t nShaders;           // live program objects, valid or not
    int32_t nBuffers;
    int32_t nQueries;
    int32_t nContextsInUse;     // GetSharedContext without ReleaseContext yet
    int32_t nMaxContextsInUse;  // the most ever handed out at once
    int32_t nManagersAlive;
    int32_t nManagersCreated;
    int32_t nFramebuffers;      // render-target framebuffer objects, in any context
};

extern "C" {
// The next `count` calls of the operation fail as a real failure would.
typedef void (*GLDepotFailNextProc)(int count);
// GLDepotFailNextCreateTexture, GLDepotFailNextCreateShader,
// GLDepotFailNextSetRenderTarget.

// The manager refuses IID_ResourceManagerGL3 while set.
typedef void (*GLDepotRefuseVersion3Proc)(int refuse);

typedef void (*GLDepotGetCountsProc)(GLDepotCounts* out);

// Textures made from now on are larger than their image by (padX, padY)
// texels and hold it at (offsetX, offsetY); the rest is filled with magenta.
// All zero restores exact-size textures.
typedef void (*GLDepotSetTexturePaddingProc)(int padX, int padY, int offsetX, int offsetY);

// The call log: one line per manager and program operation while enabled,
// e.g. "CreateTexture", "SetFloat2 Texture0.vScale". Get answers the length
// of the whole log and copies what fits (terminated) into the buffer.
typedef void (*GLDepotEnableCallLogProc)(int enable);
typedef unsigned (*GLDepotGetCallLogProc)(char* buffer, unsigned size);
typedef void (*GLDepotClearCallLogProc)();

// Every control back to its initial state (counts are not reset).
typedef void (*GLDepotResetControlsProc)();
}
