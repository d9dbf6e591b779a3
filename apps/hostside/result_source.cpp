// result_source.cpp - the first rows kept, and the layout made from them.
#include "result_source.h"

namespace hostside {

void FirstRows::Add(const std::vector<Value> &row) {
    std::vector<Value> kept = row;
    for (Value &value : kept) {
        if (value.HasBytes() && value.size > 0) {
            bytes_.emplace_back(reinterpret_cast<const char *>(value.bytes), value.size);
            copied_ += value.size;
            value.bytes = reinterpret_cast<const unsigned char *>(bytes_.back().data());
        }
    }
    rows_.push_back(std::move(kept));
}

// A column of no declared kind whose first rows hold numbers and no text
// (an expression's, in SQLite) takes a number's 8 bytes, not a text's slot.
SlotLayout FirstRows::LayOut(std::vector<ColumnShape> shapes) const {
    std::vector<bool> numbers(shapes.size(), false);
    for (const std::vector<Value> &row : rows_) {
        for (size_t c = 0; c < row.size() && c < shapes.size(); ++c) {
            const Value &value = row[c];
            if (value.HasBytes()) {
                shapes[c].sample.push_back(value.size);
            } else if (value.storage != Storage::Null) {
                numbers[c] = true;
            }
        }
    }
    for (size_t c = 0; c < shapes.size(); ++c) {
        if (numbers[c] && shapes[c].sample.empty() && shapes[c].kind == ColumnKind::Text &&
            shapes[c].boundBytes == 0) {
            shapes[c].kind = ColumnKind::Real;
        }
    }
    return SlotLayout(shapes);
}

void FirstRows::Clear() {
    rows_.clear();
    bytes_.clear();
    copied_ = 0;
}

} // namespace hostside
