#pragma once
// The formats some rows of a sheet show, taken by Worksheet::FormatsOfRows to be laid on other
// rows by Worksheet::LayRowFormats, in this workbook or another. The source may be closed in
// between: the formats travel as formats.
#include <memory>

namespace lorvane {

namespace sheet {
struct TakenRowFormats;
}

class RowFormats {
public:
    RowFormats() = default;
    explicit RowFormats(std::shared_ptr<const sheet::TakenRowFormats> taken) : taken_(std::move(taken)) {}
    const sheet::TakenRowFormats* taken() const { return taken_.get(); }

private:
    std::shared_ptr<const sheet::TakenRowFormats> taken_;
};

}  // namespace lorvane
