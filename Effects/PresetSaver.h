// The preset saver handed out by the library object: asks the user for a
// preset file through the open and save panels, writes or reads it through
// CPresetSerializer, checks that a loaded preset fits the effect and tells
// the user about failures in an alert.
#pragma once

#include "Effects/EffectInterfaces.h"
#include "Effects/EffectPreset.h"

#include <atomic>
#include <cstdint>

class CPresetSaver : public IPresetSaver {
public:
    // Reference count 1, which belongs to the caller.
    CPresetSaver();
    CPresetSaver(CPresetSaver const&) = delete;
    CPresetSaver& operator=(CPresetSaver const&) = delete;

    HRESULT QueryInterface(_GUID const& id, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Each returns 0 when done and 1 when cancelled or failed. window and
    // path are not read. A preset is replaced only by a load that succeeds.
    int Load(OpaqueWindowPtr* window, IEffectLibrary* library, unsigned effectIndex, CEffectPreset* preset,
             char* path) override;
    int Save(OpaqueWindowPtr* window, IEffectLibrary* library, unsigned effectIndex, CEffectPreset* preset,
             char* path) override;

    // True when the text after the last '.' of the last path component equals
    // extension ignoring case (any extension when it is null).
    static bool HasExtension(char const* path, char const* extension);
    // "fxp" + "rbs" for this library ("unk" for another) + 'a' + effect
    // index; "prs" without a library name. out must hold 8 characters.
    static void GetEffectExtension(char const* libraryName, unsigned effectIndex, char* out);
    // True when the preset names this library and effect and has an entry of
    // the right type for every parameter the effect enumerates, each value in
    // the parameter's range (floats finite and within 0..1, points finite,
    // choices within the effect's items).
    static bool ValidatePreset(IEffectLibrary* library, unsigned effectIndex, CEffectPreset* preset);

    static constexpr char const* kLibraryDisplayName = "Varnook Reel Basics";

protected:
    virtual ~CPresetSaver();

private:
    std::atomic<int32_t> m_nRefCount;
};
