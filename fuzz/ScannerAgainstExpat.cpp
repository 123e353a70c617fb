// The worksheet scanner against expat on the same bytes: the same acceptance, the same events
// (texts joined, since either may split them) and, within the root element, the same refusal
// message, whole and in chunks.
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "spreadsheet/EngineError.h"
#include "spreadsheet/SheetXmlScanner.h"
#include "spreadsheet/XmlReader.h"

namespace lorvane::fuzz {

namespace {

template <typename Parser>
class EventLog : public Parser {
public:
    EventLog() : Parser("xl/worksheets/sheet1.xml") {}
    std::vector<std::string> events;
    int depth = 0;

protected:
    void onStart(const char* name, const char** attrs) override {
        ++depth;
        std::string e = std::string("<") + name;
        for (int i = 0; attrs[i]; i += 2) e += std::string(" ") + attrs[i] + "=[" + attrs[i + 1] + "]";
        events.push_back(std::move(e));
    }
    void onEnd(const char* name) override {
        --depth;
        events.push_back(std::string("/") + name);
    }
    void onText(const char* s, int len) override {
        if (events.empty() || events.back()[0] != '#') events.emplace_back("#");
        events.back().append(s, static_cast<std::size_t>(len));
    }
};

struct Parse {
    std::vector<std::string> events;
    std::string refusal;  // empty when accepted
    bool outsideRoot = false;  // refused before the root element opened or after it closed
};

// `chunk` 0 feeds the whole input at once.
template <typename Parser>
Parse parseWith(std::string_view xml, std::size_t chunk) {
    EventLog<Parser> log;
    Parse out;
    try {
        for (std::size_t at = 0; at < xml.size();) {
            std::size_t n = chunk ? std::min(chunk, xml.size() - at) : xml.size();
            log.feed(xml.data() + at, n);
            at += n;
        }
        log.finish();
    } catch (const sheet::EngineError& e) {
        out.refusal = e.description();
        if (out.refusal.empty()) out.refusal = "(refused without a message)";
        out.outsideRoot = log.depth == 0;
    }
    out.events = std::move(log.events);
    return out;
}

std::string shown(const std::string& refusal) { return refusal.empty() ? "accepts it" : "refuses it: " + refusal; }

}  // namespace

Outcome runSheetXmlAgainstExpat(std::string_view xml) {
    const Parse expat = parseWith<sheet::XmlStream>(xml, 0);
    // Chunk sizes from the input itself, so that a finding replays the same way.
    const std::size_t cut = xml.empty() ? 1 : 1 + static_cast<unsigned char>(xml.back()) % 61;
    for (std::size_t chunk : {std::size_t{0}, cut, std::size_t{1}}) {
        if (chunk == 1 && xml.size() > 4096) continue;  // byte by byte only where it is quick
        const Parse scanner = parseWith<sheet::XmlScanner>(xml, chunk);
        const std::string how = chunk ? " (chunks of " + std::to_string(chunk) + ")" : "";
        // Outside the root the scanner may name the damage otherwise (see SheetXmlScanner.h).
        const bool sameAnswer = scanner.outsideRoot && !scanner.refusal.empty() && !expat.refusal.empty()
                                    ? true
                                    : scanner.refusal == expat.refusal;
        if (!sameAnswer)
            throw Finding("expat " + shown(expat.refusal) + "; the scanner" + how + " " + shown(scanner.refusal));
        if (expat.refusal.empty() && scanner.events != expat.events)
            throw Finding("the scanner" + how + " reports other events than expat");
    }
    return expat.refusal.empty() ? Outcome::RoundTripped : Outcome::Rejected;
}

int fuzzSheetXmlAgainstExpat(const std::uint8_t* data, std::size_t size) { return guarded(runSheetXmlAgainstExpat, data, size); }

}  // namespace lorvane::fuzz
