// installer-host <plug-in bundle>: runs an installer plug-in's panes in the
// terminal (see TextFrontEnd.h); input may be piped.
#include "Platform/cf/Bundle.h"
#include "Platform/installer/TextFrontEnd.h"

#include <iostream>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: installer-host <plug-in bundle>\n";
        return 2;
    }
    CFBundleRef bundle = CFBundleCreate(argv[1]);
    auto factory = reinterpret_cast<installer::InstallerSectionFactory>(
        bundle ? CFBundleGetFunctionPointerForName(bundle, installer::kSectionFactoryName) : nullptr);
    // Covers both a bundle that did not open and one without the factory; only the first leaves
    // nothing to release.
    if (!factory) {
        std::cerr << "installer-host: " << argv[1] << " is not an installer plug-in\n";
        if (bundle)
            CFBundleRelease(bundle);
        return 2;
    }
    // Stays 2 when the factory returns null.
    int result = 2;
    {
        // The block destroys the host, then the section, before the bundle is released: the
        // section's destructor is code of that bundle, and the host's destructor still calls into
        // the panes.
        std::unique_ptr<installer::InstallerSection> section(factory());
        if (section) {
            installer::PaneHost host(section->panes());
            result = installer::RunTextFrontEnd(host, *section, std::cin, std::cout);
        }
    }
    CFBundleRelease(bundle);
    return result;
}
