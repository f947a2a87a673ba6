// The services object on real registry files below the test's own HOME and
// VARNOOK_SYSTEM_ROOT.
#include "Services/EngineServices.h"

#include "Common/Mac/RegistryHelper.h"
#include "Common/OpenGLHelpers/TextureParams.h"
#include "Effects/tests/TestEffectLibrary.h"
#include "Platform/cf/Plist.h"
#include "Platform/ui/Alert.h"
#include "Services/tests/ServicesFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using namespace servicestest;

// ---------------------------------------------------------------------------
// Settings

// A value counts when it starts with a lower-case 'y' and has at most 58
// characters.
TEST(EngineServicesSettings, ForceUseCPUFromBothKeys)
{
    // One 'y' and 57 more letters make 58 characters, the longest text that counts; the next
    // string is one longer and must be refused.
    const std::string y58 = "y" + std::string(57, 'e');
    const std::string y59 = "y" + std::string(58, 'e');
    struct Value {
        const char* label;
        const char* text;  // null: absent
        bool set;
    };
    const Value values[] = {
        {"yes", "yes", true},   {"no", "no", false},           {"Yes", "Yes", false},
        {"absent", nullptr, false}, {"58 chars", y58.c_str(), true}, {"59 chars", y59.c_str(), false},
    };
    // Runs the 36 pairs of six common and six product values, so neither key can hide the other's
    // effect.
    for (const Value& common : values) {
        for (const Value& product : values) {
            Sandbox box;
            // A null text leaves the key unwritten, which is a different case from a key holding
            // "no".
            if (common.text) box.Put("user", "Common", "Forced CPU", common.text);
            if (product.text) box.Put("user", kProduct, "Forced CPU", product.text);
            Services s;
            const VKProductVersion v = Version(3, 0, 1, nullptr);
            // The product must be known before Init, because its name and version choose the file
            // the product's flag is read from.
            s->SetProductInfo(kProduct, &v);
            s->Init(nullptr, nullptr, 21);
            // Either flag is enough: "yes" in Common with "no" for the product forces the CPU,
            // while the two getters still report true and false separately.
            EXPECT_EQ(s->ForceUseCPU(), common.set || product.set) << common.label << " / " << product.label;
            EXPECT_EQ(s->GetForcedCPUForAll(), common.set) << common.label << " / " << product.label;
            EXPECT_EQ(s->GetForcedCPUForCurrent(), product.set) << common.label << " / " << product.label;
        }
    }
}

TEST(EngineServicesSettings, LookupOrderIsUserLocalNetwork)
{
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, const char*>> values;  // location, value
        bool expected;
    };
    // The first location that has the key decides, even with "no": a user's "no" beats a local
    // "yes". The search moves on only when the key is absent.
    const Case cases[] = {
        {"local only", {{"local", "yes"}}, true},
        {"network only", {{"network", "yes"}}, true},
        {"user before local", {{"user", "no"}, {"local", "yes"}}, false},
        {"local before network", {{"local", "no"}, {"network", "yes"}}, false},
        {"user before network", {{"user", "yes"}, {"network", "no"}}, true},
    };
    for (const Case& c : cases) {
        Sandbox box;
        for (auto const& [where, value] : c.values) box.Put(where, "Common", "Knobs Drag Vertical", value);
        Services s;
        s->Init(nullptr, nullptr, 0);
        EXPECT_EQ(s->KnobsDragVertical(), c.expected) << c.label;
    }
}

