#include "Common/Mac/RegistryHelper.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

char const kTmpFolder[] = "/tmp/";

// The folder as callers give it ("/tmp" or "/tmp/"), without trailing slashes.
std::string TidyFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The one folder where other users may create files.
bool IsSharedFolder(std::string const& tidyFolder) { return tidyFolder == "/tmp"; }

// Anyone may create files in "/tmp/", so a file there is believed only when
// it belongs to this user or to root and nobody else may have changed it.
bool IsTrusted(struct stat const& st)
{
    return S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & 0022) == 0;
}

// What lies at a registry file's name.
enum class Found {
    Nothing,     // no file at all
    Dictionary,  // a property list, read
    Foreign,     // in "/tmp/", anything but a file of this user's: never read
    Folder,      // a folder, never a registry file
    Unusable,    // a file that cannot be read, or no property list
    Failed,      // not read for a fault of the process or the system, not of the file
};

std::string LargerThanTheCap(char const* is)
{
    return std::string("it ") + is + " larger than " + std::to_string(RegistryHelper::kMaxFileSize >> 20) + " MiB";
}

// Whether a failed open tells of the file at the name (a link, a file this
// user may not read, a device or socket) rather than of the process or the
// system (too many open files, no memory, an I/O error, a lease held...),
// where the same file reads once the fault is gone.
bool IsFaultOfTheFile(int error)
{
    return error == ELOOP || error == EACCES || error == ENXIO || error == ENODEV || error == EOVERFLOW ||
           error == EFBIG;
}

// Reads the file at path whole into out, without ever blocking or following
// a link at its name; why says why a file is unusable or could not be read.
Found ReadRegistryFile(std::string const& path, bool shared, std::string& out, std::string& why)
{
    out.clear();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        // No file can be there.
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
            return Found::Nothing;
        why = std::strerror(errno);
        return Found::Failed;
    }
    if (S_ISDIR(st.st_mode))
        return Found::Folder;
    if (shared && !IsTrusted(st))
        return Found::Foreign;
    int fd;
    do
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT)
            return Found::Nothing;
        why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return IsFaultOfTheFile(errno) ? Found::Unusable : Found::Failed;
    }
    Found found = Found::Unusable;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        found = Found::Failed;
    } else if (shared && !IsTrusted(st)) {
        found = Found::Foreign;  // replaced since the look at its name
    } else if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > RegistryHelper::kMaxFileSize) {
        why = LargerThanTheCap("is");
    } else {
        // The size is checked again while reading: the file may grow.
        found = Found::Dictionary;
        out.reserve(static_cast<std::size_t>(st.st_size));
        char chunk[16384];
        for (;;) {
            ssize_t const n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::strerror(errno);
                found = Found::Failed;
                break;
            }
            if (n == 0)
                break;
            out.append(chunk, static_cast<std::size_t>(n));
            if (out.size() > RegistryHelper::kMaxFileSize) {
                why = LargerThanTheCap("is");
                found = Found::Unusable;
                break;
            }
        }
        if (found != Found::Dictionary)
            out.clear();
    }
    close(fd);
    return found;
}

std::string PathIn(std::string const& tidyFolder, std::string const& file)
{
    return (tidyFolder == "/" ? "" : tidyFolder) + "/" + file;
}

Found ReadDictionary(std::string const& tidyFolder, std::string const& file, cf::PlistDict& out, std::string& why)
{
    out = cf::PlistDict();
    std::string data;
    Found const found = ReadRegistryFile(PathIn(tidyFolder, file), IsSharedFolder(tidyFolder), data, why);
    if (found == Found::Dictionary && !cf::ParsePlist(data.data(), data.size(), out, &why))
        return Found::Unusable;
    return found;
}

bool ReadDictionary(std::string const& tidyFolder, std::string const& file, cf::PlistDict& out)
{
    std::string why;
    return ReadDictionary(tidyFolder, file, out, why) == Found::Dictionary;
}

// Copies moved aside are numbered from 1; past this many a write is refused.
constexpr int kMaxAsideCopies = 1000;

