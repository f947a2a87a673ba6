// The parameter-update component of an effect: its component definition and
// the object the host notifies when a parameter, button or list changes. It
// answers the Info and Help buttons through the engine's services, applies
// the engine's presets (at every keyframe, or as a keyframe at the current
// time), opens and saves preset files through the engine's preset saver, and
// sets the preset list back to "(None)" when another parameter changes. The
// same event again within 500 ms is ignored.
#pragma once

#include "Effects/EffectInterfaces.h"
#include "Platform/avx2/ACFPtr.h"
#include "Platform/avx2/AVX2.h"
#include "Platform/avx2/CACFUnknown.h"

#include <initializer_list>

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

    // A repeat of the last event within this many milliseconds is ignored.
    static constexpr unsigned kRepeatMs = 500;

private:
    explicit CMCParameterUpdate(IACFUnknown* outer) : CACFUnknown(outer) {}
    ~CMCParameterUpdate() override;

    void OnInfo();
    void OnHelp();
    void OnSelectPreset();
    void OnLoadPreset();
    void OnSavePreset();
    void ClearPresetList();

    bool SetParameter(IAVXParameter* parameter, EffectParamSetup const& setup, EffectParam const& value);
    bool SetParameterFromPreset(acfUID const& paramIdentifier, IVideoEffect* effect, unsigned preset,
                                unsigned paramIndex);
    ACFRESULT SetAllKeyframes(IAVXParameter* parameter, acfUID const& type, void const* value, unsigned size);
    ACFRESULT InsertKeyframe(IAVXParameter* parameter, acfUID const& type, void const* value, unsigned size);
    ACFRESULT CreateOrSetKey(double const& time, IAVXAnimateableParameter* animatable, acfUID const& type,
                             void const* value, unsigned size);
    // A value written to the parameter now and then at its keys.
    void SetAnimated(IAVXParameter* parameter, bool insertKeyframe, double value);
    // A point's or a colour's channels, through its component parameters.
    void SetComponents(IAVXParameter* parameter, bool insertKeyframe, std::initializer_list<double> channels);
    bool ContextsHeld() const;

    IACFUnknown* m_pHost = nullptr;
    acfUID m_idEffect = acfUID_NULL;
    acfUID m_idLastParam = acfUID_NULL;
    unsigned m_dwLastUpdateTime = 0;
    // The contexts of the call being handled; released when it returns.
    ACFPtr<IAVXEffectContext> m_pEffectContext;
    ACFPtr<IAVXFrameContext> m_pFrameContext;
    ACFPtr<IAVXRenderContext> m_pRenderContext;
};
