/*
 * Provides the shared groundwork of simple CPU effects: filling a parameter's setup from a table,
 * counting references, reading host parameters and carrying alpha around a render. The three
 * readers go through Fetch, and floats and points then pass through Unit. SourceAlphaPlane keeps
 * state between its two steps: Restore works only after a Save that succeeded.
 */
#include "Effects/PlainEffect.h"

#include "Processors/Copy.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool FillParamSetup(PlainParam const* table, unsigned count, unsigned index, EffectParamSetup* setup)
{
    if (!table || index >= count || !setup)
        return false;
    PlainParam const& p = table[index];
    // The default is copied as raw bytes, so one statement serves every parameter type; the type
    // tag is set separately.
    std::memcpy(setup->Param.bytes, &p.defaultValue, sizeof(setup->Param.bytes));
    setup->Param.Type = p.type;
    if (p.type == ParamTypeFloat) {
        setup->fMin = p.fMin;
        setup->fMax = p.fMax;
    } else if (p.type == ParamTypeChoice) {
        EffectCommon::WriteChoiceItems(setup, p.nItems, p.szItems);
    }
    EffectCommon::WriteParamName(setup, p.szName);
    if (p.nWidth > 0)
        setup->nWidth = p.nWidth;
    return true;
}

HRESULT CPlainEffect::QueryInterface(_GUID const& id, void** out)
{
    // A null out-pointer cannot receive an answer.
    if (!out)
        return E_FAIL;
    if (!IsEqualGUID(id, IID_IUnknown) && !IsEqualGUID(id, IID_VideoEffect)) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IVideoEffect*>(this);
    AddRef();
    return S_OK;
}

ULONG CPlainEffect::AddRef() { return static_cast<ULONG>(++m_nRefCount); }

ULONG CPlainEffect::Release()
{
    // Kept in a local because the member no longer exists once the object has deleted itself.
    const int32_t left = --m_nRefCount;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

char const* CPlainEffect::EnumPreset(unsigned) { return nullptr; }

bool CPlainEffect::EnumPresetData(unsigned, unsigned, EffectParam*) { return false; }

namespace {

float Unit(float v, float fallback)
{
    // Tested first because std::max and std::min would pass a NaN through; infinities do clamp,
    // and 1.7 becomes 1.
    if (std::isnan(v))
        return fallback;
    return std::min(std::max(v, 0.0f), 1.0f);
}

EffectParam Fetch(IVideoHost* host, unsigned index, ParamType type)
{
    // Zeroed so that a null host yields zeros rather than leftover stack bytes; a float then reads
    // as 0, not as the fallback.
    EffectParam value{};
    value.Type = type;
    if (host)
        host->GetParam(index, &value, type);
    return value;
}

}  // namespace

float CPlainEffect::ReadFloat(IVideoHost* host, unsigned index, float fallback)
{
    return Unit(Fetch(host, index, ParamTypeFloat).fValue, fallback);
}

int32_t CPlainEffect::ReadChoice(IVideoHost* host, unsigned index)
{
    return Fetch(host, index, ParamTypeChoice).nChoice;
}

void CPlainEffect::ReadPoint(IVideoHost* host, unsigned index, float* x, float* y)
{
    const EffectParam value = Fetch(host, index, ParamTypePoint);
    if (x)
        *x = Unit(value.fPoint[0], 0.5f);
    if (y)
        *y = Unit(value.fPoint[1], 0.5f);
}

bool SourceAlphaPlane::Save(CFrame* src, int width, int height, MemoryAllocator* allocator)
{
    // Cleared first, so that a failed Save after a good one makes Restore refuse the old plane.
    m_saved = false;
    const Processors::LayoutClass layout = Processors::Layout(src);
    if (layout != Processors::LayoutClass::Byte4 && layout != Processors::LayoutClass::Float4)
        return false;
    if (width < 0 || height < 0 || width > src->m_nWidth || height > src->m_nHeight)
        return false;
    const bool isFloat = layout == Processors::LayoutClass::Float4;
    if (!m_plane.Init(width, height, isFloat ? 4 : 1, allocator, isFloat ? PixelFormatGray32F : PixelFormatGray8,
                      src->m_bFlipped))
        return false;
    m_saved = Processors::CCopyPlane().Process(src, &m_plane, Processors::AlphaIndex(src->m_pfPixelFormat), 0);
    return m_saved;
}

bool SourceAlphaPlane::Restore(CFrame* dst)
{
    if (!m_saved || !dst)
        return false;
    // Channel 0 of the plane goes wherever this format holds alpha, so an alpha-first source can
    // feed an alpha-last destination.
    return Processors::CCopyPlane().Process(&m_plane, dst, 0, Processors::AlphaIndex(dst->m_pfPixelFormat));
}