// Renames what lies at the file's name to the first free name
// "<name>.unreadable-<n>" beside it, never replacing anything, and says where
// in aside. False, with errno set, when nothing could be moved.
bool MoveAside(std::string const& tidyFolder, std::string const& file, std::string& aside)
{
    std::string const path = PathIn(tidyFolder, file);
    for (int n = 1; n <= kMaxAsideCopies; ++n) {
        std::string const suffix = ".unreadable-" + std::to_string(n);
        // A folder entry holds at most 255 bytes.
        aside = PathIn(tidyFolder, file.substr(0, std::min(file.size(), 255 - suffix.size())) + suffix);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: a second name can be made only
            // where none is, then the first goes.
            if (link(path.c_str(), aside.c_str()) == 0) {
                if (unlink(path.c_str()) == 0)
                    return true;
                int const error = errno;
                unlink(aside.c_str());
                errno = error;
                return false;
            }
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// The dictionary that a write changes. A missing file starts it empty, and
// so does anything in "/tmp/" that is not this user's (the write replaces it
// where it may). A file that cannot be read or parsed is never lost: it is
// moved aside first, and where it cannot be, the write is refused; either is
// said on standard error. A file that the process could not read for a
// fault of its own or of the system is no such file: the write is refused,
// saying so, and the file left where it is. A folder at the name refuses the
// write.
bool DictionaryToChange(std::string const& tidyFolder, std::string const& file, cf::PlistDict& out)
{
    std::string const path = PathIn(tidyFolder, file);
    // Another writer may move the file aside meanwhile: then once more.
    for (int round = 0; round < 2; ++round) {
        std::string why;
        switch (ReadDictionary(tidyFolder, file, out, why)) {
        case Found::Dictionary:
            return true;
        case Found::Nothing:
        case Found::Foreign:
            out = cf::PlistDict();
            return true;
        case Found::Folder:
            return false;
        case Found::Failed:
            std::fprintf(stderr, "[Varnook] %s cannot be read now (%s): left as it is, not written\n", path.c_str(),
                         why.c_str());
            return false;
        case Found::Unusable:
            break;
        }
        std::string aside;
        if (MoveAside(tidyFolder, file, aside)) {
            std::fprintf(stderr, "[Varnook] %s cannot be read (%s): moved it aside to %s\n", path.c_str(),
                         why.c_str(), aside.c_str());
            out = cf::PlistDict();
            return true;
        }
        if (errno != ENOENT) {
            std::fprintf(stderr, "[Varnook] %s cannot be read (%s) nor moved aside (%s): left as it is, not written\n",
                         path.c_str(), why.c_str(), std::strerror(errno));
            return false;
        }
    }
    return false;
}

bool WriteAll(int fd, std::string const& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t const n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Texts of the caller's: CF strings cannot be made from invalid UTF-8.
bool Usable(char const* text) { return text && cf::IsValidUTF8(text, std::strlen(text)); }

// A value as the caller's buffer takes it: the whole text and its NUL, or
// nothing.
bool CopyOut(std::string const& value, char* out, int size)
{
    if (value.size() >= static_cast<std::size_t>(size))
        return false;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return true;
}

// The VKString reads use a zeroed 512-byte buffer with the size 511, so values
// of up to 510 bytes; subkey entries use the whole 512 bytes.
constexpr int kValueBufferSize = 512;
constexpr int kValueLimit = 511;

// Sets the entries (string values) in one read-modify-write of the key's
// file, directly or in the nested dictionary of subkey.
bool ChangeKey(char const* key, cf::PlistDict const& entries, bool isDomain, short domain, char const* folder,
               char const* subkey)
{
    if (!key || entries.Empty() || (subkey && !Usable(subkey)))
        return false;
    for (cf::PlistDict::Entry const& entry : entries.Entries())
        if (!entry.value.IsString() || !cf::IsValidUTF8(entry.name) || !cf::IsValidUTF8(entry.value.String()))
            return false;
    std::string const file = RegistryHelper::FileName(key);
    std::string target;
    if (isDomain) {
        // A domain's folder is made only when the file is written.
        if (FSFindFolder(domain, kPreferencesFolderType, kDontCreateFolder, &target) != noErr)
            target.clear();
    } else {
        if (!Usable(folder) || !*folder)
            return false;
        target = folder;
    }
    cf::PlistDict dict;
    if (!target.empty() && !DictionaryToChange(TidyFolder(target), file, dict))
        return false;
    auto apply = [&entries](cf::PlistDict& into) {
        for (cf::PlistDict::Entry const& entry : entries.Entries())
            into.Set(entry.name, entry.value);
    };
    if (subkey) {
        cf::PlistDict nested;
        if (cf::PlistValue const* old = dict.Find(subkey))
            if (old->IsDict())
                nested = *old->Dict();
        apply(nested);
        dict.SetDict(subkey, std::move(nested));
    } else {
        apply(dict);
    }
    if (isDomain && FSFindFolder(domain, kPreferencesFolderType, kCreateFolder, &target) != noErr)
        return false;
    return RegistryHelper::WriteDictionaryAtPath(target, file, dict);
}

bool ChangeKey(char const* key, char const* name, char const* value, bool isDomain, short domain,
               char const* folder, char const* subkey)
{
    if (!Usable(name) || !Usable(value))
        return false;
    cf::PlistDict entry;
    entry.SetString(name, value);
    return ChangeKey(key, entry, isDomain, domain, folder, subkey);
}

}  // namespace

// ---------------------------------------------------------------------------
// Permissions

unsigned FileModeForFolder(unsigned folderMode)
{
    unsigned mode = folderMode & 0666;
    if (folderMode & 0022)
        mode &= ~0022u;
    return mode;
}

bool FixPermissions(int fd, char const* folder)
{
    struct stat st;
    if (fd < 0 || !folder || stat(folder, &st) != 0)
        return false;
    // Only root may give a file away; anyone else keeps it as it is.
    int const chowned = fchown(fd, st.st_uid, st.st_gid);
    (void)chowned;
    // After the chown, which may clear mode bits.
    return fchmod(fd, static_cast<mode_t>(FileModeForFolder(st.st_mode))) == 0;
}

void FixPermissions(char const* file)
{
    if (!file)
        return;
    int const fd = open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string folder = file;
        std::size_t const slash = folder.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        FixPermissions(fd, folder.c_str());
    }
    close(fd);
}

// ---------------------------------------------------------------------------
// Names

void RegistryHelper::Normalize(char* out, std::size_t size, char const* key)
{
    if (!out || size == 0)
        return;
    std::size_t n = 0;
    for (char const* p = key; p && *p && n + 1 < size; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')
            out[n++] = c;
    }
    out[n] = '\0';
}

std::string RegistryHelper::FileName(char const* key)
{
    char normal[260] = {};
    Normalize(normal, sizeof normal, key);
    // The name is cut at 258 bytes, as it always was (longer ones fail anyway:
    // a file name holds at most 255 bytes).
    std::string name = std::string("com.varnook.") + normal + ".plist";
    if (name.size() > 258)
        name.resize(258);
    return name;
}

// ---------------------------------------------------------------------------
// Low-level reads

bool RegistryHelper::GetDictionaryAtDomain(short domain, std::string const& file, cf::PlistDict& out)
{
    out = cf::PlistDict();
    std::string folder;
    if (file.empty() || FSFindFolder(domain, kPreferencesFolderType, kDontCreateFolder, &folder) != noErr)
        return false;
    return ReadDictionary(TidyFolder(folder), file, out);
}

bool RegistryHelper::GetDictionaryAtPath(std::string const& folder, std::string const& file,
                                         cf::PlistDict& out)
{
    out = cf::PlistDict();
    if (folder.empty() || file.empty() || !cf::IsValidUTF8(folder))
        return false;
    return ReadDictionary(TidyFolder(folder), file, out);
}

bool RegistryHelper::GetDictionaryAtLocation(RegistryLocation location, std::string const& file,
                                             cf::PlistDict& out)
{
    switch (location) {
    case RegistryLocation::Tmp:
        return GetDictionaryAtPath(kTmpFolder, file, out);
    case RegistryLocation::User:
        return GetDictionaryAtDomain(kUserDomain, file, out);
    case RegistryLocation::Local:
        return GetDictionaryAtDomain(kLocalDomain, file, out);
    case RegistryLocation::LocalNetwork:
        return GetDictionaryAtDomain(kLocalDomain, "Network/" + file, out);
    }
    out = cf::PlistDict();
    return false;
}

namespace {

bool FindValue(cf::PlistDict const& dict, std::string const& name, cf::PlistValue& out)
{
    if (!cf::IsValidUTF8(name))
        return false;
    cf::PlistValue const* value = dict.Find(name);
    if (!value)
        return false;
    out = *value;
    return true;
}

bool FindSubkey(cf::PlistDict const& dict, std::string const& subkey, cf::PlistDict& out)
{
    cf::PlistValue value;
    if (!FindValue(dict, subkey, value) || !value.IsDict())
        return false;
    out = *value.Dict();
    return true;
}

}  // namespace

bool RegistryHelper::GetRegistryKeyAtDomain(short domain, std::string const& file,
                                            std::string const& name, cf::PlistValue& out)
{
    cf::PlistDict dict;
    return GetDictionaryAtDomain(domain, file, dict) && FindValue(dict, name, out);
}

bool RegistryHelper::GetRegistryKeyAtPath(std::string const& folder, std::string const& file,
                                          std::string const& name, cf::PlistValue& out)
{
    cf::PlistDict dict;
    return GetDictionaryAtPath(folder, file, dict) && FindValue(dict, name, out);
}

bool RegistryHelper::GetRegistrySubkeyAtDomain(short domain, std::string const& file,
                                               std::string const& subkey, cf::PlistDict& out)
{
    cf::PlistDict dict;
    out = cf::PlistDict();
    return GetDictionaryAtDomain(domain, file, dict) && FindSubkey(dict, subkey, out);
}

bool RegistryHelper::GetRegistrySubkeyAtPath(std::string const& folder, std::string const& file,
                                             std::string const& subkey, cf::PlistDict& out)
{
    cf::PlistDict dict;
    out = cf::PlistDict();
    return GetDictionaryAtPath(folder, file, dict) && FindSubkey(dict, subkey, out);
}

// ---------------------------------------------------------------------------
// Reads by key

bool RegistryHelper::GetRegistryKeyFrom(RegistryLocation const* order, std::size_t count,
                                        char const* key, char const* name, char* out, int size)
{
    if (!out || size <= 0)
        return false;
    out[0] = '\0';
    if (!order || !key || !Usable(name))
        return false;
    std::string const file = FileName(key);
    for (std::size_t i = 0; i < count; ++i) {
        cf::PlistDict dict;
        if (!GetDictionaryAtLocation(order[i], file, dict))
            continue;
        cf::PlistValue const* value = dict.Find(name);
        if (!value)
            continue;
        // This location holds the name: its answer stands, usable or not.
        return value->IsString() && CopyOut(value->String(), out, size);
    }
    return false;
}

bool RegistryHelper::GetRegistrySubkeyFrom(RegistryLocation const* order, std::size_t count,
                                           char const* key, char const* subkey,
                                           std::map<VKString, VKString>& out)
{
    if (!order || !key || !Usable(subkey))
        return false;
    std::string const file = FileName(key);
    for (std::size_t i = 0; i < count; ++i) {
        cf::PlistDict dict;
        if (!GetDictionaryAtLocation(order[i], file, dict))
            continue;
        cf::PlistDict nested;
        if (!FindSubkey(dict, subkey, nested))
            continue;
        for (cf::PlistDict::Entry const& entry : nested.Entries()) {
            std::string const& name = entry.name;
            if (!entry.value.IsString() || name.size() >= kValueBufferSize ||
                entry.value.String().size() >= kValueBufferSize)
                return false;
            std::string const& value = entry.value.String();
            out[VKString(name.data(), name.size())] = VKString(value.data(), value.size());
        }
        return true;
    }
    return false;
}

bool RegistryHelper::GetRegistryKey(char const* key, char const* name, char* out, int size)
{
    return GetRegistryKeyFrom(kLookupOrder, kLookupCount, key, name, out, size);
}

VKString RegistryHelper::GetRegistryKey(VKString const& key, VKString const& name)
{
    char buffer[kValueBufferSize] = {};
    if (!GetRegistryKey(key.ConstData(), name.ConstData(), buffer, kValueLimit))
        return VKString();
    return VKString(buffer);
}

VKString RegistryHelper::GetRegistryKeyAtPath(VKString const& key, VKString const& name,
                                              VKString const& folder)
{
    cf::PlistValue value;
    if (!Usable(name.ConstData()) ||
        !GetRegistryKeyAtPath(folder.ConstData(), FileName(key.ConstData()), name.ConstData(), value))
        return VKString();
    char buffer[kValueBufferSize] = {};
    if (!value.IsString() || !CopyOut(value.String(), buffer, kValueLimit))
        return VKString();
    return VKString(buffer);
}

bool RegistryHelper::GetRegistrySubkey(char const* key, char const* subkey,
                                       std::map<VKString, VKString>& out)
{
    return GetRegistrySubkeyFrom(kLookupOrder, kLookupCount, key, subkey, out);
}

std::map<VKString, VKString> RegistryHelper::GetRegistrySubkeyValues(VKString const& key,
                                                                     VKString const& subkey)
{
    std::map<VKString, VKString> values;
    GetRegistrySubkey(key.ConstData(), subkey.ConstData(), values);
    return values;
}

// ---------------------------------------------------------------------------
// Writing

bool RegistryHelper::WriteDictionaryAtPath(std::string const& folder, std::string const& file,
                                           cf::PlistDict const& dict)
{
    if (folder.empty() || file.empty() || !cf::IsValidUTF8(folder))
        return false;
    std::string data;
    if (!cf::SerializePlist(dict, data))
        return false;
    std::string const tidy = TidyFolder(folder);
    std::string const target = (tidy == "/" ? "" : tidy) + "/" + file;
    // Written, it would read as absent and go aside at the next write, with
    // every entry it holds.
    if (data.size() > kMaxFileSize) {
        std::fprintf(stderr, "[Varnook] %s would not read back (%s): left as it is, not written\n", target.c_str(),
                     LargerThanTheCap("would be").c_str());
        return false;
    }
    // The file name may hold a subfolder ("Network/...").
    std::string const parent = target.substr(0, target.rfind('/'));
    std::string const home = parent.empty() ? "/" : parent;
    struct stat st;
    if (stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;

    // A new file (O_EXCL, 0600) beside the target, renamed over it once
    // complete: rename replaces a link planted at the name instead of writing
    // through it, and a reader sees the old file or the new one, never a part.
    // Its name does not start with "com.varnook." so that nothing that lists
    // the folder takes it for a registry key.
    std::string temp = home + (home == "/" ? "" : "/") + ".vkreg.XXXXXX";
    int const fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data) && FixPermissions(fd, home.c_str()) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

bool RegistryHelper::SetRegistryKey(char const* key, char const* name, char const* value, short domain)
{
    return ChangeKey(key, name, value, true, domain, nullptr, nullptr);
}

bool RegistryHelper::SetRegistryKey(VKString const& key, VKString const& name, VKString const& value)
{
    return SetRegistryKey(key.ConstData(), name.ConstData(), value.ConstData(), kUserDomain);
}

bool RegistryHelper::SetRegistryKeys(char const* key, cf::PlistDict const& values, short domain)
{
    return ChangeKey(key, values, true, domain, nullptr, nullptr);
}

bool RegistryHelper::SetRegistryKeyAtPath(char const* key, char const* name, char const* value,
                                          char const* folder)
{
    return ChangeKey(key, name, value, false, 0, folder, nullptr);
}

bool RegistryHelper::FullSetRegistryKey(VKString const& key, VKString const& name,
                                        VKString const& value)
{
    SetRegistryKeyAtPath(key.ConstData(), name.ConstData(), value.ConstData(), kTmpFolder);
    SetRegistryKey(key.ConstData(), name.ConstData(), value.ConstData(), kLocalDomain);
    return SetRegistryKey(key.ConstData(), name.ConstData(), value.ConstData(), kUserDomain);
}

bool RegistryHelper::SetRegistrySubkey(char const* key, char const* subkey, char const* name,
                                       char const* value, short domain)
{
    if (!subkey)
        return false;
    return ChangeKey(key, name, value, true, domain, nullptr, subkey);
}

bool RegistryHelper::SetRegistrySubkey(VKString const& key, VKString const& subkey,
                                       VKString const& name, VKString const& value, short domain)
{
    return SetRegistrySubkey(key.ConstData(), subkey.ConstData(), name.ConstData(),
                             value.ConstData(), domain);
}

bool RegistryHelper::SetRegistrySubkeyAtPath(char const* key, char const* subkey, char const* name,
                                             char const* value, char const* folder)
{
    if (!subkey)
        return false;
    return ChangeKey(key, name, value, false, 0, folder, subkey);
}

bool RegistryHelper::SetRegistrySubkeys(char const* key, char const* subkey, cf::PlistDict const& values,
                                        short domain)
{
    if (!subkey)
        return false;
    return ChangeKey(key, values, true, domain, nullptr, subkey);
}

bool RegistryHelper::SetRegistrySubkeysAtPath(char const* key, char const* subkey, cf::PlistDict const& values,
                                              char const* folder)
{
    if (!subkey)
        return false;
    return ChangeKey(key, values, false, 0, folder, subkey);
}

// ---------------------------------------------------------------------------
// Hexadecimal

VKString RegistryHelper::EncodeToHex(VKString const& text)
{
    static char const kDigits[] = "0123456789ABCDEF";
    if (text.IsEmpty())
        return VKString();
    std::string hex;
    hex.reserve(text.Size() * 2);
    unsigned char const* bytes = text.Data();
    for (unsigned long i = 0; i < text.Size(); ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return VKString(hex.data(), hex.size());
}

VKString RegistryHelper::DecodeFromHex(VKString const& text)
{
    if (text.IsEmpty() || text.Size() % 2 != 0)
        return VKString();
    auto digit = [](unsigned char c) -> unsigned { return c < ':' ? c - 48u : c - 55u; };
    std::string bytes;
    bytes.reserve(text.Size() / 2);
    unsigned char const* p = text.Data();
    for (unsigned long i = 0; i < text.Size(); i += 2)
        bytes += static_cast<char>(((digit(p[i]) << 4) | digit(p[i + 1])) & 0xFF);
    return VKString(bytes.data(), bytes.size());
}
