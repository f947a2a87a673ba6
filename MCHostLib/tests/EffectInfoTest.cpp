// Lookups in the effect tables, without an engine.
#include "MCHostLib/EffectInfo.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCHost.h"

#include "MCHostLib/tests/support/PluginFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Written out here instead of being read from the tables, so the lookup at the end of
// LookupsThatFindNothing is checked against an independent value.
constexpr acfUID kChoiceItem2 = {0x4A7DDA28, 0x41F6, 0x44A8, {0x8C, 0xF3, 0xFF, 0x25, 0x50, 0x00, 0x57, 0xBA}};

TEST(EffectTables, HoldEveryEffectsRowsInOrder)
{
    // One entry per effect, in table order, in both arrays. The loop indexes them up to
    // kEffectCount, so an added effect needs an entry in each; the parameter counts add up to the
    // 29 expected below.
    unsigned const params[] = {5, 4, 2, 1, 4, 1, 2, 5, 1, 4};
    unsigned const presets[] = {7, 5, 6, 3, 5, 4, 5, 9, 4, 10};
    // A set drops repeats, so its final size proves that no identifier is shared: 29 + 4 * 10 = 69
    // only if all of them differ.
    std::set<acfUID> ids;
    for (unsigned i = 0; i < kEffectCount; ++i) {
        SCOPED_TRACE(i);
        CMCEffectInfo const info(static_cast<int>(i));
        ASSERT_TRUE(info.IsValid());
        EXPECT_EQ(info.GetParamCount(), params[i]);
        EXPECT_EQ(info.GetEffectId(), g_aedEffects[i].clsidEffect);
        EXPECT_STREQ(g_aedEffects[i].szCategory, L"Varnook Reel Basics");
        int found = 0;
        // Presets have no count to read here, so they are probed until the null identifier. For
        // effect 0, indices 0 to 6 give identifiers and 7 gives null, hence 7. A null in the
        // middle of a row would end the count early.
        while (info.GetPresetGUID(found) != acfUID_NULL)
            ++found;
        EXPECT_EQ(found, static_cast<int>(presets[i]));
        for (unsigned p = 0; p < info.GetParamCount(); ++p)
            ids.insert(info.GetParameterId(static_cast<int>(p)));
        for (acfUID const& id : {g_aedEffects[i].uidEffect, g_aedEffects[i].clsidEffect,
                                 g_aedEffects[i].uidUpdateParams, g_aedEffects[i].clsidUpdateParams})
            ids.insert(id);
        // Both class identifiers of a row must lead back to the index they were read from.
        EXPECT_EQ(CMCEffectInfo(g_aedEffects[i].clsidEffect).GetEffectIndex(), static_cast<int>(i));
        EXPECT_EQ(CMCEffectInfo::GetEffectByParamUpdate(g_aedEffects[i].clsidUpdateParams).GetEffectIndex(),
                  static_cast<int>(i));
    }
    // 29 parameters and four identifiers per effect, none twice.
    EXPECT_EQ(ids.size(), 29u + 4u * kEffectCount);
    EXPECT_EQ(ids.count(acfUID_NULL), 0u);
}

TEST(EffectTables, LookupsThatFindNothing)
{
    // Effect 3 has one parameter, so index 1 is the first one past its end.
    CMCEffectInfo const flash(3);
    EXPECT_EQ(flash.GetParamCount(), 1u);
    std::string const printed = mchosttest::Printed([&] { EXPECT_EQ(flash.GetParameterId(1), acfUID_NULL); });
    EXPECT_NE(printed.find("Assertion failed: \"!\"Can't find parameter\"\" in GetParameterId ("), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find('\n'), std::string::npos);

    // The index just past the last effect, one below the first, and one far outside. -1 is also
    // what FindEffectIndex answers for an unknown identifier.
    for (int index : {10, -1, 1000}) {
        CMCEffectInfo const none(index);
        EXPECT_FALSE(none.IsValid()) << index;
        EXPECT_EQ(none.GetEffectId(), acfUID_NULL);
        EXPECT_EQ(none.GetPresetGUID(0), acfUID_NULL);
        // The row of an invalid object is an empty one, never a read outside
        // the table.
        mchosttest::Printed([&] { EXPECT_EQ(none.GetInfo().szDisplayName, nullptr); });
    }
    // The two kinds of class identifier are not interchangeable: each lookup rejects the other's
    // kind, even from a row that exists.
    EXPECT_FALSE(CMCEffectInfo::GetEffectByParamUpdate(g_aedEffects[2].clsidEffect).IsValid());
    EXPECT_FALSE(CMCEffectInfo::DoesEffectExist(g_aedEffects[2].clsidUpdateParams));
    EXPECT_TRUE(CMCEffectInfo::DoesEffectExist(g_aedEffects[2].clsidEffect));
    std::string const unknown = mchosttest::Printed([] { EXPECT_EQ(CMCEffectInfo::FindEffectIndex(ID_InfoButton), -1); });
    EXPECT_NE(unknown.find("Can't find effect by guid"), std::string::npos);

    // The same indices on two effects. Effect 0 has five parameters, so parameter 3 exists there
    // too, yet it has no such choice item and gives null.
    EXPECT_EQ(CMCEffectInfo(1).GetChoiceItemGUID(3, 2), kChoiceItem2);
    EXPECT_EQ(CMCEffectInfo(0).GetChoiceItemGUID(3, 2), acfUID_NULL);
}

