// Preset files: a small XML document with a Preset root element that names
// the preset, the library and the effect, and one parameter element per value.
//
// Numbers are written and read in the "C" locale, so a file written in a host
// running with a comma-decimal locale reads back anywhere.
#pragma once

#include "Effects/EffectPreset.h"

class TiXmlElement;
class IEffectData;

class CPresetSerializer {
public:
    // Larger files are refused unread; a full preset is a few kilobytes.
    static constexpr long kMaxFileSize = 1L << 20;

    // True when the file was written whole. Entries past 100 (or a negative
    // count) are not written. A name that is not UTF-8 or holds a control
    // character, or a float that is not finite, is refused unwritten.
    bool Save(char const* path, CEffectPreset* preset);
    // True when the file held a Preset element with at least one parameter,
    // names in UTF-8 without control characters, and every number in it
    // readable and finite; the record is changed only then. More than 100
    // parameter elements make the load fail. Whatever loads saves and loads
    // back to the same record.
    bool Load(char const* path, CEffectPreset* preset);

    // Writes the parameter children of element. data is not used.
    bool Add(TiXmlElement* element, CEffectPreset* preset, IEffectData* data);
    // Reads the parameter children of element into preset (count and
    // entries); false on an unreadable or non-finite number or more than 100
    // parameters, with preset then partly filled. data is not used.
    bool Get(TiXmlElement* element, CEffectPreset* preset, IEffectData* data);
};