TEST(EngineServicesSettings, KnobsAndCropFlags)
{
    struct Case {
        const char* value;
        bool expected;
    };
    // The empty string is a key that exists without text, and nullptr is no key at all; both read
    // as false. A single "y" is enough for true.
    const Case cases[] = {{"yes", true}, {"y", true}, {"Yes", false}, {"no", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        Sandbox box;
        if (c.value) {
            box.Put("user", "Common", "Knobs Drag Vertical", c.value);
            box.Put("user", "Common", "Crop Overscan", c.value);
        }
        Services s;
        s->Init(nullptr, nullptr, 0);
        EXPECT_EQ(s->KnobsDragVertical(), c.expected) << (c.value ? c.value : "absent");
        EXPECT_EQ(s->CropOverscan(), c.expected) << (c.value ? c.value : "absent");
    }
}

// A settings file nested too deep to be parsed safely counts as absent: the
// next location's value or the default is read, and the next write moves the
// file aside before it writes a new one.
TEST(EngineServicesSettings, ADeeplyNestedSettingsFileCountsAsAbsent)
{
    // The wanted key stands before the nesting, so a reader that kept what it had parsed up to the
    // failure would answer "yes" and fail the test.
    std::string deep = "<plist version=\"1.0\"><dict><key>Knobs Drag Vertical</key><string>yes</string><key>x</key>";
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    // Without a local file the default false must come out; with one, the local "yes" must, which
    // is why the expected value is the loop variable itself.
    for (bool local : {false, true}) {
        Sandbox box;
        if (local) box.Put("local", "Common", "Knobs Drag Vertical", "yes");
        testsupport::MakeDirs(box.UserPrefs());
        testsupport::WriteFile(box.UserPrefs() + "/com.varnook.common.plist", deep);
        Services s;
        s->Init(nullptr, nullptr, 0);
        EXPECT_EQ(s->KnobsDragVertical(), local);
        EXPECT_FALSE(s->CropOverscan());
        // Captured only around the write, since the message about moving the file belongs to that
        // step.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(s->SetCropOverscan(true));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("moved it aside"), std::string::npos);
        EXPECT_EQ(box.UserValue("com.varnook.common.plist", "Crop Overscan"), "yes");
        // The new file starts empty: the "yes" inside the unreadable file is not carried over.
        EXPECT_EQ(box.UserValue("com.varnook.common.plist", "Knobs Drag Vertical"), "");
        // The whole damaged text must survive under the new name, so the user's settings can still
        // be recovered by hand.
        EXPECT_EQ(ReadFile(box.UserPrefs() + "/com.varnook.common.plist.unreadable-1"), deep);
    }
}

TEST(EngineServicesSettings, SettersWriteTheUsersFilesAndReadBack)
{
    Sandbox box;
    {
        // The inner scope destroys this object before the files are checked, so the second object
        // below can only learn the values from disk.
        Services s;
        const VKProductVersion v = Version(3, 0, 1, nullptr);
        s->SetProductInfo(kProduct, &v);
        EXPECT_TRUE(s->SetDragVertical(true));
        EXPECT_TRUE(s->SetCropOverscan(true));
        EXPECT_TRUE(s->SetForcedCPUForCurrent(true));
        EXPECT_TRUE(s->SetForcedCPUForAll(false));
        // The setters take effect at once, without Init or another read.
        EXPECT_TRUE(s->KnobsDragVertical());
        // True although the flag for all products was just set to false, because the one for the
        // current product is true.
        EXPECT_TRUE(s->ForceUseCPU());
    }
    EXPECT_EQ(box.UserValue("com.varnook.common.plist", "Knobs Drag Vertical"), "yes");
    EXPECT_EQ(box.UserValue("com.varnook.common.plist", "Crop Overscan"), "yes");
    EXPECT_EQ(box.UserValue("com.varnook.common.plist", "Forced CPU"), "no");
    // The product's file name carries the version and revision, 3.0, but not the build number 1.
    EXPECT_EQ(box.UserValue("com.varnook.varnookreelbasicsformac3.0.plist", "Forced CPU"), "yes");

    Services again;
    const VKProductVersion v = Version(3, 0, 1, nullptr);
    // Set again before Init, or the flag would be looked up in another product's file.
    again->SetProductInfo(kProduct, &v);
    again->Init(nullptr, nullptr, 21);
    EXPECT_TRUE(again->KnobsDragVertical());
    EXPECT_TRUE(again->CropOverscan());
    EXPECT_TRUE(again->GetForcedCPUForCurrent());
    EXPECT_FALSE(again->GetForcedCPUForAll());

    // Before SetProductInfo the product's settings live under "Untitled".
    Services untitled;
    EXPECT_TRUE(untitled->SetForcedCPUForCurrent(true));
    EXPECT_EQ(box.UserValue("com.varnook.untitled.plist", "Forced CPU"), "yes");
}

TEST(EngineServicesSettings, AFailedWriteKeepsTheFlagInMemory)
{
    Sandbox box;
    // Only the parent folder is made, and the next line puts a plain file where the settings
    // folder belongs. Creating the folder then fails even for root, which file permissions would
    // not ensure.
    testsupport::MakeDirs(box.UserPrefs().substr(0, box.UserPrefs().rfind('/')));
    testsupport::WriteFile(box.UserPrefs(), "a file where the folder should be");
    Services s;
    // The setter reports the failed write, yet the flag changes for this process, as the next line
    // checks.
    EXPECT_FALSE(s->SetForcedCPUForAll(true));
    EXPECT_TRUE(s->ForceUseCPU());
    EXPECT_FALSE(s->SetDragVertical(true));
    EXPECT_TRUE(s->KnobsDragVertical());
}

TEST(EngineServicesSettings, InitResetsTheForcedFlagsButUpdateGPUFlagsKeepsAbsentOnes)
{
    Sandbox box;
    Services s;
    ASSERT_TRUE(s->SetForcedCPUForAll(true));
    // The removal has to succeed: with the file still there, UpdateGPUFlags would read "yes" again
    // and the check below would prove nothing about absent keys.
    ASSERT_EQ(std::remove((box.UserPrefs() + "/com.varnook.common.plist").c_str()), 0);
    s->UpdateGPUFlags();
    EXPECT_TRUE(s->ForceUseCPU());  // absent: unchanged
    s->Init(nullptr, nullptr, 0);
    EXPECT_FALSE(s->ForceUseCPU());  // Init starts from false

    // A value that is present wins over the flag in memory in both directions, first "yes" over
    // false, then "no" over true.
    box.Put("user", "Common", "Forced CPU", "yes");
    s->UpdateGPUFlags();
    EXPECT_TRUE(s->ForceUseCPU());
    box.Put("user", "Common", "Forced CPU", "no");
    s->UpdateGPUFlags();
    EXPECT_FALSE(s->ForceUseCPU());
}

// ---------------------------------------------------------------------------
// Host information

TEST(EngineServicesHost, SetHostInfoRecordsTheLastUsedHost)
{
    struct Case {
        const char* host;
        bool written;
    };
    // Only the first host is recorded. The empty, null and black-listed names leave no file
    // behind, but each still becomes the current host, as the checks after the write show.
    const Case cases[] = {
        {"Avid Media Composer", true}, {"", false}, {nullptr, false}, {"Varnook GPUWatch", false},
        {"fxpicker", false},           {"Some Installer", false},
    };
    for (const Case& c : cases) {
        Sandbox box;
        Services s;
        // The record's fields are plain char pointers, so the literal needs a cast.
        HostInfo info{const_cast<char*>(c.host), nullptr, 1, 0};
        EXPECT_EQ(s->SetHostInfo(info), 1);
        EXPECT_EQ(box.UserFileExists("com.varnook.common.plist"), c.written) << (c.host ? c.host : "null");
        // This also keeps the null host out of the text comparison.
        if (c.written) {
            EXPECT_EQ(box.UserValue("com.varnook.common.plist", "LastUsedHostName"), c.host);
        }
        // A null host name reads back as an empty string, not as null.
        EXPECT_STREQ(s->GetHostName(), c.host ? c.host : "");
        EXPECT_EQ(std::string(s->GetUsageStatistics().GetHostName().ConstData()), c.host ? c.host : "");
    }
}

TEST(EngineServicesHost, TheSameHostIsNotWrittenAgain)
{
    Sandbox box;
    Services s;
    HostInfo info{const_cast<char*>("Avid Media Composer"), const_cast<char*>("help"), 1, 0};
    s->SetHostInfo(info);
    // The pointer is kept, not the text, to see below whether the storage is reused.
    const char* name = s->GetHostName();
    const ino_t first = box.UserFileInode("com.varnook.common.plist");
    // An inode of 0 would mean no file was found, and two missing files would compare equal below.
    ASSERT_NE(first, 0u);
    // The writer replaces the file by a new one on every write.
    s->SetHostInfo(info);
    EXPECT_EQ(box.UserFileInode("com.varnook.common.plist"), first);
    // Compares addresses: callers may still hold the pointer, so setting the same name must not
    // reallocate it.
    EXPECT_EQ(s->GetHostName(), name);  // the text handed out stays where it was

    // A different name must still be written, so the skip depends on the name and not on a
    // first-time flag.
    HostInfo other{const_cast<char*>("Other Editor"), nullptr, 0, 0};
    s->SetHostInfo(other);
    EXPECT_EQ(box.UserValue("com.varnook.common.plist", "LastUsedHostName"), "Other Editor");
}

TEST(EngineServicesHost, LastUsedHostName)
{
    Sandbox box;
    Services s;
    EXPECT_STREQ(s->GetLastUsedHostName().ConstData(), "");  // nothing current, nothing stored
    s->SetHostInfo(HostInfo{const_cast<char*>("Avid Media Composer"), nullptr, 0, 0});
    EXPECT_STREQ(s->GetLastUsedHostName().ConstData(), "Avid Media Composer");
    // The black-listed name becomes the current host but is not an answer here, so the lookup
    // falls back to what the previous call stored.
    s->SetHostInfo(HostInfo{const_cast<char*>("GPUWatch"), nullptr, 0, 0});  // black-listed: the stored name
    EXPECT_STREQ(s->GetLastUsedHostName().ConstData(), "Avid Media Composer");
    EXPECT_STREQ(s->GetInternalLastUsedHostName().ConstData(), "Avid Media Composer");
}

TEST(EngineServicesHost, HostInfoExRoundTrip)
{
    Sandbox box;
    Services s;
    char name[] = "Avid Media Composer";
    char help[] = "http://help.example/mc";
    char copyRight[] = "(c) Editor Maker";
    HostInfoEx in{};
    // 48 is below the 56 bytes the record needs, so the whole call must be ignored although the
    // fields are filled in.
    in.dwSize = 48;
    in.pHostName = name;
    in.pHelpFile = help;
    in.dwCaps = 1;
    in.dwInstanceID = 7;
    in.NLEVersion = Version(2023, 12, 345, copyRight);
    s->SetHostInfoEx(&in);
    EXPECT_STREQ(s->GetHostName(), "");  // too small a record changes nothing
    EXPECT_FALSE(box.UserFileExists("com.varnook.common.plist"));

    in.dwSize = 56;
    s->SetHostInfoEx(&in);
    std::strcpy(copyRight, "changed");  // the services keep their own copy
    EXPECT_EQ(box.UserValue("com.varnook.common.plist", "LastUsedHostName"), "Avid Media Composer");

    unsigned char raw[64];
    // A fill pattern makes any stray write visible. The buffer has 64 bytes and the record 56,
    // which leaves 8 guard bytes behind it.
    std::memset(raw, 0xAB, sizeof(raw));
    HostInfoEx* out = reinterpret_cast<HostInfoEx*>(raw);
    out->dwSize = 48;
    s->GetHostInfoEx(out);
    // Starts at 4 because the first four bytes hold the dwSize the test just wrote.
    for (std::size_t i = 4; i < sizeof(raw); ++i) ASSERT_EQ(raw[i], 0xAB) << "byte " << i << " written for size 48";

    out->dwSize = 56;
    s->GetHostInfoEx(out);
    EXPECT_EQ(out->dwSize, 56u);
    EXPECT_STREQ(out->pHostName, "Avid Media Composer");
    EXPECT_STREQ(out->pHelpFile, "http://help.example/mc");
    EXPECT_EQ(out->dwCaps, 1u);
    EXPECT_EQ(out->dwInstanceID, 7u);
    const VKProductVersion v = out->NLEVersion;
    EXPECT_EQ(v.nVersion, 2023);
    EXPECT_EQ(v.nRevision, 12);
    EXPECT_EQ(v.nBuild, 345);
    EXPECT_STREQ(v.pCopyRight, "(c) Editor Maker");
    // Bytes 48 to 55 must be cleared rather than left with the fill, so the caller gets no
    // leftover data in them.
    for (std::size_t i = 48; i < 56; ++i) EXPECT_EQ(raw[i], 0) << "reserved byte " << i;
    for (std::size_t i = 56; i < sizeof(raw); ++i) EXPECT_EQ(raw[i], 0xAB) << "byte " << i << " past the record";

    // Passing back the record read out keeps the services' own copyright.
    s->SetHostInfoEx(out);
    HostInfoEx again{};
    again.dwSize = 56;
    s->GetHostInfoEx(&again);
    const VKProductVersion v2 = again.NLEVersion;
    EXPECT_STREQ(v2.pCopyRight, "(c) Editor Maker");

    // Null records are ignored in both directions, and the host name set earlier stays.
    s->SetHostInfoEx(nullptr);
    s->GetHostInfoEx(nullptr);
    EXPECT_STREQ(s->GetHostName(), "Avid Media Composer");
}

TEST(EngineServicesHost, SetHostHoldsOneReference)
{
    CountingHost a, b;
    {
        Services s;
        EXPECT_EQ(s->SetHost(&a, nullptr), 1);
        // The count rises from the test's own 1 to 2, so the services took exactly one reference.
        EXPECT_EQ(a.refs, 2);
        EXPECT_EQ(s->GetHost(), &a);
        s->SetHost(&b, nullptr);
        // Replacing a host must release the old one, or its count would stay at 2.
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(b.refs, 2);
    }
    EXPECT_EQ(b.refs, 1);  // released with the object
    Services s;
    s->SetHost(&a, nullptr);
    // Passing null is the way to let go of the host before the services object ends.
    s->SetHost(nullptr, nullptr);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(s->GetHost(), nullptr);
}

// The services keep every library passed to Init, the last one current, and
// release them all with themselves.
TEST(EngineServicesHost, InitHoldsTheLibrary)
{
    Sandbox box;
    testlib::TestLibrary first("First", {}), second("Second", {});
    {
        Services s;
        s->Init(nullptr, &first, 21);
        EXPECT_EQ(first.RefCount(), 2);
        EXPECT_EQ(s->GetEffectsLibrary(), &first);
        // A null library does not clear the current one, unlike SetHost with null.
        s->Init(nullptr, nullptr, 21);
        EXPECT_EQ(s->GetEffectsLibrary(), &first);
        s->Init(nullptr, &second, 21);
        EXPECT_EQ(s->GetEffectsLibrary(), &second);
        // The first library stays referenced although the second is now current; both are released
        // when the scope ends.
        EXPECT_EQ(first.RefCount(), 2);
        EXPECT_EQ(second.RefCount(), 2);
    }
    EXPECT_EQ(first.RefCount(), 1);
    EXPECT_EQ(second.RefCount(), 1);
}

// ---------------------------------------------------------------------------
// Product, options, web help

TEST(EngineServicesProduct, NameVersionAndUrlName)
{
    Services s;
    EXPECT_STREQ(s->GetProductName(), "Untitled");
    // Null, not an empty string, stands for a product without a URL name.
    EXPECT_EQ(s->GetProductUrlName(), nullptr);
    char copyRight[] = "(c) Varnook";
    const VKProductVersion v = Version(3, 0, 141028, copyRight);
    s->SetProductInfo(kProduct, &v);
    // Eleven letters replace the eleven of "(c) Varnook", so the buffer is not overrun. The
    // services must have copied the text for the check below to pass.
    std::strcpy(copyRight, "xxxxxxxxxxx");
    EXPECT_STREQ(s->GetProductName(), kProduct);
    EXPECT_STREQ(s->GetProductUrlName(), "reelbasics");
    const VKProductVersion got = *s->GetProductVersion();
    EXPECT_EQ(got.nVersion, 3);
    EXPECT_EQ(got.nBuild, 141028);
    EXPECT_STREQ(got.pCopyRight, "(c) Varnook");

    // Every library object gives the same values again: the texts stay put.
    const char* name = s->GetProductName();
    const char* copy = s->GetProductVersion()->pCopyRight;
    const VKProductVersion same = Version(3, 0, 141028, "(c) Varnook");
    s->SetProductInfo(kProduct, &same);
    // These two compare addresses, not texts: pointers handed out earlier must stay valid when
    // equal values arrive again.
    EXPECT_EQ(s->GetProductName(), name);
    EXPECT_EQ(s->GetProductVersion()->pCopyRight, copy);

    const VKProductVersion other = Version(1, 0, 0, nullptr);
    // The URL name is found regardless of case and with extra words after the product's name.
    s->SetProductInfo("VARNOOK REEL BASICS Pro", &other);
    EXPECT_STREQ(s->GetProductUrlName(), "reelbasics");
    s->SetProductInfo("Another Product", &other);
    // An unknown product must reset the URL name found for the previous one.
    EXPECT_EQ(s->GetProductUrlName(), nullptr);
    EXPECT_EQ(s->GetProductVersion()->pCopyRight, nullptr);
}

TEST(EngineServicesProduct, OptionWordsAndWebHelpName)
{
    Services s;
    EXPECT_EQ(s->GetInfoDialogOptions(), 0xFFFFFFFFu);
    s->SetInfoDialogOptions(0x20, false);
    s->SetInfoDialogOptions(0x10, true);
    s->SetInternalInfoDialogOptions(0x02, true);
    // The two SetInfoDialogOptions calls leave the word as it was. The internal call with true
    // clears its bit: 0xFFFFFFFF without 0x02 is 0xFFFFFFFD.
    EXPECT_EQ(s->GetInfoDialogOptions(), 0xFFFFFFFDu);
    // Without a resources bundle no window is made and nothing changes.
    s->InfoDialog(static_cast<OpaqueWindowPtr*>(nullptr), true);
    EXPECT_EQ(s->GetInfoDialogOptions(), 0xFFFFFFFDu);

    EXPECT_STREQ(s->GetWebHelpName(), "");
    // 150 characters are more than the services keep; the name is cut to the first 99.
    const std::string longName(150, 'w');
    s->SetWebHelpName(longName.c_str());
    EXPECT_EQ(std::string(s->GetWebHelpName()), longName.substr(0, 99));
    s->SetWebHelpName("ReelBasics");
    EXPECT_STREQ(s->GetWebHelpName(), "ReelBasics");
    // Null empties the name instead of leaving the old one.
    s->SetWebHelpName(nullptr);
    EXPECT_STREQ(s->GetWebHelpName(), "");
}

// ---------------------------------------------------------------------------
// Interfaces

TEST(EngineServicesInterfaces, QueryInterfaceIdentities)
{
    Services s;
    // The object has several interface bases, each at its own address. Converting to each pointer
    // type here gives the exact address a query for it must return.
    IEngineServices* services = s.p;
    IEngineServicesGPU* gpu = s.p;
    IEngineStatistics* stats = s.p;
    struct Case {
        const char* name;
        _GUID id;
        void* expected;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, services},
        {"EngineServices", IID_EngineServices, services},
        {"EngineServicesGPU", IID_EngineServicesGPU, gpu},
        {"EngineStatistics", IID_EngineStatistics, stats},
    };
    // Each part must answer each id alike. In COM, asking any part for IUnknown has to give the
    // same pointer, since callers compare it to tell objects apart.
    IUnknown* parts[] = {services, gpu, stats};
    for (IUnknown* part : parts) {
        for (const Case& c : cases) {
            void* out = nullptr;
            ASSERT_EQ(part->QueryInterface(c.id, &out), S_OK) << c.name;
            EXPECT_EQ(out, c.expected) << c.name;
            // The query added one reference to the test's own, so releasing it must leave 1.
            EXPECT_EQ(static_cast<IUnknown*>(c.expected)->Release(), 1u) << c.name;
        }
        // Starts from a non-null value to show that a refused query clears the pointer.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(part->QueryInterface(IID_EffectLibrary, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        _GUID upper = IID_EngineServices;
        // Sets bit 32 of Data1, which is wider than 32 bits here. The ids must be compared over
        // the full field; looking at the low half only would wrongly match.
        upper.Data1 |= 0x100000000ul;
        EXPECT_EQ(part->QueryInterface(upper, &out), E_NOINTERFACE);
        EXPECT_EQ(part->QueryInterface(IID_EngineServices, nullptr), E_FAIL);
    }
    // Asked through the GPU part, ForceUseCPU answers for the same object.
    void* out = nullptr;
    ASSERT_EQ(services->QueryInterface(IID_EngineServicesGPU, &out), S_OK);
    s->SetForcedCPUForAll(true);
    EXPECT_TRUE(static_cast<IEngineServicesGPU*>(out)->ForceUseCPU());
    static_cast<IEngineServicesGPU*>(out)->Release();
}

