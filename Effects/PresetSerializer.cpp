#include "Effects/PresetSerializer.h"

#include "Common/CLocale.h"
#include "Common/UTF8.h"
#include "Platform/cf/ReplacedFile.h"
#include "Platform/cf/XmlDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tinyxml.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char kPresetTemplate[] =
    "<?xml version=\"1.0\"  standalone='no' >\n<!-- Effect's Preset File -->\n<Preset>\n</Preset>";

const char kPresetElement[] = "Preset";
const char kParameterElement[] = "parameter";

// The record's fixed fields need not end in a NUL when the host filled them.
std::string FieldText(char const (&field)[kPresetTextSize])
{
    return std::string(field, strnlen(field, kPresetTextSize));
}

// A name is one line of UTF-8 without control characters. Anything else could
// not be read back as it was written: TinyXML passes stray bytes through into
// a file that then fails to parse, or changes them on each save and load.
bool IsPresetText(std::string const& text)
{
    std::wstring chars;
    if (!UTF8::Decode(text.data(), text.size(), chars)) return false;
    for (wchar_t c : chars)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    return true;
}

// A missing attribute stands for no text.
bool IsPresetText(char const* text) { return !text || IsPresetText(std::string(text)); }

std::string FormatFloat(float value)
{
    char buffer[128] = {};
    CLocale::Format(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    return buffer;
}

std::string FormatInt(int32_t value)
{
    char buffer[16] = {};
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value);
    return std::string(buffer, r.ptr);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char const* SkipBlanks(char const* p)
{
    while (IsBlank(*p)) ++p;
    return p;
}

// The whole attribute text must be one number, blanks around it allowed.
bool ParseInt(char const* text, int32_t* out)
{
    char const* p = SkipBlanks(text);
    if (*p == '+') ++p;
    char const* end = p + std::strlen(p);
    int32_t value = 0;
    std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec != std::errc() || *SkipBlanks(r.ptr) != '\0') return false;
    *out = value;
    return true;
}

// Narrowed to float, as the record stores it; a value that is not finite
// after narrowing would reach the effects' integer conversions.
bool ParseFloat(char const* text, float* out)
{
    double value = 0;
    char const* end = nullptr;
    if (!CLocale::ParseDouble(text, &value, &end) || *SkipBlanks(end) != '\0') return false;
    const float narrowed = static_cast<float>(value);
    if (!std::isfinite(narrowed)) return false;
    *out = narrowed;
    return true;
}

// A missing attribute keeps the value in *out; a present one must parse.
bool ReadFloat(TiXmlElement const* element, char const* name, float* out)
{
    char const* text = element->Attribute(name);
    return !text || ParseFloat(text, out);
}

bool ReadInt(TiXmlElement const* element, char const* name, int32_t* out)
{
    char const* text = element->Attribute(name);
    return !text || ParseInt(text, out);
}

// Reads a regular file of sane size whole; a FIFO or a device at the path is
// refused without blocking.
bool ReadPresetFile(char const* path, std::string& out)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= CPresetSerializer::kMaxFileSize;
    if (ok) {
        out.clear();
        char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
            if (out.size() > static_cast<std::size_t>(CPresetSerializer::kMaxFileSize)) {
                ok = false;
                break;
            }
        }
    }
    close(fd);
    return ok;
}

// As TinyXML's own file loader does: CR LF and lone CR become LF.
std::string NormalizeLineBreaks(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Whole or not at all: a save that fails (a full disk) leaves no cut file,
// and a preset already at the name as it was.
bool WriteWholeFile(char const* path, std::string const& data)
{
    cf::ReplacedFile file;
    return file.Open(path, nullptr) && file.Write(data, nullptr) && file.Commit(nullptr);
}

int ClampedCount(int32_t count)
{
    if (count < 0) return 0;
    return count > kMaxPresetParams ? kMaxPresetParams : count;
}

}  // namespace

bool CPresetSerializer::Save(char const* path, CEffectPreset* preset)
{
    if (!path || !preset) return false;
    TiXmlDocument document;
    document.Parse(kPresetTemplate, nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) return false;
    TiXmlElement* root = document.FirstChildElement(kPresetElement);
    if (!root) return false;
    const std::string name = FieldText(preset->szName);
    const std::string library = FieldText(preset->szLibraryName);
    const std::string effect = FieldText(preset->szEffectName);
    if (!IsPresetText(name) || !IsPresetText(library) || !IsPresetText(effect)) return false;
    root->SetAttribute("Name", name);
    root->SetAttribute("LibraryName", library);
    root->SetAttribute("EffectName", effect);
    if (!Add(root, preset, nullptr)) return false;
    TiXmlPrinter printer;
    if (!document.Accept(&printer)) return false;
    return WriteWholeFile(path, printer.Str());
}

bool CPresetSerializer::Add(TiXmlElement* element, CEffectPreset* preset, IEffectData*)
{
    if (!element || !preset) return false;
    const int count = ClampedCount(preset->nCount);
    for (int i = 0; i < count; ++i) {
        EffectParam const& param = preset->Params[i];
        TiXmlElement child(kParameterElement);
        child.SetAttribute("type", FormatInt(param.Type));
        switch (param.Type) {
        case ParamTypePoint:
            // A value that is not finite could not be read back.
            if (!std::isfinite(param.fPoint[0]) || !std::isfinite(param.fPoint[1])) return false;
            child.SetAttribute("x", FormatFloat(param.fPoint[0]));
            child.SetAttribute("y", FormatFloat(param.fPoint[1]));
            break;
        case ParamTypeChoice:
            child.SetAttribute("value", FormatInt(param.nChoice));
            break;
        case ParamTypeFloat:
            if (!std::isfinite(param.fValue)) return false;
            child.SetAttribute("value", FormatFloat(param.fValue));
            break;
        case ParamTypeColor:
            child.SetAttribute("value", FormatInt(static_cast<int32_t>(param.dwColor)));
            break;
        case ParamTypeBool:
            child.SetAttribute("value", param.bytes[0] ? "1" : "0");
            break;
        default:
            break;
        }
        if (!element->InsertEndChild(child)) return false;
    }
    return true;
}

