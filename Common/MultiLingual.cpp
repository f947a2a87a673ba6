/*
 * Looks up interface text in a reference-counted translator and falls back to text from the caller
 * when that gives nothing. CMultiLingualBase forwards to a translator it holds, and only while
 * enabled. TranslationHelper holds a library instead, asks it for a translator on each call and
 * releases that before returning. Its lookups return a pointer to m_szText, so the next lookup,
 * ConvertToUnicode or Init overwrites the earlier result.
 */
#include "Common/MultiLingual.h"

#include <cctype>
#include <cstring>

namespace {

// Copies at most size - 1 bytes and a NUL. A cut never splits a UTF-8
// sequence: a broken tail would make later UTF-8 conversions drop the whole
// text.
void CopyText(char* out, std::size_t size, char const* text) {
    // There is no room even for the NUL, and size - 1 would wrap round to a huge number.
    if (size == 0) return;
    std::size_t n = 0;
    if (text) {
        std::size_t const len = std::strlen(text);
        n = len < size - 1 ? len : size - 1;
        if (n < len) {
            // text[n] is the first byte left out; step back over the start of
            // its sequence (at most three bytes precede it in valid text).
            std::size_t back = 0;
            while (back < 3 && n > back && (static_cast<unsigned char>(text[n - back]) & 0xC0) == 0x80) ++back;
            // With size 3 and the bytes 61 C3 A9, n starts at 2 on A9, steps back to C3 and
            // becomes 1, leaving "a". If three steps back still find no start byte, the text is
            // not valid UTF-8 and the cut stays where it was.
            if ((static_cast<unsigned char>(text[n - back]) & 0xC0) != 0x80) n -= back;
        }
        std::memcpy(out, text, n);
    }
    out[n] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------
// CMultiLingualBase

CMultiLingualBase::CMultiLingualBase() : m_pTranslator(nullptr), m_nReserved(0), m_bEnabled(false) {}

// Releases one reference, so whoever sets m_pTranslator must hand over a reference of its own.
CMultiLingualBase::~CMultiLingualBase() {
    if (m_pTranslator) m_pTranslator->Release();
}

bool CMultiLingualBase::InitLangXMLParser(CFBundleRef, wchar_t const*, wchar_t const*) {
    m_bEnabled = false;
    return false;
}

// When disabled or without a translator this returns 0 and leaves out unwritten, so check the
// result before reading the buffer.
int CMultiLingualBase::TranslateEffect(char const* lang, EffectLangItemType type, char const* effect,
                                       char const* group, char const* item, char* out, int size) {
    if (!m_bEnabled || !m_pTranslator) return 0;
    return m_pTranslator->TranslateEffect(lang, type, effect, group, item, out, size);
}

int CMultiLingualBase::TranslateCommon(char const* lang, EffectLangItemType type, char const* name, char* out,
                                       int size) {
    if (!m_bEnabled || !m_pTranslator) return 0;
    return m_pTranslator->TranslateCommon(lang, type, name, out, size);
}

char const* CMultiLingualBase::GetLang() {
    if (!m_bEnabled || !m_pTranslator) return nullptr;
    return m_pTranslator->GetLang();
}

bool CMultiLingualBase::InitControlSetFromXml(_tagUIExtraControlSet* set) {
    if (!m_bEnabled || !m_pTranslator) return false;
    return m_pTranslator->InitControlSetFromXml(set);
}

// ---------------------------------------------------------------------------
// TranslationHelper

TranslationHelper::TranslationHelper() : m_szLang{}, m_szText{}, m_pLibrary(nullptr), m_szTranslatorLang{} {
    // Init compares with m_pLibrary and may release it, so the member has to be null before this
    // call.
    Init(nullptr, nullptr);
}

TranslationHelper::~TranslationHelper() {
    if (m_pLibrary) m_pLibrary->Release();
}

// Passing the library already held leaves its count alone; passing null drops it. The language is
// set again in either case.
void TranslationHelper::Init(IEffectLibrary* library, char const* lang) {
    m_szText[0] = '\0';
    if (library != m_pLibrary) {
        // Hold the new one before letting the old one go.
        if (library) library->AddRef();
        IEffectLibrary* const old = m_pLibrary;
        m_pLibrary = library;
        if (old) old->Release();
    }
    SetLang(lang);
}

void TranslationHelper::SetLang(char const* lang) {
    // Only codes of exactly two bytes are taken: "de" is kept, while null, "" and "de-AT" all
    // become "en".
    char const* const use = lang && std::strlen(lang) == 2 ? lang : "en";
    std::memcpy(m_szLang, use, 2);
    m_szLang[2] = '\0';
}

// The caller owns the returned reference and must release it. Null means that there is no library
// or that it does not offer the interface.
IMultiLingual* TranslationHelper::GetTranslator() {
    if (!m_pLibrary) return nullptr;
    void* out = nullptr;
    if (m_pLibrary->QueryInterface(IID_IMultiLingual, &out) != S_OK || !out) return nullptr;
    return static_cast<IMultiLingual*>(out);
}

// The translator's own language comes before m_szLang, so the answer can differ from the language
// that the lookups below pass on.
char const* TranslationHelper::GetLang() {
    IMultiLingual* const translator = GetTranslator();
    if (!translator) return m_szLang;
    // Copied first: releasing the last reference may free the translator's
    // text.
    char const* const lang = translator->GetLang();
    if (lang) CopyText(m_szTranslatorLang, sizeof m_szTranslatorLang, lang);
    translator->Release();
    return lang ? m_szTranslatorLang : m_szLang;
}

bool TranslationHelper::IsEnglish() {
    char const* const lang = GetLang();
    // Only the first two letters count, in either case, so "EN" and "en-GB" match, and an empty
    // code counts as English. The casts matter because tolower is undefined for negative char
    // values.
    return lang[0] == '\0' || (std::tolower(static_cast<unsigned char>(lang[0])) == 'e' &&
                               std::tolower(static_cast<unsigned char>(lang[1])) == 'n');
}

char const* TranslationHelper::TranslateCommon(EffectLangItemType type, char const* name, char const* defaultText,
                                               bool* found) {
    m_szText[0] = '\0';
    int result = 0;
    if (IMultiLingual* const translator = GetTranslator()) {
        result = translator->TranslateCommon(m_szLang, type, name, m_szText, kTextSize);
        translator->Release();
        // Ends the text at the last byte even if the translator filled the whole buffer.
        m_szText[kTextSize - 1] = '\0';
    }
    // A result of 0 or less counts as not found, and the fallback then replaces anything the
    // translator wrote. If defaultText and name are both null, the text is empty.
    if (result <= 0) SetText(defaultText ? defaultText : name);
    if (found) *found = result > 0;
    return m_szText;
}

char const* TranslationHelper::TranslateEffect(EffectLangItemType type, char const* effect, char const* group,
                                               char const* item, char const* defaultText, bool* found) {
    m_szText[0] = '\0';
    int result = 0;
    if (IMultiLingual* const translator = GetTranslator()) {
        result = translator->TranslateEffect(m_szLang, type, effect, group, item, m_szText, kTextSize);
        translator->Release();
        m_szText[kTextSize - 1] = '\0';
    }
    // The fallback goes from the most specific name to the least: with defaultText and item null,
    // the group name is shown.
    if (result <= 0) SetText(defaultText ? defaultText : item ? item : group ? group : effect);
    if (found) *found = result > 0;
    return m_szText;
}

// True says only that a translator was there and was asked; its own answer is not passed on.
bool TranslationHelper::InitControlSetFromXml(_tagUIExtraControlSet* set) {
    IMultiLingual* const translator = GetTranslator();
    if (!translator) return false;
    translator->InitControlSetFromXml(set);
    translator->Release();
    return true;
}

// Despite the name, the bytes are copied as they are and only cut to fit m_szText; null gives an
// empty string.
char const* TranslationHelper::ConvertToUnicode(char const* text) {
    SetText(text);
    return m_szText;
}

void TranslationHelper::SetText(char const* text) { CopyText(m_szText, sizeof m_szText, text); }
