// Base of every reference-counted interface: QueryInterface, AddRef and
// Release, then the complete and deleting destructors in slots 3 and 4.
#pragma once

#include "Common/WinTypes.h"

class IUnknown {
public:
    virtual HRESULT QueryInterface(_GUID const& id, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual ~IUnknown() {}
};
