// Windows-style types that the code base carries on every platform.
#pragma once

#include <cstdint>
#include <cstring>

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef uint32_t DWORD;

// 32-bit status codes of the interface calls.
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// Identifier record. Data1 is a 64-bit field that holds a 32-bit value; two
// identifiers are equal when their first 20 bytes are equal, so the upper half
// of Data1 takes part in the comparison and the tail padding does not.
struct _GUID {
    unsigned long Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
};
static_assert(sizeof(_GUID) == 24, "identifier record layout");
static_assert(sizeof(unsigned long) == 8, "Data1 is a 64-bit field");

constexpr std::size_t kGuidCompareBytes = 20;

inline bool IsEqualGUID(_GUID const& a, _GUID const& b)
{
    return std::memcmp(&a, &b, kGuidCompareBytes) == 0;
}

struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct tagBITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(tagBITMAPINFOHEADER) == 40, "bitmap header layout");
