/*
 * Lets the user save an effect's settings to a file and load them back. Both directions derive a
 * file extension from the library and effect index, prove the index by creating the effect, and
 * only then open a panel. Saving stamps the library and effect names into the preset; loading
 * compares those names, then the parameter types and values, before the caller's preset is
 * touched. Cancelling a panel is silent, while a failure after it raises an alert.
 */
#include "Effects/PresetSaver.h"

#include "Effects/PresetSerializer.h"
#include "Platform/ui/Alert.h"
#include "Platform/ui/Panels.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kSaveTitle[] = "Couldn't save preset";
const char kSaveFailed[] = "An unexpected error occured. Your preset was unable to be saved.";
const char kLoadTitle[] = "Couldn't load preset";
const char kLoadFailed[] = "An unexpected error occured. The preset was unable to be loaded.";
const char kLoadMismatch[] = "The saved preset doesn't match the current version of the effect.";

// Only ever at most 55 characters, as the panel's name field gets it.
constexpr std::size_t kSuggestedNameSize = 56;

void ShowAlert(char const* title, char const* text)
{
    ui::AlertRequest request;
    request.title = title;
    request.message = text;
    request.defaultButton = "OK";
    ui::RunAlert(request);
}

// Holds the one reference that CreateEffect hands out.
class EffectRef {
public:
    // Takes over the reference without an AddRef; copying is deleted because two holders would
    // release it twice.
    explicit EffectRef(IVideoEffect* effect) : m_effect(effect) {}
    ~EffectRef()
    {
        if (m_effect) m_effect->Release();
    }
    EffectRef(EffectRef const&) = delete;
    EffectRef& operator=(EffectRef const&) = delete;
    IVideoEffect* operator->() const { return m_effect; }
    explicit operator bool() const { return m_effect != nullptr; }

private:
    IVideoEffect* m_effect;
};

// Constructing a std::string from a null pointer is undefined, so null becomes empty text here.
std::string Text(char const* text) { return text ? std::string(text) : std::string(); }

// strnlen stops at the field's size, so a name that fills it without a NUL is not read past its
// end.
std::string FieldText(char const (&field)[kPresetTextSize])
{
    return std::string(field, strnlen(field, kPresetTextSize));
}

// A path the system cannot open whole is refused, never cut to fit.
bool PathFits(std::string const& path) { return !path.empty() && path.size() < PATH_MAX; }

// Judges the value by the type the effect declares, not by the value's own tag, so the caller must
// compare the two types first. Types without a case pass unchecked.
bool ValueFits(EffectParam const& value, EffectParamSetup const& setup)
{
    switch (setup.Param.Type) {
    case ParamTypePoint:
        return std::isfinite(value.fPoint[0]) && std::isfinite(value.fPoint[1]);
    case ParamTypeFloat:
        return std::isfinite(value.fValue) && value.fValue >= 0.0f && value.fValue <= 1.0f;
    case ParamTypeChoice: {
        // The item count is capped at kMaxChoiceItems. With 3 items the choices 0 to 2 pass, and
        // with no items every choice fails.
        const int items = setup.nItems < kMaxChoiceItems ? setup.nItems : kMaxChoiceItems;
        return value.nChoice >= 0 && value.nChoice < items;
    }
    default:
        return true;
    }
}

}  // namespace

CPresetSaver::CPresetSaver() : m_nRefCount(1) {}

CPresetSaver::~CPresetSaver() {}

