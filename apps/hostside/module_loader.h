// module_loader.h - loads the row cache module at run time, as a host does.
//
// The module is opened by its file name (dlopen, LoadLibrary) and its ten
// exports are found by name; the module in turn finds the host utility
// library in its own folder.  The stand-in host library's test controls are
// then looked up by name in that already loaded host library, so the counts
// they give are those of the very library the module uses.
#ifndef HOSTSIDE_MODULE_LOADER_H
#define HOSTSIDE_MODULE_LOADER_H

#include <stdexcept>
#include <string>

#include "errors.h"
#include "rowcache.h"
#include "standin_control.h"

namespace hostside {

// The module's file name on this system, and the host library's.
extern const char *const kModuleFile;
extern const char *const kHostLibraryFile;

// The ten exports, typed as the module's header declares them.
struct RowCacheExports {
    decltype(&::Init) init = nullptr;
    decltype(&::Terminate) terminate = nullptr;
    decltype(&::Reset) reset = nullptr;
    decltype(&::LastRow) lastRow = nullptr;
    decltype(&::InsertRow) insertRow = nullptr;
    decltype(&::AppendRow) appendRow = nullptr;
    decltype(&::GetRow) getRow = nullptr;
    decltype(&::UpdateRow) updateRow = nullptr;
    decltype(&::DeleteRow) deleteRow = nullptr;
    decltype(&::Hint) hint = nullptr;
};

// The stand-in's controls; all null when the host library beside the module
// is a real one that has none.
struct HostControls {
    decltype(&::hostsvc_counts) counts = nullptr;
    decltype(&::hostsvc_clear_totals) clearTotals = nullptr;
    decltype(&::hostsvc_refuse) refuse = nullptr; // for tests' refusals; not needed to count

    bool present() const {
        return counts != nullptr && clearTotals != nullptr;
    }
};

// The stand-in's counts now; all zero without its controls.
HostsvcCounts CountsOf(const HostControls &controls);

// The loaded module.  Unloads it when destroyed.
class LoadedModule {
public:
    // Loads the module from `path`; throws LoadError when the file cannot be
    // loaded or lacks an export.
    explicit LoadedModule(const std::string &path);
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    const RowCacheExports &exports() const {
        return exports_;
    }
    const HostControls &controls() const {
        return controls_;
    }

private:
    void *handle_ = nullptr;
    RowCacheExports exports_;
    HostControls controls_;
};

// The folder this program was started from, with a trailing separator.
std::string ProgramFolder();

// The module file to load: `given` (--module) when not empty, else the
// module beside the program, else (the Linux package's layout, the
// programs in bin/ and the libraries in lib/) the one in ../lib/ from the
// program's folder when that exists.  Throws LoadError when the program's
// folder cannot be told.
std::string ModulePath(const std::string &given);

// Where ModulePath found the module when not given: "the program's
// folder", or "../lib/ from the program's folder".
std::string ModuleFolderShown(const std::string &path);

} // namespace hostside

#endif // HOSTSIDE_MODULE_LOADER_H