TEST(EffectInfo, AsksTheEngineOnlyWhenThereIsOne)
{
    // With an engine linked, the zeros below would prove nothing, so the test stops here in that
    // case.
    ASSERT_EQ(EffectsLink.GetLink(), nullptr);
    CMCEffectInfo const info(0);
    std::string const printed = mchosttest::Printed([&] {
        EXPECT_EQ(info.GetCaps(), 0u);
        EXPECT_EQ(info.GetPresetCount(), 0u);
        EXPECT_FALSE(info.IsNeedUniqueId());
    });
    EXPECT_NE(printed.find("\"EffectsLink.GetLink()\" in GetCaps"), std::string::npos) << printed;
}

TEST(ClassFactory, AnswersOnlyKnownClassesAndChecksItsArguments)
{
    IACFUnknown* const host = reinterpret_cast<IACFUnknown*>(0x10);  // never called
    // A non-null marker shows whether a call wrote to the result: refused arguments leave it
    // alone, while an unsupported interface sets it to null.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CMCHost::GetClassFactory(host, g_aedEffects[0].clsidEffect, IID_IACFClassFactory, nullptr),
              ACF_E_INVALIDARG);
    EXPECT_EQ(CMCHost::GetClassFactory(nullptr, g_aedEffects[0].clsidEffect, IID_IACFClassFactory, &out),
              ACF_E_INVALIDARG);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));

    // The count is shared by the whole process, so it is compared with its value at this point and
    // not with zero.
    int const before = CACFUnknown::m_ActiveObjects.load();
    // A button's identifier still gets a factory; the class is refused only later, in
    // CreateInstance.
    ASSERT_EQ(CMCHost::GetClassFactory(host, ID_InfoButton, IID_IACFClassFactory, &out), ACF_OK);
    auto* factory = static_cast<IACFClassFactory*>(out);
    EXPECT_EQ(CACFUnknown::m_ActiveObjects.load(), before + 1);
    // A class that is neither an effect nor an update component: a failure,
    // not success without an object.
    void* instance = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(host, nullptr, IID_IAVXEffect, &instance), ACF_E_UNEXPECTED);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, nullptr, IID_IAVXEffect, &instance), ACF_E_INVALIDARG);
    void* other = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IAVXEffect, &other), ACF_E_NOINTERFACE);
    EXPECT_EQ(factory->QueryInterface(IID_IACFUnknown, nullptr), ACF_E_INVALIDARG);
    // The failed calls above added no reference, so this single release must destroy the factory.
    factory->Release();
    EXPECT_EQ(CACFUnknown::m_ActiveObjects.load(), before);

    // An interface the factory does not have: no factory lives on.
    EXPECT_EQ(CMCHost::GetClassFactory(host, ID_InfoButton, IID_IAVXEffect, &out), ACF_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CACFUnknown::m_ActiveObjects.load(), before);
}

TEST(LibLink, ExpandsATildeToAHomeFolder)
{
    // A bare tilde gives the home folder under this process's own root, while "~root" is looked up
    // by user name: "~root/x" becomes "/root" plus "/x".
    std::string const home = testsupport::ProcessRoot() + "/home";
    EXPECT_EQ(CLibLink::CreateURLByExpandingTildePath("~/Library/x", true), home + "/Library/x");
    EXPECT_EQ(CLibLink::CreateURLByExpandingTildePath("~", true), home);
    EXPECT_EQ(CLibLink::CreateURLByExpandingTildePath("~root/x", true), "/root/x");
    EXPECT_EQ(CLibLink::CreateURLByExpandingTildePath("~root", true), "/root");
    EXPECT_EQ(CLibLink::CreateURLByExpandingTildePath("~no-such-user-here/x", true), "");
    EXPECT_EQ(CLibLink::CreateURLByExpandingTildePath("/abs/path", true), "/abs/path");
    EXPECT_EQ(CLibLink::CreateURLByExpandingTildePath("", true), "");
    EXPECT_EQ(CLibLink::LoadBundle("~no-such-user-here/x"), nullptr);
}

TEST(LibLink, WithoutAnyBundleLoadsNoGLManager)
{
    // Asking for the manager counts as a use even when none is loaded, so each request needs its
    // release. The count goes 1, 0, and stays 0 on the extra release.
    CLibLink link;
    EXPECT_EQ(link.GetResourceManagerGL(), nullptr);
    EXPECT_EQ(link.GetGLUseCount(), 1);
    link.ReleaseResourceManagerGL();
    link.ReleaseResourceManagerGL();  // one too many: ignored
    EXPECT_EQ(link.GetGLUseCount(), 0);
    EXPECT_FALSE(CLibLink::CanUnloadLibrary(nullptr));
}

}  // namespace
