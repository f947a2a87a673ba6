// Fault injection for tests: "call #k of method M answers status S" or
// "succeeds without an object". Method names are "Interface::Method", as the
// host objects announce them. Calls are counted from the moment the fault is
// set; process-wide, since the plug-in reaches host objects from any thread.
#pragma once

#include "Platform/avx2/ACFTypes.h"

#include <string>

namespace avxhost {

class Faults {
public:
    static void Fail(std::string const& method, int nth, ACFRESULT status);
    static void NoObject(std::string const& method, int nth);
    static void Clear();

    enum class Action { None, Fail, NoObject };
    struct Outcome {
        Action action = Action::None;
        ACFRESULT status = ACF_OK;
    };
    // Called by a host object on entry to the method.
    static Outcome Enter(char const* method);
    // Calls of the method seen since the last Clear (whether armed or not).
    static int Calls(std::string const& method);
};

}  // namespace avxhost

// On entry to a host method that hands out an object through `out`.
#define AVXHOST_FAULT_OBJECT(method, out)                                                    \
    do {                                                                                     \
        ::avxhost::Faults::Outcome const fault_ = ::avxhost::Faults::Enter(method);          \
        if (fault_.action == ::avxhost::Faults::Action::Fail)                                \
            return fault_.status;                                                            \
        if (fault_.action == ::avxhost::Faults::Action::NoObject) {                          \
            if (out)                                                                         \
                *(out) = nullptr;                                                            \
            return ACF_OK;                                                                   \
        }                                                                                    \
    } while (0)

// On entry to any other host method.
#define AVXHOST_FAULT(method)                                                                \
    do {                                                                                     \
        ::avxhost::Faults::Outcome const fault_ = ::avxhost::Faults::Enter(method);          \
        if (fault_.action == ::avxhost::Faults::Action::Fail)                                \
            return fault_.status;                                                            \
    } while (0)

namespace avxhost {

// A host method that answers one value: the fault, a null out-pointer, or
// the value.
template <class T, class V>
ACFRESULT Give(char const* method, T* out, V const& value)
{
    AVXHOST_FAULT(method);
    if (!out)
        return ACF_E_POINTER;
    *out = static_cast<T>(value);
    return ACF_OK;
}

}  // namespace avxhost
