// The preferences registry: a key is one XML property list
// "com.varnook.<normalised key>.plist", a value one string entry of its
// top-level dictionary, a subkey a nested dictionary of string entries.
//
// Keys are looked up in "/tmp/", the user's Preferences, the machine's
// Preferences and its "Network/" subfolder, in that order; the first file that
// holds the name answers, even when its value turns out to be unusable.
//
// Files are read only when they are regular files of a sane size reached
// without following a link at the file's name; in "/tmp/" a file counts only
// when it belongs to this user or to root and nobody else may write it. Every
// write goes to a new file in the same folder that is then renamed over the
// old one, so a planted link is replaced rather than followed and readers
// never see half a file.
//
// A write loses no file that it cannot read: whatever lies at the name (a
// folder aside) and is no readable property list is first moved aside to the
// first free name "<file>.unreadable-<n>", or, where it cannot be moved, the
// write is refused; either is said on standard error. In "/tmp/" this holds
// for this user's own files; anything else there counts as absent and is
// replaced where the user may. A file that the process could not read for
// a fault of its own or of the system (too many open files, no memory, an
// I/O error) is left where it is and the write refused, saying so; and so
// is a file whose new content the reader would refuse (see kMaxFileSize).
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "Common/VKString.h"
#include "Platform/cf/Folders.h"
#include "Platform/cf/Plist.h"

enum class RegistryLocation {
    Tmp,           // the folder "/tmp/"
    User,          // Preferences of kUserDomain
    Local,         // Preferences of kLocalDomain
    LocalNetwork,  // "Network/" below the local Preferences
};

class RegistryHelper {
public:
    // Lookup order of the by-key reads.
    static constexpr RegistryLocation kLookupOrder[] = {
        RegistryLocation::Tmp, RegistryLocation::User, RegistryLocation::Local,
        RegistryLocation::LocalNetwork};
    static constexpr std::size_t kLookupCount = sizeof kLookupOrder / sizeof kLookupOrder[0];

    // Files larger than this count as absent; no write makes one.
    static constexpr std::size_t kMaxFileSize = 1 << 20;

    // Keeps the key's ASCII letters (lower-cased), digits, '-', '.' and '_',
    // in order, as a NUL-terminated text of at most size - 1 bytes. Callers
    // use a 260-byte buffer.
    static void Normalize(char* out, std::size_t size, char const* key);
    // "com.varnook.<normalised key>.plist", cut to 258 bytes.
    static std::string FileName(char const* key);
    // The longest normalised key whose file name fits the file system's
    // 255-byte limit on a name: Normalize into a buffer of kMaxFileKey + 1.
    static constexpr std::size_t kMaxFileKey = 255 - sizeof("com.varnook.") - sizeof(".plist") + 2;

    // Low-level reads. The folder of a domain is not created. False when the
    // folder or file is missing or unusable, the file is not a dictionary
    // property list, or the entry is absent (or, for subkeys, not a
    // dictionary).
    static bool GetDictionaryAtDomain(short domain, std::string const& file, cf::PlistDict& out);
    static bool GetDictionaryAtPath(std::string const& folder, std::string const& file,
                                    cf::PlistDict& out);
    static bool GetDictionaryAtLocation(RegistryLocation location, std::string const& file,
                                        cf::PlistDict& out);
    static bool GetRegistryKeyAtDomain(short domain, std::string const& file,
                                       std::string const& name, cf::PlistValue& out);
    static bool GetRegistryKeyAtPath(std::string const& folder, std::string const& file,
                                     std::string const& name, cf::PlistValue& out);
    static bool GetRegistrySubkeyAtDomain(short domain, std::string const& file,
                                          std::string const& subkey, cf::PlistDict& out);
    static bool GetRegistrySubkeyAtPath(std::string const& folder, std::string const& file,
                                        std::string const& subkey, cf::PlistDict& out);

