/*
 * Registers the account-device HTTP routes of the development server and carries them out over the
 * shared DevState and push channel. Each handler reads the calling device from the request token
 * with callerDeviceId, changes state, and then pushes frames. A devices_changed frame goes to the
 * whole account, while frames such as device_locked, device_unlocked, device_revoked, device_muted
 * and unlock_request go to one device id. Commands on a single device pass through onOwnDevice,
 * which refuses an unknown id with 404 and another account's id with 403 before the command runs.
 * Locking records the latest registration at that moment, and every unlock path is checked against
 * that mark by refuseUnlockBy.
 */
#include "devserver/dev_server.h"
#include "devserver/locked_device.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"
#include "models/device_model.h"
#include "utils/text_cut.h"

#include <variant>

namespace veyra::devserver {

namespace {

// Close code handed to closeSockets when a device is logged out; kRevokedMessage travels in the
// device_revoked frame pushed just before the sockets close.
constexpr quint16 kCloseDeviceRevoked = 4402;
const QString kRevokedMessage = QStringLiteral("你的账号在另一台设备上退出登录");

// The caller's own device with that id, or the refusal.
std::variant<DevDevice *, DevResponse> ownDevice(
    DevServer &server, const DevUser &user, const QString &id)
{
    // The existence check comes before the ownership check, so an id that matches no device gives
    // 404 rather than 403.
    DevDevice *device = server.state().deviceById(id);
    if (!device)
        return DevResponse::error(404, QStringLiteral("设备不存在"));
    if (device->userId != user.id)
        return DevResponse::error(403, QStringLiteral("无权操作该设备"));
    return device;
}

// A locked device is freed, and its requests answered either way, only by another of the
// account's devices that was known before the lock: neither by itself, nor by a token tied to no
// device (a fresh password sign-in), nor by a device registered since, which the locked one could
// have made for itself. A caller that is itself locked never gets this far (locked_device.h).
std::optional<DevResponse> refuseUnlockBy(
    DevServer &server, const DevRequest &request, const DevDevice &locked)
{
    // This is empty when the token is tied to no device; an empty id never equals locked.id and is
    // refused by the next check.
    const QString callerId = callerDeviceId(server, request);
    if (callerId == locked.id)
        return DevResponse::error(403, QStringLiteral("锁定的设备不能为自己解锁"));
    const DevDevice *caller = callerId.isEmpty() ? nullptr : server.state().deviceById(callerId);
    // The registration mark is compared only while the target is locked. For example, if
    // lockedAfter holds 7, a caller with registration 8 is refused, and one with 7 or less passes.
    if (!caller || (locked.isLocked && caller->registration > locked.lockedAfter))
        return DevResponse::error(403, QStringLiteral("只有锁定前已登录的其他设备可以解锁"));
    return std::nullopt;
}

Json deviceOf(DevServer &server, const DevDevice &device, const QString &currentId)
{
    // Marks the entry as current when it is the caller's device and asks the push channel whether
    // that device has an open socket.
    return deviceJson(device, device.id == currentId,
        server.pushChannel().isDeviceOnline(device.userId, device.id));
}

Json openRequests(DevServer &server, const DevUser &user, const QString &exceptDeviceId)
{
    Json list = Json::array();
    DevState &state = server.state();
    // The caller's device id is passed as the exception, so a device does not list its own open
    // request; deviceById can be null here for an id it no longer knows.
    for (const DevUnlockRequest *request : state.unlockRequests().openFor(user.id, exceptDeviceId))
        list.push_back(unlockRequestJson(*request, state.deviceById(request->deviceId)));
    return list;
}

void pushDevicesChanged(DevServer &server, const QString &userId)
{
    // No device id is given, unlike the targeted pushes below, so the frame is pushed to the
    // account as a whole.
    server.push(userId, Json { { "type", "devices_changed" } });
}

// Runs the command on the caller's own device named by the first path argument.
template<typename Command> auto onOwnDevice(DevServer &server, Command command)
{
    // The server is captured by reference and must outlive the registered route; the command is
    // captured by copy.
    return [&server, command](const DevRequest &request, DevUser &user) -> DevResponse {
        auto found = ownDevice(server, user, request.args.value(0));
        if (auto *refusal = std::get_if<DevResponse>(&found))
            return *refusal;
        return command(request, user, *std::get<DevDevice *>(found));
    };
}

DevResponse registerDevice(
    DevServer &server, const DevRequest &request, DevUser &user, const Json &body)
{
    // The install id is required; without it the request is refused with 422 before anything is
    // stored.
    const QString installId = textOf(body, "install_id");
    if (installId.isEmpty())
        return DevResponse::error(422, QStringLiteral("缺少安装标识"));
    if (auto refusal = deviceDescriptionRefusal(body))
        return *refusal;
    DevState &state = server.state();
    // A locked device may describe itself again, but never bring in another device, whose token
    // could then free it.
    const DevDevice *caller = state.deviceById(callerDeviceId(server, request));
    // caller is null for a token tied to no device. A locked caller that re-registers with its own
    // install id passes this check.
    if (caller && caller->isLocked && caller->installId != installId)
        return DevResponse::error(403, QStringLiteral("锁定的设备不能注册其他设备"));
    // A null result means the account's device limit was hit. A returned device can be the
    // caller's own, which is why its id is compared below.
    const DevDevice *registered = state.registerDevice(user.id, body);
    if (!registered)
        return tooManyDevices();
    const DevDevice &device = *registered;
    Json answer = Json::object();
    // A token issued before the device was known stays tied to no device: a new pair tells the
    // server from now on which device calls.
    if (callerDeviceId(server, request) != device.id) {
        const IssuedTokens tokens = state.issueTokens(user.id, server.now(), device.id);
        answer["access_token"] = tokens.accessToken.toStdString();
        answer["refresh_token"] = tokens.refreshToken.toStdString();
    }
    answer["device_id"] = device.id.toStdString();
    // The device is marked current because this answer belongs to the device just registered.
    answer["device"] = deviceOf(server, device, device.id);
    pushDevicesChanged(server, user.id);
    return DevResponse::json(answer);
}

DevResponse selfDevice(DevServer &server, const DevRequest &request, DevUser &user)
{
    const QString currentId = callerDeviceId(server, request);
    Json self;
    Json others = Json::array();
    // self stays a null Json when the caller's id is not among the account's devices, as with a
    // token tied to no device.
    for (const DevDevice *device : server.state().devicesOf(user.id)) {
        if (device->id == currentId)
            self = deviceOf(server, *device, currentId);
        else
            others.push_back(deviceOf(server, *device, currentId));
    }
    return DevResponse::json(Json {
        { "device", self },
        { "other_devices", others },
        { "pending_unlock_requests", openRequests(server, user, currentId) },
    });
}

DevResponse listDevices(DevServer &server, const DevRequest &request, DevUser &user)
{
    const QString currentId = callerDeviceId(server, request);
    Json devices = Json::array();
    bool currentListed = false;
    for (const DevDevice *device : server.state().devicesOf(user.id)) {
        devices.push_back(deviceOf(server, *device, currentId));
        currentListed = currentListed || device->id == currentId;
    }
    // current_device_id is null unless the caller's id was found among the listed devices, so an
    // empty or foreign id is never echoed back.
    return DevResponse::json(Json {
        { "devices", devices },
        { "current_device_id", currentListed ? Json(currentId.toStdString()) : Json() },
        { "unlock_requests", openRequests(server, user, currentId) },
    });
}

DevResponse setMute(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    // muted is required; a missing or unusable value makes the whole body malformed.
    const std::optional<bool> muted = boolField(body, "muted").given();
    const auto allMember = body.find("all_devices");
    // An absent or null all_devices counts as false, while any other non-boolean value is refused
    // as malformed.
    const bool hasAll = allMember != body.end() && !allMember->is_null();
    if (!muted || (hasAll && !allMember->is_boolean()))
        return malformedBody();
    const bool allDevices = hasAll && allMember->get<bool>();

    QList<DevDevice *> targets;
    if (allDevices) {
        targets = server.state().devicesOf(user.id);
    } else {
        const std::optional<QString> deviceId = textField(body, "device_id").given();
        if (!deviceId)
            return DevResponse::error(422, QStringLiteral("请指定设备"));
        // Without all_devices, the single named device must belong to the caller, with the same
        // 404 and 403 rules as the path commands.
        auto found = ownDevice(server, user, *deviceId);
        if (auto *refusal = std::get_if<DevResponse>(&found))
            return *refusal;
        targets.append(std::get<DevDevice *>(found));
    }
    Json ids = Json::array();
    for (DevDevice *device : targets) {
        device->isMuted = *muted;
        ids.push_back(device->id.toStdString());
        // Each target gets its own frame, pushed only to that device, so a device hears only of
        // its own mute state.
        server.push(user.id,
            Json { { "type", "device_muted" }, { "device_id", device->id.toStdString() },
                { "muted", *muted } },
            device->id);
    }
    return DevResponse::json(Json { { "muted", *muted }, { "device_ids", ids } });
}

DevResponse renameCommand(
    DevServer &server, const DevRequest &request, DevUser &user, DevDevice &device)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return malformedBody();
    const QString name = textOf(*body, "device_name").trimmed();
    // The name is trimmed first, so a name made only of spaces is refused; size() counts UTF-16
    // units against kMaxDeviceNameLength.
    if (name.isEmpty() || name.size() > kMaxDeviceNameLength)
        return DevResponse::error(422, QStringLiteral("设备名称须为1到64个字符"));
    device.deviceName = name;
    pushDevicesChanged(server, user.id);
    return DevResponse::json(deviceOf(server, device, callerDeviceId(server, request)));
}

DevResponse lockCommand(
    DevServer &server, const DevRequest &request, DevUser &user, DevDevice &device)
{
    const std::optional<Json> body = request.jsonObject();
    // A missing or non-object body is allowed here and simply means that no reason was given.
    const std::optional<QString> reason = body ? textField(*body, "reason").given() : std::nullopt;
    if (reason && reason->size() > kMaxTextLength)
        return tooLong("reason");
    // The mark is set only on the first lock. Locking again does not move it, so devices
    // registered since the first lock stay unable to unlock.
    if (!device.isLocked)
        device.lockedAfter = server.state().lastRegistration();
    device.isLocked = true;
    // A reason replaces the stored one only when given; a repeated lock without a reason keeps the
    // earlier reason.
    if (reason)
        device.lockReason = reason;
    Json frame { { "type", "device_locked" }, { "device_id", device.id.toStdString() } };
    if (reason)
        frame["reason"] = reason->toStdString();
    server.push(user.id, frame, device.id);
    pushDevicesChanged(server, user.id);
    return DevResponse::json(deviceOf(server, device, callerDeviceId(server, request)));
}

void unlockDevice(DevServer &server, const QString &userId, DevDevice &device)
{
    device.isLocked = false;
    device.lockReason.reset();
    // Open unlock requests for the device are closed so they stop showing in listings. lockedAfter
    // is kept, and the next first lock overwrites it.
    server.state().unlockRequests().closeFor(device.id);
    server.push(userId,
        Json { { "type", "device_unlocked" }, { "device_id", device.id.toStdString() } },
        device.id);
    pushDevicesChanged(server, userId);
}

DevResponse unlockCommand(
    DevServer &server, const DevRequest &request, DevUser &user, DevDevice &device)
{
    // device is the target named in the path, and the caller is found from the token;
    // refuseUnlockBy compares the two.
    if (auto refusal = refuseUnlockBy(server, request, device))
        return *refusal;
    unlockDevice(server, user.id, device);
    return DevResponse::json(deviceOf(server, device, callerDeviceId(server, request)));
}

DevResponse logoutCommand(DevServer &server, const DevRequest &, DevUser &user, DevDevice &device)
{
    // The device is gone after removeDevice: everything needed of it is taken first.
    const QString deviceId = device.id;
    const QString userId = user.id;
    // The revoked frame is pushed before the sockets are closed with the close code, so the device
    // can still receive the message.
    server.push(userId,
        Json { { "type", "device_revoked" }, { "device_id", deviceId.toStdString() },
            { "message", kRevokedMessage.toStdString() } },
        deviceId);
    server.pushChannel().closeSockets(userId, kCloseDeviceRevoked, deviceId);
    server.state().unlockRequests().closeFor(deviceId);
    // After this call, device must not be touched; only the copied ids are used from here on.
    server.state().removeDevice(deviceId);
    pushDevicesChanged(server, userId);
    return DevResponse::json(Json { { "device_id", deviceId.toStdString() } });
}

DevResponse askUnlockCommand(
    DevServer &server, const DevRequest &request, DevUser &user, DevDevice &device)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return malformedBody();
    const auto noteMember = body->find("note");
    // note may be absent, null or a string; any other type makes the body malformed.
    if (noteMember != body->end() && !noteMember->is_null() && !noteMember->is_string())
        return malformedBody();
    // Only a locked device can ask to be unlocked; otherwise the answer is 409.
    if (!device.isLocked)
        return DevResponse::error(409, QStringLiteral("设备未锁定"));
    const std::optional<QString> note = textField(*body, "note").given();
    // The bound of the field the note is written in; its units first, so a long one is refused
    // before its characters are counted.
    if (note
        && (note->size() > UnlockRequestModel::kNoteMaxUnits
            || characterCount(*note) > UnlockRequestModel::kNoteMaxLength))
        return DevResponse::error(422, QStringLiteral("留言过长"));
    DevState &state = server.state();
    const DevUnlockRequest &asked
        = state.unlockRequests().ask(user.id, device.id, note, timeText(server.now()));
    const Json requestJson = unlockRequestJson(asked, &device);
    // The request is announced to every other device of the account, but not to the asking device
    // itself.
    for (const DevDevice *other : state.devicesOf(user.id)) {
        if (other->id != device.id)
            server.push(user.id, Json { { "type", "unlock_request" }, { "request", requestJson } },
                other->id);
    }
    return DevResponse::json(requestJson);
}