// The slots a host compiled from the interface header calls.
TEST(EngineServicesInterfaces, SlotOrder)
{
    Services s;
    using Slot = void*;
    // Reads the table of virtual functions through the pointer stored at the start of the object.
    // A host built against the header calls by position in this table, so adding or reordering
    // virtual methods breaks it without a compile error.
    auto table = [](void* part) { return *reinterpret_cast<Slot**>(part); };

    IEngineServices* services = s.p;
    using SetProductInfoFn = void (*)(IEngineServices*, char const*, VKProductVersion const*);
    using SetWebHelpNameFn = void (*)(IEngineServices*, char const*);
    using KnobsFn = bool (*)(IEngineServices*);
    // Slots count from 0 and begin with the three IUnknown methods. The object itself is passed as
    // the first plain argument.
    reinterpret_cast<SetProductInfoFn>(table(services)[18])(services, "Slot Product", nullptr);
    EXPECT_STREQ(s->GetProductName(), "Slot Product");
    reinterpret_cast<SetWebHelpNameFn>(table(services)[14])(services, "Slot Help");
    EXPECT_STREQ(s->GetWebHelpName(), "Slot Help");
    EXPECT_FALSE(reinterpret_cast<KnobsFn>(table(services)[8])(services));

    IEngineStatistics* stats = s.p;
    using UpdateFn = void (*)(IEngineStatistics*, char const*, FrameParams*);
    using ListFn = void (*)(IEngineStatistics*, char const**, int);
    const char* names[] = {"A", "B"};
    // The list goes through slot 6 before the use goes through slot 5, so a swap of the two
    // neighbours would show up.
    reinterpret_cast<ListFn>(table(stats)[6])(stats, names, 2);
    reinterpret_cast<UpdateFn>(table(stats)[5])(stats, "B", nullptr);
    EXPECT_EQ(s->GetUsageStatistics().GetUses().at(VKString("B")), 1);

    IEngineServicesGPU* gpu = s.p;
    s->SetForcedCPUForAll(true);
    // KnobsFn is reused because both methods take only the object and answer bool. The cast
    // changes the type, not the address, so the call still gets the GPU part.
    EXPECT_TRUE(reinterpret_cast<KnobsFn>(table(gpu)[5])(reinterpret_cast<IEngineServices*>(gpu)));
}

