#pragma once
// The shared strings part (sharedStrings.xml) and the string items (<si>, <is>) it shares
// with inline strings.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spreadsheet/XmlReader.h"

namespace lorvane::sheet {

class StringPool;
class ZipReader;

// Streams sharedStrings.xml into the pool; returns pool indices by shared-string index.
std::vector<std::uint32_t> readSharedStrings(ZipReader& zip, const std::string& partName, StringPool& pool,
                                             std::unordered_map<std::uint32_t, std::uint32_t>& plainTwins);
// Writes the pool as sharedStrings.xml into `sink` in pieces of about a megabyte.
void writeSharedStrings(const XmlSink& sink, const StringPool& pool);

// Plain text of a string item (<si>, <is>): its <t> texts and runs, phonetic runs left out;
// `runsXml` holds the item's inner XML when it is more than one plain <t>.
struct RichText {
    std::string plain;
    bool rich = false;
    std::string runsXml;
};
RichText richTextFromNode(const XmlNode& item);
// Plain texts that equal a rich text: rich index -> index of its plain twin.
using PlainTwins = std::unordered_map<std::uint32_t, std::uint32_t>;
std::uint32_t internRichText(StringPool& pool, const XmlNode& item, PlainTwins& twins);
// A plain text as written (with "_xHHHH_" escapes); never one that carries runs.
std::uint32_t internPlainText(StringPool& pool, std::string_view raw, PlainTwins& twins);

}  // namespace lorvane::sheet