DevResponse resolve(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    DevUnlockRequest *asked = state.unlockRequests().byId(request.args.value(0));
    // A request of another account gets the same 404 as an unknown id, so the answer does not
    // reveal whether it exists.
    if (!asked || asked->userId != user.id)
        return DevResponse::error(404, QStringLiteral("解锁申请不存在"));
    if (asked->resolved)
        return DevResponse::error(409, QStringLiteral("该申请已处理"));
    const std::optional<Json> body = request.jsonObject();
    const std::optional<bool> approve = body ? boolField(*body, "approve").given() : std::nullopt;
    if (!approve)
        return malformedBody();
    DevDevice *device = state.deviceById(asked->deviceId);
    // When the device has since been removed, no unlock check applies, and the request can still
    // be resolved.
    if (device) {
        if (auto refusal = refuseUnlockBy(server, request, *device))
            return *refusal;
    }
    const std::optional<QString> reason = textField(*body, "reason").given();
    if (reason && reason->size() > kMaxTextLength)
        return tooLong("reason");

    // The request is marked resolved on both outcomes, so a second resolve is answered with 409.
    asked->resolved = true;
    if (*approve) {
        if (device)
            unlockDevice(server, user.id, *device);
    } else {
        // The reason is stored and pushed only on rejection; when the request is approved, any
        // given reason is ignored.
        asked->rejectReason = reason;
        Json frame { { "type", "device_unlock_rejected" },
            { "device_id", asked->deviceId.toStdString() } };
        if (reason)
            frame["reason"] = reason->toStdString();
        // The rejection goes only to the device that asked.
        server.push(user.id, frame, asked->deviceId);
    }
    return DevResponse::json(unlockRequestJson(*asked, device));
}

} // namespace

