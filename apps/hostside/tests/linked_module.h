// linked_module.h - the module as linked into a test, as the exports a host
// would have loaded: the caches and the store of long values call it.
#ifndef HOSTSIDE_TESTS_LINKED_MODULE_H
#define HOSTSIDE_TESTS_LINKED_MODULE_H

#include "module_loader.h"
#include "rowcache.h"

namespace hostside {

inline const RowCacheExports &LinkedExports() {
    static const RowCacheExports exports = [] {
        RowCacheExports x;
        x.init = &::Init;
        x.terminate = &::Terminate;
        x.reset = &::Reset;
        x.lastRow = &::LastRow;
        x.insertRow = &::InsertRow;
        x.appendRow = &::AppendRow;
        x.getRow = &::GetRow;
        x.updateRow = &::UpdateRow;
        x.deleteRow = &::DeleteRow;
        x.hint = &::Hint;
        return x;
    }();
    return exports;
}

} // namespace hostside

#endif // HOSTSIDE_TESTS_LINKED_MODULE_H
