// result_source.cpp - the record layout from a source.
#include "result_source.h"

#include "format.h"

namespace hostside {

RowLayout LayOut(ResultSource &source, int &runs) {
    RowLayout layout(source.columns());
    source.Restart();
    ++runs;
    std::vector<uint64_t> widths;
    if (source.Widths(widths)) {
        for (size_t c = 0; c < widths.size(); ++c) {
            layout.Widen(c, widths[c]);
        }
    } else {
        std::vector<Value> row;
        while (source.Next(row)) {
            layout.Measure(row);
        }
        source.Restart();
        ++runs;
    }
    layout.Finish();
    if (layout.recordSize() > kMaxRecordBytes) {
        throw DatabaseError("the result's rows pack into " + Thousands(layout.recordSize()) +
                            " bytes, more than this program caches in one row (" +
                            Thousands(kMaxRecordBytes) + ")");
    }
    return layout;
}

} // namespace hostside