TEST(EngineServicesInterfaces, TheProcessWideObjectOutlivesItsCallers)
{
    IEngineServices* first = GetLibEngineServices();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, static_cast<IEngineServices*>(g_pEngineServices));
    IEngineServices* second = GetLibEngineServices();
    EXPECT_EQ(second, first);
    // With the global's own reference and the two taken here there are at least 3, so the first
    // release leaves 2 or more. Other holders in the process may add to that, hence no exact
    // number.
    EXPECT_GE(second->Release(), 2u);
    EXPECT_GE(first->Release(), 1u);  // the global's own reference remains
    // The object must still answer after both callers have let go.
    EXPECT_STREQ(g_pEngineServices->GetProductName(), "Untitled");
}

// ---------------------------------------------------------------------------
// Usage counts

namespace {

// Not const: the list is handed as char const**.
char const* tenEffects[] = {"Color Mender", "Edge Trim",   "Line Booster", "Flash Calm",  "Face Blocks",
                            "Crispen",      "Gentle Haze", "Tone Wash",    "Skin Smooth", "Picture Adjust"};

}  // namespace

TEST(EngineServicesStatistics, EffectListAndUses)
{
    Services s;
    s->SetEffectsList(tenEffects, 10);
    s->UpdateUsageStatistics("Crispen", nullptr);
    s->UpdateUsageStatistics("Tone Wash", nullptr);
    // A null name is ignored; it must not add an entry, as the size check below shows.
    s->UpdateUsageStatistics(nullptr, nullptr);
    const std::vector<VKString> list = s->GetUsageStatistics().GetEffectList();
    ASSERT_EQ(list.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(list[static_cast<std::size_t>(i)].ConstData(), tenEffects[i]);
    auto uses = s->GetUsageStatistics().GetUses();
    // Listed effects are present from the start with mark 0, so the size is 10 although only two
    // were used.
    EXPECT_EQ(uses.size(), 10u);
    int used = 0;
    for (auto const& entry : uses) used += entry.second;
    // A mark is 0 or 1, so the sum is the number of effects used.
    EXPECT_EQ(used, 2);
    EXPECT_EQ(uses.at(VKString("Crispen")), 1);

    s->UpdateUsageStatistics("Unlisted", nullptr);
    EXPECT_EQ(s->GetUsageStatistics().GetUses().at(VKString("Unlisted")), 1);

    // Ignored: no names, no count.
    s->SetEffectsList(nullptr, 3);
    s->SetEffectsList(tenEffects, 0);
    // Ten listed names and "Unlisted" make 11, so neither call above replaced the list.
    EXPECT_EQ(s->GetUsageStatistics().GetUses().size(), 11u);

    // A new list forgets the names it drops; null names are skipped.
    const char* withNull[] = {"Color Mender", nullptr, "Edge Trim"};
    s->SetEffectsList(withNull, 3);
    // Three entries with one null leave two names.
    EXPECT_EQ(s->GetUsageStatistics().GetEffectList().size(), 2u);
    uses = s->GetUsageStatistics().GetUses();
    ASSERT_EQ(uses.size(), 2u);
    // It was listed before but not used, so it keeps 0; the marks of the two used effects went
    // with their names.
    EXPECT_EQ(uses.at(VKString("Color Mender")), 0);
}

// Every library object hands the list again (the engine's first GPU render
// makes one to learn the library's name): names that stay keep their marks.
TEST(EngineServicesStatistics, ANewListKeepsTheMarksOfNamesThatStay)
{
    Services s;
    s->SetEffectsList(tenEffects, 10);
    s->UpdateUsageStatistics("Crispen", nullptr);
    s->UpdateUsageStatistics("Tone Wash", nullptr);
    s->UpdateUsageStatistics("Unlisted", nullptr);
    // The same list again: "Unlisted" goes because it is not on it, while the two listed marks
    // stay at 1.
    s->SetEffectsList(tenEffects, 10);
    std::map<VKString, int> uses = s->GetUsageStatistics().GetUses();
    EXPECT_EQ(uses.size(), 10u) << "a name the list drops is forgotten";
    EXPECT_EQ(uses.at(VKString("Crispen")), 1);
    EXPECT_EQ(uses.at(VKString("Tone Wash")), 1);
    EXPECT_EQ(uses.at(VKString("Edge Trim")), 0);

    const char* other[] = {"Crispen", "Newcomer"};
    // "Crispen" is on both lists and keeps its 1, "Newcomer" starts at 0, and "Tone Wash" loses
    // its mark with its place.
    s->SetEffectsList(other, 2);
    uses = s->GetUsageStatistics().GetUses();
    EXPECT_EQ(uses.size(), 2u);
    // Indexing would add a missing name with 0, so the size is checked first.
    EXPECT_EQ(uses[VKString("Crispen")], 1);
    EXPECT_EQ(uses[VKString("Newcomer")], 0);
}

// Renders mark effects while a new library object replaces the list: every
// listed name used on the threads keeps its mark through the changes, and a
// name the last list drops is gone.
TEST(EngineServicesStatistics, ConcurrentUseAndListChanges)
{
    Services s;
    const char* names[] = {"A", "B", "C"};
    s->SetEffectsList(names, 3);
    constexpr int kThreads = 4;
    std::atomic<int> finished{0};
    std::vector<std::thread> renders;
    for (int t = 0; t < kThreads; ++t) {
        renders.emplace_back([&, t] {
            // A name of the thread's own that is not on the list: it is added by each use and
            // dropped by each list change, so entries come and go while the other threads mark
            // theirs.
            const std::string own = "Effect " + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                // The offset t makes the threads start on different names: thread 0 goes A, B, C
                // and thread 1 goes B, C, A.
                s->UpdateUsageStatistics(names[(i + t) % 3], nullptr);
                s->UpdateUsageStatistics(own.c_str(), nullptr);
            }
            ++finished;
        });
    }
    int changes = 0;
    // Keeps replacing the list while renders run, and does so at least once even if they finish
    // first.
    while (finished.load() < kThreads || changes == 0) {
        s->SetEffectsList(names, 3);
        ++changes;
    }
    for (std::thread& t : renders) t.join();
    // Uses made after the loop's last change can have added the threads' own names again. One more
    // list after the join drops them for certain.
    s->SetEffectsList(names, 3);
    std::map<std::string, int> uses;
    for (auto const& [name, mark] : s->GetUsageStatistics().GetUses()) uses[name.ConstData()] = mark;
    // Each thread used all three names hundreds of times, so a missing mark would mean that a list
    // change overwrote a use.
    EXPECT_EQ(uses, (std::map<std::string, int>{{"A", 1}, {"B", 1}, {"C", 1}})) << "after " << changes << " list changes";
}