    // Reads by key over the given locations, in order: the first location
    // whose file holds the name (or a dictionary under the subkey) answers.
    // The value goes into out (buffer size size); false when no location holds
    // the name, or the value is not a string or does not fit.
    static bool GetRegistryKeyFrom(RegistryLocation const* order, std::size_t count,
                                   char const* key, char const* name, char* out, int size);
    // Each entry (name and value of at most 511 bytes) is stored into out,
    // replacing an existing one; false when no location holds the subkey, or
    // at the first entry that is not a string or too long (entries stored
    // before it stay).
    static bool GetRegistrySubkeyFrom(RegistryLocation const* order, std::size_t count,
                                      char const* key, char const* subkey,
                                      std::map<VKString, VKString>& out);

    // Reads over kLookupOrder.
    static bool GetRegistryKey(char const* key, char const* name, char* out, int size);
    // Values of up to 510 bytes; empty when absent or longer.
    static VKString GetRegistryKey(VKString const& key, VKString const& name);
    // The value in that folder's file only; empty when absent or too long.
    static VKString GetRegistryKeyAtPath(VKString const& key, VKString const& name,
                                         VKString const& folder);
    static bool GetRegistrySubkey(char const* key, char const* subkey,
                                  std::map<VKString, VKString>& out);
    static std::map<VKString, VKString> GetRegistrySubkeyValues(VKString const& key,
                                                                VKString const& subkey);

    // The writer: the dictionary as the file in the folder, which must exist.
    // The file takes the folder's owner and group (where the process may give
    // them) and a mode derived from the folder's (see FileModeForFolder).
    // False, with the file left as it is and the reason on standard error,
    // when the written file would be larger than kMaxFileSize.
    static bool WriteDictionaryAtPath(std::string const& folder, std::string const& file,
                                      cf::PlistDict const& dict);

    // Each write reads that domain's or folder's file (a missing one as
    // empty; an unusable one is moved aside, see above), changes one entry and
    // writes the whole file. A domain's Preferences folder is created when
    // missing; a given folder is not. False when a text is not valid UTF-8 or
    // holds a control character other than TAB, LF and CR, or when the file
    // cannot be written.
    static bool SetRegistryKey(char const* key, char const* name, char const* value, short domain);
    static bool SetRegistryKey(VKString const& key, VKString const& name, VKString const& value);
    // Several string values in one write: a reader sees all of them or none.
    // False, with nothing written, when any name or value cannot be stored.
    static bool SetRegistryKeys(char const* key, cf::PlistDict const& values, short domain);
    static bool SetRegistryKeyAtPath(char const* key, char const* name, char const* value,
                                     char const* folder);
    // "/tmp/", then the local domain, then the user domain; the result of the
    // last.
    static bool FullSetRegistryKey(VKString const& key, VKString const& name,
                                   VKString const& value);
    static bool SetRegistrySubkey(char const* key, char const* subkey, char const* name,
                                  char const* value, short domain);
    static bool SetRegistrySubkey(VKString const& key, VKString const& subkey,
                                  VKString const& name, VKString const& value, short domain);
    static bool SetRegistrySubkeyAtPath(char const* key, char const* subkey, char const* name,
                                        char const* value, char const* folder);
    // Several string entries of a subkey in one write, as SetRegistryKeys.
    static bool SetRegistrySubkeys(char const* key, char const* subkey, cf::PlistDict const& values,
                                   short domain);
    static bool SetRegistrySubkeysAtPath(char const* key, char const* subkey, cf::PlistDict const& values,
                                         char const* folder);

    // Two upper-case hexadecimal digits per byte.
    static VKString EncodeToHex(VKString const& text);
    // Empty unless the length is even and not 0. Digits are taken as c - 48
    // below ':' and c - 55 above, so lower-case digits decode wrongly; kept as
    // it always was.
    static VKString DecodeFromHex(VKString const& text);
};

// The mode of a file written into a folder of the given mode: the folder's
// read and write bits, without group and other write when the folder is
// writable by group or others (a file in "/tmp/" gets 0644). Never set-id,
// sticky or executable.
unsigned FileModeForFolder(unsigned folderMode);

// Gives the open file its folder's owner and group (ignored when the process
// may not) and the mode of FileModeForFolder. False when the folder cannot be
// examined or the mode not set.
bool FixPermissions(int fd, char const* folder);
// The same for a file by path; a link at the path, or anything but a regular
// file, is left alone. Nothing for a null path.
void FixPermissions(char const* file);
