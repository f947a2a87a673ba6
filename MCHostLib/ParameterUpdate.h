// The parameter-update component of an effect: its component definition and
// the object the host notifies when a parameter, button or list changes.
#pragma once

#include "Platform/avx2/AVX2.h"
#include "Platform/avx2/CACFUnknown.h"

class CMCParameterUpdate : public IAVXUpdateParams, public CACFUnknown {
public:
    static ACFRESULT Register(IACFUnknown* host, acfUID const& effectClassId, IACFComponentDefinition** out);
    static ACFRESULT Create(acfUID const& effectClassId, IACFUnknown* host, IACFUnknown* outer, acfIID const& iid,
                            void** out);

    ACFRESULT InitializeInstance(IACFUnknown* host, acfUID const& effectClassId);
    ACFRESULT InternalQueryInterface(acfIID const& iid, void** out) override;

    ACF_DELEGATE_UNKNOWN

    ACFRESULT DoUpdate(IAVXEffectContext* context, IAVXFrameContext* frame, IAVXRenderContext* render,
                       IAVXLayout* layout, acfUID const& id) override;

    virtual ACFRESULT OnStabEdit() { return ACF_E_NOTIMPL; }

private:
    explicit CMCParameterUpdate(IACFUnknown* outer) : CACFUnknown(outer) {}
    ~CMCParameterUpdate() override;

    IACFUnknown* m_pHost = nullptr;
    acfUID m_idEffect = acfUID_NULL;
};
