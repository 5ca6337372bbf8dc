// JSON text into every record: the text is parsed as the REST client and the push channel parse
// it, then decoded whole and, where a list is given, item by item, as the callers decode pages.

#include "models/bot_model.h"
#include "models/contact_model.h"
#include "models/conversation_model.h"
#include "models/device_model.h"
#include "models/friend_model.h"
#include "models/group_info_model.h"
#include "models/group_member_model.h"
#include "models/message_model.h"
#include "models/moment_model.h"
#include "models/pending_friend_model.h"
#include "models/user_model.h"
#include "utils/json.h"

#include <cstddef>
#include <cstdint>

using namespace veyra;

namespace {

// Decodes the value as one record type and, if the type has toJson, encodes the result and dumps
// it, so both directions see the input. A DecodeError is the expected refusal and is swallowed;
// any other exception or crash still reaches the fuzzer.
template<typename Record> void decode(const Json &value)
{
    try {
        const Record record = Record::fromJson(value);
        // The requires-expression is checked at compile time, so record types without toJson still
        // compile and only skip the round trip.
        if constexpr (requires { record.toJson(); })
            (void)json::dump(record.toJson());
    } catch (const DecodeError &) { }
}

// Each record type sees the same value; one type refusing it does not stop the others.
void decodeAll(const Json &value)
{
    decode<MessageModel>(value);
    decode<ConversationModel>(value);
    decode<UserModel>(value);
    decode<ContactModel>(value);
    decode<FriendModel>(value);
    decode<PendingFriendModel>(value);
    decode<GroupInfoModel>(value);
    decode<GroupMemberModel>(value);
    decode<BotModel>(value);
    decode<MomentModel>(value);
    decode<MomentCommentModel>(value);
    decode<MomentDetailModel>(value);
    decode<DeviceModel>(value);
    decode<UnlockRequestModel>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<Json> parsed
        = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Text that is not JSON ends the run, since no record could decode it.
    if (!parsed)
        return 0;
    decodeAll(*parsed);
    // Pages are covered as callers read them. Each element of an array is decoded. For an object,
    // each member that holds an array has its elements decoded: {"items":[a,b]} decodes the whole
    // object, then a and b. Non-array members are not decoded on their own.
    if (parsed->is_array()) {
        for (const Json &item : *parsed)
            decodeAll(item);
    } else if (parsed->is_object()) {
        for (const auto &[key, item] : parsed->items()) {
            if (item.is_array()) {
                for (const Json &element : item)
                    decodeAll(element);
            }
        }
    }
    return 0;
}
