// REST answer reading: the body in the character set its content type names, then the answer
// rules with the list bound (refused or cut to its first entries) and the error text extraction.

#include "services/api_exception.h"
#include "services/api_service.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace veyra;

namespace {

// Reaches the answer reading that every call shares.
class AnswerReader : public ApiService
{
public:
    using ApiService::decodeBody;
    using ApiService::EntryBound;
    using ApiService::responseOf;
};

const QByteArray kContentTypes[] = {
    "application/json",
    "application/json; charset=utf-8",
    "text/html",
    "text/plain; charset=\"iso-8859-1\"",
    "application/json; charset=gb18030",
    "application/json; charset=bogus",
};

} // namespace

// The first byte picks the content type, the status and the list bound; the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray &contentType = kContentTypes[pick % std::size(kContentTypes)];
    const int statuses[] = { 200, 201, 401, 413, 500 };
    const int status = statuses[(pick / 8) % std::size(statuses)];

    const std::optional<qsizetype> maxEntries
        = (pick / 64) % 2 == 0 ? std::nullopt : std::optional<qsizetype>(3);
    const QByteArrayView listMember = pick / 128 == 0 ? QByteArrayView() : "items";

    const QString text = AnswerReader::decodeBody(body, contentType);
    for (const ApiAnswerRule rule : { ApiAnswerRule::Standard, ApiAnswerRule::NoErrorText,
             ApiAnswerRule::StatusOnly, ApiAnswerRule::BodyText }) {
        // A list past its bound is refused, or cut to its first entries where the call keeps them.
        for (const bool keepFirst : { false, true }) {
            const AnswerReader::EntryBound entries { maxEntries, listMember.toByteArray(),
                keepFirst };
            try {
                (void)AnswerReader::responseOf(status, body, contentType, rule, entries);
            } catch (const ApiException &) { }
        }
    }
    (void)ApiService::_extractError(text, status);
    return 0;
}
