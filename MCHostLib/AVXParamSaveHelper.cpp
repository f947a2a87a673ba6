/*
 * Moves values between the caller's memory and parameters looked up by identifier on the effect
 * context. Reading and writing share one lookup, which also reports the stored type and size. The
 * unsigned wrappers go through the same two raw calls with a fixed type and size.
 */
#include "MCHostLib/AVXParamSaveHelper.h"

#include "MCHostLib/MCAssert.h"

ACFPtr<IAVXParameter> AVXParamSaveHelper::FindParameter(acfUID const& type, acfUID const& parameterId,
                                                       acfUInt32* storedSize)
{
    ACFPtr<IAVXParameter> parameter;
    acfcheckM(m_pEffectContext->GetParameter(parameterId, IID_IAVXParameter, parameter.ReceiveVoid()));
    // A host call can succeed and still give no parameter, so the empty pointer is returned for
    // the callers to test.
    if (!parameter)
        return parameter;
    acfUID stored = acfUID_NULL;
    acfcheckM(parameter->GetStoredType(&stored, storedSize));
    acfUID const& privateDataType = type;
    acfUID const& acfTypeId = stored;
    MC_ASSERT(acfTypeId == privateDataType);
    return parameter;
}

bool AVXParamSaveHelper::GetDataFromEffectParameter(acfUID const& type, acfUID const& parameterId, acfUInt32 size,
                                                    void* data)
{
    if (!m_pEffectContext || !data || size == 0)
        return false;
    acfUInt32 stored = 0;
    ACFPtr<IAVXParameter> parameter = FindParameter(type, parameterId, &stored);
    // The stored size must equal the caller's buffer size before anything is copied; GetUInt, for
    // instance, accepts just a four-byte value.
    if (!parameter || stored != size)
        return false;
    acfcheckM(parameter->GetValue(type, data, size));
    return true;
}

bool AVXParamSaveHelper::SetDataToEffectParameter(acfUID const& type, acfUID const& parameterId, acfUInt32 size,
                                                  void* data)
{
    if (!m_pEffectContext || !data || size == 0)
        return false;
    acfUInt32 stored = 0;
    ACFPtr<IAVXParameter> parameter = FindParameter(type, parameterId, &stored);
    // The stored size was fetched by the lookup but plays no part in a write.
    if (!parameter)
        return false;
    acfcheckM(parameter->SetValue(type, data, size));
    return true;
}

bool AVXParamSaveHelper::GetUInt(acfUID const& parameterId, acfUInt32* value)
{
    return GetDataFromEffectParameter(ACFTypeID_UInt32, parameterId, sizeof(acfUInt32), value);
}

bool AVXParamSaveHelper::SetUInt(acfUID const& parameterId, acfUInt32 value)
{
    return SetDataToEffectParameter(ACFTypeID_UInt32, parameterId, sizeof(acfUInt32), &value);
}
