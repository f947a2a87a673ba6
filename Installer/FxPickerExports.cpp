// The one entry point of the "FxPicker" bundle.
#include "Installer/FxPickerSection.h"

#include <new>

extern "C" __attribute__((visibility("default"))) installer::InstallerSection* InstallerPluginCreateSection()
{
    return new (std::nothrow) FxPickerSection();
}
