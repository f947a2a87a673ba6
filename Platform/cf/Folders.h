// FSFindFolder for the Preferences folders.
//
//   user domain (kUserDomain):   $HOME/Library/Preferences (HOME unset or
//                                empty: the home folder of the password entry)
//   local domain (kLocalDomain): $VARNOOK_SYSTEM_ROOT/Library/Preferences
//
// VARNOOK_SYSTEM_ROOT is empty by default, so the local folder is the
// machine's /Library/Preferences; tests point it (and HOME) at a temporary
// folder. The folder is given as a POSIX path without a trailing slash.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

typedef std::int16_t OSErr;
typedef std::uint32_t OSType;
typedef unsigned char Boolean;

enum : OSErr {
    noErr = 0,
    fnfErr = -43,
    paramErr = -50,
    dirNFErr = -120,
};

enum : short {
    kUserDomain = -32763,
    kLocalDomain = -32765,
};

enum : OSType {
    kPreferencesFolderType = 0x70726566,  // 'pref'
};

enum : Boolean {
    kDontCreateFolder = 0,
    kCreateFolder = 1,
};

// The user's home folder: $HOME, or the password entry's when HOME is unset
// or empty; "" when neither is known.
std::string HomeFolder();

// A machine-wide absolute path ("/Library/...") below VARNOOK_SYSTEM_ROOT.
std::string SystemPath(std::string const& absolutePath);

// Makes every missing folder of the absolute path with the mode; folders
// that exist are left as they are. Whether the path is a folder afterwards.
bool MakeFolders(std::string const& path, mode_t mode);

// Finds the folder of the type in the domain; with createFolder, creates the
// missing folders on the way (0700 in the user domain, 0755 in the local one).
// noErr and the path in *foundPath, fnfErr when the folder does not exist (or
// cannot be made), paramErr for an unknown domain or type or a null foundPath.
OSErr FSFindFolder(short vRefNum, OSType folderType, Boolean createFolder, std::string* foundPath);