// ---------------------------------------------------------------------------
// Static helpers

TEST(EngineServicesHelpers, HashIsFnv1)
{
    // FNV-1 starts from 0x811C9DC5, and the remainder by 0x7FFFFFFF is 0x011C9DC6. The hash of
    // "a", 0x050C5D7E, is already below that limit and stays as it is.
    EXPECT_EQ(CEngineServices::Hash(""), 0x011C9DC6u);
    EXPECT_EQ(CEngineServices::Hash("a"), 0x050C5D7Eu);
    // Null hashes like the empty string.
    EXPECT_EQ(CEngineServices::Hash(nullptr), 0x011C9DC6u);
    EXPECT_LT(CEngineServices::Hash("Varnook Reel Basics"), 0x7FFFFFFFu);
}

TEST(EngineServicesHelpers, VersionNumbersAndText)
{
    struct Case {
        int version;
        int revision;
        float expected;
    };
    // Revision 5 is divided by 10, 12 by 100 and 20 by 1000, which gives .5, .12 and .02. So 3.20
    // comes out below 3.12, and these numbers do not sort like versions.
    const Case cases[] = {{3, 0, 3.0f}, {3, 5, 3.5f}, {3, 12, 3.12f}, {3, 20, 3.02f}};  // the exponent grows with the tens
    for (const Case& c : cases) {
        const VKProductVersion v = Version(c.version, c.revision, 0, nullptr);
        EXPECT_FLOAT_EQ(CEngineServices::GetVersion(&v), c.expected) << c.version << "." << c.revision;
    }
    // A missing version counts as 1.0.
    EXPECT_FLOAT_EQ(CEngineServices::GetVersion(nullptr), 1.0f);

    Services s;
    char out[64];
    const VKProductVersion v = Version(3, 0, 141028, nullptr);
    s->FormatVersionString(out, sizeof(out), &v);
    EXPECT_STREQ(out, "Version 3.0 Build 141028");
    // "Version 3.0" has 11 characters, and the twelfth byte takes the terminator, so the text is
    // cut there.
    s->FormatVersionString(out, 12, &v);
    EXPECT_STREQ(out, "Version 3.0");
    // Known content shows that a null version leaves the caller's buffer untouched.
    std::strcpy(out, "kept");
    s->FormatVersionString(out, sizeof(out), nullptr);
    EXPECT_STREQ(out, "kept");

    EXPECT_STREQ(s->TranslateCommon(static_cast<EffectLangItemType>(5), "Name", "Default"), "Default");
    // Without a default text the item's name is used.
    EXPECT_STREQ(s->TranslateCommon(static_cast<EffectLangItemType>(5), "Name", nullptr), "Name");
    EXPECT_EQ(s->TranslateCommonCFString(static_cast<EffectLangItemType>(5), nullptr, nullptr), "");
}

