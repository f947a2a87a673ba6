// The plug-in's checks: broken invariants print one line and execution goes
// on; failing host statuses are thrown as integers and turned back into the
// result at each entry point.
#pragma once

#include "Platform/avx2/ACFPtr.h"
#include "Platform/avx2/ACFTypes.h"

// Prints "Assertion failed: \"<expression>\" in <function> (<file>,<line>)"
// without a line end and flushes standard output.
void MCAssertFailed(char const* expression, char const* function, char const* file, int line);

// The function slot stays empty except where a caller names itself.
#define MC_ASSERT(cond) ((cond) ? (void)0 : MCAssertFailed(#cond, "", __FILE__, __LINE__))
#define MC_ASSERT_IN(cond, function) ((cond) ? (void)0 : MCAssertFailed(#cond, function, __FILE__, __LINE__))
// Prints the line for a text that is not evaluated as a condition.
#define MC_ASSERT_TEXT(text) MCAssertFailed(text, "", __FILE__, __LINE__)

// Throws a negative status as an int.
inline void acfcheckM(ACFRESULT status)
{
    if (status < 0)
        throw static_cast<int>(status);
}
#define acfcheck acfcheckM

// A host call that succeeds but hands back no object breaks the host's
// contract: it counts as the unexpected failure. The reference is read after
// the call has written it.
template <class T>
T* acfcheckObj(ACFRESULT status, ACFPtr<T> const& object)
{
    acfcheckM(status);
    if (!object)
        throw static_cast<int>(ACF_E_UNEXPECTED);
    return object.get();
}

// Runs an entry point's body: 0 when it completes, a thrown int as the
// result, anything else thrown as the unexpected failure.
template <class Body>
ACFRESULT ACFGuard(Body&& body) noexcept
{
    try {
        body();
        return ACF_OK;
    } catch (int status) {
        return status;
    } catch (...) {
        return ACF_E_UNEXPECTED;
    }
}