bool CPresetSerializer::Load(char const* path, CEffectPreset* preset)
{
    if (!path || !preset) return false;
    std::string text;
    if (!ReadPresetFile(path, text)) return false;
    // Preset files are UTF-8, or in the single-byte encoding older tools
    // declared, a few levels deep with a few attributes to an element.
    TiXmlDocument document;
    if (!cf::ParseXmlDocument(document, NormalizeLineBreaks(text), TIXML_DEFAULT_ENCODING)) return false;
    TiXmlElement* root = document.FirstChildElement(kPresetElement);
    if (!root) return false;

    char const* name = root->Attribute("Name");
    char const* library = root->Attribute("LibraryName");
    char const* effect = root->Attribute("EffectName");
    if (!IsPresetText(name) || !IsPresetText(library) || !IsPresetText(effect)) return false;

    // Filled aside and copied back only when the whole file was good.
    CEffectPreset loaded = *preset;
    loaded.nCount = 0;
    loaded.SetName(name);
    loaded.SetLibraryName(library);
    loaded.SetEffectName(effect);
    if (!Get(root, &loaded, nullptr) || loaded.nCount < 1) return false;
    *preset = loaded;
    return true;
}

bool CPresetSerializer::Get(TiXmlElement* element, CEffectPreset* preset, IEffectData*)
{
    if (!element || !preset) return false;
    // A missing value attribute keeps the previous element's value bytes.
    EffectParam current{};
    int count = 0;
    preset->nCount = 0;
    // A record holds 100 entries; the elements after the 100th are not read.
    for (TiXmlElement const* child = element->FirstChildElement(kParameterElement);
         child && count < kMaxPresetParams; child = child->NextSiblingElement(kParameterElement)) {
        int32_t type = 0;
        if (!ReadInt(child, "type", &type)) return false;
        // A carried value may be another type's bytes, which as a float need
        // not be finite.
        bool ok = true;
        switch (type) {
        case ParamTypePoint:
            ok = ReadFloat(child, "x", &current.fPoint[0]) && ReadFloat(child, "y", &current.fPoint[1]) &&
                 std::isfinite(current.fPoint[0]) && std::isfinite(current.fPoint[1]);
            break;
        case ParamTypeChoice:
        case ParamTypeColor:
            ok = ReadInt(child, "value", &current.nChoice);
            break;
        case ParamTypeFloat:
            ok = ReadFloat(child, "value", &current.fValue) && std::isfinite(current.fValue);
            break;
        case ParamTypeBool:
            if (child->Attribute("value")) {
                int32_t value = 0;
                ok = ReadInt(child, "value", &value);
                current.bValue = value != 0;
            }
            break;
        default:
            break;
        }
        if (!ok) return false;
        EffectParam& entry = preset->Params[count];
        std::memcpy(entry.bytes, current.bytes, sizeof(entry.bytes));
        entry.Type = static_cast<ParamType>(type);
        preset->nCount = ++count;
    }
    return true;
}

bool CPresetSerializer::AddEffectParam(TiXmlElement* element, EffectLink* link)
{
    if (!element || !link) return false;
    element->SetAttribute("LibraryName", std::string(link->szLibraryName, strnlen(link->szLibraryName, sizeof link->szLibraryName)));
    element->SetAttribute("EffectName", std::string(link->szEffectName, strnlen(link->szEffectName, sizeof link->szEffectName)));
    element->SetAttribute("Visible", (link->dwFlags & EffectLink::kVisible) ? 1 : 0);
    if (!link->pEffect || !link->pEffectData) return true;
    CEffectPreset values{};
    for (unsigned i = 0; i < static_cast<unsigned>(kMaxPresetParams); ++i) {
        EffectParamSetup setup{};
        if (!link->pEffect->EnumParam(i, &setup)) break;
        EffectParam value{};
        if (!link->pEffectData->GetParamValue(i, &value)) value = setup.Param;
        value.Type = setup.Param.Type;
        values.Params[values.nCount++] = value;
    }
    return Add(element, &values, link->pEffectData);
}

bool CPresetSerializer::GetEffectParam(TiXmlElement* element, EffectLink* link)
{
    if (!element || !link) return false;
    auto copyName = [](char (&field)[EffectLink::kNameSize], char const* text) {
        std::memset(field, 0, sizeof(field));
        if (text) std::strncpy(field, text, sizeof(field) - 1);
    };
    copyName(link->szLibraryName, element->Attribute("LibraryName"));
    copyName(link->szEffectName, element->Attribute("EffectName"));
    int visible = 1;
    if (element->Attribute("Visible") && element->QueryIntAttribute("Visible", &visible) != TIXML_SUCCESS) visible = 1;
    if (visible > 0)
        link->dwFlags |= EffectLink::kVisible;
    else
        link->dwFlags &= ~EffectLink::kVisible;
    link->pEffect = nullptr;
    link->pEffectData = nullptr;
    CEffectPreset values{};
    if (!Get(element, &values, nullptr) || values.nCount > EffectLink::kMaxParams) return false;
    link->nCount = values.nCount;
    std::memcpy(link->Params, values.Params, sizeof(EffectParam) * static_cast<std::size_t>(values.nCount));
    return true;
}
