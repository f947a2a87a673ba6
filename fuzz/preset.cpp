// The preset-file loader. A file that loads holds as many entries as it has
// parameter elements, at most the first 100; it must save, and the saved
// file must load back to the same record: count, types, values and texts.
// Floats are compared as the file holds them (six decimals): the two saved
// files must be the same bytes.
#include "Effects/PresetSerializer.h"
#include "Platform/cf/XmlDocument.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/MemoryFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The bytes of a value that its type gives meaning to; floats are left to the
// comparison of the saved files.
bool SameEntry(EffectParam const& a, EffectParam const& b)
{
    if (a.Type != b.Type)
        return false;
    switch (a.Type) {
    case ParamTypeChoice:
    case ParamTypeColor:
        return a.nChoice == b.nChoice;
    case ParamTypeBool:
        return (a.bytes[0] != 0) == (b.bytes[0] != 0);
    default:
        return true;
    }
}

// The parameter elements of the file's Preset element, as TinyXML reads them.
int ParameterElements(uint8_t const* data, std::size_t size)
{
    TiXmlDocument document;
    RB_FUZZ_CHECK(cf::ParseXmlDocument(document, std::string(reinterpret_cast<char const*>(data), size),
                                       TIXML_DEFAULT_ENCODING),
                  "a preset that loaded does not parse");
    TiXmlElement const* preset = document.FirstChildElement("Preset");
    RB_FUZZ_CHECK(preset, "a preset that loaded has no Preset element");
    int count = 0;
    for (TiXmlElement const* e = preset->FirstChildElement("parameter"); e; e = e->NextSiblingElement("parameter"))
        ++count;
    return count;
}

bool SameRecord(CEffectPreset const& a, CEffectPreset const& b)
{
    if (std::strcmp(a.szName, b.szName) || std::strcmp(a.szLibraryName, b.szLibraryName) ||
        std::strcmp(a.szEffectName, b.szEffectName) || a.nCount != b.nCount)
        return false;
    for (int i = 0; i < a.nCount; ++i)
        if (!SameEntry(a.Params[i], b.Params[i]))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    static MemoryFile const input("input"), first("first"), second("second");
    input.Write(data, size);

    CPresetSerializer serializer;
    CEffectPreset loaded;
    std::memset(&loaded, 0xA5, sizeof loaded);
    if (!serializer.Load(input.Path(), &loaded))
        return 0;
    int const elements = ParameterElements(data, size);
    RB_FUZZ_CHECK(loaded.nCount == (elements < kMaxPresetParams ? elements : kMaxPresetParams),
                  "the record does not hold the first parameters of the file");
    RB_FUZZ_CHECK(serializer.Save(first.Path(), &loaded), "a preset that loaded cannot be saved");
    CEffectPreset again;
    std::memset(&again, 0x5A, sizeof again);
    RB_FUZZ_CHECK(serializer.Load(first.Path(), &again), "the saved preset does not load");
    RB_FUZZ_CHECK(SameRecord(loaded, again), "the saved preset loads as another record");
    RB_FUZZ_CHECK(serializer.Save(second.Path(), &again), "the reloaded preset cannot be saved");
    RB_FUZZ_CHECK(first.Read() == second.Read(), "saving the reloaded preset writes another file");
    return 0;
}
