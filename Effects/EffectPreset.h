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

    // Each clears the field, then copies at most 259 bytes of a non-null
    // UTF-8 text; a longer text is cut before the character that would not
    // fit whole, so the field stays valid UTF-8.
    void SetName(char const* text) { CopyText(szName, text); }
    void SetLibraryName(char const* text) { CopyText(szLibraryName, text); }
    void SetEffectName(char const* text) { CopyText(szEffectName, text); }

    static void CopyText(char (&field)[kPresetTextSize], char const* text)
    {
        std::memset(field, 0, sizeof(field));
        if (!text) return;
        std::size_t n = strnlen(text, kPresetTextSize);
        if (n == kPresetTextSize) {
            n = kPresetTextSize - 1;
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        }
        std::memcpy(field, text, n);
    }
};
