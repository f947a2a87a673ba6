// Translation hooks. User texts pass through IMultiLingual, which the effect
// library object may offer, and through TranslationHelper, the client that
// asks it and falls back to the English text given at the call site.
// Translation is switched off in this system: no translator is ever attached,
// so every text is its English default; the hooks stay so one can be added
// without changing callers.
#pragma once

#include "Common/WinTypes.h"
#include "Effects/EffectInterfaces.h"

#include <cstddef>

struct _tagUIExtraControlSet;

inline constexpr _GUID IID_IMultiLingual = {0xF6E85D4E, 0xDC38, 0x476C, {0xAC, 0x59, 0xEB, 0x50, 0x0B, 0xA9, 0x3C, 0xDC}};

// The kind of text; callers pass their own values, the hooks pass it through.
enum EffectLangItemType : int32_t {};

// The one interface without destructor slots: its own four operations follow
// Release directly. Objects are never deleted through it (Release does that),
// hence the protected, non-virtual destructor.
class IMultiLingual {
public:
    virtual HRESULT QueryInterface(_GUID const& id, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Each answers > 0 when a translation was written to out.
    virtual int TranslateEffect(char const* lang, EffectLangItemType type, char const* effect, char const* group,
                                char const* item, char* out, int size) = 0;
    virtual int TranslateCommon(char const* lang, EffectLangItemType type, char const* name, char* out,
                                int size) = 0;
    // The translator's language, or null.
    virtual char const* GetLang() = 0;
    virtual bool InitControlSetFromXml(_tagUIExtraControlSet* set) = 0;

protected:
    ~IMultiLingual() {}
};

// The translator side of the library object: forwards to an inner translator
// only while enabled, which nothing in this system does. QueryInterface,
// AddRef and Release belong to the derived class.
class CMultiLingualBase : public IMultiLingual {
public:
    CMultiLingualBase();
    CMultiLingualBase(CMultiLingualBase const&) = delete;
    CMultiLingualBase& operator=(CMultiLingualBase const&) = delete;

    // Reads no language file: clears the enabled flag and answers false.
    bool InitLangXMLParser(CFBundleRef bundle, wchar_t const* fileName, wchar_t const* text);

    int TranslateEffect(char const* lang, EffectLangItemType type, char const* effect, char const* group,
                        char const* item, char* out, int size) override;
    int TranslateCommon(char const* lang, EffectLangItemType type, char const* name, char* out,
                        int size) override;
    char const* GetLang() override;
    bool InitControlSetFromXml(_tagUIExtraControlSet* set) override;

protected:
    // Destroyed as part of the library object, never through this base.
    ~CMultiLingualBase();

    IMultiLingual* m_pTranslator;  // owned (one reference); null in this system
    int m_nReserved;
    bool m_bEnabled;
};

// Client of the translator: asks the library for IMultiLingual on every call
// and falls back to the English default. A returned text lives in the helper
// until its next call.
class TranslationHelper {
public:
    static constexpr int kTextSize = 2048;  // 2047 bytes and a NUL

    TranslationHelper();
    virtual ~TranslationHelper();
    TranslationHelper(TranslationHelper const&) = delete;
    TranslationHelper& operator=(TranslationHelper const&) = delete;

    // Empties the text, holds library (one reference) when it differs from
    // the one held, then SetLang(lang).
    void Init(IEffectLibrary* library, char const* lang);
    // Exactly two characters become the language; anything else gives "en".
    void SetLang(char const* lang);

    // The library's translator, or null; the caller releases it.
    IMultiLingual* GetTranslator();
    // The translator's language when it gives one, else the helper's own.
    char const* GetLang();
    // An empty language or one starting with "en" in any case.
    bool IsEnglish();

    // The translation, else defaultText, else name. *found tells whether the
    // translator answered.
    char const* TranslateCommon(EffectLangItemType type, char const* name, char const* defaultText, bool* found);
    // The translation, else the first non-null of defaultText, item, group,
    // effect.
    char const* TranslateEffect(EffectLangItemType type, char const* effect, char const* group, char const* item,
                                char const* defaultText, bool* found);
    bool InitControlSetFromXml(_tagUIExtraControlSet* set);
    // Copies text into the helper unchanged.
    char const* ConvertToUnicode(char const* text);

private:
    void SetText(char const* text);

    char m_szLang[3];
    char m_szText[kTextSize];
    IEffectLibrary* m_pLibrary;
    // The translator's language, copied before the translator is released.
    char m_szTranslatorLang[64];
};
