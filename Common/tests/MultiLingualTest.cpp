// Translation hooks: the interface's slot order, the base that forwards only
// while enabled, and the helper's English fallbacks, with and without a
// translator behind the library.
#include "Common/MultiLingual.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// ---------------------------------------------------------------------------
// Fakes: a translator that counts its live objects and references, and a
// library that may offer it.

int g_liveTranslators = 0;

class FakeTranslator final : public IMultiLingual {
public:
    FakeTranslator() { ++g_liveTranslators; }

    HRESULT QueryInterface(_GUID const&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG const left = --refs;
        if (left == 0) delete this;
        return left;
    }
    int TranslateEffect(char const* lang, EffectLangItemType type, char const* effect, char const* group,
                        char const* item, char* out, int size) override {
        calls += std::string("effect:") + lang + ":" + std::to_string(type) + ":" + (effect ? effect : "-") + ":" +
                 (group ? group : "-") + ":" + (item ? item : "-") + ":" + std::to_string(size) + ";";
        std::snprintf(out, static_cast<std::size_t>(size), "%s", text.c_str());
        return result;
    }
    int TranslateCommon(char const* lang, EffectLangItemType type, char const* name, char* out, int size) override {
        calls += std::string("common:") + lang + ":" + std::to_string(type) + ":" + (name ? name : "-") + ":" +
                 std::to_string(size) + ";";
        std::snprintf(out, static_cast<std::size_t>(size), "%s", text.c_str());
        return result;
    }
    char const* GetLang() override { return hasLang ? lang.c_str() : nullptr; }
    bool InitControlSetFromXml(_tagUIExtraControlSet* set) override {
        lastSet = set;
        return false;
    }

    ULONG refs = 1;
    int result = 1;
    std::string text = "Übersetzt";
    std::string lang = "de-CH";
    bool hasLang = true;
    std::string calls;
    _tagUIExtraControlSet* lastSet = nullptr;

private:
    ~FakeTranslator() { --g_liveTranslators; }
};

