// Preset files: a small XML document with a Preset root element that names
// the preset, the library and the effect, and one parameter element per value.
//
// Numbers are written and read in the "C" locale, so a file written in a host
// running with a comma-decimal locale reads back anywhere.
#pragma once

#include "Effects/EffectPreset.h"

#include "Effects/EffectInterfaces.h"

class TiXmlElement;

// One entry of an effect chain: the effect by library and name, its stored
// parameter values, the live effect with its effect-data object, and the
// flags (bit 0: visible).
struct EffectLink {
    static constexpr int kNameSize = 100;
    static constexpr int kMaxParams = 82;
    static constexpr uint32_t kVisible = 0x1;

    char szLibraryName[kNameSize];
    char szEffectName[kNameSize];
    int32_t nCount;
    EffectParam Params[kMaxParams];
    IVideoEffect* pEffect;
    IEffectData* pEffectData;
    uint32_t dwFlags;
};

class CPresetSerializer {
public:
    // Larger files are refused unread; a full preset is a few kilobytes.
    static constexpr long kMaxFileSize = 1L << 20;

    // True when the file was written whole. Entries past 100 (or a negative
    // count) are not written. A name that is not UTF-8 or holds a control
    // character, or a float that is not finite, is refused unwritten.
    bool Save(char const* path, CEffectPreset* preset);
    // True when the file (UTF-8 or a declared single-byte encoding, elements
    // nested at most 64 deep with at most 64 attributes each) held a
    // Preset element with at least one parameter, names without control
    // characters, and every number it uses readable and finite; the record
    // is changed only then. Of more than 100 parameter elements the first 100
    // are used. Whatever loads saves and loads back to the same record.
    bool Load(char const* path, CEffectPreset* preset);

    // Writes the parameter children of element. data is not used.
    bool Add(TiXmlElement* element, CEffectPreset* preset, IEffectData* data);
    // Reads the first 100 parameter children of element into preset (count
    // and entries); false on an unreadable or non-finite number among them,
    // with preset then partly filled. data is not used.
    bool Get(TiXmlElement* element, CEffectPreset* preset, IEffectData* data);

    // The same for an effect-chain entry, with its names and visibility as
    // attributes. Add writes the live values that the effect-data object
    // gives for every parameter the effect enumerates (at most 100), when
    // both are there. Get clears the two object pointers and keeps the
    // values only when they fit the entry (at most 82). No caller in the
    // engine.
    bool AddEffectParam(TiXmlElement* element, EffectLink* link);
    bool GetEffectParam(TiXmlElement* element, EffectLink* link);
};
