// The plug-in's constant description of its ten effects: the plug-in record,
// one row per effect, and the identifiers of parameters, presets and choice
// items. The host knows every effect, component, parameter and list item by
// these identifiers, so their values never change.
#pragma once

#include "Platform/avx2/ACFTypes.h"

#include <cwchar>

struct PluginDescription {
    acfUID uidPlugin;
    wchar_t const* szFileName;
    wchar_t const* szDescription;
    wchar_t const* szProductName;
    wchar_t const* szWinFileName;      // not read on this platform
    wchar_t const* szWinProductName;   // not read on this platform
    wchar_t const* szHelpUrl;          // not read: the 8-bit copy below is used
    acfUInt32 dwMajorVersion;
    acfUInt32 dwMinorVersion;
    acfUID uidSecondary;
    wchar_t const* szCompanyName;
    acfUInt32 dwEffectCount;
};

struct PluginMacDescription {
    wchar_t const* szBundleFileName;
    wchar_t const* szBundleFolder;
    char const* pszHelpUrl;
};

struct EffectDescription {
    acfUID uidEffect;
    acfUID clsidEffect;
    wchar_t const* szDisplayName;
    wchar_t const* szCategory;
    acfUInt32 dwMajorVersion;
    acfUInt32 dwMinorVersion;
    acfUID uidUpdateParams;
    acfUID clsidUpdateParams;
};

// Rows of one effect are consecutive, in the engine's parameter order; a row
// with nEffect -1 ends the table (as in the two tables below).
struct ParamDescription {
    int nEffect;
    acfUID uidParam;
};

struct PresetDescription {
    int nEffect;
    int nPreset;
    acfUID uidPreset;
};

struct ChoiceItemDescription {
    int nEffect;
    int nParam;
    int nItem;
    acfUID uidItem;
};

constexpr unsigned kEffectCount = 10;

extern PluginDescription const g_pdPluginInfo;
extern PluginMacDescription const g_pdPluginMacInfo;
extern EffectDescription const g_aedEffects[kEffectCount];
extern ParamDescription const g_apdParams[];
extern PresetDescription const g_apgPresets[];
extern ChoiceItemDescription const g_aciChoiceItems[];

// Values of the preset list beyond the presets.
constexpr acfUInt32 g_dwIdOpenPreset = 101;
constexpr acfUInt32 g_dwIdSavePreset = 102;

// The host name as the plug-in reports it.
inline constexpr char kHostName[] = "Avid Media Composer";

// The plug-in's own parameters and layout elements.
inline constexpr acfUID ID_OptionsGroup = {0xD872DDA8, 0x1C84, 0x4E98, {0x9D, 0x69, 0x87, 0x25, 0x07, 0xB9, 0x5A, 0x50}};
inline constexpr acfUID ID_InfoButton = {0xC35C199D, 0xB980, 0x473D, {0x9B, 0x17, 0xD2, 0x9E, 0xC8, 0xB9, 0x76, 0xFE}};
inline constexpr acfUID ID_HelpButton = {0x41309CF0, 0xEA05, 0x40E9, {0x81, 0x78, 0x05, 0xB6, 0x0D, 0xD2, 0xA0, 0xC8}};
inline constexpr acfUID ID_TitleMatteGroup = {0xAB9B8862, 0x8648, 0x410A, {0x9A, 0x93, 0x39, 0x4C, 0xCC, 0xA1, 0xB0, 0x24}};
inline constexpr acfUID ID_ApplyTitleMatte = {0x03F2691D, 0xD48D, 0x4683, {0xBF, 0xAF, 0x33, 0x68, 0x47, 0xD2, 0x4E, 0x62}};
inline constexpr acfUID ID_PresetGroup = {0xEB7B7AC9, 0x5736, 0x41E0, {0xA8, 0xBE, 0xC4, 0x9E, 0x2F, 0xA3, 0xAB, 0x6D}};
inline constexpr acfUID ID_PresetList = {0x0D8631F5, 0x378B, 0x42F0, {0x9E, 0x0B, 0x76, 0x3F, 0x4C, 0xB5, 0xB3, 0x81}};
inline constexpr acfUID ID_NoneItem = {0xA64FB09B, 0x88FE, 0x46F9, {0x87, 0x5C, 0xF5, 0xB5, 0x05, 0x42, 0xE9, 0x5E}};
inline constexpr acfUID ID_OpenPreset = {0x6ECC5D0A, 0x51B4, 0x41F2, {0xAA, 0x61, 0x39, 0x8C, 0x79, 0x95, 0xE4, 0x19}};
inline constexpr acfUID ID_SavePreset = {0xD59AB31A, 0x172A, 0x4EBE, {0x88, 0xAA, 0x07, 0x21, 0xBD, 0x15, 0x49, 0xDF}};
inline constexpr acfUID ID_InsertKeyframes = {0xE0F214B5, 0x3018, 0x42A4, {0xAE, 0x00, 0x6B, 0x82, 0xCB, 0x84, 0x09, 0x68}};
inline constexpr acfUID ID_PrivateEffectId = {0x57BC8D28, 0x312D, 0x4B9A, {0xB7, 0xDE, 0x1D, 0x7F, 0xC1, 0x24, 0x96, 0xE5}};
inline constexpr acfUID ID_StabEditButton = {0xD22B13C3, 0x6764, 0x4C75, {0xA8, 0x08, 0xE3, 0x25, 0xE0, 0x09, 0x97, 0xB3}};
