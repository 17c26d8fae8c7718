// The debug link's command dispatcher against the stand-in target of its tests: each line of the
// input is one packet body, as a client would send it. Every packet gets a reply, a resume or an
// end of the session; resumes run the stand-in for one slice or one step and report the stop.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "debuglink/commands.hpp"
#include "fake_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    debuglink::testing::FakeTarget target;
    debuglink::CommandHandler handler(target);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view packet = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        const debuglink::Outcome outcome = handler.handle(packet);
        switch (outcome.kind) {
            case debuglink::Outcome::Kind::Continue:
                if (const auto stop = target.resume()) handler.stopPackets(*stop);
                break;
            case debuglink::Outcome::Kind::Step:
                handler.stopPackets(target.step());
                break;
            case debuglink::Outcome::Kind::Detach:
            case debuglink::Outcome::Kind::Kill:
                handler.removeAllPoints();
                break;
            case debuglink::Outcome::Kind::Reply:
                break;
        }
    }
    return 0;
}