TEST(EngineServicesHelpers, RemoveSpacesIsBounded)
{
    char out[32];
    // The answer is 6, the length of the input, although the output has 12 characters: each of the
    // three spaces becomes "%20".
    EXPECT_EQ(CEngineServices::RemoveSpaces(out, sizeof(out), "a b  c"), 6);
    EXPECT_STREQ(out, "a%20b%20%20c");
    char small[5];
    // Filled with letters so that a missing terminator would show.
    std::memset(small, 'x', sizeof(small));
    // After "ab", the three characters of "%20" and the terminator would need 6 bytes of the 5.
    // The output stops there instead of going on with "c", and the answer is still the input's 5.
    EXPECT_EQ(CEngineServices::RemoveSpaces(small, sizeof(small), "ab cd"), 5);
    EXPECT_STREQ(small, "ab");  // "%20" does not fit whole
    EXPECT_EQ(CEngineServices::RemoveSpaces(out, sizeof(out), nullptr), 0);
    EXPECT_STREQ(out, "");
}

TEST(EngineServicesHelpers, PreviewSizeAndBlackList)
{
    TextureParams t;
    // 319 by 239 is the largest preview size; reaching 320 in width or 240 in height alone is
    // enough to fail.
    t.nTextureWidth = 319;
    t.nTextureHeight = 239;
    EXPECT_TRUE(CEngineServices::IsPreviewSize(&t));
    t.nTextureWidth = 320;
    EXPECT_FALSE(CEngineServices::IsPreviewSize(&t));
    t.nTextureWidth = 100;
    t.nTextureHeight = 240;
    EXPECT_FALSE(CEngineServices::IsPreviewSize(&t));
    EXPECT_FALSE(CEngineServices::IsPreviewSize(nullptr));

    // A host without a name is treated as black-listed, which is why an empty name is not recorded
    // as the last used host.
    EXPECT_TRUE(IsHostInBlackList(VKString()));
    // Lower case on purpose: the match ignores case.
    EXPECT_TRUE(IsHostInBlackList(VKString("varnook gpuwatch")));
    EXPECT_FALSE(IsHostInBlackList(VKString("Avid Media Composer")));
}

