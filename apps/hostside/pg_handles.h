// pg_handles.h - libpq's handles, each freed by its holder however the code
// leaves: a connection (PQfinish), a result (PQclear), memory libpq handed
// out, such as a row of a COPY stream (PQfreemem), and an array of
// connection options (PQconninfoFree).
#ifndef HOSTSIDE_PG_HANDLES_H
#define HOSTSIDE_PG_HANDLES_H

#include <libpq-fe.h>

#include <memory>

namespace hostside {
namespace pg {

struct FinishConnection {
    void operator()(PGconn *conn) const {
        PQfinish(conn);
    }
};
struct ClearResult {
    void operator()(PGresult *result) const {
        PQclear(result);
    }
};
struct FreeMemory {
    void operator()(char *memory) const {
        PQfreemem(memory);
    }
};
struct FreeOptions {
    void operator()(PQconninfoOption *options) const {
        PQconninfoFree(options);
    }
};

using Connection = std::unique_ptr<PGconn, FinishConnection>;
using Result = std::unique_ptr<PGresult, ClearResult>;
using Memory = std::unique_ptr<char, FreeMemory>;
using Options = std::unique_ptr<PQconninfoOption, FreeOptions>;

} // namespace pg
} // namespace hostside

#endif // HOSTSIDE_PG_HANDLES_H
