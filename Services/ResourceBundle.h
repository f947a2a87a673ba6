// The bundle that holds the engine's resources (window layouts, the logo, the
// help): a folder laid out as Contents/Resources/<name>.<type>. Resource names
// are matched exactly (no localized subfolders, case-sensitive).
#pragma once

#include <string>

class ResourceBundle {
public:
    // A bundle over the folder; null for a null or empty path or when the
    // path is not a folder. The caller deletes it.
    static ResourceBundle* Open(char const* path);
    // The bundle of the running program, when its executable lies at
    // <bundle>/Contents/MacOS/<name>; else null. Process-wide, never deleted.
    static ResourceBundle* Main();

    std::string const& Path() const { return m_path; }
    std::string ResourcesPath() const { return m_path + "/Contents/Resources"; }
    // The path of the regular file <name>.<type> in the resources (<name>
    // alone for a null or empty type), or "" when there is none.
    std::string FindResource(char const* name, char const* type) const;
    // The same in a subfolder of the resources ("" or null: the resources
    // themselves). A subfolder that is absolute or climbs out with ".." finds
    // nothing.
    std::string FindResource(char const* name, char const* type, char const* subdir) const;
    // True when the path, with links and ".." resolved, lies inside the
    // resources folder.
    bool IsInsideResources(std::string const& path) const;

    // "<path>" without its last count components, or "" when it has fewer.
    static std::string StripComponents(std::string const& path, int count);
    // The folder of a bundle's executable at <bundle>/Contents/MacOS/<name>:
    // <bundle>, or "" when the path is not laid out so.
    static std::string BundleOfExecutable(std::string const& executable);

private:
    explicit ResourceBundle(std::string path) : m_path(std::move(path)) {}

    std::string m_path;
};