TEST(EngineServicesHelpers, Alerts)
{
    // The alert recorder is shared, so answers or alerts left by another test must be cleared
    // first.
    ui::Headless().Reset();
    // Answers are taken in the order queued: the first question gets Alternate, which reads as no,
    // and the second gets Default, which reads as yes.
    ui::Headless().QueueAnswer(ui::AlertButton::Alternate);
    ui::Headless().QueueAnswer(ui::AlertButton::Default);
    // A null and an empty button title both fall back to the standard "Yes" and "No".
    EXPECT_FALSE(CEngineServices::ShowYesNoAlert("Question", "Details", 2, nullptr, ""));
    EXPECT_TRUE(CEngineServices::ShowYesNoAlert("Question", "Details", 2, "Use CPU", "Keep"));
    CEngineServices::ShowPlainAlert("Message", "Informative", 0);
    const auto shown = ui::Headless().Shown();
    // Stops the test here if an alert is missing, since the lines below index the list.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Question");
    EXPECT_EQ(shown[0].message, "Details");
    EXPECT_EQ(shown[0].ButtonTitle(ui::AlertButton::Default), "Yes");
    EXPECT_EQ(shown[0].ButtonTitle(ui::AlertButton::Alternate), "No");
    EXPECT_EQ(shown[1].ButtonTitle(ui::AlertButton::Default), "Use CPU");
    EXPECT_EQ(shown[1].ButtonTitle(ui::AlertButton::Alternate), "Keep");
    EXPECT_EQ(shown[2].title, "Message");
    EXPECT_FALSE(shown[2].HasButton(ui::AlertButton::Alternate));
    // Leaves no recorded alerts behind for later tests.
    ui::Headless().Reset();
}

}  // namespace
