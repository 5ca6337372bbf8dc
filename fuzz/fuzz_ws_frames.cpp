// Bytes a push server sends after the opening handshake, through the frame reader of the push
// connection. The first byte sets the size of the pieces the rest arrives in, as a line may cut
// them anywhere.

#include "services/ws_frame_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Small, so that the limit is met too.
    WsFrameReader reader(64 * 1024);
    const std::size_t piece = std::size_t(data[0]) + 1;
    for (std::size_t at = 1; at < size; at += piece) {
        const auto length = qsizetype(std::min(piece, size - at));
        reader.append(QByteArrayView(reinterpret_cast<const char *>(data + at), length));
        while (reader.next()) { }
    }
    return 0;
}