HRESULT CPresetSaver::QueryInterface(_GUID const& id, void** out)
{
    if (!out) return E_FAIL;
    *out = nullptr;
    if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_PresetSaver)) {
        *out = static_cast<IPresetSaver*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CPresetSaver::AddRef() { return static_cast<ULONG>(++m_nRefCount); }

ULONG CPresetSaver::Release()
{
    // Only the decrement that reaches zero deletes; the local stays valid after the object is
    // gone.
    const int32_t count = --m_nRefCount;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

bool CPresetSaver::HasExtension(char const* path, char const* extension)
{
    if (!path) return false;
    return ui::PathHasExtension(path, Text(extension));
}

void CPresetSaver::GetEffectExtension(char const* libraryName, unsigned effectIndex, char* out)
{
    if (!out) return;
    if (!libraryName) {
        std::strcpy(out, "prs");
        return;
    }
    const char* code = std::strcmp(libraryName, kLibraryDisplayName) == 0 ? "rbs" : "unk";
    // Index 2 of this library gives "fxprbsc": seven characters and the NUL, exactly the 8 that
    // out must hold.
    std::snprintf(out, 8, "fxp%s%c", code, static_cast<char>('a' + effectIndex));
}

bool CPresetSaver::ValidatePreset(IEffectLibrary* library, unsigned effectIndex, CEffectPreset* preset)
{
    if (!preset) return false;
    // Without a library there is nothing to compare with, so one entry or more is enough.
    if (!library) return preset->nCount >= 1;
    EffectRef effect(library->CreateEffect(effectIndex));
    if (!effect) return false;
    if (FieldText(preset->szLibraryName) != Text(library->GetName())) return false;
    if (FieldText(preset->szEffectName) != Text(effect->GetName())) return false;
    // The count comes from the preset and bounds the indexing of Params below, so it is held to
    // 0..kMaxPresetParams.
    const int count = preset->nCount < 0 ? 0 : (preset->nCount > kMaxPresetParams ? kMaxPresetParams : preset->nCount);
    // The effect decides how many entries are needed: the loop ends when EnumParam refuses an
    // index. An effect with 3 parameters rejects a preset of 2 entries but accepts one of 5, whose
    // last two are not looked at.
    for (unsigned i = 0;; ++i) {
        EffectParamSetup setup;
        // Cleared on each pass, since EnumParam may fill only some fields and the previous
        // parameter's limits must not carry over.
        std::memset(&setup, 0, sizeof(setup));
        if (!effect->EnumParam(i, &setup)) break;
        if (i >= static_cast<unsigned>(count)) return false;
        EffectParam const& value = preset->Params[i];
        // The type test comes first, so ValueFits reads the value's bytes as the type they were
        // stored under.
        if (value.Type != setup.Param.Type || !ValueFits(value, setup)) return false;
    }
    return true;
}

int CPresetSaver::Save(OpaqueWindowPtr*, IEffectLibrary* library, unsigned effectIndex, CEffectPreset* preset, char*)
{
    if (!preset || !library) return 1;
    char const* libraryName = library->GetName();
    char ext[8] = {};
    GetEffectExtension(libraryName, effectIndex, ext);

    std::string effectName;
    {
        // An index the library does not know cannot be saved under any name.
        EffectRef effect(library->CreateEffect(effectIndex));
        if (!effect) {
            ShowAlert(kSaveTitle, kSaveFailed);
            return 1;
        }
        // Copied into a string because the effect is released at the end of this block, before the
        // panel opens.
        effectName = Text(effect->GetName());
    }

    char suggested[kSuggestedNameSize] = {};
    std::snprintf(suggested, sizeof(suggested), "MyPreset.%s", ext);
    ui::PanelRequest request;
    request.kind = ui::PanelKind::Save;
    request.directory = ui::HomeDirectory();
    request.suggestedName = suggested;
    request.fileTypes.push_back(ext);
    const ui::PanelResult chosen = ui::RunPanel(request);
    if (!chosen.ok) return 1;

    // Stamped only once a file is chosen, so cancelling leaves the caller's preset as it was.
    // ValidatePreset compares these names on load; they stay in the preset even if the write
    // fails.
    preset->SetLibraryName(libraryName);
    preset->SetEffectName(effectName.c_str());
    std::string const& path = chosen.paths.front();
    if (PathFits(path) && CPresetSerializer().Save(path.c_str(), preset)) return 0;
    ShowAlert(kSaveTitle, kSaveFailed);
    return 1;
}

int CPresetSaver::Load(OpaqueWindowPtr*, IEffectLibrary* library, unsigned effectIndex, CEffectPreset* preset, char*)
{
    if (!preset || !library) return 1;
    char ext[8] = {};
    GetEffectExtension(library->GetName(), effectIndex, ext);
    {
        // Created only to prove that the index is valid, and released before the user is asked for
        // a file.
        EffectRef effect(library->CreateEffect(effectIndex));
        if (!effect) {
            ShowAlert(kLoadTitle, kLoadFailed);
            return 1;
        }
    }

    ui::PanelRequest request;
    request.kind = ui::PanelKind::Open;
    request.directory = ui::HomeDirectory();
    request.fileTypes.push_back(ext);
    request.allowsMultipleSelection = false;
    const ui::PanelResult chosen = ui::RunPanel(request);
    if (!chosen.ok) return 1;

    std::string const& path = chosen.paths.front();
    // Read and checked aside: the caller's preset changes only on success.
    CEffectPreset loaded = *preset;
    // PathFits runs first, so an overlong path never reaches the serializer.
    if (!PathFits(path) || !CPresetSerializer().Load(path.c_str(), &loaded)) {
        ShowAlert(kLoadTitle, kLoadFailed);
        return 1;
    }
    // A file can parse well and still belong to another effect or hold values out of range. The
    // serializer has already filled loaded by now, which is why the caller's preset is assigned
    // only after this check.
    if (!ValidatePreset(library, effectIndex, &loaded)) {
        ShowAlert(kLoadTitle, kLoadMismatch);
        return 1;
    }
    *preset = loaded;
    return 0;
}