// Offers a translator through IID_IMultiLingual when it has one. With
// `fresh`, each query makes a new translator that dies with its last
// release, so a text read from it after the release would dangle.
class FakeLibrary : public IEffectLibrary {
public:
    ~FakeLibrary() override {
        if (translator) translator->Release();
    }
    HRESULT QueryInterface(_GUID const& id, void** out) override {
        *out = nullptr;
        if (!IsEqualGUID(id, IID_IMultiLingual)) return E_NOINTERFACE;
        if (fresh) {
            FakeTranslator* t = new FakeTranslator;
            t->lang = freshLang;
            *out = static_cast<IMultiLingual*>(t);
            return S_OK;
        }
        if (!translator) return E_NOINTERFACE;
        translator->AddRef();
        *out = static_cast<IMultiLingual*>(translator);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    const char* GetName() override { return "Varnook Reel Basics"; }
    IVideoEffect* CreateEffect(unsigned) override { return nullptr; }
    void OpenHelp(OpaqueWindowPtr*, unsigned) override {}
    IEngineServices* GetEngineServices() override { return nullptr; }
    IFrameProcessor* GetFrameProcessor() override { return nullptr; }
    IPresetSaver* GetPresetSaver() override { return nullptr; }

    ULONG refs = 1;
    FakeTranslator* translator = nullptr;
    bool fresh = false;
    std::string freshLang;
};

EffectLangItemType Type(int v) { return static_cast<EffectLangItemType>(v); }

// ---------------------------------------------------------------------------
// The interface

// Slot of a virtual operation from its pointer-to-member (Itanium: 1 + byte
// offset in the table).
template <typename F>
std::ptrdiff_t Slot(F f) {
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
    std::ptrdiff_t words[2];
    std::memcpy(words, &f, sizeof words);
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(MultiLingualTest, InterfaceHasNoDestructorSlots) {
    static_assert(!std::has_virtual_destructor_v<IMultiLingual>);
    static_assert(!std::is_destructible_v<IMultiLingual>, "deleted only through Release");
    static_assert(sizeof(EffectLangItemType) == sizeof(int32_t));
    EXPECT_EQ(Slot(&IMultiLingual::QueryInterface), 0);
    EXPECT_EQ(Slot(&IMultiLingual::AddRef), 1);
    EXPECT_EQ(Slot(&IMultiLingual::Release), 2);
    EXPECT_EQ(Slot(&IMultiLingual::TranslateEffect), 3);
    EXPECT_EQ(Slot(&IMultiLingual::TranslateCommon), 4);
    EXPECT_EQ(Slot(&IMultiLingual::GetLang), 5);
    EXPECT_EQ(Slot(&IMultiLingual::InitControlSetFromXml), 6);

    _GUID const expected = {0xF6E85D4E, 0xDC38, 0x476C, {0xAC, 0x59, 0xEB, 0x50, 0x0B, 0xA9, 0x3C, 0xDC}};
    EXPECT_TRUE(IsEqualGUID(IID_IMultiLingual, expected));
}

// ---------------------------------------------------------------------------
// CMultiLingualBase

// The library object's shape: reference counting comes from the derived
// class; a test may attach a translator, which nothing in the system does.
class Library : public CMultiLingualBase {
public:
    HRESULT QueryInterface(_GUID const&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void Attach(FakeTranslator* t, bool enabled) {
        m_pTranslator = t;
        m_bEnabled = enabled;
    }
};

TEST(MultiLingualTest, BaseAnswersNothingWhileDisabled) {
    Library lib;
    char out[16] = "keep";
    EXPECT_FALSE(lib.InitLangXMLParser(nullptr, L"VKReelBasicsLang.xml", nullptr));
    EXPECT_EQ(lib.TranslateEffect("en", Type(1), "Crispen", "g", "i", out, sizeof out), 0);
    EXPECT_EQ(lib.TranslateCommon("en", Type(1), "CantConnect", out, sizeof out), 0);
    EXPECT_EQ(lib.GetLang(), nullptr);
    EXPECT_FALSE(lib.InitControlSetFromXml(nullptr));
    EXPECT_STREQ(out, "keep");

    // An attached but disabled translator is not asked either.
    FakeTranslator* t = new FakeTranslator;
    lib.Attach(t, false);
    EXPECT_EQ(lib.TranslateCommon("en", Type(1), "CantConnect", out, sizeof out), 0);
    EXPECT_EQ(t->calls, "");
}

TEST(MultiLingualTest, BaseForwardsWhileEnabledAndReleasesItsTranslator) {
    ASSERT_EQ(g_liveTranslators, 0);
    {
        Library lib;
        FakeTranslator* t = new FakeTranslator;
        t->result = 7;
        t->text = "Fertig";
        lib.Attach(t, true);
        char out[32] = {};
        EXPECT_EQ(lib.TranslateEffect("de", Type(3), "Crispen", "Amount", "Low", out, sizeof out), 7);
        EXPECT_STREQ(out, "Fertig");
        EXPECT_EQ(lib.TranslateCommon("de", Type(5), "Version", out, sizeof out), 7);
        EXPECT_EQ(t->calls, "effect:de:3:Crispen:Amount:Low:32;common:de:5:Version:32;");
        EXPECT_STREQ(lib.GetLang(), "de-CH");
        auto* set = reinterpret_cast<_tagUIExtraControlSet*>(0x10);
        EXPECT_FALSE(lib.InitControlSetFromXml(set));
        EXPECT_EQ(t->lastSet, set);

        // Reading the language file switches translation off again.
        EXPECT_FALSE(lib.InitLangXMLParser(nullptr, L"VKReelBasicsLang.xml", nullptr));
        EXPECT_EQ(lib.TranslateCommon("de", Type(5), "Version", out, sizeof out), 0);
        EXPECT_EQ(lib.GetLang(), nullptr);
    }
    EXPECT_EQ(g_liveTranslators, 0);
}

// ---------------------------------------------------------------------------
// TranslationHelper

TEST(TranslationHelperTest, LanguageIsTwoCharactersElseEnglish) {
    struct Case {
        char const* in;
        char const* lang;
        bool english;
    } const cases[] = {
        {"de", "de", false}, {"EN", "EN", true}, {"eN", "eN", true}, {"deu", "en", true},
        {"d", "en", true},   {"", "en", true},   {nullptr, "en", true},
    };
    TranslationHelper h;
    EXPECT_STREQ(h.GetLang(), "en");
    for (Case const& c : cases) {
        h.SetLang(c.in);
        EXPECT_STREQ(h.GetLang(), c.lang) << (c.in ? c.in : "(null)");
        EXPECT_EQ(h.IsEnglish(), c.english) << (c.in ? c.in : "(null)");
    }
}

TEST(TranslationHelperTest, FallsBackToTheEnglishText) {
    // Without a library, and with a library that offers no translator.
    FakeLibrary noTranslator;
    for (IEffectLibrary* lib : {static_cast<IEffectLibrary*>(nullptr), static_cast<IEffectLibrary*>(&noTranslator)}) {
        TranslationHelper h;
        h.Init(lib, "de");
        EXPECT_EQ(h.GetTranslator(), nullptr);
        bool found = true;
        EXPECT_STREQ(h.TranslateCommon(Type(1), "CantConnect",
                                       "Can't connect to the server. Please check your internet connection.", &found),
                     "Can't connect to the server. Please check your internet connection.");
        EXPECT_FALSE(found);
        EXPECT_STREQ(h.TranslateCommon(Type(5), "Version", nullptr, nullptr), "Version");
        EXPECT_STREQ(h.TranslateCommon(Type(5), nullptr, nullptr, &found), "");

        struct Case {
            char const *def, *item, *group, *effect, *expected;
        } const cases[] = {
            {"Default", "Item", "Group", "Effect", "Default"},
            {nullptr, "Item", "Group", "Effect", "Item"},
            {nullptr, nullptr, "Group", "Effect", "Group"},
            {nullptr, nullptr, nullptr, "Effect", "Effect"},
            {nullptr, nullptr, nullptr, nullptr, ""},
        };
        for (Case const& c : cases) {
            found = true;
            EXPECT_STREQ(h.TranslateEffect(Type(2), c.effect, c.group, c.item, c.def, &found), c.expected);
            EXPECT_FALSE(found);
        }
        EXPECT_FALSE(h.InitControlSetFromXml(nullptr));
        EXPECT_STREQ(h.GetLang(), "de");
        EXPECT_FALSE(h.IsEnglish());
    }
}

TEST(TranslationHelperTest, AsksTheTranslatorAndCountsOnlyPositiveAnswers) {
    ASSERT_EQ(g_liveTranslators, 0);
    {
        FakeLibrary lib;
        lib.translator = new FakeTranslator;
        TranslationHelper h;
        h.Init(&lib, "de");

        struct Case {
            int result;
            char const* expected;
            bool found;
        } const cases[] = {{1, "Übersetzt", true}, {12, "Übersetzt", true}, {0, "Fallback", false},
                           {-3, "Fallback", false}};
        for (Case const& c : cases) {
            lib.translator->result = c.result;
            bool found = !c.found;
            EXPECT_STREQ(h.TranslateCommon(Type(4), "Name", "Fallback", &found), c.expected) << c.result;
            EXPECT_EQ(found, c.found) << c.result;
            found = !c.found;
            EXPECT_STREQ(h.TranslateEffect(Type(4), "Crispen", nullptr, nullptr, "Fallback", &found), c.expected)
                << c.result;
            EXPECT_EQ(found, c.found) << c.result;
        }
        // The helper's own language, the type, the names and the whole
        // buffer go to the translator.
        EXPECT_EQ(lib.translator->calls.rfind("common:de:4:Name:2048;effect:de:4:Crispen:-:-:2048;", 0), 0u)
            << lib.translator->calls;

        // A translator that answers 0 after writing leaves no trace when
        // there is nothing to fall back to.
        lib.translator->result = 0;
        EXPECT_STREQ(h.TranslateCommon(Type(4), nullptr, nullptr, nullptr), "");

        auto* set = reinterpret_cast<_tagUIExtraControlSet*>(0x20);
        EXPECT_TRUE(h.InitControlSetFromXml(set));  // whatever the translator answered
        EXPECT_EQ(lib.translator->lastSet, set);

        // Every query's reference was given back.
        EXPECT_EQ(lib.translator->refs, 1u);
        EXPECT_EQ(g_liveTranslators, 1);

        // The translator's language wins; a null one leaves the helper's.
        EXPECT_STREQ(h.GetLang(), "de-CH");
        lib.translator->lang = "";
        EXPECT_TRUE(h.IsEnglish());
        lib.translator->hasLang = false;
        EXPECT_STREQ(h.GetLang(), "de");
    }
    EXPECT_EQ(g_liveTranslators, 0);
}

TEST(TranslationHelperTest, TranslatorLanguageOutlivesTheTranslator) {
    // Each query makes a translator that dies with the helper's release; the
    // language text must have been copied before that.
    FakeLibrary lib;
    lib.fresh = true;
    lib.freshLang = "fr-CA";
    TranslationHelper h;
    h.Init(&lib, "de");
    char const* lang = h.GetLang();
    EXPECT_EQ(g_liveTranslators, 0);
    EXPECT_STREQ(lang, "fr-CA");
    EXPECT_FALSE(h.IsEnglish());
    lib.freshLang = "English";
    EXPECT_TRUE(h.IsEnglish());
}

TEST(TranslationHelperTest, HoldsOneReferenceToItsLibrary) {
    FakeLibrary a, b;
    {
        TranslationHelper h;
        h.Init(&a, "de");
        EXPECT_EQ(a.refs, 2u);
        h.Init(&a, "fr");  // the same library: no second reference
        EXPECT_EQ(a.refs, 2u);
        EXPECT_STREQ(h.GetLang(), "fr");
        h.Init(&b, nullptr);
        EXPECT_EQ(a.refs, 1u);
        EXPECT_EQ(b.refs, 2u);
        EXPECT_STREQ(h.GetLang(), "en");
    }
    EXPECT_EQ(b.refs, 1u);
}

TEST(TranslationHelperTest, LongTextsAreCutAtACharacterBoundary) {
    // 2047 bytes fit; a cut never leaves part of a UTF-8 sequence behind.
    struct Case {
        std::size_t prefix;  // ASCII bytes before the character
        char const* character;
        std::size_t expected;
    } const cases[] = {
        {3000, "", 2047},
        {2045, "\xC3\xA9", 2047},          // é ends exactly at the limit
        {2046, "\xC3\xA9", 2046},          // é would straddle it
        {2045, "\xE2\x82\xAC", 2045},      // € with one byte over
        {2044, "\xE2\x82\xAC", 2047},      // € fits
        {2046, "\xF0\x9F\x8E\xAC", 2046},  // a 4-byte character, three bytes over
        {2044, "\xF0\x9F\x8E\xAC", 2044},
        {2043, "\xF0\x9F\x8E\xAC", 2047},
    };
    TranslationHelper h;
    for (Case const& c : cases) {
        std::string const text = std::string(c.prefix, 'a') + c.character + std::string(100, 'z');
        std::string const cut = h.TranslateCommon(Type(1), "Name", text.c_str(), nullptr);
        EXPECT_EQ(cut.size(), c.expected) << c.prefix << " " << std::strlen(c.character);
        EXPECT_EQ(cut, text.substr(0, c.expected));
        EXPECT_EQ(std::string(h.ConvertToUnicode(text.c_str())), cut);
    }
    // Short texts pass through unchanged.
    EXPECT_STREQ(h.ConvertToUnicode("Grüße"), "Grüße");
    EXPECT_STREQ(h.ConvertToUnicode(nullptr), "");
}

}  // namespace
