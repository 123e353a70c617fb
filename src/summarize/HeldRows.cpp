/*
 * Packs a VariantArray into compact storage and rebuilds it. The constructor stores cells row by
 * row as Held entries. Unshared text bytes are appended to one string, and texts the workbook
 * shares are kept as their shared pointers. values() walks the same row-major order and rebuilds
 * each Variant from its type and bits.
 */
#include "summarize/HeldRows.h"

#include <bit>

#include "base/AutomationError.h"

namespace lorvane::summarize {

HeldRows::HeldRows(const VariantArray& values) : rows_(values.rows()), cols_(values.cols()) {
    cells_.reserve(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_));
    // A first pass sums the unshared text bytes, so the buffer is reserved once and every offset
    // and size fits in 32 bits. More than UINT32_MAX bytes throws.
    std::size_t textBytes = 0;
    for (int r = 1; r <= rows_; ++r)
        for (int c = 1; c <= cols_; ++c)
            if (values(r, c).isText() && !values(r, c).sharedText()) textBytes += values(r, c).text().size();
    if (textBytes > UINT32_MAX) throw AutomationError(errc::kMethodFailed, "单个工作薄的文字超过 4 GB，无法汇总。");
    texts_.reserve(textBytes);
    for (int r = 1; r <= rows_; ++r)
        for (int c = 1; c <= cols_; ++c) {
            const Variant& v = values(r, c);
            // The number's bits are kept for every type because values() recovers booleans, dates
            // and errors from the number. A text cell overwrites bits below.
            Held h{std::bit_cast<std::uint64_t>(v.number()), v.type(), false};
            if (const auto* shared = v.isText() ? v.sharedText() : nullptr) {
                // A shared text stores its index in shared_, and holding the pointer keeps the
                // string alive without copying it.
                h.bits = shared_.size();
                h.shared = true;
                shared_.push_back(*shared);
            } else if (v.isText()) {
                // For example, "abc" appended at offset 10 stores 10 << 32 | 3.
                h.bits = static_cast<std::uint64_t>(texts_.size()) << 32 | v.text().size();
                texts_ += v.text();
            }
            cells_.push_back(h);
        }
}

VariantArray HeldRows::values() const {
    VariantArray out(rows_, cols_);
    std::size_t i = 0;
    for (int r = 1; r <= rows_; ++r)
        for (int c = 1; c <= cols_; ++c, ++i) {
            const Held& h = cells_[i];
            const double number = std::bit_cast<double>(h.bits);
            switch (h.type) {
            case Variant::Type::Empty: break;
            case Variant::Type::Number: out(r, c) = Variant(number); break;
            case Variant::Type::Boolean: out(r, c) = Variant(number != 0.0); break;
            case Variant::Type::Date: out(r, c) = Variant::date(number); break;
            // The error code comes back from the stored number.
            case Variant::Type::Error: out(r, c) = Variant(static_cast<ErrorValue>(number)); break;
            case Variant::Type::Text:
                out(r, c) = h.shared ? Variant::pooledText(shared_[h.bits], 0, 0)
                                     : Variant(std::string_view(texts_).substr(h.bits >> 32, h.bits & 0xFFFFFFFFu));
                break;
            }
        }
    return out;
}

}  // namespace lorvane::summarize