void addDeviceRoutes(DevServer &server)
{
    const QString base = QStringLiteral("/veyra/api/devices");
    // The routes added through on() are joined under base; the path commands below are added with
    // authedRoute and the full path.
    const FamilyRoutes on(server, base);
    on("POST", "/register", registerDevice);
    on("GET", "/self", selfDevice);
    on("GET", "", listDevices);
    on("POST", "/mute", setMute);
    on("POST", "/unlock-requests/<arg>/resolve", resolve);

    // Wraps a command that takes the server so it runs through onOwnDevice, which receives the
    // device already checked to be the caller's own.
    const auto own = [&server](auto command) {
        return onOwnDevice(
            server, [&server, command](const DevRequest &r, DevUser &u, DevDevice &d) {
                return command(server, r, u, d);
            });
    };
    server.authedRoute("PATCH", base + QStringLiteral("/<arg>"), own(renameCommand));
    server.authedRoute("POST", base + QStringLiteral("/<arg>/lock"), own(lockCommand));
    server.authedRoute("POST", base + QStringLiteral("/<arg>/unlock"), own(unlockCommand));
    server.authedRoute("POST", base + QStringLiteral("/<arg>/logout"), own(logoutCommand));
    server.authedRoute(
        "POST", base + QStringLiteral("/<arg>/unlock-request"), own(askUnlockCommand));
}

} // namespace veyra::devserver
