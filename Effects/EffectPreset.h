// The preset record that the host fills and the preset saver writes to and
// reads from preset files.
#pragma once

#include "Effects/EffectInterfaces.h"

#include <cstdint>
#include <cstring>

constexpr int kPresetTextSize = 260;   // 259 characters and a NUL
constexpr int kMaxPresetParams = 100;

struct CEffectPreset {
    char szName[kPresetTextSize];
    char szLibraryName[kPresetTextSize];
    char szEffectName[kPresetTextSize];
    EffectParam Params[kMaxPresetParams];  // in parameter-index order
    int32_t nCount;                        // used entries of Params, 0 to 100

    // Each clears the field, then copies at most 259 characters of a non-null
    // text.
    void SetName(char const* text) { CopyText(szName, text); }
    void SetLibraryName(char const* text) { CopyText(szLibraryName, text); }
    void SetEffectName(char const* text) { CopyText(szEffectName, text); }

    static void CopyText(char (&field)[kPresetTextSize], char const* text)
    {
        std::memset(field, 0, sizeof(field));
        if (text) std::strncpy(field, text, kPresetTextSize - 1);
    }
};
