// Raw reads and writes of an effect's hidden parameters. Failing host calls
// are thrown as statuses; a type mismatch only prints its line.
#pragma once

#include "Platform/avx2/ACFPtr.h"
#include "Platform/avx2/AVX2.h"

class AVXParamSaveHelper {
public:
    explicit AVXParamSaveHelper(IAVXEffectContext* context) : m_pEffectContext(context) {}

    // False without a context, data or size, without the parameter, or when
    // the stored size differs from `size`.
    bool GetDataFromEffectParameter(acfUID const& type, acfUID const& parameterId, acfUInt32 size, void* data);
    // As above, but the stored size is not compared.
    bool SetDataToEffectParameter(acfUID const& type, acfUID const& parameterId, acfUInt32 size, void* data);

    bool GetUInt(acfUID const& parameterId, acfUInt32* value);
    bool SetUInt(acfUID const& parameterId, acfUInt32 value);

private:
    ACFPtr<IAVXParameter> FindParameter(acfUID const& type, acfUID const& parameterId, acfUInt32* storedSize);

    ACFPtr<IAVXEffectContext> m_pEffectContext;
};
