// The streaming XML parser on any bytes: read from a stream in small pieces parsed side by
// side, a document shows the handler exactly what one parse of the whole text shows, with the
// same outcome and the same reason. The first byte chooses the piece size.
#include <orvex/spreadsheetml/sax.hpp>

#include "../calc_engine/spreadsheetml/tests/event_log.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

using namespace Orvex::Spreadsheet::XMLReader;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view const document(reinterpret_cast<char const*>(data) + 1, size - 1);
    EventLog one, many;
    std::string oneReason, manyReason;
    bool const oneParsed = ParseText(document, one, &oneReason);
    std::istringstream in{std::string(document)};
    StreamOptions options;
    options.piece = 64 + data[0] % 8 * 32;
    options.workers = 1;
    bool const manyParsed = ParseStream(in, many, &manyReason, options);
    if (oneParsed != manyParsed || oneReason != manyReason || one.text != many.text) {
        std::fprintf(stderr, "pieces differ from one parse: %d %d [%s] [%s]\n", oneParsed,
                     manyParsed, oneReason.c_str(), manyReason.c_str());
        std::abort();
    }
    return 0;
}
