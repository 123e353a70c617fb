#pragma once
// A workbook's rows held until the folder summary writes them: a third of the memory of the
// values they were read as (a cell in 16 bytes, texts side by side in one buffer, a long text
// the workbook shares still shared), and given back as the same values.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation/Variant.h"

namespace lorvane::summarize {

class HeldRows {
public:
    HeldRows() = default;
    explicit HeldRows(const VariantArray& values);
    int rows() const { return rows_; }
    VariantArray values() const;

private:
    struct Held {
        std::uint64_t bits;  // a number's bits; a text's place in texts_ (offset << 32 | size) or in shared_
        Variant::Type type;
        bool shared;
    };
    int rows_ = 0, cols_ = 0;
    std::vector<Held> cells_;
    std::string texts_;
    std::vector<std::shared_ptr<const std::string>> shared_;
};

}  // namespace lorvane::summarize
