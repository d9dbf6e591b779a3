// pg_source.h - a PostgreSQL server as a source, through libpq: one reader
// for both programs, driven blocking by the example host (ResultSource's
// Next) and without blocking by the browser (Receive and NextArrived).
//
// The session is set up once (DateStyle ISO, YMD; extra_float_digits 3,
// floats' shortest exact digits; bytea_output hex; read-only by default).
// Each run of the query is one repeatable-read, read-only transaction.  The
// query is parsed and described first (PQprepare, PQdescribePrepared), which
// refuses a second statement, a syntax error or a statement without
// columns before anything runs.  Its rows then come in one COPY (SELECT ...
// FROM (query\n) AS q(...)) TO STDOUT (FORMAT binary) stream, each message
// one row (pg_copy.h); the query ends on a line of its own, so a comment
// ending it ends there.  When COPY refuses the query, the blocking driver
// reads it through a server-side cursor (DECLARE ... NO SCROLL CURSOR, then
// FETCH FORWARD N, a few FETCHes pipelined), libpq holding one batch at a
// time; the browser, which has no cursor path, reports the refusal.
//
// The record's slots come from the described types alone (Shapes) and the
// first batch's lengths: the rows are sent once, and nothing is measured
// on the server before them.
//
// Values are packed as SQLite's would be (pg_values.h says how each type
// is read).  The COPY stream and the cursor's FETCHes come in binary; a type
// without a binary reading of its own (timestamptz, interval, inet, xml,
// arrays...) comes as the text its output function prints, the text a plain
// query shows, made on the server inside the COPY.  A FETCH comes in text
// when any column is of such a type (libpq asks for one format for a whole
// result, not one per column), and the text reading is exact for every
// type.  The whole result held beside the cache is read in text, as a plain
// query gives it.
#ifndef HOSTSIDE_PG_SOURCE_H
#define HOSTSIDE_PG_SOURCE_H

#include <memory>
#include <string>
#include <vector>

#include "pg_conninfo.h"
#include "pg_handles.h"
#include "pg_values.h"
#include "result_source.h"

namespace hostside {

class PgSource : public ResultSource {
public:
    // Connects with `conninfo` (a libpq connection string or URI), sets up
    // the session and checks the query.  Throws DatabaseError, with a
    // message that shows no password, when the string cannot be read, the
    // server cannot be reached or refuses the login, or the query cannot
    // run.
    PgSource(const std::string &conninfo, std::string query);

    std::string Title() const override;
    std::string Describe() const override;
    // The connection string as it may be shown: every secret masked.
    const std::string &Shown() const {
        return connection_.shown;
    }
    // Seconds the connection and the session's setup took.
    double ConnectSeconds() const {
        return connectSeconds_;
    }
    // Why COPY would not take the query; empty when it takes it.
    const std::string &CopyRefusal() const {
        return refusal_;
    }
    // The server's primary message of `result`, else libpq's last, on one
    // line and with every secret masked.
    std::string Message(const PGresult *result) const;
    size_t columns() const override {
        return columns_.size();
    }
    std::string ColumnName(size_t column) const override {
        return columns_[column].name;
    }
    // The server's name of the column's type, as format_type gives it
    // (character varying(24)); empty when the server would not say.
    std::string ColumnType(size_t column) const override {
        return column < typeNames_.size() ? typeNames_[column] : std::string();
    }
    pg::Kind ColumnKind(size_t column) const {
        return kinds_[column];
    }
    uint32_t FetchRows() const override {
        return fetchRows_;
    }
    void SetFetchRows(uint32_t rows) override {
        fetchRows_ = rows;
    }
    void Restart() override;
    std::vector<ColumnShape> Shapes() const override;
    std::string Transfer() const override;
    bool Next(std::vector<Value> &row) override;
    std::unique_ptr<HeldResult> HoldWhole() override;

    // The non-blocking driver, for a run just restarted on the COPY path
    // (it throws DatabaseError on the cursor path, saying why COPY refused
    // the query).  Receive reads what has arrived on the socket without
    // waiting; NextArrived hands over the next row if it has arrived whole:
    // Row, or Wait (wait for Socket() to be readable, then Receive), or End
    // after the last row.  Both throw DatabaseError when the query fails or
    // the connection is lost.
    void Receive();
    Arrival NextArrived(std::vector<Value> &row);
    int Socket() const {
        return PQsocket(conn_.get());
    }
    PGconn *connection() const {
        return conn_.get();
    }

private:
    // A column of the query as the server describes it.
    struct Column {
        std::string name;
        Oid type;
        int modifier;
        bool binary; // whether its binary form reads into the cache's value
    };

    [[noreturn]] void QueryFailed(pg::Result result);
    void Command(const char *sql);
    void EndRun();
    void EndCopy();
    void LeavePipeline();
    void Prepare();
    void DescribeColumns(const PGresult *described);
    void NameTypes();
    std::string Wrapped(const std::string &selectList) const;
    bool StartCopy(bool async);
    Arrival NextCopied(std::vector<Value> &row, bool async);
    bool NextFetched(std::vector<Value> &row);
    void SendFetch();

    ConnInfo connection_;
    double connectSeconds_ = 0.0;
    std::string query_;
    // Closed however the source goes, even from a constructor that throws.
    pg::Connection conn_;
    std::vector<Column> columns_;
    std::vector<pg::Kind> kinds_;
    std::vector<std::string> typeNames_; // one a column, or none
    bool copy_ = false;                  // the COPY path; else the cursor path
    std::string refusal_;                // why COPY would not take the query
    std::string copySql_;                // the COPY statement
    bool inTransaction_ = false;
    // The COPY path: where its run stands, as libpq keeps asyncStatus; and
    // the row the handed-over values point into (libpq's copy, freed at the
    // next).
    enum class CopyState {
        Idle,    // no COPY under way
        Sent,    // sent (non-blocking), its answer not yet read
        Header,  // its data streaming, the first message with the header not yet read
        Rows,    // its data streaming, rows read
        Trailed, // its data streaming, the trailer read
        Ended,   // its data ended after the trailer, its final result not yet read
        Cut      // its data ended without a trailer, its final result not yet read
    };
    CopyState copyState_ = CopyState::Idle;
    pg::Memory line_;
    // The cursor path: the batch being handed over (libpq holds it and the
    // FETCHes in flight), and whether the last FETCH has come.
    pg::Result batch_;
    int batchRows_ = 0;
    int nextRow_ = 0;
    int inFlight_ = 0;
    bool pipelined_ = false;
    bool done_ = false;
    uint32_t fetchRows_ = 1000;
    int format_ = 0;                   // of the FETCHes: 1, binary, when every column reads so
    std::vector<std::string> scratch_; // decoded values, one a column
};

// The example host's source: a PgSource.
std::unique_ptr<ResultSource> OpenServer(const std::string &conninfo, const std::string &query);

} // namespace hostside

#endif // HOSTSIDE_PG_SOURCE_H
