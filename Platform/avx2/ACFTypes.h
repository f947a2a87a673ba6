// Basic types of the editor's component framework (ACF): identifiers,
// booleans, status codes and the value types that parameters carry. One
// header set serves the plug-in and the stand-in editor.
#pragma once

#include <cstdint>
#include <cstring>

typedef int32_t ACFRESULT;
typedef int32_t acfSInt32;
typedef uint32_t acfUInt32;
typedef double acfDouble;

// 32-bit boolean; true is 1.
typedef int32_t _acfBool;
typedef _acfBool acfBool;
constexpr _acfBool kACFTrue = 1;
constexpr _acfBool kACFFalse = 0;

// A 16-byte identifier in the usual GUID layout, numeric fields in machine
// order. Compared over all 16 bytes.
struct _acfUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef _acfUID acfUID;
typedef _acfUID acfIID;
static_assert(sizeof(_acfUID) == 16, "identifier layout");

inline bool operator==(acfUID const& a, acfUID const& b) { return std::memcmp(&a, &b, sizeof(acfUID)) == 0; }
inline bool operator!=(acfUID const& a, acfUID const& b) { return !(a == b); }
// Byte order, for maps keyed by identifier.
inline bool operator<(acfUID const& a, acfUID const& b) { return std::memcmp(&a, &b, sizeof(acfUID)) < 0; }

inline constexpr acfUID acfUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Status codes at the framework boundary.
constexpr ACFRESULT ACF_OK = 0;
constexpr ACFRESULT ACF_E_NOTIMPL = static_cast<ACFRESULT>(0x80000001u);
constexpr ACFRESULT ACF_E_OUTOFMEMORY = static_cast<ACFRESULT>(0x80000002u);
constexpr ACFRESULT ACF_E_INVALIDARG = static_cast<ACFRESULT>(0x80000003u);  // null out-pointer or host
constexpr ACFRESULT ACF_E_NOINTERFACE = static_cast<ACFRESULT>(0x80000004u);
constexpr ACFRESULT ACF_E_POINTER = static_cast<ACFRESULT>(0x80000005u);     // null argument
constexpr ACFRESULT ACF_E_FAIL = static_cast<ACFRESULT>(0x80000008u);        // cannot unload; render failed
constexpr ACFRESULT ACF_E_UNEXPECTED = static_cast<ACFRESULT>(0x8000FFFFu);
// Inside registration and keyframe handling.
constexpr ACFRESULT ACF_E_NULLARG = static_cast<ACFRESULT>(0x80004003u);
constexpr ACFRESULT ACF_E_UNKNOWNEFFECT = static_cast<ACFRESULT>(0xA0000069u);

inline bool ACFFAILED(ACFRESULT r) { return r < 0; }

// Parameter value records.
struct _avx2RGB {
    double red;
    double green;
    double blue;
};
struct _avx2Point2D {
    double x;
    double y;
};
static_assert(sizeof(_avx2RGB) == 24 && sizeof(_avx2Point2D) == 16, "value record sizes");

// Fields of an image: 0 and 3 are whole frames, 1 and 2 one field each.
enum _avx2Field : int32_t {
    kAVXField_None = 0,
    kAVXField_1 = 1,
    kAVXField_2 = 2,
    kAVXField_Both = 3,
};

// How an image stores its fields. 0 and 1: a whole frame; 2 and 3: field 1
// in the upper half and field 2 in the lower half (the "field-split"
// layout 2) or one field; 4 to 7: one field of a frame.
enum _avx2FieldMode : int32_t {
    kAVXFieldMode_Progressive = 0,
    kAVXFieldMode_Interlaced = 1,
    kAVXFieldMode_SplitFields = 2,
    kAVXFieldMode_SplitSingle = 3,
    kAVXFieldMode_Field1Even = 4,
    kAVXFieldMode_Field2Even = 5,
    kAVXFieldMode_Field1Odd = 6,
    kAVXFieldMode_Field2Odd = 7,
};

// Sizes of values passed as (type, pointer, size).
constexpr acfUInt32 kACFSizeTerminated = 0xFFFFFFFFu;  // a terminated wide text
