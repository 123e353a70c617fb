#pragma once
// The cell records of a block of a sheet as they were (values, formulas, formats), taken by
// Worksheet::TakeCells and put back exactly by Worksheet::LayCells: the undo of an edit.
#include <memory>

namespace lorvane {

namespace sheet {
struct CellBlock;
}

class TakenCells {
public:
    TakenCells() = default;
    explicit TakenCells(std::shared_ptr<const sheet::CellBlock> block) : block_(std::move(block)) {}
    const sheet::CellBlock* block() const { return block_.get(); }

private:
    std::shared_ptr<const sheet::CellBlock> block_;
};

}  // namespace lorvane
