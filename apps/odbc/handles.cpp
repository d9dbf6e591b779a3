// handles.cpp - the registry of live handles, statements' life.
#include "handles.h"

#include <mutex>
#include <unordered_set>

namespace odbc {
namespace {

// Keeps the set of live handles behind one lock, so that Live can refuse a pointer it does not
// hold before reading through it. A statement registers its four descriptors as it is built and
// takes them out as it is destroyed. Close resets the cursor's state and leaves the bindings, the
// attributes and the prepared SQL alone.
struct Registry {
    std::mutex lock;
    std::unordered_set<const Handle *> live;
};

Registry &TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

void Register(Handle *handle) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    registry.live.insert(handle);
}

void Unregister(Handle *handle) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    registry.live.erase(handle);
}

Handle *Live(SQLHANDLE raw, HandleKind kind) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    // Only a pointer found in the registry is read, so a stray or freed one
    // is refused without being touched.
    auto *handle = static_cast<Handle *>(raw);
    if (registry.live.count(handle) == 0 || handle->kind != kind) {
        return nullptr;
    }
    return handle;
}

Connection::~Connection() {
    if (trace != nullptr) {
        TracingStopped();
    }
}

Statement::Statement(Connection &c) : Handle(HandleKind::Statement), conn(c) {
    // The descriptors are members, not allocated by the application, yet LiveAs must find them
    // when one comes in as a handle.
    for (Descriptor *descriptor : {&appRow, &appParam, &impRow, &impParam}) {
        Register(descriptor);
    }
}

Statement::~Statement() {
    Close();
    for (Descriptor *descriptor : {&appRow, &appParam, &impRow, &impParam}) {
        Unregister(descriptor);
    }
}

const std::vector<ColumnInfo> &Statement::Columns() const {
    static const std::vector<ColumnInfo> none;
    if (result != nullptr) {
        return ranColumns;
    }
    return prepared != nullptr ? prepared->Columns() : none;
}

void Statement::Close() {
    // Only this statement's own claim is cleared; left in place, the connection would point at a
    // result that is gone.
    if (conn.loading == this) {
        conn.loading = nullptr;
    }
    result.reset();
    atExecution = DataAtExecution();
    position = CursorPosition();
    dataColumn = 0;
    dataOffset = 0;
}

} // namespace odbc
